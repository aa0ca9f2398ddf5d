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
#include <atomic>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/errors.h"
#include "base/parallel.h"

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
// one in blocks of LARGEST_BLOCK, which keeps the memory of a reading small
// (a block's lines are parsed, and their records held, while it is in the
// buffer); an input that says nothing (a device, an empty pipe) gets
// STREAM_BLOCK bytes. Each read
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

  // Every whole line the buffer holds beyond those given, as one text ending
  // in a line feed, when it is at least `minimum` bytes long: the caller
  // splits it into lines as next would give them (and calls tooLong at the
  // first one longer than MAX_CAPTURE_LINE). Tried once per block read, so
  // that asking before every line costs nothing; false (nothing taken) when
  // the block holds less, or the reading has failed. The text stays valid
  // until the next call of next.
  bool takeWholeLines(std::size_t minimum, std::string_view& lines);

  // A line of the text taken by takeWholeLines is longer than the limit: the
  // reading ends there as next ends it.
  void tooLong();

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
  bool fresh_ = false;       // a block came since takeWholeLines last looked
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

// Where the cursor's next token starts: past the separators before it (the
// line's end when none is left).
inline std::size_t nextTokenStart(const TokenCursor& cursor, std::string_view separators) {
  const std::string_view line = cursor.line;
  std::size_t start = std::min(cursor.position, line.size());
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

// A token and its number by the rule above.
struct NumberToken {
  std::string_view text;  // empty at the end of the line
  std::uint32_t number = 0;
};

// The next token and tokenNumber of it, as nextToken and tokenNumber give
// them. A token of digits alone, as nearly every one of a listing is, is
// converted as it is found, in one pass over its characters: the value stops
// growing at NO_SECTOR_NUMBER, which every larger number (however many digits)
// reads as, and leading zeros keep it small.
inline NumberToken nextNumberToken(TokenCursor& cursor, std::string_view separators) {
  auto isSeparator = [separators](char c) { return isTokenSeparator(c, separators); };
  const std::string_view line = cursor.line;
  const std::size_t start = nextTokenStart(cursor, separators);
  const char* const first = line.data() + start;
  const char* const end = line.data() + line.size();
  const char* at = first;
  std::uint32_t value = 0;
  while (at != end && static_cast<unsigned char>(*at - '0') < 10) {
    value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(*at - '0'),
                                    NO_SECTOR_NUMBER);
    ++at;
  }
  if (at != first && (at == end || isSeparator(*at))) {
    const auto size = static_cast<std::size_t>(at - first);
    cursor.position = start + size;
    return {line.substr(start, size), value};
  }
  cursor.position = start;
  const std::string_view text = nextToken(cursor, separators);
  return {text, tokenNumber(text)};
}

// One line of a sector or port listing whose first token is a sector number.
struct ListingLine {
  std::string_view text;
  std::uint64_t number = 0;  // line number, counting every line from 1
  TokenCursor cursor;        // just after the first token
  std::string_view first;    // the first token
  std::uint32_t sector = 0;  // its number (tokenNumber), never 0
};

// How a listing's lines are parsed: in the calling thread one after another,
// or, for a block of input large enough to pay for it, cut at line feeds into
// chunks parsed side by side on the run's pool and then applied in file order
// by the calling thread. Parsing a line depends on nothing but the line (and
// the universe's size), and whatever depends on what came before is done by
// the apply, so both ways read a capture alike: the same universe, counters,
// messages and line numbers.
struct CaptureParsing {
  unsigned threads = 0;  // 0: every processor the run may use
  // Whole lines a block must hold to be parsed side by side.
  std::size_t parallelMinimum = std::size_t{64} << 10;
};

// The threads a parsing asks for: 1 and up.
unsigned captureThreads(const CaptureParsing& parsing);

// Sets the first token of a line given as text and number: its cursor, the
// token and its number, as the listing reader finds them.
inline NumberToken findFirstToken(ListingLine& listing) {
  listing.cursor = TokenCursor{listing.text};
  const NumberToken first = nextNumberToken(listing.cursor, SPACE_SEPARATORS);
  listing.first = first.text;
  listing.sector = first.number;
  return first;
}

namespace capture_detail {

// A block is cut into this many chunks per thread (so that a thread held up
// by the system delays the end by a small chunk only), of at least
// SMALLEST_CHUNK bytes each. A block is at most CaptureLines::LARGEST_BLOCK
// bytes, so its records stay a few hundred kilobytes whatever the capture.
constexpr std::size_t CHUNKS_PER_THREAD = 4;
constexpr std::size_t SMALLEST_CHUNK = std::size_t{4} << 10;

// One listing line parsed: where it is in its chunk, its number there and
// what the reader's parse made of it.
template <class Parsed>
struct ParsedLine {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;  // without the line feed and a carriage return before it
  std::uint32_t line = 0;    // counting the chunk's lines from 1
  Parsed parsed;
};

// Each on cache lines of its own: a pool thread writes it.
template <class Parsed>
struct alignas(64) Chunk {
  std::string_view text;  // whole lines, the last one ended by a line feed
  std::vector<ParsedLine<Parsed>> records;
  std::uint32_t lines = 0;  // lines counted (all of them, or those before a long one)
  std::uint32_t lastFirstNumber = 0;
  bool hadToken = false;  // a line with a token was met
  bool tooLong = false;   // stopped at a line longer than MAX_CAPTURE_LINE
  bool failed = false;    // no memory for the records: read in the calling thread
};

// Calls onLine(line, number) for every line of text (ended by line feeds),
// numbered from 1, until one is longer than the limit; returns false there.
template <class OnLine>
bool forWholeLines(std::string_view text, OnLine&& onLine) {
  const char* at = text.data();
  const char* const end = at + text.size();
  std::uint32_t number = 0;
  while (at != end) {
    const char* feed = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    const auto length = static_cast<std::size_t>(feed - at);
    if (length > MAX_CAPTURE_LINE) {
      return false;
    }
    std::string_view line(at, length);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    onLine(line, ++number);
    at = feed + 1;
  }
  return true;
}

// The pure part, run in a pool thread: the listing lines of the chunk and
// what the reader's parse makes of each. Never throws.
template <class Reader>
void parseChunk(Chunk<typename Reader::Parsed>& chunk, const Reader& reader) {
  // Counted in locals and stored at the end: chunks side by side in memory
  // are written by different threads.
  std::vector<ParsedLine<typename Reader::Parsed>> records = std::move(chunk.records);
  records.clear();
  std::uint32_t lines = 0;
  std::uint32_t lastFirstNumber = 0;
  bool hadToken = false;
  bool tooLong = false;
  bool failed = false;
  try {
    const char* const base = chunk.text.data();
    tooLong = !forWholeLines(chunk.text, [&](std::string_view line, std::uint32_t number) {
      lines = number;
      ListingLine listing{line, number, {}, {}, 0};
      if (findFirstToken(listing).text.empty()) {
        return;
      }
      hadToken = true;
      lastFirstNumber = listing.sector;
      if (listing.sector != 0) {
        records.push_back({static_cast<std::uint32_t>(line.data() - base),
                           static_cast<std::uint32_t>(line.size()), number, reader.parse(listing)});
      }
    });
  } catch (...) {
    failed = true;
  }
  chunk.records = std::move(records);
  chunk.lines = lines;
  chunk.lastFirstNumber = lastFirstNumber;
  chunk.hadToken = hadToken;
  chunk.tooLong = tooLong;
  chunk.failed = failed;
}

}  // namespace capture_detail

// Reads a sector or port listing from its start and gives the reader every
// line whose first token is a nonzero number (headings, prompts and blank
// lines are skipped, but counted). A read failure is reported with
// readErrorCode. Returns the number of the first token of the last line that
// had a token (0 when that token was no number, or the input had none), which
// the readers show once more at the end. The reader refuses a sector beyond
// the universe, so the reading ends before a number that is not shown can be
// the last.
//
// The reader gives:
// - line(listing): the whole handling of one line, in the calling thread;
// - parse(listing) -> Parsed: what of the line depends on the line alone,
//   from a pool thread (const, never throws but for memory);
// - apply(listing, parsed): the rest, in file order in the calling thread,
//   with what parse made of the line; listing holds the text and number, and
//   findFirstToken gives the rest when it is needed;
// - beginBlock(bytes): told before a block of that many bytes is applied.
// apply must do exactly what line does, given what parse returned.
template <class Reader>
std::uint32_t readListing(std::istream& in, FileError readErrorCode,
                          const CaptureParsing& parsing, Reader& reader) {
  using Parsed = typename Reader::Parsed;
  std::uint64_t lineNumber = 0;
  std::uint32_t lastFirstNumber = 0;
  rewindCapture(in);
  CaptureLines lines(in);
  const unsigned threads = captureThreads(parsing);
  std::vector<capture_detail::Chunk<Parsed>> chunks;
  std::string_view line;
  for (;;) {
    std::string_view block;
    if (threads > 1 && lines.takeWholeLines(parsing.parallelMinimum, block)) {
      reader.beginBlock(block.size());
      const std::size_t chunkBytes = std::max(
          capture_detail::SMALLEST_CHUNK,
          block.size() / (capture_detail::CHUNKS_PER_THREAD * threads) + 1);
      // Cut the block at line feeds.
      std::size_t count = 0;
      while (!block.empty()) {
        std::size_t size = block.size();
        if (size > chunkBytes) {
          size = block.find('\n', chunkBytes - 1) + 1;
        }
        if (chunks.size() == count) {
          chunks.emplace_back();
        }
        // Room for every line the chunk can hold (each at least one
        // character and its line feed), made here: a pool thread then never
        // allocates, so that no thread of the pool takes memory of its own.
        capture_detail::Chunk<Parsed>& chunk = chunks[count++];
        chunk.records.reserve(size / 2 + 1);
        chunk.text = block.substr(0, size);
        block.remove_prefix(size);
      }
      {
        std::atomic<std::size_t> next{0};
        runSharedWork(static_cast<unsigned>(std::min<std::size_t>(threads, count)), [&] {
          for (std::size_t k = next.fetch_add(1); k < count; k = next.fetch_add(1)) {
            capture_detail::parseChunk(chunks[k], reader);
          }
        });

        for (std::size_t k = 0; k < count; ++k) {
          capture_detail::Chunk<Parsed>& chunk = chunks[k];
          if (chunk.failed) {
            // Read as the calling thread reads any line.
            chunk.lines = 0;
            chunk.hadToken = false;
            chunk.tooLong = !capture_detail::forWholeLines(
                chunk.text, [&](std::string_view text, std::uint32_t number) {
                  chunk.lines = number;
                  ListingLine listing{text, lineNumber + number, {}, {}, 0};
                  if (findFirstToken(listing).text.empty()) {
                    return;
                  }
                  chunk.hadToken = true;
                  chunk.lastFirstNumber = listing.sector;
                  if (listing.sector != 0) {
                    reader.line(listing);
                  }
                });
          } else {
            for (const capture_detail::ParsedLine<Parsed>& record : chunk.records) {
              ListingLine listing{chunk.text.substr(record.offset, record.length),
                                  lineNumber + record.line, {}, {}, 0};
              reader.apply(listing, record.parsed);
            }
          }
          lineNumber += chunk.lines;
          if (chunk.hadToken) {
            lastFirstNumber = chunk.lastFirstNumber;
          }
          if (chunk.tooLong) {
            lines.tooLong();
            reportLineFailure(readErrorCode, LineRead::TOO_LONG, lineNumber);
          }
        }
      }
      continue;
    }
    const LineRead read = lines.next(line);
    if (read == LineRead::END_OF_INPUT) {
      return lastFirstNumber;
    }
    if (read != LineRead::LINE) {
      reportLineFailure(readErrorCode, read, lineNumber);
    }
    ++lineNumber;
    ListingLine listing{line, lineNumber, {}, {}, 0};
    if (findFirstToken(listing).text.empty()) {
      continue;
    }
    lastFirstNumber = listing.sector;
    if (listing.sector != 0) {
      reader.line(listing);
    }
  }
}

}  // namespace covescope
