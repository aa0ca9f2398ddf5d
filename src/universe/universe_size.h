// How many sectors a run's universe has.
//
// The databases and the TWX export know their universe: the first of them
// that is read (in reading order: the database, the auxiliary database, the
// TWX export) sets the size, each one read after it must hold the same, and
// together they replace /unisize. Without any of them /unisize, or its
// default, is the size. A header whose size replaces a different /unisize
// value is warned of: the player asked for another universe than the file
// holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "universe/inputs.h"

namespace covescope {

// A header that knows the universe size.
struct SizeHeader {
  std::string_view path;
  std::optional<std::uint16_t> sectors;  // what the header holds; empty when not read
};

struct UniverseSizeSources {
  SizeHeader database;
  SizeHeader auxDatabase;
  SizeHeader twxExport;
  std::uint16_t unisize = 1000;  // /unisize, or its default
  bool unisizeGiven = false;
};

// The sector count the header of `kind` (a database or the TWX export) must
// hold: that of the first header read before it, or 0 (any) when none was.
std::uint16_t requiredSectors(const UniverseSizeSources& sources, InputKind kind);

struct UniverseSize {
  std::uint16_t sectors = 0;
  std::string warning;  // empty when there is nothing to warn of
};

// Requires: every header read holds the count requiredSectors asked of it.
UniverseSize settleUniverseSize(const UniverseSizeSources& sources);

}  // namespace covescope
