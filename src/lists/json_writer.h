// A JSON text written as it is made, for the JSON file and the lists in it:
// no document is built, so that a file of megabytes costs what its bytes
// cost. The text is what nlohmann::json's dump() gives for the same values on
// one line (dump(-1, ' ', false, replace)): no blanks, strings with `"`,
// `\`, and control characters escaped as it escapes them (\b \f \n \r \t,
// others as \u00xx), bytes that are not UTF-8 replaced by U+FFFD, one for
// each maximal invalid part. The caller gives every object's keys in
// ascending byte order, as dump() sorts them, and writes each value where a
// value may stand; the writer puts in the commas and colons.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace covescope {

// Appends text to out as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

class JsonWriter {
 public:
  // Writes to out as the buffer fills and at flush(); the caller checks the
  // stream.
  explicit JsonWriter(std::ostream& out);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  ~JsonWriter();  // flushes

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The next member's key; a value must follow.
  JsonWriter& key(std::string_view name);

  JsonWriter& number(std::uint64_t n);
  JsonWriter& signedNumber(std::int64_t n);
  JsonWriter& boolean(bool b);
  JsonWriter& null();
  JsonWriter& string(std::string_view text);
  // A value already written as JSON text (by nlohmann::json, say).
  JsonWriter& raw(std::string_view json);
  template <class T>
  JsonWriter& numberOrNull(const std::optional<T>& n) {
    return n ? number(*n) : null();
  }
  // An array of numbers.
  template <class T>
  JsonWriter& numbers(std::span<const T> values) {
    beginArray();
    for (const T& n : values) {
      number(n);
    }
    return endArray();
  }
  template <class T>
  JsonWriter& numbers(const std::vector<T>& values) {
    return numbers(std::span<const T>(values));
  }

  // Hands the text so far to the stream.
  void flush();

 private:
  void beforeValue();

  std::ostream& out_;
  std::string buffer_;
  // Per open object or array: whether a member or element was written.
  std::vector<bool> filled_;
  bool afterKey_ = false;
};

}  // namespace covescope
