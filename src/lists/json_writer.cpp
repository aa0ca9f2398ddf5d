#include "lists/json_writer.h"

#include <charconv>

namespace covescope {

namespace {

// The buffer goes to the stream once it holds this much.
constexpr std::size_t FLUSH_SIZE = 1 << 16;
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the UTF-8 sequence a lead byte starts and the range its
// second byte must lie in (the later ones lie in 80..BF): the well-formed
// sequences of the Unicode standard, which leave out overlong forms,
// surrogates and code points above U+10FFFF. 0 for a byte that starts none.
struct Lead {
  unsigned length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

Lead leadOf(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3, 0x80, 0xBF};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4, 0x80, 0xBF};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

void appendJsonEscape(std::string& out, unsigned char c) {
  static constexpr char HEX[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (c < 0x20) {
    out += "\\u00";
    out += HEX[c >> 4];
    out += HEX[c & 0xF];
    return;
  }
  out += static_cast<char>(c);
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      appendJsonEscape(out, c);
      ++i;
      continue;
    }
    const Lead lead = leadOf(c);
    // The bytes of the sequence that are as they should be, the lead
    // included; a sequence cut short is replaced as a whole, and the byte
    // that broke it starts afresh.
    std::size_t valid = 1;
    while (valid < lead.length && i + valid < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + valid]);
      const unsigned char low = valid == 1 ? lead.low : 0x80;
      const unsigned char high = valid == 1 ? lead.high : 0xBF;
      if (next < low || next > high) {
        break;
      }
      ++valid;
    }
    if (lead.length != 0 && valid == lead.length) {
      out.append(text.substr(i, valid));
    } else {
      out.append(REPLACEMENT);
    }
    i += valid;
  }
  out += '"';
}

JsonWriter::JsonWriter(std::ostream& out) : out_(out) { buffer_.reserve(FLUSH_SIZE + 4096); }

JsonWriter::~JsonWriter() { flush(); }

void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!filled_.empty()) {
    if (filled_.back()) {
      buffer_ += ',';
    }
    filled_.back() = true;
  }
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  buffer_ += '{';
  filled_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  buffer_ += '}';
  filled_.pop_back();
  if (buffer_.size() >= FLUSH_SIZE) {
    flush();
  }
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  buffer_ += '[';
  filled_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  buffer_ += ']';
  filled_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  beforeValue();
  appendJsonString(buffer_, name);
  buffer_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::number(std::uint64_t n) {
  beforeValue();
  char digits[20];
  const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), n);
  buffer_.append(digits, end.ptr);
  return *this;
}

JsonWriter& JsonWriter::signedNumber(std::int64_t n) {
  beforeValue();
  char digits[21];
  const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), n);
  buffer_.append(digits, end.ptr);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool b) {
  beforeValue();
  buffer_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  beforeValue();
  buffer_ += "null";
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  beforeValue();
  appendJsonString(buffer_, text);
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  beforeValue();
  buffer_.append(json);
  return *this;
}

void JsonWriter::flush() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

}  // namespace covescope
