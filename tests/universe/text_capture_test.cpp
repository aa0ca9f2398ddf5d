#include "universe/text_capture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "universe/capture_test_support.h"

namespace covescope {

namespace {

std::vector<std::string> readAll(std::istream& in) {
  std::vector<std::string> lines;
  std::string line;
  while (readCaptureLine(in, line) == LineRead::LINE) {
    lines.push_back(line);
  }
  return lines;
}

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

TEST(ReadCaptureLine, SplitsAtLineFeedsAndDropsOnlyAFinalCarriageReturn) {
  const std::string longLine(5000, 'x');
  std::istringstream in("a\r\n\r\n\nb\rc\r\n" + longLine + "\nlast\r");
  const std::vector<std::string> expected = {"a", "", "", "b\rc", longLine, "last"};
  EXPECT_EQ(readAll(in), expected);
  std::string line = "kept?";
  EXPECT_EQ(readCaptureLine(in, line), LineRead::END_OF_INPUT);
}

TEST(ReadCaptureLine, TellsAReadFailureFromTheEnd) {
  std::istringstream empty("");
  std::string line;
  EXPECT_EQ(readCaptureLine(empty, line), LineRead::END_OF_INPUT);

  FailingInput failing("first\nsecond, cut off");
  EXPECT_EQ(readCaptureLine(failing.in, line), LineRead::LINE);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(readCaptureLine(failing.in, line), LineRead::READ_FAILURE);
}

TEST(RewindCapture, ReadsAnInputAgainFromItsStart) {
  std::istringstream in("one\ntwo\n");
  std::string line;
  readAll(in);
  rewindCapture(in);  // the end reached by the first reading is forgotten
  EXPECT_EQ(readAll(in), (std::vector<std::string>{"one", "two"}));

  // An input that cannot seek is read from where it stands.
  FailingInput failing("only\n");
  rewindCapture(failing.in);
  EXPECT_EQ(readCaptureLine(failing.in, line), LineRead::LINE);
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
