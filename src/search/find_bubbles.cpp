/*
 * Runs prospecting and trimming in sequence and gathers their results. Prospecting fills a local
 * store of potential bubbles, which trimming then reduces into the store returned to the caller.
 * An early end of prospecting only leads to a warning: whatever was stored by then is still
 * trimmed and returned.
 */
#include "search/find_bubbles.h"

#include <string>

#include "base/console.h"
#include "base/diagnostics.h"
#include "search/trimming.h"

namespace covescope {

namespace {

void warnOfEnd(const ProspectOutcome& outcome, const Universe& universe, std::uint32_t maxBubbles) {
  const std::string searched = std::to_string(outcome.entrancesSearched) + " of " +
                               std::to_string(universe.sectorCount) + " entrances";
  // An end for any other reason queues nothing.
  if (outcome.end == ProspectOutcome::End::STORE_FULL) {
    queueWarning("the store of " + std::to_string(maxBubbles) +
                 " potential bubbles is full: the search was cut short after " + searched +
                 " (the last, " + std::to_string(outcome.lastEntrance) +
                 ", in part); give a larger /maxbub to search them all");
  } else if (outcome.end == ProspectOutcome::End::SPACE_BAR) {
    queueWarning("the space bar ended the search after " + searched);
  }
}

}  // namespace

FoundBubbles findBubbles(const Universe& universe, const SearchOptions& options,
                         std::uint32_t maxBubbles) {
  FoundBubbles result;
  BubbleStore potential = createBubbleStore(maxBubbles);
  result.found = createBubbleStore(maxBubbles);

  beginPhase("Prospecting potential bubbles with entrance : ",
             "Prospecting for potential bubbles...");
  result.outcome = prospectBubbles(universe, potential, options);
  // Queued before endPhase, so that the warning belongs to the prospecting phase.
  warnOfEnd(result.outcome, universe, maxBubbles);
  endPhase();

  markPhaseTime("prospecting, merge, join");
  result.potentialCount = potential.count();
  if (potential.count() >= 2) {
    consoleNewline();
    consoleWrite("Trimming " + std::to_string(potential.count()) + " potential bubbles...");
    consoleNewline();
  }
  // A single bubble gets no message above but must still pass through here, since nothing else
  // fills result.found; with none, that store stays empty.
  if (potential.count() >= 1) {
    trimBubbles(potential, result.found, options);
  }
  return result;
}

}  // namespace covescope
