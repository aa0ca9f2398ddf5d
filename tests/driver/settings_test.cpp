/*
 * Checks how the command line becomes settings, in the order the program depends on: parseNumber
 * splits a number from the text after it, parseCommandLine judges each argument by itself and
 * stores it, and checkSettings then compares the stored values with each other and with a universe
 * size. A refused argument stops the program, so such calls run inside runCapturingFatal, which
 * hands back the exit code and the console text. That text starts with the usage, which afterUsage
 * cuts off so that a case needs to state only its own message. The last test holds the usage
 * itself against a separate golden copy.
 */
#include "driver/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/errors.h"
#include "support/test_support.h"
#include "support/usage.h"

namespace covescope {

namespace {

// The flag decides which options exist: /pclass and /pdelta are accepted with WIDE and refused as
// unknown parameters with NARROW. The usage text is also asked for by variant, so a test must use
// the same one for parsing and for afterUsage.
constexpr BuildVariant WIDE{true};
constexpr BuildVariant NARROW{false};

// The typed part keeps the sign and digits as written, without the blanks before them, and the
// rest is what follows. Text without a number gives 0 with both parts empty, so the value alone
// cannot tell "0" from "abc"; the typed part can.
TEST(ParseNumber, ReadsTheWholeValueWithoutWrapping) {
  struct Case {
    const char* text;
    std::int64_t value;
    const char* typed;
    const char* rest;
  };
  // A sign counts only with a digit right behind it, so "--1" and "- 1" hold no number. The last
  // two rows would come out wrong in 32 bits: 4294967296 is 2^32 and would become 0, and
  // -4294967301 would become -5, a value that looks harmless.
  const Case cases[] = {
      {"12", 12, "12", ""},
      {"12abc", 12, "12", "abc"},
      {"abc", 0, "", ""},
      {"", 0, "", ""},
      {"  \t7", 7, "7", ""},
      {"+05 ", 5, "+05", " "},
      {"-1", -1, "-1", ""},
      {"--1", 0, "", ""},
      {"- 1", 0, "", ""},
      {"-0", 0, "-0", ""},
      {"65536", 65536, "65536", ""},
      {"4294967296", 4294967296, "4294967296", ""},
      {"-4294967301", -4294967301, "-4294967301", ""},
  };
  for (const Case& c : cases) {
    const OptionNumber n = parseNumber(c.text);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.typed, c.typed) << c.text;
    EXPECT_EQ(n.rest, c.rest) << c.text;
  }
  // Hundreds of digits stay beyond every field, either way; leading zeros
  // change nothing.
  const std::string many(300, '9');
  // The result is held at the limit itself, with the sign kept, so a range test on the value still
  // refuses it and no overflow can bring it back into range.
  EXPECT_EQ(parseNumber(many).value, OPTION_NUMBER_LIMIT);
  EXPECT_EQ(parseNumber("-" + many).value, -OPTION_NUMBER_LIMIT);
  // The limit must depend on the value and not on the count of digits: these 301 characters still
  // give 7.
  EXPECT_EQ(parseNumber(std::string(300, '0') + "7").value, 7);
}

// Returns the console text behind the usage of the given build. When the text does not start with
// that usage, it comes back whole behind a marker, so the comparison in the test fails and shows
// what was really printed.
std::string afterUsage(const std::string& console, BuildVariant build = WIDE) {
  std::string usage = usageText(build);
  if (console.compare(0, usage.size(), usage) != 0) {
    return "<no usage>" + console;
  }
  // The comparison above matched the full usage, so the console text is at least that long and
  // substr cannot throw.
  return console.substr(usage.size());
}

// Accepted values and what they store.
TEST(Settings, StoresAcceptedValues) {
  // The list also covers the syntax. The first character is dropped whatever it is, as
  // "xmaxent:50" shows, and option names match in either case. Only the first colon separates name
  // and value, so "c:\data\s.txt" keeps its own colon. A value given to a plain switch, as in
  // "/q:yes", does no harm.
  Settings settings = parseCommandLine({"/min:65535",
                                        "-max:5",
                                        "xmaxent:50",
                                        "/unisize:65535",
                                        "/maxbub:4294967295",
                                        "/entmult:2.5e0",
                                        "/pclass:4",
                                        "/pdelta:31",
                                        "/class0:3",
                                        "/CLASS0:4",
                                        "/zap:7",
                                        "/zap:7",
                                        "/Stardock:12",
                                        "/from:9",
                                        "/q:yes",
                                        "/sectfile:c:\\data\\s.txt",
                                        "/outfile",
                                        "/tunnel",
                                        "/TWXfile:game.twx",
                                        "/twxoutfile:out.twx"},
                                       WIDE);
  // The minimum lies far above the maximum here and is still accepted, because parseCommandLine
  // looks at one option at a time. Comparing the two is left to checkSettings.
  EXPECT_EQ(settings.minSectors, 65535);
  EXPECT_EQ(settings.maxSectors, 5);
  EXPECT_EQ(settings.maxEntrances, 50);
  EXPECT_EQ(settings.universeSize, 65535);
  EXPECT_EQ(settings.maxBubbles, 4294967295U);
  EXPECT_FLOAT_EQ(settings.entranceMultiplier, 2.5F);
  EXPECT_EQ(settings.priorityClass, 4U);
  EXPECT_EQ(settings.priorityDelta, 31);
  // /class0 may be given twice and fills its two places in the order typed; a third one is refused
  // as a duplicate in the table of rejected arguments.
  EXPECT_EQ(settings.class0Options[0], 3);
  EXPECT_EQ(settings.class0Options[1], 4);
  EXPECT_TRUE(settings.class0Given);
  // /zap may be repeated without such a limit being reached here, and a sector named twice is
  // stored twice.
  EXPECT_EQ(settings.zapSectors.items, (std::vector<std::uint16_t>{7, 7}));
  EXPECT_EQ(settings.stardockOption, 12);
  EXPECT_TRUE(settings.stardockGiven);
  EXPECT_EQ(settings.fromSector, 9);
  EXPECT_TRUE(settings.quiet);
  EXPECT_TRUE(settings.tunnel);
  EXPECT_EQ(settings.inputFiles[InputKind::SECTORS], "c:\\data\\s.txt");
  EXPECT_EQ(settings.reportFile, "");
  EXPECT_EQ(settings.inputFiles[InputKind::TWX_EXPORT], "game.twx");
  EXPECT_EQ(settings.twxOutFile, "out.twx");
  settings = parseCommandLine({"/find:65535", "/listfile:l.txt", "/info"}, WIDE);
  EXPECT_EQ(settings.findSector, 65535);
  EXPECT_EQ(settings.listFile, "l.txt");
  EXPECT_TRUE(settings.showInfo);
}

// Digits followed by other text count as the digits; standard error says
// that the rest was ignored, once per argument, and only for a value taken.
TEST(Settings, TextAfterTheDigitsIsIgnoredWithAWarning) {
  // Each warning starts with the program's name, so it has to be set before the text of standard
  // error can be compared exactly.
  setProgramName("covescan32");
  ::testing::internal::CaptureStderr();
  // A trailing blank is text after the digits too, which is why "-MAX:+040 " is reported, with the
  // blank still visible before the colon. /maxbub:9 has nothing left over and stays silent, and so
  // does /entmult:2.5x: its ignored "x" brings no warning.
  const Settings settings = parseCommandLine(
      {"/min:12abc", "-MAX:+040 ", "/zap:7\x1b[2J", "/maxbub:9", "/entmult:2.5x", "/q"}, WIDE);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "covescan32: /min:12abc: the text after 12 was ignored\n"
            "covescan32: -MAX:+040 : the text after +040 was ignored\n"
            "covescan32: /zap:7^[[2J: the text after 7 was ignored\n");
  EXPECT_EQ(settings.minSectors, 12);
  EXPECT_EQ(settings.maxSectors, 40);
  EXPECT_EQ(settings.zapSectors.items, (std::vector<std::uint16_t>{7}));

  ::testing::internal::CaptureStderr();
  // 51 is one above the largest entrance limit of 50, so the value is refused and no warning about
  // "abc" may appear. The refusal shows the whole typed text, not just the digits.
  const FatalResult refused = runCapturingFatal([] { parseCommandLine({"/maxent:51abc"}, WIDE); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(refused.exitCode, EXIT_OPTION_ERROR);
  EXPECT_EQ(afterUsage(refused.console), "\nInvalid maximum number of entrances: 51abc\n");
}

// Each rejected argument list: the text after the usage.
TEST(Settings, RejectsBadArgumentsWithTheirMessage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // "/sectfile:" has 10 characters, so 246 more make 256, one beyond the longest argument that is
  // still split.
  const std::string long256 = "/sectfile:" + std::string(246, 'x');
  // The oversized numbers are chosen to look valid once cut to a narrow field: 65636 would become
  // 100 and 65541 would become 5 in 16 bits, 257 would become 1 in 8 bits, and 4294967297 would
  // become 1 in 32 bits. Later rows fix the order of the checks: a repeated option is reported
  // before its value is read, so "/min:abc" after "/min:5" is a duplicate. Arguments are handled
  // from left to right and the first stop wins, as the two orders of /help and /min:0 show. An
  // unknown name is cut to 15 characters.
  const Case cases[] = {
      {{"/min:0"}, "\nInvalid minimum number of sectors: 0\n"},
      {{"/max:abc"}, "\nInvalid maximum number of sectors: abc\n"},
      // No value wraps into its field: each refused as typed.
      {{"/unisize:65536"}, "\nInvalid number of sectors: 65536\n"},
      {{"/unisize:70000"}, "\nInvalid number of sectors: 70000\n"},
      {{"/unisize:65636"}, "\nInvalid number of sectors: 65636\n"},
      {{"/unisize:-1"}, "\nInvalid number of sectors: -1\n"},
      {{"/min:-1"}, "\nInvalid minimum number of sectors: -1\n"},
      {{"/min:65536"}, "\nInvalid minimum number of sectors: 65536\n"},
      {{"/max:65541"}, "\nInvalid maximum number of sectors: 65541\n"},
      {{"/max:-65535"}, "\nInvalid maximum number of sectors: -65535\n"},
      {{"/maxent:257"}, "\nInvalid maximum number of entrances: 257\n"},
      {{"/maxent:-1"}, "\nInvalid maximum number of entrances: -1\n"},
      {{"/maxbub:-1"}, "\nInvalid maximum number of bubbles: -1\n"},
      {{"/pclass:4294967297"}, "\nInvalid priority class: 4294967297\n"},
      {{"/pdelta:4294967297"}, "\nInvalid priority delta: 4294967297\n"},
      {{"/stardock:-3"}, "\nInvalid sector number: -3\n"},
      {{"/stardock:65537"}, "\nInvalid sector number: 65537\n"},
      {{"/class0:65536"}, "\nInvalid sector number: 65536\n"},
      {{"/zap:-65535"}, "\nInvalid sector number: -65535\n"},
      {{"/find:65537"}, "\nInvalid sector number: 65537\n"},
      {{"/from:-1x"}, "\nInvalid sector number: -1x\n"},
      {{"/foo:bar"}, "\nInvalid parameter: foo\n\n"},
      {{"/abcdefghijklmnopqrst"}, "\nInvalid parameter: abcdefghijklmno\n\n"},
      {{"/mi"}, "\nInvalid parameter: mi\n\n"},
      {{""}, "\nInvalid parameter: \n\n"},
      {{":min:5"}, "\nInvalid parameter: \n\n"},
      {{"/maxent:51"}, "\nInvalid maximum number of entrances: 51\n"},
      {{"/maxent:0"}, "\nInvalid maximum number of entrances: 0\n"},
      {{"/maxent:256"}, "\nInvalid maximum number of entrances: 256\n"},
      // The argument shown as typed, its control characters in caret notation.
      {{"/min:\x1b[31m"}, "\nInvalid minimum number of sectors: ^[[31m\n"},
      {{"/foo\r\x7f"}, "\nInvalid parameter: foo^M^?\n\n"},
      {{"/q", "/q:\t\n"}, "\nDuplicate option: /q:\t^J\n"},
      {{"/entmult:1.99"}, "\nInvalid entrance multiplier: 1.99\n"},
      {{"/entmult:1000.5"}, "\nInvalid entrance multiplier: 1000.5\n"},
      {{"/entmult:abc"}, "\nInvalid entrance multiplier: abc\n"},
      {{"/entmult:0x10"}, "\nInvalid entrance multiplier: 0x10\n"},
      {{"/entmult:inf"}, "\nInvalid entrance multiplier: inf\n"},
      {{"/entmult:nan"}, "\nInvalid entrance multiplier: nan\n"},
      {{"/entmult:1e400"}, "\nInvalid entrance multiplier: 1e400\n"},
      {{"/maxbub:4294967296"}, "\nInvalid maximum number of bubbles: 4294967296\n"},
      {{"/pclass:0"}, "\nInvalid priority class: 0\n"},
      {{"/pclass:5"}, "\nInvalid priority class: 5\n"},
      {{"/pclass:-1"}, "\nInvalid priority class: -1\n"},
      {{"/pdelta:00"}, "\nInvalid priority delta: 00\n"},
      {{"/pdelta:+0"}, "\nInvalid priority delta: +0\n"},
      {{"/pdelta:-1"}, "\nInvalid priority delta: -1\n"},
      {{"/pdelta:32"}, "\nInvalid priority delta: 32\n"},
      {{"/stardock:0"}, "\nInvalid sector number: 0\n"},
      {{"/zap:x"}, "\nInvalid sector number: x\n"},
      {{"/from:65536"}, "\nInvalid sector number: 65536\n"},
      {{"/find:0"}, "\nInvalid sector number: 0\n"},
      {{"/find:3", "/find:4"}, "\nDuplicate option: /find:4\n"},
      {{"/min:5", "/min:6"}, "\nDuplicate option: /min:6\n"},
      {{"/min:5", "/min:abc"}, "\nDuplicate option: /min:abc\n"},
      {{"/class0:3", "/class0:4", "-class0:5"}, "\nDuplicate option: -class0:5\n"},
      {{"/sectfile", "/sectfile:x"}, "\nDuplicate option: /sectfile:x\n"},
      {{"/q", "/Q:1"}, "\nDuplicate option: /Q:1\n"},
      {{long256}, "\nArgument is too long: " + long256 + "\n"},
      {{"/min:0", "/help"}, "\nInvalid minimum number of sectors: 0\n"},
      {{"/help", "/min:0"}, ""},
      {{"/?"}, ""},
      {{"/HELP"}, ""},
      {{"/h"}, ""},
  };
  for (const Case& c : cases) {
    // Requests for help take the same path as errors and end with the same exit code. The failure
    // label uses the first argument, so each row needs at least one.
    FatalResult result = runCapturingFatal([&] { parseCommandLine(c.arguments, WIDE); });
    EXPECT_TRUE(result.stopped) << c.arguments[0];
    EXPECT_EQ(result.exitCode, EXIT_OPTION_ERROR) << c.arguments[0];
    EXPECT_EQ(afterUsage(result.console), c.message) << c.arguments[0];
  }
}

TEST(Settings, ArgumentOf255CharactersIsSplitNormally) {
  const std::string arg = "/sectfile:" + std::string(245, 'x');
  // Guards the arithmetic of the test, 10 + 245: were the option's name changed, the argument
  // would no longer sit on the limit and the test would prove nothing.
  ASSERT_EQ(arg.size(), 255U);
  const Settings settings = parseCommandLine({arg}, WIDE);
  EXPECT_EQ(settings.inputFiles[InputKind::SECTORS], std::string(245, 'x'));
}

// The limits belong to the accepted range. Zero is a special case for /pdelta: "0" is taken, while
// "00" and "+0" are refused in the table above, so the spelling matters and not just the value.
TEST(Settings, AcceptsTheBoundaryValues) {
  Settings settings =
      parseCommandLine({"/entmult:1000", "/pdelta:0", "/maxent:50", "/pclass:1"}, WIDE);
  EXPECT_FLOAT_EQ(settings.entranceMultiplier, 1000.0F);
  EXPECT_EQ(settings.priorityDelta, 0);
  EXPECT_EQ(settings.maxEntrances, 50);
  // The range test is made on the stored 32-bit value.
  settings = parseCommandLine({"/entmult:1000.00001"}, WIDE);
  EXPECT_FLOAT_EQ(settings.entranceMultiplier, 1000.0F);
  settings = parseCommandLine({"/entmult:2"}, WIDE);
  EXPECT_FLOAT_EQ(settings.entranceMultiplier, 2.0F);
}

// Each input option names the file of its own input, kept as typed.
TEST(Settings, InputOptionsNameTheirInput) {
  std::vector<std::string> arguments;
  for (const InputDescription& input : INPUTS) {
    // Each value is built from its input's own name, so two options that stored into each other's
    // place would be noticed. Walking INPUTS brings a new table entry under the test without a
    // change here.
    arguments.push_back("/" + std::string(input.option) + ":" + input.name + ".in");
  }
  const Settings settings = parseCommandLine(arguments, WIDE);
  for (const InputDescription& input : INPUTS) {
    EXPECT_EQ(settings.inputFiles[input.kind], std::string(input.name) + ".in") << input.option;
  }
  EXPECT_EQ(settings.arguments, arguments);
}

TEST(Settings, NarrowBuildHasNoPriorityOptions) {
  for (const char* argument : {"/pclass:2", "/PDELTA:0"}) {
    FatalResult result = runCapturingFatal([&] { parseCommandLine({argument}, NARROW); });
    EXPECT_EQ(result.exitCode, EXIT_OPTION_ERROR) << argument;
    // argument + 1 skips the slash and the six characters after it are the option's name, "pclass"
    // or "PDELTA": the message repeats the name in the case it was typed.
    EXPECT_EQ(afterUsage(result.console, NARROW),
              "\nInvalid parameter: " + std::string(argument + 1, 6) + "\n\n")
        << argument;
  }
}

// The universe size is handed to checkSettings separately and need not come from /unisize: the
// rows with 99 sectors do not give that option and are still refused for 99.
TEST(Settings, CrossChecksInOrder) {
  struct Case {
    std::vector<std::string> arguments;
    std::uint16_t universeSize;
    const char* message;  // nullptr: accepted
  };
  // Rows that leave an option out rely on its default. /unisize:5 fails because the default
  // maximum of 50 does not fit into 5 sectors. With minimum and maximum both 50, even the default
  // of 1 entrance is too many. A sector equal to the universe size is valid, so 1000 passes and
  // 1001 does not, and both /class0 places and each /zap entry are looked at.
  const Case cases[] = {
      {{}, 1000, nullptr},
      {{"/min:50", "/max:50"}, 1000, "\nInvalid maximum number of entrances: 1\n"},
      {{"/min:60", "/max:50"}, 1000, "\nInvalid minimum number of sectors: 60\n"},
      {{"/min:1"}, 1000, "\nInvalid minimum number of sectors: 1\n"},
      {{"/max:1001"}, 1000, "\nInvalid maximum number of sectors: 1001\n"},
      {{"/maxent:49"}, 1000, "\nInvalid maximum number of entrances: 49\n"},
      {{"/maxent:45"}, 1000, nullptr},
      {{"/unisize:5"}, 5, "\nInvalid maximum number of sectors: 50\n"},
      {{"/min:2", "/max:4"}, 5, nullptr},
      // No database or TWX export could hold fewer than 100 sectors.
      {{"/min:2", "/max:4", "/binfile:db.bin"}, 99, "\nInvalid number of sectors: 99\n"},
      {{"/min:2", "/max:4", "/twxoutfile:o.twx"}, 99, "\nInvalid number of sectors: 99\n"},
      {{"/min:2", "/max:4", "/twxoutfile:o.twx"}, 100, nullptr},
      // Sector numbers beyond the universe, in the order stardock, class0, from,
      // find, zap.
      {{"/zap:1001", "/from:1002"}, 1000, "\nInvalid sector number: 1002\n"},
      {{"/find:1003", "/from:1002"}, 1000, "\nInvalid sector number: 1002\n"},
      {{"/zap:1001", "/find:1003"}, 1000, "\nInvalid sector number: 1003\n"},
      {{"/class0:5", "/class0:1001", "/stardock:1000"}, 1000, "\nInvalid sector number: 1001\n"},
      {{"/zap:3", "/zap:1001"}, 1000, "\nInvalid sector number: 1001\n"},
      {{"/stardock:1000", "/class0:1000", "/from:1000", "/find:1000", "/zap:1000"}, 1000, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // No row may contain /q itself, since a second one would be refused as a duplicate.
    arguments.emplace_back("/q");
    // Parsing happens outside runCapturingFatal, so each row must consist of arguments that are
    // valid one by one; only the comparison between them may fail.
    const Settings settings = parseCommandLine(arguments, WIDE);
    FatalResult result = runCapturingFatal([&] { checkSettings(settings, c.universeSize); });
    if (c.message == nullptr) {
      EXPECT_FALSE(result.stopped) << result.console;
    } else {
      EXPECT_EQ(result.exitCode, EXIT_OPTION_ERROR);
      EXPECT_EQ(afterUsage(result.console), c.message);
    }
  }
}

// Byte for byte, each build against the one golden copy.
TEST(UsageText, IsTheGoldenTextOfEachBuild) {
  // afterUsage strips whatever usageText returns, so a mistake in that text would go unnoticed by
  // the tests above. This comparison is the one that catches it.
  EXPECT_EQ(usageText(WIDE), expectedUsage(true));
  EXPECT_EQ(usageText(NARROW), expectedUsage(false));
}

}  // namespace

}  // namespace covescope
