/*
 * Builds HTML in the buffer out_, with the names of the elements still open kept as a stack in
 * open_. Text and attribute values pass through one escaper, appendEscaped, while markup goes in
 * as given and inert changes only what could disturb a data block. An element is opened, filled
 * and closed innermost first; a data block takes the same path, with inert for its content.
 * flushTo empties the buffer but leaves the stack alone, so a page can be written in pieces while
 * elements are open.
 */
#include "web/html_writer.h"

#include <algorithm>

namespace covescope {

namespace {

// Both quote characters are escaped because the same function serves element text and quoted
// attribute values.
void appendEscaped(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = bytes[i];
    switch (c) {
      case '&':
        out += "&amp;";
        ++i;
        continue;
      case '<':
        out += "&lt;";
        ++i;
        continue;
      case '>':
        out += "&gt;";
        ++i;
        continue;
      case '"':
        out += "&quot;";
        ++i;
        continue;
      case '\'':
        out += "&#39;";
        ++i;
        continue;
      default: break;
    }
    if (c < 0x80) {
      // A carriage return counts as a control character here, so "\r\n" gives U+FFFD and then the
      // newline.
      if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
        out += "&#xFFFD;";
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    // A well-formed UTF-8 sequence is copied; any other byte stands for
    // itself as U+FFFD.
    std::size_t length = 0;
    // The smallest code point that needs this length; a lower result is an overlong form, as E0 80
    // 80, which decodes to 0, below 0x800.
    std::uint32_t lowest = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      lowest = 0x10000;
    }
    // The length test comes before the loop so that bytes[i + k] stays inside the text when a
    // sequence is cut short.
    bool good = length != 0 && i + length <= n;
    // Keeps the lead byte's payload bits; each later byte adds six. E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    std::uint32_t code = length == 2 ? c & 0x1FU : length == 3 ? c & 0x0FU : c & 0x07U;
    for (std::size_t k = 1; good && k < length; ++k) {
      const unsigned char next = bytes[i + k];
      good = (next & 0xC0U) == 0x80U;
      code = (code << 6) | (next & 0x3FU);
    }
    // Surrogates (ED A0 80 is 0xD800) and values past the Unicode range (F4 90 80 80 is 0x110000)
    // are refused too.
    good = good && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (good) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "&#xFFFD;";
      // Moves one byte only, so the next is judged afresh: E2 41 gives U+FFFD, then "A".
      ++i;
    }
  }
}

}  // namespace

std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text);
  return out;
}

namespace {

// Whether text[at, at + n) is lower[0, n), the letters of text folded to
// lower case.
bool matchesFolded(std::string_view text, std::size_t at, std::string_view lower, std::size_t n) {
  // Requires at + n <= text.size() and n <= lower.size().
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[at + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) {
      return false;
    }
  }
  return true;
}

// Whether what starts at `at` could end a data block early or change how the
// parser reads it: "</script" or "<!--", whole, or cut short by the end of
// the text (the next text could finish it).
bool startsHazard(std::string_view text, std::size_t at) {
  for (const std::string_view hazard : {std::string_view("</script"), std::string_view("<!--")}) {
    // The shorter length makes a final "<" or "</scr" match as a prefix.
    if (matchesFolded(text, at, hazard, std::min(hazard.size(), text.size() - at))) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Ordinary tags stay as they are; "</script>" becomes "&lt;/script>", which reads as text once
// parsed as HTML.
std::string inertMarkup(std::string_view trusted) {
  std::string out;
  out.reserve(trusted.size());
  std::size_t copied = 0;
  for (std::size_t at = trusted.find('<'); at != std::string_view::npos;
       at = trusted.find('<', at + 1)) {
    if (startsHazard(trusted, at)) {
      // copied is the first byte not yet appended, so harmless tags go out in one run with their
      // surroundings.
      out.append(trusted.substr(copied, at - copied));
      out += "&lt;";
      copied = at + 1;
    }
  }
  out.append(trusted.substr(copied));
  return out;
}

HtmlWriter& HtmlWriter::openDataBlock(std::string_view type, Attributes attributes) {
  out_ += "<script";
  attributeList({{"type", type}});
  attributeList(attributes);
  out_ += '>';
  // Lets close() write the end tag.
  open_.emplace_back("script");
  return *this;
}

HtmlWriter& HtmlWriter::inert(std::string_view trusted) {
  out_ += inertMarkup(trusted);
  return *this;
}

HtmlWriter& HtmlWriter::text(std::string_view text) {
  appendEscaped(out_, text);
  return *this;
}

HtmlWriter& HtmlWriter::number(std::uint64_t value) {
  out_ += std::to_string(value);
  return *this;
}

HtmlWriter& HtmlWriter::markup(std::string_view trusted) {
  out_ += trusted;
  return *this;
}

HtmlWriter& HtmlWriter::doctype() {
  out_ += "<!DOCTYPE html>\n";
  return *this;
}

// Leaves open_ alone, so open and voidElement can share it.
void HtmlWriter::startTag(std::string_view tag, Attributes attributes) {
  out_ += '<';
  out_ += tag;
  attributeList(attributes);
  out_ += '>';
}

void HtmlWriter::attributeList(Attributes attributes) {
  for (const Attribute& a : attributes) {
    // An absent attribute is left out whole; a present one with an empty value is written as
    // name="".
    if (a.present) {
      out_ += ' ';
      out_ += a.name;
      out_ += "=\"";
      appendEscaped(out_, a.value);
      out_ += '"';
    }
  }
}

HtmlWriter& HtmlWriter::open(std::string_view tag, Attributes attributes) {
  startTag(tag, attributes);
  open_.emplace_back(tag);
  return *this;
}

// Requires an open element, since it reads and removes the last entry of open_.
HtmlWriter& HtmlWriter::close() {
  out_ += "</";
  out_ += open_.back();
  out_ += '>';
  open_.pop_back();
  return *this;
}

HtmlWriter& HtmlWriter::element(std::string_view tag, std::string_view content) {
  return element(tag, {}, content);
}

HtmlWriter& HtmlWriter::element(std::string_view tag, Attributes attributes,
                                std::string_view content) {
  return open(tag, attributes).text(content).close();
}

// Needs no close(); calling it would end the enclosing element instead.
HtmlWriter& HtmlWriter::voidElement(std::string_view tag, Attributes attributes) {
  startTag(tag, attributes);
  return *this;
}

void HtmlWriter::flushTo(std::ostream& out) {
  out.write(out_.data(), static_cast<std::streamsize>(out_.size()));
  out_.clear();
}

}  // namespace covescope
