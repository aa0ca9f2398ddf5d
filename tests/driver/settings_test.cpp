#include "driver/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "support/test_support.h"
#include "support/usage.h"

namespace covescope {

namespace {

constexpr BuildVariant WIDE{true};
constexpr BuildVariant NARROW{false};

TEST(ParseNumber, ConvertsLikeTheOptionsDo) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"12", 12},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"  \t7", 7},
      {"+5", 5},
      {"-1", -1},
      {"--1", 0},
      {"- 1", 0},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},  // wraps in 32 bits
      {"4294967301", 5},          // 2^32 + 5
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
  }
  // Hundreds of digits: the same wrap as accumulating modulo 2^32.
  std::string many(300, '9');
  std::uint32_t expected = 0;
  for (char d : many) {
    expected = expected * 10U + static_cast<std::uint32_t>(d - '0');
  }
  EXPECT_EQ(parseNumber(many), static_cast<std::int32_t>(expected));
}

// Accepted values and what they store.
TEST(Settings, StoresValuesInTheWidthOfTheirField) {
  Settings settings = parseCommandLine({"/min:-1",
                                        "-max:65541",
                                        "xmaxent:257",
                                        "/unisize:70000",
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
  EXPECT_EQ(settings.minSectors, 65535);
  EXPECT_EQ(settings.maxSectors, 5);
  EXPECT_EQ(settings.maxEntrances, 1);
  EXPECT_EQ(settings.universeSize, 70000 - 65536);
  EXPECT_EQ(settings.maxBubbles, 4294967295U);
  EXPECT_FLOAT_EQ(settings.entranceMultiplier, 2.5F);
  EXPECT_EQ(settings.priorityClass, 4U);
  EXPECT_EQ(settings.priorityDelta, 31);
  EXPECT_EQ(settings.class0Options[0], 3);
  EXPECT_EQ(settings.class0Options[1], 4);
  EXPECT_TRUE(settings.class0Given);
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
  settings = parseCommandLine({"/find:65537", "/listfile:l.txt", "/info"}, WIDE);
  EXPECT_EQ(settings.findSector, 1);
  EXPECT_EQ(settings.listFile, "l.txt");
  EXPECT_TRUE(settings.showInfo);
}

std::string afterUsage(const std::string& console, BuildVariant build = WIDE) {
  std::string usage = usageText(build);
  if (console.compare(0, usage.size(), usage) != 0) {
    return "<no usage>" + console;
  }
  return console.substr(usage.size());
}

// Each rejected argument list: the text after the usage.
TEST(Settings, RejectsBadArgumentsWithTheirMessage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string long256 = "/sectfile:" + std::string(246, 'x');
  const Case cases[] = {
      {{"/min:0"}, "\nInvalid minimum number of sectors: 0\n"},
      {{"/max:abc"}, "\nInvalid maximum number of sectors: abc\n"},
      {{"/unisize:65536"}, "\nInvalid number of sectors: 65536\n"},
      {{"/foo:bar"}, "\nInvalid parameter: foo\n\n"},
      {{"/abcdefghijklmnopqrst"}, "\nInvalid parameter: abcdefghijklmno\n\n"},
      {{"/mi"}, "\nInvalid parameter: mi\n\n"},
      {{""}, "\nInvalid parameter: \n\n"},
      {{":min:5"}, "\nInvalid parameter: \n\n"},
      {{"/maxent:51"}, "\nInvalid maximum number of entrances: 51\n"},
      {{"/maxent:0"}, "\nInvalid maximum number of entrances: 0\n"},
      {{"/maxent:256"}, "\nInvalid maximum number of entrances: 256\n"},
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
    FatalResult result = runCapturingFatal([&] { parseCommandLine(c.arguments, WIDE); });
    EXPECT_TRUE(result.stopped) << c.arguments[0];
    EXPECT_EQ(result.exitCode, EXIT_OPTION_ERROR) << c.arguments[0];
    EXPECT_EQ(afterUsage(result.console), c.message) << c.arguments[0];
  }
}

TEST(Settings, ArgumentOf255CharactersIsSplitNormally) {
  const std::string arg = "/sectfile:" + std::string(245, 'x');
  ASSERT_EQ(arg.size(), 255U);
  const Settings settings = parseCommandLine({arg}, WIDE);
  EXPECT_EQ(settings.inputFiles[InputKind::SECTORS], std::string(245, 'x'));
}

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
    EXPECT_EQ(afterUsage(result.console, NARROW),
              "\nInvalid parameter: " + std::string(argument + 1, 6) + "\n\n")
        << argument;
  }
}

TEST(Settings, CrossChecksInOrder) {
  struct Case {
    std::vector<std::string> arguments;
    std::uint16_t universeSize;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {{}, 1000, nullptr},
      {{"/min:50", "/max:50"}, 1000, "\nInvalid maximum number of entrances: 1\n"},
      {{"/min:60", "/max:50"}, 1000, "\nInvalid minimum number of sectors: 60\n"},
      {{"/min:1"}, 1000, "\nInvalid minimum number of sectors: 1\n"},
      {{"/max:1001"}, 1000, "\nInvalid maximum number of sectors: 1001\n"},
      {{"/maxent:49"}, 1000, "\nInvalid maximum number of entrances: 49\n"},
      {{"/maxent:45"}, 1000, nullptr},
      {{"/unisize:65541"}, 5, "\nInvalid maximum number of sectors: 50\n"},
      {{"/min:2", "/max:4"}, 5, nullptr},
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
    arguments.emplace_back("/q");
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
  EXPECT_EQ(usageText(WIDE), expectedUsage(true));
  EXPECT_EQ(usageText(NARROW), expectedUsage(false));
}

}  // namespace

}  // namespace covescope
