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
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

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

// Reads the next line into `line` (replacing its content), without the line
// feed and without a carriage return that ends it.
LineRead readCaptureLine(std::istream& in, std::string& line);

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

// The next token, or an empty view when the line has no more. Tokens are never
// empty, so an empty result means the end.
inline std::string_view nextToken(TokenCursor& cursor, std::string_view separators) {
  // Separator sets hold one or two characters: comparing with each (folded
  // into constants where the set is known) is far cheaper than a library
  // search per character.
  auto isSeparator = [separators](char c) {
    for (const char s : separators) {
      if (c == s) {
        return true;
      }
    }
    return false;
  };
  const std::string_view line = cursor.line;
  std::size_t start = std::min(cursor.position, line.size());
  while (start < line.size() && isSeparator(line[start])) {
    ++start;
  }
  std::size_t end = start;
  while (end < line.size() && !isSeparator(line[end])) {
    ++end;
  }
  cursor.position = end;
  return line.substr(start, end - start);
}

// Above the largest sector number (65535), and so above every universe size.
constexpr std::uint32_t NO_SECTOR_NUMBER = 0x10000;

// The number token rule above: 0..65535, or NO_SECTOR_NUMBER.
std::uint32_t tokenNumber(std::string_view token);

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
template <class OnLine>
std::uint32_t readListing(std::istream& in, FileError readErrorCode, OnLine&& onLine) {
  std::uint64_t lineNumber = 0;
  std::uint32_t lastFirstNumber = 0;
  std::string line;
  rewindCapture(in);
  for (;;) {
    const LineRead read = readCaptureLine(in, line);
    if (read == LineRead::END_OF_INPUT) {
      return lastFirstNumber;
    }
    if (read != LineRead::LINE) {
      reportLineFailure(readErrorCode, read, lineNumber);
    }
    ++lineNumber;
    ListingLine listing{line, lineNumber, TokenCursor{line}, {}, 0};
    listing.first = nextToken(listing.cursor, SPACE_SEPARATORS);
    if (listing.first.empty()) {
      continue;
    }
    listing.sector = tokenNumber(listing.first);
    lastFirstNumber = listing.sector;
    if (listing.sector != 0) {
      onLine(listing);
    }
  }
}

}  // namespace covescope
