#include "universe/sector_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/console.h"
#include "base/errors.h"
#include "universe/text_capture.h"

namespace covescope {

namespace {

// The counter shows the sector of every 50th accepted line, often enough to
// see progress without flooding the console.
constexpr std::uint64_t SECTOR_PROGRESS_STEP = 50;

// The in-warps a capture adds, gathered in reading order and handed to the
// universe's log at the end (moved whole when the log is empty, as it is for
// the capture read first), which builds the lists from it in one pass.
struct PendingInWarps {
  std::vector<std::uint32_t> warps;  // target << 16 | source

  void addTo(Universe& universe) {
    if (universe.inLog.empty()) {
      universe.inLog = std::move(warps);
    } else {
      universe.inLog.insert(universe.inLog.end(), warps.begin(), warps.end());
    }
    warps.clear();
  }
};

// A sector line as parsed alone: its warps when every one is a sector of the
// universe and there are at most MAX_OUT_WARPS of them (nearly every line of a
// listing); anything else is read by the whole line handling, which stops at
// the token that is wrong as it always did.
struct ParsedSectorLine {
  static constexpr std::uint8_t READ_WHOLE = 0xFF;
  std::uint8_t count = READ_WHOLE;
  std::uint16_t sector = 0;
  std::uint16_t warps[MAX_OUT_WARPS] = {};
};

class SectorLines {
 public:
  using Parsed = ParsedSectorLine;

  SectorLines(Universe& universe, const SectorReadOptions& options, PendingInWarps& pending)
      : universe_(universe), sectorCount_(universe.sectorCount), options_(options),
        pending_(pending) {}

  std::uint64_t acceptedLines() const { return accepted_; }

  void line(ListingLine& listing) {
    if (listing.sector > sectorCount_) {
      reportSectorDataError(listing.first, listing.number, EXCEEDS_UNIVERSE, sectorCount_);
    }
    Sector& source = accept(listing.sector);
    const auto sector = static_cast<std::uint16_t>(listing.sector);
    // Every further token is one more warp, however many the line holds; a
    // seventh distinct one stops the run inside addOutWarp.
    for (NumberToken warp = nextNumberToken(listing.cursor, SPACE_SEPARATORS); !warp.text.empty();
         warp = nextNumberToken(listing.cursor, SPACE_SEPARATORS)) {
      const std::string_view token = warp.text;
      const std::uint32_t number = warp.number;
      if (number == 0) {
        reportSectorDataError(token, listing.number, NOT_AN_INTEGER);
      }
      if (number > sectorCount_) {
        reportSectorDataError(token, listing.number, EXCEEDS_UNIVERSE, sectorCount_);
      }
      addWarp(source, sector, static_cast<std::uint16_t>(number));
    }
  }

  Parsed parse(ListingLine& listing) const {
    Parsed parsed;
    if (listing.sector > sectorCount_) {
      return parsed;
    }
    parsed.sector = static_cast<std::uint16_t>(listing.sector);
    std::uint8_t count = 0;
    for (NumberToken warp = nextNumberToken(listing.cursor, SPACE_SEPARATORS); !warp.text.empty();
         warp = nextNumberToken(listing.cursor, SPACE_SEPARATORS)) {
      if (warp.number == 0 || warp.number > sectorCount_ || count == MAX_OUT_WARPS) {
        parsed.count = Parsed::READ_WHOLE;
        return parsed;
      }
      parsed.warps[count++] = static_cast<std::uint16_t>(warp.number);
    }
    parsed.count = count;
    return parsed;
  }

  void apply(ListingLine& listing, const Parsed& parsed) {
    if (parsed.count == Parsed::READ_WHOLE) {
      findFirstToken(listing);
      line(listing);
      return;
    }
    Sector& source = accept(parsed.sector);
    for (std::uint8_t k = 0; k < parsed.count; ++k) {
      addWarp(source, parsed.sector, parsed.warps[k]);
    }
  }

  // A block of lines holds at most one warp for every two of its bytes (a
  // digit and the blank or line feed after it): room for that many in the
  // pending list keeps it from being copied as it grows.
  void beginBlock(std::size_t bytes) { (void)bytes; }

 private:
  // Counts the line, shows the counter on every SECTOR_PROGRESS_STEP-th, and
  // marks the sector known from the capture (and explored).
  Sector& accept(std::uint32_t number) {
    const auto sector = static_cast<std::uint16_t>(number);
    ++accepted_;
    if (accepted_ % SECTOR_PROGRESS_STEP == 0) {
      showCount(sector);
    }
    Sector& source = sectorAt(universe_, sector);
    source.knownFrom |= KNOWN_FROM_SECTOR_CAPTURE;
    if (options_.markExplored) {
      source.explored = 1;
    }
    return source;
  }

  void addWarp(Sector& source, std::uint16_t sector, std::uint16_t target) {
    // A known out-warp has its in-warp already, pending or added.
    if (!hasOutWarp(source, target)) {
      addOutWarp(source, Warp{target, 0});
      pending_.warps.push_back(std::uint32_t{target} << 16 | sector);
    }
  }

  Universe& universe_;
  std::uint32_t sectorCount_;
  const SectorReadOptions& options_;
  PendingInWarps& pending_;
  std::uint64_t accepted_ = 0;
};

std::uint64_t readLines(Universe& universe, std::istream& in, const SectorReadOptions& options,
                        PendingInWarps& pending) {
  SectorLines reader(universe, options, pending);
  const std::uint32_t lastFirstNumber =
      readListing(in, SECTOR_FILE_READ_ERROR, options.parsing, reader);
  showCount(lastFirstNumber);
  return reader.acceptedLines();
}

}  // namespace

std::uint64_t readSectorFile(Universe& universe, std::istream& in,
                             const SectorReadOptions& options) {
  PendingInWarps pending;
  std::uint64_t accepted = 0;
  try {
    accepted = readLines(universe, in, options, pending);
  } catch (const FatalStop&) {
    // A stopped reading leaves the universe whole: every out-warp read so
    // far has its in-warp.
    pending.addTo(universe);
    throw;
  }
  pending.addTo(universe);
  return accepted;
}

}  // namespace covescope
