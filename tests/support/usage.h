// The usage text the programs print, from its one golden copy,
// tests/e2e/usage.txt, so that an option's usage line or a new version is
// written in one place for every test.
//
// The golden file is the text byte for byte (its first line is the empty one
// the usage begins with), except for two marks: "@VERSION@" stands for the
// project version, and a line that begins with "[covescan32] " belongs to
// covescan32's text only (without the mark) and is missing from covescan's.
#pragma once

#include <string>
#include <string_view>

namespace covescope {

// The usage text of covescan32 (wide) or covescan.
std::string expectedUsage(bool wide);

// An expected standard output with every line "@USAGE@" replaced by the whole
// usage text (whose own line breaks stand in for the line's).
std::string expandUsage(std::string_view expected, bool wide);

}  // namespace covescope
