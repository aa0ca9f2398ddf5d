/*
 * Checks how the universe size is settled from up to three file headers and the /unisize option,
 * and which size a header must match when it is read. Both tests are tables of cases fed through
 * one helper that builds the input, and an empty count stands for a source that gave no size. The
 * order of precedence is main database, auxiliary database, TWX export, /unisize, then a default
 * of 1000.
 */
#include "universe/universe_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace covescope {

namespace {

using Count = std::optional<std::uint16_t>;

UniverseSizeSources sources(Count database, Count aux, Count twx, Count unisize) {
  UniverseSizeSources s;
  s.database = {"main.db", database};
  s.auxDatabase = {"aux.db", aux};
  s.twxExport = {"game.twx", twx};
  // Without a count the option's fields keep their defaults, so "not given" stays distinct from a
  // given number.
  if (unisize) {
    s.unisize = *unisize;
    s.unisizeGiven = true;
  }
  return s;
}

TEST(UniverseSize, TheFirstHeaderReadSettlesItAndWarnsOfAReplacedUnisize) {
  struct Case {
    const char* what;
    Count database, aux, twx, unisize;
    std::uint16_t sectors;
    std::string warning;
  };
  // Shared by both database kinds; only the file name put in front differs.
  const std::string replaces = ": the database holds 2000 sectors, which replaces /unisize:5000";
  const Case cases[] = {
      {"no header, no /unisize: the default", {}, {}, {}, {}, 1000, ""},
      {"no header: /unisize", {}, {}, {}, 5000, 5000, ""},
      {"a database alone", 2000, {}, {}, {}, 2000, ""},
      {"a database of the size asked for", 2000, {}, {}, 2000, 2000, ""},
      {"a database replaces /unisize", 2000, {}, {}, 5000, 2000, "main.db" + replaces},
      {"the auxiliary database alone", {}, 2000, {}, 5000, 2000, "aux.db" + replaces},
      {"both databases: the main one is named", 2000, 2000, {}, 5000, 2000, "main.db" + replaces},
      {"a database and the TWX export", 2000, {}, 2000, 5000, 2000, "main.db" + replaces},
      {"the TWX export replaces /unisize",
       {},
       {},
       2000,
       5000,
       2000,
       "game.twx: the TWX export holds 2000 sectors, which replaces /unisize:5000"},
      {"the TWX export of the size asked for", {}, {}, 2000, 2000, 2000, ""},
      {"the TWX export alone", {}, {}, 4000, {}, 4000, ""},
  };
  for (const Case& c : cases) {
    const UniverseSize size = settleUniverseSize(sources(c.database, c.aux, c.twx, c.unisize));
    EXPECT_EQ(size.sectors, c.sectors) << c.what;
    EXPECT_EQ(size.warning, c.warning) << c.what;
  }
}

TEST(UniverseSize, EachHeaderMustHoldTheSizeOfTheFirstReadBeforeIt) {
  struct Case {
    const char* what;
    Count database, aux, twx;
    InputKind reading;
    std::uint16_t required;
  };
  // A required size of 0 means nothing read earlier binds this header. In the first row the 3000
  // and 4000 belong to headers read later, so the main database is still free.
  const Case cases[] = {
      {"the main database comes first", {}, 3000, 4000, InputKind::DATABASE, 0},
      {"the auxiliary database after the main one", 2000, {}, {}, InputKind::AUX_DATABASE, 2000},
      {"the auxiliary database alone", {}, {}, {}, InputKind::AUX_DATABASE, 0},
      {"the TWX export after the main database", 2000, 2000, {}, InputKind::TWX_EXPORT, 2000},
      {"the TWX export after the auxiliary database", {}, 3000, {}, InputKind::TWX_EXPORT, 3000},
      {"the TWX export alone", {}, {}, {}, InputKind::TWX_EXPORT, 0},
  };
  for (const Case& c : cases) {
    // /unisize is 5000 in each row yet is never the required size: only headers bind later
    // headers.
    EXPECT_EQ(requiredSectors(sources(c.database, c.aux, c.twx, 5000), c.reading), c.required)
        << c.what;
  }
}

}  // namespace

}  // namespace covescope
