#include "universe/text_capture.h"

#include <algorithm>

namespace covescope {

namespace {

// White space of the C locale, which the number rule skips.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Characters taken from the input at a time while a line is read (one of them
// is getline's terminating zero).
constexpr std::size_t LINE_PIECE_SIZE = 512;

}  // namespace

void rewindCapture(std::istream& in) {
  // A failed input stays failed, so that the first read reports it; the end
  // of an earlier reading is forgotten.
  if (in.bad()) {
    return;
  }
  in.clear();
  const std::istream::pos_type position = in.tellg();
  if (position != std::istream::pos_type(-1) && position != std::istream::pos_type(0)) {
    in.seekg(0);
  }
}

LineRead readCaptureLine(std::istream& in, std::string& line) {
  line.clear();
  // The line is taken in pieces by istream::getline, which scans the stream's
  // buffer in bulk; a piece holds any real listing line whole.
  char piece[LINE_PIECE_SIZE];
  bool extracted = false;  // a character (the line feed too) was taken
  try {
    for (;;) {
      in.getline(piece, sizeof piece);
      if (in.bad()) {
        return LineRead::READ_FAILURE;
      }
      const auto taken = static_cast<std::size_t>(in.gcount());
      if (in.eof()) {
        // The input ended inside the line, or right after the last one.
        line.append(piece, taken);
        extracted = extracted || taken > 0;
        if (extracted) {
          in.clear(std::ios::eofbit);
        }
        break;
      }
      if (!in.fail()) {
        // The line feed ended the line; it counts in what getline took.
        line.append(piece, taken - 1);
        extracted = true;
        break;
      }
      // The piece is full and the line goes on.
      in.clear();
      line.append(piece, taken);
      extracted = true;
      if (line.size() > MAX_CAPTURE_LINE) {
        in.setstate(std::ios::badbit);
        return LineRead::TOO_LONG;
      }
    }
  } catch (...) {
    // A failing input (or memory for the line) is the input's read failure.
    in.setstate(std::ios::badbit);
    return LineRead::READ_FAILURE;
  }
  if (!extracted) {
    return LineRead::END_OF_INPUT;
  }
  if (line.size() > MAX_CAPTURE_LINE) {
    in.setstate(std::ios::badbit);
    return LineRead::TOO_LONG;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return LineRead::LINE;
}

void reportLineFailure(FileError readErrorCode, LineRead read, std::uint64_t linesRead) {
  if (read == LineRead::TOO_LONG) {
    reportFileError(readErrorCode, "line " + std::to_string(linesRead + 1) + " is longer than " +
                                       std::to_string(MAX_CAPTURE_LINE) +
                                       " bytes, the most a capture line may hold");
  }
  reportFileError(readErrorCode, "a read failed after line " + std::to_string(linesRead));
}

std::uint32_t tokenNumber(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && isBlank(token[i])) {
    ++i;
  }
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  // The value stops growing once it is no sector number, so it never
  // overflows; leading zeros keep it 0.
  std::uint32_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = std::min(value * 10 + static_cast<std::uint32_t>(token[i] - '0'), NO_SECTOR_NUMBER);
  }
  // -0 is 0; any other negative number names no sector.
  if (negative && value != 0) {
    return NO_SECTOR_NUMBER;
  }
  return value;
}

}  // namespace covescope
