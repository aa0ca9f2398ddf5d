#include "universe/text_capture.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/process.h"
#include "universe/capture_test_support.h"

namespace covescope {

namespace {

std::vector<std::string> readAll(std::istream& in) {
  std::vector<std::string> lines;
  CaptureLines reader(in);
  std::string_view line;
  while (reader.next(line) == LineRead::LINE) {
    lines.emplace_back(line);
  }
  return lines;
}

// Serves a text a few bytes at a time. Before its first piece it says it
// holds `claimed` bytes (none: it tells nothing, as a device does), and then
// only what the piece holds, as a pipe does; so the reader's blocks end
// wherever the pieces do: inside a line, between a carriage return and its
// line feed, right after a line feed. A claim other than the text's size is a
// file that grew or shrank between the size the reader saw and the read.
class TrickleBuffer : public std::streambuf {
 public:
  TrickleBuffer(std::string text, std::size_t piece, std::streamsize claimed = 0)
      : text_(std::move(text)), piece_(piece), claimed_(claimed) {}

 protected:
  std::streamsize showmanyc() override { return claimed_; }
  int_type underflow() override {
    claimed_ = 0;
    if (served_ == text_.size()) {
      return traits_type::eof();
    }
    const std::size_t size = std::min(piece_, text_.size() - served_);
    char* start = text_.data() + served_;
    setg(start, start, start + size);
    served_ += size;
    return traits_type::to_int_type(*start);
  }

 private:
  std::string text_;
  std::size_t piece_;
  std::streamsize claimed_;
  std::size_t served_ = 0;
};

// The input a line-limit test needs, built once: `size` bytes of 'x'.
std::string filler(std::size_t size) { return std::string(size, 'x'); }

TEST(TokenNumber, FollowsTheCaptureRule) {
  struct Case {
    std::string text;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"42", 42},
      {"42abc", 42},  // digits up to the first other character
      {"abc", 0},     // no digits
      {"", 0},
      {" \t\v\f\r 7", 7},  // leading white space
      {"+9", 9},
      {"--1", 0},  // one sign only
      {"+ 1", 0},  // nothing between sign and digits
      {"(3)", 0},
      {"-0", 0},
      {"65535", 65535},
      {"0000000000000000000000000000000000000000005", 5},
      // Outside 0..65535 is no sector of any universe, however it is written;
      // no value wraps round to a small number.
      {"-1", NO_SECTOR_NUMBER},
      {"-5x", NO_SECTOR_NUMBER},
      {"65536", NO_SECTOR_NUMBER},
      {"65537", NO_SECTOR_NUMBER},
      {"70000", NO_SECTOR_NUMBER},
      {"4294967296", NO_SECTOR_NUMBER},
      {"1" + std::string(300, '0'), NO_SECTOR_NUMBER},
      {"1" + std::string(300, '0') + "7", NO_SECTOR_NUMBER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokenNumber(c.text), c.value) << c.text;
  }
}

// The tokens of a line by the rule itself, one character at a time.
std::vector<std::string_view> tokensOneByOne(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && separators.find(line[at]) != std::string_view::npos) {
      ++at;
    }
    if (at == line.size()) {
      return tokens;
    }
    const std::size_t start = at;
    while (at < line.size() && separators.find(line[at]) == std::string_view::npos) {
      ++at;
    }
    tokens.push_back(line.substr(start, at - start));
  }
}

TEST(NextToken, FindsTheTokensWhereverTheRunsOfBlanksEnd) {
  // Runs of blanks are skipped, and the ends of tokens found, eight
  // characters at a time while eight are left: runs and tokens of every
  // length up to three words, ending on each side of a word's end and of the
  // line's end, before digits, other characters and the other separators
  // (bytes above 0x7f among them).
  std::vector<std::string> lines;
  for (std::size_t blanks = 0; blanks <= 24; ++blanks) {
    for (const char* tail : {"", "7", "x", ">3", "\t5", "12345678 9", "1", "%", "1234567%89 %",
                             "123456789012345678 9", "\x80\xff%\xa5 \xa0"}) {
      const std::string run(blanks, ' ');
      lines.push_back(run + tail);
      lines.push_back(run + tail + run);
      lines.push_back(std::string(blanks % 9, 'y') + run + tail + " " + run + "65535");
    }
  }
  for (const std::string_view separators :
       {SPACE_SEPARATORS, PLOT_SEPARATORS, std::string_view("%")}) {
    for (const std::string& line : lines) {
      TokenCursor cursor{line};
      std::vector<std::string_view> found;
      for (std::string_view token = nextToken(cursor, separators); !token.empty();
           token = nextToken(cursor, separators)) {
        found.push_back(token);
      }
      EXPECT_EQ(found, tokensOneByOne(line, separators)) << "[" << line << "]";
      EXPECT_EQ(cursor.position, line.size()) << "[" << line << "]";
    }
  }
}

TEST(NextNumberToken, GivesWhatNextTokenAndTokenNumberGive) {
  // Every line of up to four characters over an alphabet of digits, signs,
  // separators, white space and other characters, then some long tokens: the
  // one-pass conversion of digit tokens must agree with the rule everywhere.
  const std::string alphabet = "059 >+-\tx";
  std::vector<std::string> lines = {"65535 65536 99999 4294967296 00000000000000000007",
                                    "1" + std::string(30, '0'), "  12345678901234567890>3  ",
                                    "         1     2    65536          00065535 7x         9"};
  // Tokens with eight characters or more after their start are converted
  // eight at a time: values and lengths on both sides of eight digits, ended
  // by every kind of byte next to the digits' codes (and bytes that carry).
  for (const char* digits : {"0", "7", "12", "65535", "65536", "0065535", "99999999", "100000000",
                             "00000000065535", "1234567890123", "18446744073709551616"}) {
    for (const char* after : {"", " ", ">", "x", "/", ":", "\xff", "\xfa", "\x80"}) {
      for (const char* tail : {"", "  ", "1234567 9"}) {
        lines.push_back(std::string(digits) + after + tail);
        lines.push_back(" " + std::string(digits) + after + tail);
      }
    }
  }
  std::vector<std::string> shorter = {""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    for (const std::string& s : shorter) {
      for (const char c : alphabet) {
        longer.push_back(s + c);
      }
    }
    lines.insert(lines.end(), longer.begin(), longer.end());
    shorter = std::move(longer);
  }
  for (const std::string_view separators : {SPACE_SEPARATORS, PLOT_SEPARATORS}) {
    for (const std::string& line : lines) {
      TokenCursor plain{line};
      TokenCursor fused{line};
      for (;;) {
        const std::string_view token = nextToken(plain, separators);
        const NumberToken number = nextNumberToken(fused, separators);
        ASSERT_EQ(number.text(), token) << "[" << line << "]";
        ASSERT_EQ(number.data, token.data()) << "[" << line << "]";
        ASSERT_EQ(number.number, tokenNumber(token)) << "[" << line << "]";
        ASSERT_EQ(fused.position, plain.position) << "[" << line << "]";
        if (token.empty()) {
          break;
        }
      }
    }
  }
}

TEST(CaptureLines, SplitsAtLineFeedsAndDropsOnlyAFinalCarriageReturn) {
  const std::string longLine(5000, 'x');
  std::istringstream in("a\r\n\r\n\nb\rc\r\n" + longLine + "\nlast\r");
  const std::vector<std::string> expected = {"a", "", "", "b\rc", longLine, "last"};
  EXPECT_EQ(readAll(in), expected);

  // A NUL byte is a character of its line like any other.
  std::istringstream nul(std::string("1\0 2\n\0\n", 6));
  EXPECT_EQ(readAll(nul),
            (std::vector<std::string>{std::string("1\0 2", 4), std::string(1, '\0')}));

  std::istringstream empty("");
  CaptureLines reader(empty);
  std::string_view line = "kept?";
  EXPECT_EQ(reader.next(line), LineRead::END_OF_INPUT);
  EXPECT_EQ(reader.next(line), LineRead::END_OF_INPUT);
}

TEST(CaptureLines, FindsLinesWholeWhereverTheBlocksOfTheInputEnd) {
  // Every piece size from one byte to past the longest line puts a block end
  // at every place of every line once, the carriage returns included.
  const std::string text = "1 2 3\r\n\r\n22 7\n\n" + std::string(40, 'y') + "\r\nend\r";
  const std::vector<std::string> expected = {"1 2 3", "", "22 7", "", std::string(40, 'y'), "end"};
  for (std::size_t piece = 1; piece <= 50; ++piece) {
    TrickleBuffer buffer(text, piece);
    std::istream in(&buffer);
    EXPECT_EQ(readAll(in), expected) << "pieces of " << piece;
  }
  // A line longer than a whole block of a stream that tells nothing of its
  // size: the buffer grows for it.
  const std::string longLine(3 * CaptureLines::STREAM_BLOCK + 5, 'z');
  TrickleBuffer buffer("a\n" + longLine + "\r\nb", CaptureLines::STREAM_BLOCK / 3);
  std::istream in(&buffer);
  EXPECT_EQ(readAll(in), (std::vector<std::string>{"a", longLine, "b"}));
}

TEST(CaptureLines, ReadsAFileLargerThanABlockInBlocksAndFindsItsLinesWhole) {
  // A file says it holds all of itself, and is read LARGEST_BLOCK bytes at a
  // time: the first block ends between a carriage return and its line feed,
  // the second inside a line, and a line longer than a block follows.
  constexpr std::size_t block = CaptureLines::LARGEST_BLOCK;
  std::vector<std::string> expected;
  std::string text;
  while (text.size() + 20 < block) {
    expected.push_back(std::to_string(text.size()) + " 1 2");
    text += expected.back() + "\n";
  }
  expected.push_back(std::string(block - text.size() - 1, 'a'));
  text += expected.back() + "\r\n";
  ASSERT_EQ(text.size(), block + 1);
  expected.push_back(std::string(block - 10, 'b'));
  text += expected.back() + "\n";
  expected.push_back(std::string(block + 3, 'c'));
  text += expected.back() + "\n";
  expected.push_back("last");
  text += expected.back();
  TempDir folder;
  const std::string path = folder.path() + "/capture.txt";
  std::ofstream(path, std::ios::binary) << text;
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(readAll(file), expected);
}

TEST(CaptureLines, ReadsAnInputThatHoldsOtherThanItSaid) {
  std::string text;
  for (int n = 1; n <= 20000; ++n) {
    text += std::to_string(n) + " 1 2 3\n";
  }
  text += "tail";
  for (const std::streamsize claimed : {std::streamsize{10}, std::streamsize{1} << 30}) {
    TrickleBuffer buffer(text, 4096, claimed);
    std::istream in(&buffer);
    const std::vector<std::string> lines = readAll(in);
    ASSERT_EQ(lines.size(), 20001U) << claimed;
    EXPECT_EQ(lines[19999], "20000 1 2 3") << claimed;
    EXPECT_EQ(lines[20000], "tail") << claimed;
  }
}

TEST(CaptureLines, EndsAtALineLongerThanTheLimitOnAStreamAndOnAFile) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // before the end
    LineRead end;
  };
  const std::string atLimit = filler(MAX_CAPTURE_LINE);
  const Case cases[] = {
      {"at the limit", "a\n" + atLimit + "\nb", {"a", atLimit, "b"}, LineRead::END_OF_INPUT},
      {"at the limit, last", "a\n" + atLimit, {"a", atLimit}, LineRead::END_OF_INPUT},
      // The carriage return counts while the line is read.
      {"limit and CR", "a\n" + atLimit + "\r\nb", {"a"}, LineRead::TOO_LONG},
      {"one more", "a\n" + atLimit + "x\nb", {"a"}, LineRead::TOO_LONG},
      {"one more, last", "a\n" + atLimit + "x", {"a"}, LineRead::TOO_LONG},
  };
  TempDir folder;
  for (const Case& c : cases) {
    auto check = [&](std::istream& in, const char* how) {
      CaptureLines reader(in);
      std::string_view line;
      for (const std::string& expected : c.lines) {
        ASSERT_EQ(reader.next(line), LineRead::LINE) << c.name << how;
        EXPECT_EQ(line.size(), expected.size()) << c.name << how;
        EXPECT_EQ(line == expected, true) << c.name << how;
      }
      EXPECT_EQ(reader.next(line), c.end) << c.name << how;
      EXPECT_EQ(reader.next(line), c.end) << c.name << how;  // and stays there
      EXPECT_EQ(in.bad(), c.end == LineRead::TOO_LONG) << c.name << how;
    };
    TrickleBuffer buffer(c.text, 1 << 16);
    std::istream stream(&buffer);
    check(stream, ", streamed");
    const std::string path = folder.file("capture.txt");
    writeFileBytes(path, c.text);
    std::ifstream file(path);
    check(file, ", plain file");
  }
}

TEST(CaptureLines, ReadsTheLinesOfAPipeAsTheyCome) {
  // The line comes once the reader waits on the empty pipe, and the writer
  // keeps the pipe open: a reader that waited for a full block would see the
  // line only when the writer gives up and closes it.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::ifstream in("/dev/fd/" + std::to_string(ends[0]));
  close(ends[0]);
  ASSERT_TRUE(in.is_open());
  std::mutex mutex;
  std::condition_variable wake;
  bool read = false;
  bool closed = false;
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (write(ends[1], "1 2\n", 4) != 4) {
      ADD_FAILURE() << "the line was not written";
    }
    std::unique_lock lock(mutex);
    wake.wait_for(lock, std::chrono::seconds(5), [&] { return read; });
    closed = true;
    close(ends[1]);
  });
  CaptureLines reader(in);
  std::string_view line;
  EXPECT_EQ(reader.next(line), LineRead::LINE);
  EXPECT_EQ(line, "1 2");
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(closed);
    read = true;
  }
  wake.notify_one();
  writer.join();
  EXPECT_EQ(reader.next(line), LineRead::END_OF_INPUT);
}

TEST(CaptureLines, StopsADeviceThatNeverEndsAtTheLineLimit) {
  std::ifstream zeros("/dev/zero");
  ASSERT_TRUE(zeros.is_open());
  CaptureLines reader(zeros);
  std::string_view line;
  EXPECT_EQ(reader.next(line), LineRead::TOO_LONG);
}

TEST(CaptureLines, TellsAReadFailureFromTheEnd) {
  // The lines before the failure are read; the one it cut is not.
  FailingInput failing("first\nsecond, cut off");
  CaptureLines reader(failing.in);
  std::string_view line;
  EXPECT_EQ(reader.next(line), LineRead::LINE);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(reader.next(line), LineRead::READ_FAILURE);
  EXPECT_TRUE(failing.in.bad());

  // An input that failed before is a failure at once.
  std::istringstream failed("text\n");
  failed.setstate(std::ios::badbit);
  rewindCapture(failed);
  CaptureLines again(failed);
  EXPECT_EQ(again.next(line), LineRead::READ_FAILURE);
}

TEST(RewindCapture, ReadsAnInputAgainFromItsStart) {
  std::istringstream in("one\ntwo\n");
  readAll(in);
  rewindCapture(in);  // the end reached by the first reading is forgotten
  EXPECT_EQ(readAll(in), (std::vector<std::string>{"one", "two"}));

  // An input that cannot seek is read from where it stands.
  FailingInput failing("only\n");
  rewindCapture(failing.in);
  CaptureLines reader(failing.in);
  std::string_view line;
  EXPECT_EQ(reader.next(line), LineRead::LINE);
  EXPECT_EQ(line, "only");
}

TEST(NextToken, SplitsAtRunsOfSeparators) {
  auto tokens = [](std::string_view line, std::string_view separators) {
    std::vector<std::string> out;
    TokenCursor cursor{line};
    for (std::string_view t = nextToken(cursor, separators); !t.empty();
         t = nextToken(cursor, separators)) {
      out.emplace_back(t);
    }
    return out;
  };
  using Tokens = std::vector<std::string>;
  EXPECT_EQ(tokens("   1    2\t3  ", SPACE_SEPARATORS), (Tokens{"1", "2\t3"}));
  EXPECT_EQ(tokens("", SPACE_SEPARATORS), Tokens{});
  EXPECT_EQ(tokens("     ", SPACE_SEPARATORS), Tokens{});
  EXPECT_EQ(tokens("1 > 2>(3) >>  500", PLOT_SEPARATORS), (Tokens{"1", "2", "(3)", "500"}));
  EXPECT_EQ(tokens("1 > 2>(3)", SPACE_SEPARATORS), (Tokens{"1", ">", "2>(3)"}));
}

}  // namespace

}  // namespace covescope
