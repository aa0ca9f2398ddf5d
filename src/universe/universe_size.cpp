/*
 * Picks the sector count for a run from the size headers that were read, walking INPUTS in reading
 * order and taking the first header that holds a count. requiredSectors stops that walk before the
 * kind it is asked about; settleUniverseSize walks to the end and falls back to the unisize value.
 * No state is kept between calls.
 */
#include "universe/universe_size.h"

namespace covescope {

namespace {

const SizeHeader* headerOf(const UniverseSizeSources& sources, InputKind kind) {
  switch (kind) {
    case InputKind::DATABASE: return &sources.database;
    case InputKind::AUX_DATABASE: return &sources.auxDatabase;
    case InputKind::TWX_EXPORT: return &sources.twxExport;
    case InputKind::PLOTS:
    case InputKind::SECTORS:
    case InputKind::PORTS: break;
  }
  return nullptr;
}

// The first header read, in reading order, of those before `end` (of all of
// them without one); null when none was read.
const SizeHeader* firstRead(const UniverseSizeSources& sources,
                            std::optional<InputKind> end = std::nullopt) {
  for (const InputDescription& input : INPUTS) {
    // An empty `end` equals no kind, so without one the loop tries every input.
    if (input.kind == end) {
      break;
    }
    const SizeHeader* header = headerOf(sources, input.kind);
    if (header != nullptr && header->sectors) {
      return header;
    }
  }
  return nullptr;
}

}  // namespace

std::uint16_t requiredSectors(const UniverseSizeSources& sources, InputKind kind) {
  const SizeHeader* first = firstRead(sources, kind);
  return first != nullptr ? *first->sectors : 0;
}

UniverseSize settleUniverseSize(const UniverseSizeSources& sources) {
  const SizeHeader* first = firstRead(sources);
  UniverseSize size;
  size.sectors = first != nullptr ? *first->sectors : sources.unisize;
  if (first != nullptr && sources.unisizeGiven && size.sectors != sources.unisize) {
    // The pointer's address tells which header won; both databases share one wording.
    const char* what = first == &sources.twxExport ? "the TWX export" : "the database";
    size.warning = std::string(first->path) + ": " + what + " holds " +
                   std::to_string(size.sectors) +
                   " sectors, which replaces /unisize:" + std::to_string(sources.unisize);
  }
  return size;
}

}  // namespace covescope
