// Conventions shared by the readers of the three text captures (sector, port
// and course-plot listings).
//
// A capture is read line by line: a line ends at a line feed, a carriage
// return ending it is removed, and a last line without a line feed is a line
// like any other. Lines are read whole, whatever their length, so a reader
// never sees part of a line or the tail of one as a line of its own. Each
// reader counts every line it reads, from 1, for its messages. A line longer
// than MAX_CAPTURE_LINE is no capture of the game's listings (a file without
// line ends, a device that never ends): it ends the reading as a read failure
// does, naming the limit, so that memory stays bounded whatever the input.
//
// A number token is read the way the captures were always read: leading white
// space, one optional sign, then decimal digits up to the first other
// character (no digits give 0). A value outside 0..65535, a negative one
// included, is no sector of any universe: it reads as NO_SECTOR_NUMBER, which
// lies beyond every universe, so each reader's test for a sector beyond the
// universe refuses it with the token as typed. Any number of digits is safe.
#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/errors.h"

namespace covescope {

// Far beyond any listing line (the longest real one is under 80 characters),
// small enough to hold in memory.
constexpr std::size_t MAX_CAPTURE_LINE = std::size_t{16} << 20;

enum class LineRead {
  LINE,          // a line was read into the buffer
  END_OF_INPUT,  // nothing more to read
  READ_FAILURE,  // the input reported an error (badbit)
  TOO_LONG,      // a line longer than MAX_CAPTURE_LINE
};

// Ends the run with readErrorCode for a read that gave neither a line nor
// the end (READ_FAILURE, TOO_LONG), saying which on standard error.
// linesRead: the lines read before it.
[[noreturn]] void reportLineFailure(FileError readErrorCode, LineRead read,
                                    std::uint64_t linesRead);

// Puts the input back to its start when it has already been read from (also
// to its end), so that every reader sees the whole capture. An input that
// cannot tell its position (a pipe) is read from where it stands; one that
// has failed is left failed.
void rewindCapture(std::istream& in);

// The lines of a capture, read from where its input stands (after
// rewindCapture, its start).
//
// The input is taken in large blocks into one buffer and each line is found
// there whole. The buffer is as large as what the input says it holds when
// first asked, at least SMALLEST_BLOCK and at most LARGEST_BLOCK bytes: a
// small plain file (the rest of it) is so read whole in one read, a larger
// one in blocks of LARGEST_BLOCK (a block of that size costs no more reads
// worth counting, and a buffer the size of the whole capture would be most of
// a reading's memory and of its page faults); an input that says nothing (a
// device, an empty pipe) gets STREAM_BLOCK bytes. Each read
// takes what the input holds ready (a pipe: what waits in it), so that lines
// are read as they come. A line that a block cuts is moved to the front and
// completed by the next block; the buffer grows only for a line longer than
// itself, and only up to one byte more than MAX_CAPTURE_LINE, so that memory
// stays bounded whatever the input: a device that never ends stops at the
// line limit, and a file that grows or shrinks meanwhile is read as far as it
// goes. A view given by next stays valid until the next call.
class CaptureLines {
 public:
  static constexpr std::size_t SMALLEST_BLOCK = 4096;
  static constexpr std::size_t STREAM_BLOCK = std::size_t{1} << 20;
  static constexpr std::size_t LARGEST_BLOCK = std::size_t{256} << 10;

  explicit CaptureLines(std::istream& in);
  CaptureLines(const CaptureLines&) = delete;
  CaptureLines& operator=(const CaptureLines&) = delete;

  // The next line, without the line feed and without a carriage return that
  // ends it. READ_FAILURE and TOO_LONG leave the input failed (badbit), and
  // every later call gives them again.
  LineRead next(std::string_view& line);

 private:
  // Takes more of the input after what the buffer holds; false when nothing
  // more came (the end, or a failure, recorded in state_).
  bool refill();

  enum class State : std::uint8_t { READING, ENDED, FAILED, TOO_LONG };

  std::istream& in_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;    // the first byte not yet given as a line
  std::size_t scanned_ = 0;  // [begin_, scanned_) holds no line feed
  std::size_t end_ = 0;      // the end of what was read
  State state_ = State::READING;
};

// Walks the tokens of a line: maximal runs of characters that are not in the
// separator set. The line must outlive the cursor and its tokens.
struct TokenCursor {
  std::string_view line;
  std::size_t position = 0;  // where the search for the next token starts
};

// Separator sets of the captures: the sector and port listings split at spaces
// only; course plots also split at the ">" between steps.
constexpr std::string_view SPACE_SEPARATORS = " ";
constexpr std::string_view PLOT_SEPARATORS = " >";

// Whether c is one of the separators. Separator sets hold one or two
// characters: comparing with each (folded into constants where the set is
// known) is far cheaper than a library search per character.
constexpr bool isTokenSeparator(char c, std::string_view separators) {
  for (const char s : separators) {
    if (c == s) {
      return true;
    }
  }
  return false;
}

// The first character from `at` on that is not c (end when there is none).
// Eight characters are compared at once while eight are left: their bits
// xored with eight copies of c are zero exactly in the bytes that are c, and
// the lowest set bit lies in the first byte that is not (on a little-endian
// machine, where the first byte in memory is the lowest of the word).
inline const char* skipRunOf(char c, const char* at, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t copies = 0x0101010101010101ULL * static_cast<unsigned char>(c);
    while (end - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t differs = word ^ copies;
      if (differs != 0) {
        return at + (std::countr_zero(differs) >> 3);
      }
      at += 8;
    }
  }
  while (at != end && *at == c) {
    ++at;
  }
  return at;
}

// The first c from `at` on (end when there is none), eight characters at a
// time while eight are left: in the word xored with eight copies of c the
// bytes that were c are zero, and subtracting one from every byte borrows
// through a zero byte into the top bit of its own byte. A byte above a zero
// one may show a borrow it did not make, but never one below it, so the
// lowest top bit set marks the first c exactly.
inline const char* findFirst(char c, const char* at, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t TOPS = 0x8080808080808080ULL;
    const std::uint64_t copies = ONES * static_cast<unsigned char>(c);
    while (end - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t zeros = word ^ copies;
      const std::uint64_t found = (zeros - ONES) & ~zeros & TOPS;
      if (found != 0) {
        return at + (std::countr_zero(found) >> 3);
      }
      at += 8;
    }
  }
  while (at != end && *at != c) {
    ++at;
  }
  return at;
}

// Where the cursor's next token starts: past the separators before it (the
// line's end when none is left).
inline std::size_t nextTokenStart(const TokenCursor& cursor, std::string_view separators) {
  const std::string_view line = cursor.line;
  std::size_t start = std::min(cursor.position, line.size());
  if (separators.size() == 1) {
    // The listings' blanks come in runs (their columns are right-aligned).
    return static_cast<std::size_t>(
        skipRunOf(separators[0], line.data() + start, line.data() + line.size()) - line.data());
  }
  while (start < line.size() && isTokenSeparator(line[start], separators)) {
    ++start;
  }
  return start;
}

// The next token, or an empty view when the line has no more. Tokens are never
// empty, so an empty result means the end.
inline std::string_view nextToken(TokenCursor& cursor, std::string_view separators) {
  auto isSeparator = [separators](char c) { return isTokenSeparator(c, separators); };
  const std::string_view line = cursor.line;
  const std::size_t start = nextTokenStart(cursor, separators);
  std::size_t end = start;
  // A token between blanks is a few characters, found sooner one by one; a
  // port field between "%" signs is a dozen.
  if (separators.size() == 1 && separators[0] != ' ') {
    end = static_cast<std::size_t>(
        findFirst(separators[0], line.data() + start, line.data() + line.size()) - line.data());
  }
  while (end < line.size() && !isSeparator(line[end])) {
    ++end;
  }
  cursor.position = end;
  return line.substr(start, end - start);
}

// Above the largest sector number (65535), and so above every universe size.
constexpr std::uint32_t NO_SECTOR_NUMBER = 0x10000;

// White space of the C locale, which the number rule skips.
constexpr bool isCaptureBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number token rule above: 0..65535, or NO_SECTOR_NUMBER. Inline: the
// readers convert every token of every line with it.
inline std::uint32_t tokenNumber(std::string_view token) {
  const char* at = token.data();
  const char* const end = at + token.size();
  while (at != end && isCaptureBlank(*at)) {
    ++at;
  }
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  // An unsigned conversion takes digits only (a second sign is no digit);
  // one too large for it is out of range however many digits it has, and
  // leading zeros keep a value small.
  std::uint32_t value = 0;
  const std::from_chars_result read = std::from_chars(at, end, value);
  if (read.ec == std::errc::invalid_argument) {
    return 0;
  }
  if (read.ec == std::errc::result_out_of_range || value >= NO_SECTOR_NUMBER) {
    return NO_SECTOR_NUMBER;
  }
  // -0 is 0; any other negative number names no sector.
  if (negative && value != 0) {
    return NO_SECTOR_NUMBER;
  }
  return value;
}

// A token and its number by the rule above, in 16 bytes so that it is
// handed back in two registers: the readers take one for every token of
// every line, and a larger one went through memory, where reading it back
// whole waited for the two halves written apart.
struct NumberToken {
  const char* data = nullptr;
  std::uint32_t size = 0;  // 0 at the end of the line (a line is far shorter than 4 GB)
  std::uint32_t number = 0;

  std::string_view text() const { return {data, size}; }
};

// The digits that start the eight characters at `at` (on a little-endian
// machine): how many there are, and their value into `value`. A byte is a
// digit when its high half is 3 and adding 6 leaves it so; a carry out of
// that sum comes only from a byte of 0xFA or more, which is no digit, and
// reaches only the bytes after it, so the first byte that is no digit is
// found exactly. The digits, moved to the top of the word, are then summed
// in pairs, fours and eights.
inline unsigned leadingDigitsOfEight(const char* at, std::uint32_t& value) {
  constexpr std::uint64_t HIGH = 0xF0F0F0F0F0F0F0F0ULL;
  constexpr std::uint64_t ZEROS = 0x3030303030303030ULL;
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  const std::uint64_t notDigit =
      ((word & HIGH) ^ ZEROS) | (((word + 0x0606060606060606ULL) & HIGH) ^ ZEROS);
  const unsigned digits =
      notDigit == 0 ? 8U : static_cast<unsigned>(std::countr_zero(notDigit)) >> 3;
  if (digits == 0) {
    value = 0;
    return 0;
  }
  // The bytes after the digits (and what their borrows reach) leave the word.
  std::uint64_t lanes = (word - ZEROS) << (8 * (8 - digits));
  lanes = lanes * 10 + (lanes >> 8);
  lanes = (((lanes & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
           (((lanes >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
          32;
  value = static_cast<std::uint32_t>(lanes);
  return digits;
}

// The next token and tokenNumber of it, as nextToken and tokenNumber give
// them. A token of digits alone, as nearly every one of a listing is, is
// converted as it is found, in one pass over its characters: the value stops
// growing at NO_SECTOR_NUMBER, which every larger number (however many
// digits) reads as, while leading zeros keep it small.
[[gnu::always_inline]] inline NumberToken nextNumberToken(TokenCursor& cursor,
                                                          std::string_view separators) {
  auto isSeparator = [separators](char c) { return isTokenSeparator(c, separators); };
  const std::string_view line = cursor.line;
  const std::size_t start = nextTokenStart(cursor, separators);
  const char* const first = line.data() + start;
  const char* const end = line.data() + line.size();
  const char* at = first;
  std::uint32_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (end - at >= 8) {
      at += leadingDigitsOfEight(at, value);
      value = std::min(value, NO_SECTOR_NUMBER);
    }
  }
  for (; at != end; ++at) {
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*at)) - '0';
    if (digit > 9) {
      break;
    }
    value = std::min(value * 10 + digit, NO_SECTOR_NUMBER);
  }
  if (at != first && (at == end || isSeparator(*at))) {
    const auto size = static_cast<std::size_t>(at - first);
    cursor.position = start + size;
    return {first, static_cast<std::uint32_t>(size), value};
  }
  cursor.position = start;
  const std::string_view text = nextToken(cursor, separators);
  return {text.data(), static_cast<std::uint32_t>(text.size()), tokenNumber(text)};
}

// One line of a sector or port listing whose first token is a sector number.
struct ListingLine {
  std::string_view text;
  std::uint64_t number = 0;  // line number, counting every line from 1
  TokenCursor cursor;        // just after the first token
  std::string_view first;    // the first token
  std::uint32_t sector = 0;  // its number (tokenNumber), never 0
};

// Reads a sector or port listing from its start and calls onLine for every
// line whose first token is a nonzero number (headings, prompts and blank
// lines are skipped, but counted). A read failure is reported with
// readErrorCode. Returns the number of the first token of the last line that
// had a token (0 when that token was no number, or the input had none), which
// the readers show once more at the end. onLine refuses a sector beyond the
// universe, so the reading ends before a number that is not shown can be the
// last.
//
// The overload with onFailure gives a read that yielded neither a line nor the
// end to it instead, with the lines read before it (a reader that must not
// print as it reads); onFailure must not return. It also ends the reading
// early, within STOP_CHECK_LINES lines of any kind, once stop is requested
// (a reading on a thread of its own whose run is ending).
constexpr std::uint64_t STOP_CHECK_LINES = 1024;

template <class OnLine, class OnFailure>
std::uint32_t readListing(std::istream& in, OnLine&& onLine, OnFailure&& onFailure,
                          const std::stop_token& stop = {}) {
  std::uint64_t lineNumber = 0;
  std::uint32_t lastFirstNumber = 0;
  rewindCapture(in);
  CaptureLines lines(in);
  std::string_view line;
  for (;;) {
    if (lineNumber % STOP_CHECK_LINES == 0 && stop.stop_requested()) {
      return lastFirstNumber;
    }
    const LineRead read = lines.next(line);
    if (read == LineRead::END_OF_INPUT) {
      return lastFirstNumber;
    }
    if (read != LineRead::LINE) {
      onFailure(read, lineNumber);
    }
    ++lineNumber;
    ListingLine listing{line, lineNumber, TokenCursor{line}, {}, 0};
    const NumberToken first = nextNumberToken(listing.cursor, SPACE_SEPARATORS);
    if (first.size == 0) {
      continue;
    }
    listing.first = first.text();
    listing.sector = first.number;
    lastFirstNumber = listing.sector;
    if (listing.sector != 0) {
      onLine(listing);
    }
  }
}

template <class OnLine>
std::uint32_t readListing(std::istream& in, FileError readErrorCode, OnLine&& onLine) {
  return readListing(in, std::forward<OnLine>(onLine),
                     [readErrorCode](LineRead read, std::uint64_t n) {
                       reportLineFailure(readErrorCode, read, n);
                     });
}

}  // namespace covescope
