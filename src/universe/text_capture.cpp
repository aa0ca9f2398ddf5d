#include "universe/text_capture.h"

#include <streambuf>

namespace {

// White space of the C locale, which the number rule skips.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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
  std::istream::sentry ready(in, true);
  if (!ready) {
    return in.bad() ? LineRead::READ_FAILURE : LineRead::END_OF_INPUT;
  }
  std::streambuf* buffer = in.rdbuf();
  bool extracted = false;
  try {
    for (;;) {
      const int c = buffer->sbumpc();
      if (c == std::char_traits<char>::eof()) {
        in.setstate(extracted ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
        break;
      }
      extracted = true;
      if (c == '\n') {
        break;
      }
      if (line.size() >= MAX_CAPTURE_LINE) {
        in.setstate(std::ios::badbit);
        return LineRead::READ_FAILURE;
      }
      line.push_back(static_cast<char>(c));
    }
  } catch (...) {
    // A failing input (or memory for the line) is the input's read failure.
    in.setstate(std::ios::badbit);
    return LineRead::READ_FAILURE;
  }
  if (!extracted) {
    return LineRead::END_OF_INPUT;
  }
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return LineRead::LINE;
}

std::string_view nextToken(TokenCursor& cursor, std::string_view separators) {
  const std::size_t start = cursor.line.find_first_not_of(separators, cursor.position);
  if (start == std::string_view::npos) {
    cursor.position = cursor.line.size();
    return {};
  }
  std::size_t end = cursor.line.find_first_of(separators, start);
  if (end == std::string_view::npos) {
    end = cursor.line.size();
  }
  cursor.position = end;
  return cursor.line.substr(start, end - start);
}

std::uint16_t tokenNumber(std::string_view token) {
  std::size_t i = 0;
  while (i < token.size() && isBlank(token[i])) {
    ++i;
  }
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  // Reducing at every digit keeps the sum small; the result is the value of
  // all the digits modulo 65536.
  std::uint32_t value = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    value = (value * 10 + static_cast<std::uint32_t>(token[i] - '0')) & 0xFFFFU;
  }
  if (negative) {
    value = (0x10000U - value) & 0xFFFFU;
  }
  return static_cast<std::uint16_t>(value);
}
