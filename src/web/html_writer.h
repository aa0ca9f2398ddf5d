// Markup written so that the shortest call is the safe one: text() escapes
// whatever it is given and attribute values are always escaped; only
// markup() copies its argument as it is, which says at the call that the
// bytes are the program's own markup (a map Graphviz drew, the page's style
// sheet and script).
//
// Escaping: & < > " ' become character references; C0 controls other than
// tab and line feed, DEL, and bytes that are not part of a well-formed UTF-8
// sequence each become U+FFFD. The text is then inert in element content and
// in a quoted attribute value alike, and the page is valid UTF-8 whatever the
// user's files held.
//
// Elements are closed in the order they were opened: open() keeps its tag,
// close() writes the end tag of the innermost element still open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace covescope {

// text escaped as above.
std::string escapeHtml(std::string_view text);

// Markup kept as the text of a data block (a script element of a type no
// browser runs), for the page's script to put into the document when it is
// needed: the browser then neither builds nor lays it out while the page
// opens. The HTML parser ends such a text at "</script" and treats "<!--"
// in it specially, whatever their case; the '<' that starts either becomes
// "&lt;", and so does one that starts the beginning of either at the text's
// end (the next text could finish it), so the block always ends where its
// writer closes it, however its text is cut into pieces. Read back
// as markup (innerHTML), the reference is a plain '<' of text there. All
// else is copied as it is: the markup is the program's own, its text
// escaped already (a map Graphviz drew).
std::string inertMarkup(std::string_view trusted);

class HtmlWriter {
 public:
  // name="value", the value escaped; left out when present is false.
  // Names are the program's own (tag and attribute names are never
  // escaped).
  struct Attribute {
    std::string_view name;
    std::string_view value;
    bool present = true;
  };
  using Attributes = std::initializer_list<Attribute>;

  HtmlWriter& text(std::string_view text);
  HtmlWriter& number(std::uint64_t value);
  HtmlWriter& markup(std::string_view trusted);
  // The start tag of a data block, <script type="..." attributes...>; its
  // text is given by inert() and it ends with close().
  HtmlWriter& openDataBlock(std::string_view type, Attributes attributes = {});
  // inertMarkup(trusted), for the data block open.
  HtmlWriter& inert(std::string_view trusted);
  HtmlWriter& doctype();

  // The start tag; the element stays open until its close().
  HtmlWriter& open(std::string_view tag, Attributes attributes = {});
  // The end tag of the innermost open element. Requires: one is open.
  HtmlWriter& close();
  // open(tag, attributes), text(content), close().
  HtmlWriter& element(std::string_view tag, std::string_view content);
  HtmlWriter& element(std::string_view tag, Attributes attributes, std::string_view content);
  // A start tag with no content and no end tag (meta, input).
  HtmlWriter& voidElement(std::string_view tag, Attributes attributes = {});

  std::size_t openElements() const { return open_.size(); }
  const std::string& str() const { return out_; }
  // Writes what is held to out and forgets it; open elements stay open. The
  // caller checks the stream.
  void flushTo(std::ostream& out);

 private:
  void startTag(std::string_view tag, Attributes attributes);
  void attributeList(Attributes attributes);

  std::string out_;
  std::vector<std::string> open_;  // tags of the open elements, outermost first
};

}  // namespace covescope
