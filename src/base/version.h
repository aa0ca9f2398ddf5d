// The program's version, set by the build from the project version in the
// top CMakeLists.txt, the one place it is written. The usage banner shows it
// as MAJOR.MINOR with a two-digit minor (1.02 is "Covescope v1.02"); a binary database
// records both numbers in one byte each.
#pragma once

#if !defined(COVESCOPE_VERSION_MAJOR) || !defined(COVESCOPE_VERSION_MINOR)
#error "the build defines COVESCOPE_VERSION_MAJOR and COVESCOPE_VERSION_MINOR"
#endif

namespace covescope {

constexpr int VERSION_MAJOR = COVESCOPE_VERSION_MAJOR;
constexpr int VERSION_MINOR = COVESCOPE_VERSION_MINOR;

static_assert(VERSION_MAJOR >= 0 && VERSION_MAJOR <= 255, "a database header holds one byte");
static_assert(VERSION_MINOR >= 0 && VERSION_MINOR <= 99, "the banner shows two digits");

}  // namespace covescope
