#include "universe/inputs.h"

#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/platform.h"
#include "universe/plot_reader.h"
#include "universe/twx_export.h"
#include "universe/warp_passes.h"

namespace covescope {

namespace {

void printWarpTotal(std::uint32_t total) {
  consoleNewline();
  consoleWrite("Total warps: " + std::to_string(total));
  consoleNewline();
}

// After each input under /warps: the new total and what the input added to
// the total printed last.
void printWarpsAdded(const Universe& universe, std::uint32_t& lastTotal) {
  const std::uint32_t now = totalWarps(universe);
  printWarpTotal(now);
  consoleNewline();
  consoleWrite("Warps added by last input file: " + std::to_string(now - lastTotal));
  consoleNewline();
  lastTotal = now;
}

void markSpecialSectors(Universe& universe, const InputOptions& options) {
  if (options.stardock != 0) {
    sectorAt(universe, options.stardock).portClass = PORT_STARDOCK;
    universe.stardockSector = options.stardock;
  }
  for (int slot = 0; slot < 2; ++slot) {
    if (options.class0[slot] != 0) {
      sectorAt(universe, options.class0[slot]).portClass = PORT_CLASS0;
      universe.class0Sectors[slot] = options.class0[slot];
    }
  }
}

// The first line of a capture, for a warning that it held no data.
std::string firstLineOf(std::istream& in) {
  constexpr std::size_t SHOWN = 80;
  in.clear();
  in.seekg(0);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  if (line.size() > SHOWN) {
    line.resize(SHOWN);
    line += "...";
  }
  return line;
}

void warnOfNoData(const InputFile& input, std::string_view what) {
  const std::string first = firstLineOf(*input.stream);
  std::string text = input.path + ": no line was taken as " + std::string(what);
  text += first.empty() ? " (the first line is empty)" : "; the first line is: " + first;
  queueWarning(std::move(text));
}

// One warning for a port capture whose figures did not all read, naming the
// first line.
void warnOfUnreadFigures(const InputFile& input, const PortFileSummary& ports) {
  if (ports.unreadFigureLines == 0) {
    return;
  }
  std::string text = input.path + ":" + std::to_string(ports.firstUnreadFigureLine) +
                     ": an amount or a percentage on this line is not a number and is left "
                     "unknown";
  if (ports.unreadFigureLines > 1) {
    const std::uint64_t more = ports.unreadFigureLines - 1;
    text += ", as on " + std::to_string(more) + (more == 1 ? " more line" : " more lines");
  }
  queueWarning(std::move(text));
}

void warnOfOtherStardocks(const InputFile& input, const StardockSummary& summary) {
  const std::string text = describeOtherStardocks(summary);
  if (!text.empty()) {
    queueWarning(input.path + ": " + text);
  }
}

// The port capture read on a thread of its own while the inputs before it
// are read (the sector capture above all, which takes as long): its reading
// prints nothing and touches no universe, and what it read is merged in the
// capture's own place, after the sector capture and the zapped ports, with
// the progress and messages of a reading done there. Only a plain file is
// read ahead (two readers of one pipe would share its lines out), and only
// with a second processor to read it on. A run that ends before the merge
// stops the reading and waits for it.
class PortCaptureAhead {
 public:
  PortCaptureAhead(const InputFile& input, std::uint32_t sectorCount)
      : thread_([this, &input, sectorCount](const std::stop_token& stop) {
          try {
            read_ = readPortCapture(*input.stream, sectorCount, stop);
          } catch (...) {
            failure_ = std::current_exception();
          }
        }) {}

  PortCaptureRead take() {
    thread_.join();
    if (failure_) {
      std::rethrow_exception(failure_);
    }
    return std::move(read_);
  }

 private:
  PortCaptureRead read_;
  std::exception_ptr failure_;
  std::jthread thread_;  // last: it starts once the rest is made, and is joined first
};

bool readsPortsAhead(const InputStreams& inputs) {
  const InputFile& ports = inputs[InputKind::PORTS];
  return ports.stream != nullptr && ports.plainFile &&
         inputs[InputKind::SECTORS].stream != nullptr && availableProcessors() > 1;
}

// Reads one input within its phase; the warnings it queues are printed as
// the phase ends.
void readInput(Universe& universe, InputKind kind, const InputFile& input,
               const InputOptions& options, std::optional<PortCaptureAhead>& portsAhead) {
  switch (kind) {
    case InputKind::DATABASE:
    case InputKind::AUX_DATABASE:
      warnOfOtherStardocks(input, readBinaryDatabase(universe, *input.stream, options.database));
      break;
    case InputKind::TWX_EXPORT: {
      const TwxReadResult result =
          readTwxExport(universe, *input.stream, mergeOptionsOf(options.database));
      if (result.warpsOutsideUniverse != 0) {
        const bool one = result.warpsOutsideUniverse == 1;
        queueWarning(input.path + ": skipped " + std::to_string(result.warpsOutsideUniverse) +
                     (one ? " warp to a sector" : " warps to sectors") +
                     " outside the universe of " + std::to_string(universe.sectorCount) +
                     " sectors");
      }
      warnOfOtherStardocks(input, result.stardock);
      break;
    }
    case InputKind::PLOTS: {
      const PlotSummary plots = readPlotFile(universe, *input.stream);
      if (plots.stoppedAtLine != 0) {
        queueWarning(input.path + ":" + std::to_string(plots.stoppedAtLine) +
                     ": reading stopped: a course's FM line must be followed at once by its TO "
                     "line, so the rest of the file was not read");
      } else if (plots.courses == 0) {
        warnOfNoData(input, "a course plot");
      }
      break;
    }
    case InputKind::SECTORS:
      if (readSectorFile(universe, *input.stream, options.sectors) == 0) {
        warnOfNoData(input, "a sector listing line");
      }
      break;
    case InputKind::PORTS: {
      const PortFileSummary ports =
          portsAhead ? mergePortCapture(universe, portsAhead->take(), input.modifiedAt)
                     : readPortFile(universe, *input.stream, input.modifiedAt);
      if (ports.accepted == 0) {
        warnOfNoData(input, "a port line");
      }
      warnOfUnreadFigures(input, ports);
      break;
    }
  }
}

}  // namespace

void readInputs(Universe& universe, const InputStreams& inputs, const InputOptions& options) {
  std::uint32_t warpTotal = 0;  // the total printed last under /warps
  std::optional<PortCaptureAhead> portsAhead;
  if (readsPortsAhead(inputs)) {
    portsAhead.emplace(inputs[InputKind::PORTS], universe.sectorCount);
  }
  for (const InputDescription& description : INPUTS) {
    const InputKind kind = description.kind;
    // The zapped ports go before the port capture, which may list them again.
    if (kind == InputKind::PORTS) {
      clearCurrentFile();
      if (!options.zap.items.empty()) {
        beginPhase("Zapping port for sector: ", "Zapping ports...");
        zapPorts(universe, options.zap);
        endPhase();
      }
    }
    const InputFile& input = inputs[kind];
    if (input.stream == nullptr) {
      continue;
    }
    setCurrentFile(input.path, !description.binary);
    beginPhase(description.phase, description.quietPhase,
               kind == InputKind::PLOTS ? plotPairBlanks() : sectorCounter.blanks);
    readInput(universe, kind, input, options, portsAhead);
    endPhase();
    markPhaseTime(description.name);
    if (options.showWarpTotals && description.warps) {
      if (kind == InputKind::DATABASE) {
        warpTotal = totalWarps(universe);
        printWarpTotal(warpTotal);
      } else {
        printWarpsAdded(universe, warpTotal);
      }
    }
  }
  clearCurrentFile();
  markSpecialSectors(universe, options);
  if (options.sortWarps) {
    beginPhase("Sorting outgoing warps for sector: ", "Sorting outgoing warps...");
    sortOutWarps(universe);
    endPhase();
  }
  markPhaseTime("sorting warps");
}

}  // namespace covescope
