/*
 * Words single facts for the outputs: fighter types, times, port stock. An unknown value becomes a
 * mark such as "-" or "?" and never a number that could be taken for a real one. Both time formats
 * go through one helper, so they share its fallback.
 */
#include "lists/fact_text.h"

#include <ctime>

namespace covescope {

namespace {

std::string utcText(std::int32_t seconds, const char* format) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  char text[40];
  // strftime returns 0 when the text does not fit, and the buffer's content is then undefined, so
  // it is not used. Both formats here fit: a 32-bit time stays within four-digit years.
  if (gmtime_r(&time, &parts) == nullptr || std::strftime(text, sizeof text, format, &parts) == 0) {
    return std::to_string(seconds);
  }
  return text;
}

}  // namespace

std::string fighterTypeName(std::int32_t type) {
  switch (type) {
    case FIGHTERS_MERCENARY: return "mercenary";
    case FIGHTERS_TOLL: return "toll";
    case FIGHTERS_OFFENSIVE: return "offensive";
    case FIGHTERS_DEFENSIVE: return "defensive";
    default: break;
  }
  return "type " + std::to_string(type);
}

std::string factTimeText(std::int32_t seconds) { return utcText(seconds, "%Y-%m-%d %H:%M:%S UTC"); }

std::string factTimeIso(std::int32_t seconds) { return utcText(seconds, "%Y-%m-%dT%H:%M:%SZ"); }

// The two halves are tested apart, so one may be known without the other; a null leaves both
// unknown. c is not checked and must be a valid index.
CommodityStock commodityStock(const SectorFacts* facts, unsigned c) {
  CommodityStock stock;
  if (facts == nullptr) {
    return stock;
  }
  if (factKnown(facts->portAmount[c], facts->portUpdate)) {
    stock.amount = facts->portAmount[c];
  }
  if (factKnown(facts->portPercent[c], facts->portUpdate)) {
    stock.percent = std::int32_t{facts->portPercent[c]};
  }
  return stock;
}

std::string stockText(const CommodityStock& stock) {
  if (!stock.known()) {
    return "-";
  }
  // The percent sign belongs to a known figure only: an amount of 1800 alone gives "1800/?". "?/?"
  // cannot occur, as the test above has already returned "-".
  return (stock.amount == FACT_UNKNOWN ? std::string("?") : std::to_string(stock.amount)) + "/" +
         (stock.percent == FACT_UNKNOWN ? std::string("?") : std::to_string(stock.percent) + "%");
}

std::string fightersText(const SectorFacts* facts) {
  if (facts == nullptr || !sectorFactKnown(*facts, facts->fighters)) {
    return "-";
  }
  std::string text = std::to_string(facts->fighters);
  // A proxy gives a type with no fighters too: it tells nothing then.
  if (facts->fighters != 0 && sectorFactKnown(*facts, facts->fighterType)) {
    // Appended piece by piece: g++ 12 at -O3 misreads `" " + name` as an
    // overlapping copy (-Wrestrict) and a warnings-as-errors build fails.
    text += ' ';
    text += fighterTypeName(facts->fighterType);
  }
  return text;
}

}  // namespace covescope
