#include "web/html_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace covescope {

namespace {

TEST(HtmlEscapeTest, MarkupQuotesControlsAndBadBytesComeOutInert) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b \"c\" 'd'", "a&amp;b &quot;c&quot; &#39;d&#39;"},
      {"tab\tline\n", "tab\tline\n"},
      {std::string("nul\0esc\x1b", 8), "nul&#xFFFD;esc&#xFFFD;"},
      {"caf\xc3\xa9 \xe2\x86\x92", "caf\xc3\xa9 \xe2\x86\x92"},          // UTF-8 kept
      {"bad \xe9 end", "bad &#xFFFD; end"},                              // Latin-1 byte
      {"cut \xe2\x86", "cut &#xFFFD;&#xFFFD;"},                          // sequence cut short
      {"long \xc0\xbc", "long &#xFFFD;&#xFFFD;"},                        // overlong '<'
      {"surrogate \xed\xa0\x80", "surrogate &#xFFFD;&#xFFFD;&#xFFFD;"},  // U+D800
      {"del \x7f", "del &#xFFFD;"},
      {"rocket \xf0\x9f\x9a\x80", "rocket \xf0\x9f\x9a\x80"},                  // 4 bytes kept
      {"beyond \xf4\x90\x80\x80", "beyond &#xFFFD;&#xFFFD;&#xFFFD;&#xFFFD;"},  // U+110000
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeHtml(c.in), c.out) << c.in;
  }
}

TEST(HtmlWriterTest, TextAndAttributeValuesAreEscapedAndOnlyMarkupIsCopiedAsItIs) {
  HtmlWriter w;
  w.open("p", {{"title", "a \"b\" <c>"}, {"class", "x", false}, {"id", "p1"}});
  w.text("<b>&").element("span", {{"data-v", "'"}}, "1 < 2").markup("<br>").close();
  EXPECT_EQ(w.str(),
            "<p title=\"a &quot;b&quot; &lt;c&gt;\" id=\"p1\">&lt;b&gt;&amp;"
            "<span data-v=\"&#39;\">1 &lt; 2</span><br></p>");
  EXPECT_EQ(w.openElements(), 0U);
}

TEST(HtmlWriterTest, ADataBlockEndsOnlyWhereItsWriterClosesIt) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // Markup with its references stays as it is: read back, it is the same.
      {"<svg><text>1 &lt; 2</text></svg>", "<svg><text>1 &lt; 2</text></svg>"},
      // What would end the block or change how the parser reads it, any case.
      {"a</script><b>", "a&lt;/script><b>"},
      {"a</SCRIPT >", "a&lt;/SCRIPT >"},
      {"<!--<script>x", "&lt;!--<script>x"},
      {"</scrip</script</script", "</scrip&lt;/script&lt;/script"},
      // Cut short at the end: the next piece could finish it.
      {"a</scr", "a&lt;/scr"},
      {"<!-", "&lt;!-"},
      {"<", "&lt;"},
      {"<g", "<g"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inertMarkup(c.in), c.out) << c.in;
  }
  HtmlWriter w;
  w.openDataBlock("text/x-map", {{"id", "m\""}}).inert("<g></scr").inert("ipt></g>").close();
  // A block's end split between two pieces does not end it.
  EXPECT_EQ(w.str(), "<script type=\"text/x-map\" id=\"m&quot;\"><g>&lt;/script></g></script>");
}

TEST(HtmlWriterTest, ElementsCloseInnermostFirstAndStayOpenAcrossAFlush) {
  HtmlWriter w;
  w.doctype().open("html").open("body");
  w.voidElement("input", {{"id", "f"}, {"type", "search"}});
  EXPECT_EQ(w.openElements(), 2U);
  std::ostringstream out;
  w.flushTo(out);
  EXPECT_EQ(w.str(), "");
  w.element("h1", "T").close().close().text("\n");
  w.flushTo(out);
  EXPECT_EQ(
      out.str(),
      "<!DOCTYPE html>\n<html><body><input id=\"f\" type=\"search\"><h1>T</h1></body></html>\n");
  EXPECT_EQ(w.openElements(), 0U);
}

}  // namespace

}  // namespace covescope
