/*
 * Holds the JSON writer to the output of nlohmann::json. Strings go through both, and the results
 * must match byte for byte, including how broken UTF-8 is replaced, first for chosen cases and
 * then for random ones. The last test writes a nested document through chained calls and checks
 * where commas and colons land.
 */
#include "lists/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace covescope {

namespace {

using nlohmann::json;

std::string asWriterWrites(std::string_view text) {
  std::string out;
  appendJsonString(out, text);
  return out;
}

// Compact output (indent -1) with non-ASCII characters left as they are; the replace handler puts
// U+FFFD in place of invalid bytes, where the default handler would throw.
std::string asDumpWrites(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

TEST(JsonWriterTest, StringsAreEscapedAndRepairedAsDumpDoesIt) {
  // The nul case passes its length, 12, because a string built from a plain literal would end at
  // the nul. In "\xe2\x82\x41" the last byte is the letter A, which must survive the repair of the
  // two bytes before it.
  const std::string cases[] = {
      "",
      "plain /text/ and DEL \x7f",
      "quote \" backslash \\ controls \b\f\n\r\t \x01\x1f",
      std::string("nul \0 inside", 12),
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",   // two, three and four bytes
      "caf\xe9.txt",                                 // Latin-1, not UTF-8
      "\x80 \xbf \xc0\x80 \xc1\xbf \xf5\x80",        // never valid anywhere
      "\xe2\x82",                                    // cut short at the end
      "\xe2\x82\x41 \xf0\x9f\x98 ok",                // cut short by a byte that starts afresh
      "\xe0\x80\x80 \xed\xa0\x80 \xf4\x90\x80\x80",  // overlong, surrogate, above U+10FFFF
      "\xef\xbf\xbd kept",
  };
  for (const std::string& text : cases) {
    // The message dumps with ASCII escapes, so that a failure stays readable on a terminal.
    EXPECT_EQ(asWriterWrites(text), asDumpWrites(text))
        << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
  }
}

// Random bytes, weighted towards the edges of UTF-8's ranges, so that every
// kind of broken sequence turns up many times.
TEST(JsonWriterTest, RandomBytesAreRepairedAsDumpDoesIt) {
  const unsigned char edges[] = {0x00, 0x1f, 0x22, 0x41, 0x5c, 0x7f, 0x80, 0x8f, 0x90, 0x9f,
                                 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed,
                                 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    // Lengths run from 0 to 8, so the empty string turns up as well.
    std::string text(random() % 9, ' ');
    for (char& c : text) {
      c = static_cast<char>(edges[random() % std::size(edges)]);
    }
    ASSERT_EQ(asWriterWrites(text), asDumpWrites(text))
        << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
  }
}

TEST(JsonWriterTest, CommasAndColonsGoWhereValuesMeet) {
  std::ostringstream out;
  {
    // The inner block ends the writer's life before the stream's text is read.
    JsonWriter w(out);
    w.beginObject();
    w.key("a").beginArray().endArray();
    w.key("b").beginArray().number(1).null().boolean(false).string("x").endArray();
    w.key("c").beginObject().key("d").beginObject().endObject().key("e").raw("2.5").endObject();
    w.key("f").numbers(std::vector<std::uint16_t>{3, 65535});
    w.key("g").numberOrNull(std::optional<unsigned>()).key("h").number(18446744073709551615U);
    w.endObject();
  }
  EXPECT_EQ(out.str(),
            R"({"a":[],"b":[1,null,false,"x"],"c":{"d":{},"e":2.5},"f":[3,65535],"g":null,)"
            R"("h":18446744073709551615})");
  // Parsing and dumping again gives the same text only because the keys are written in
  // alphabetical order, the order in which nlohmann::json keeps them; a new key has to fit into
  // it.
  EXPECT_EQ(json::parse(out.str()).dump(), out.str());
}

}  // namespace

}  // namespace covescope
