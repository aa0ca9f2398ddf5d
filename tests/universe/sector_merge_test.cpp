/*
 * Checks how sector reports from one or more sources are combined in a universe of 100 sectors. A
 * source is opened with its options, may claim its special ports before the records that rely on
 * the claim, reports its sectors one at a time and is then closed, which yields the summary of its
 * Stardocks. What one source leaves for the next lives in the universe: the port classes, explored
 * flags and unconfirmed marks of the sectors, the Stardock's sector and the two Class 0 slots.
 * Tests that need only this end state go through mergeSource; those that look at claims, returned
 * classes or the summary drive the steps by hand.
 */
#include "universe/sector_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace covescope {

namespace {

// The fields stand in the order in which mergeSectorReport takes them, and the braced lists below
// rely on that order.
struct Report {
  std::uint16_t sector;
  std::uint8_t explored;
  std::uint8_t portClass;
};

// Merges one source of reports, in order, into the universe.
void mergeSource(Universe& universe, std::initializer_list<Report> reports,
                 const MergeOptions& options = {}) {
  SourceMerge merge = beginSourceMerge(universe, options);
  for (const Report& r : reports) {
    mergeSectorReport(merge, r.sector, r.explored, r.portClass);
  }
  // The Stardock summary is dropped here, so a test that checks it has to open and close the merge
  // itself.
  endSourceMerge(merge);
}

// Slots, marks and ports outlast a merge, so each case starts from a new universe; otherwise the
// ports of one case would decide the next.
Universe freshUniverse() {
  Universe universe;
  createUniverse(universe, 100);
  return universe;
}

TEST(SectorMergeTest, ExploredFlagsAreUnited) {
  struct Case {
    std::uint8_t before;
    std::uint8_t said;
    std::uint8_t after;
  };
  // The last case shows that a flag other than 0 and 1 comes through unchanged: 0 with 0xFE gives
  // 0xFE, not 1.
  for (Case c : {Case{0, 0, 0}, Case{0, 1, 1}, Case{1, 0, 1}, Case{1, 1, 1}, Case{0, 0xFE, 0xFE}}) {
    SCOPED_TRACE(testing::Message() << int(c.before) << " + " << int(c.said));
    Universe universe = freshUniverse();
    sectorAt(universe, 7).explored = c.before;
    mergeSource(universe, {{7, c.said, PORT_NONE}});
    EXPECT_EQ(sectorAt(universe, 7).explored, c.after);
  }
}

TEST(SectorMergeTest, NoPortKeepsTheKnownPortAndAPortReplacesIt) {
  MergeOptions portFile;
  portFile.markPortsUnconfirmed = true;
  Universe universe = freshUniverse();
  mergeSource(universe, {{5, 1, 3}, {6, 1, 4}, {7, 1, PORT_NONE}}, portFile);
  EXPECT_EQ(sectorAt(universe, 5).portUnconfirmed, 1);

  // The second source knows no port at 5 and another at 6; the mark follows
  // the class it belongs to.
  sectorAt(universe, 6).portUnconfirmed = 0;
  // The mark at 6 was cleared by hand just before, so finding it set afterwards proves that this
  // merge wrote it and that it is not left over from the first source.
  mergeSource(universe, {{5, 0, PORT_NONE}, {6, 0, 8}, {7, 0, 2}}, portFile);
  EXPECT_EQ(sectorAt(universe, 5).portClass, 3);
  EXPECT_EQ(sectorAt(universe, 5).portUnconfirmed, 1);
  EXPECT_EQ(sectorAt(universe, 6).portClass, 8);
  EXPECT_EQ(sectorAt(universe, 6).portUnconfirmed, 1);
  EXPECT_EQ(sectorAt(universe, 7).portClass, 2);

  // Without a port file a replacing port is confirmed.
  mergeSource(universe, {{5, 0, 1}});
  EXPECT_EQ(sectorAt(universe, 5).portClass, 1);
  // Sector 5 carried a mark until this merge, so a replacing port must also clear the mark, not
  // merely refrain from setting one.
  EXPECT_EQ(sectorAt(universe, 5).portUnconfirmed, 0);
}

TEST(SectorMergeTest, OnlyOrdinaryPortsAreMarkedUnconfirmed) {
  struct Case {
    std::uint8_t portClass;
    bool marked;  // under a port file
  };
  // A damaged class (above 10) counts as an ordinary port.
  const Case cases[] = {
      {1, true},           {8, true}, {12, true}, {PORT_NONE, false}, {PORT_STARDOCK, false},
      {PORT_CLASS0, false}};
  for (bool portFile : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "class " << int(c.portClass)
                                      << (portFile ? " with" : " without") << " port file");
      MergeOptions options;
      options.markPortsUnconfirmed = portFile;
      Universe universe = freshUniverse();
      mergeSource(universe, {{7, 1, c.portClass}}, options);
      // A mark needs both conditions: class 12 gives 1 under a port file and 0 without one, while
      // the Stardock gives 0 either way.
      EXPECT_EQ(sectorAt(universe, 7).portUnconfirmed, portFile && c.marked ? 1 : 0);
    }
  }
}

// A second source after a first: the Stardock and Class 0 rules across
// sources.
TEST(SectorMergeTest, SecondSourceAfterAFirst) {
  struct Holds {
    std::uint16_t sector;
    std::uint8_t portClass;
  };
  // A 0 in stardock or class0 means that no sector holds that place. The sectors in holds are
  // checked after both sources are merged.
  struct Case {
    const char* name;
    std::initializer_list<Report> first;
    std::initializer_list<Report> second;
    std::uint16_t stardock;
    std::uint16_t class0[2];
    std::initializer_list<Holds> holds;
  };
  // Copying an initializer_list does not copy its elements: the cases that use this list point
  // into its array. It therefore has to be a named variable that outlives the loop below.
  const std::initializer_list<Report> stardockAt50 = {{50, 1, PORT_STARDOCK}};
  const Case cases[] = {
      {"Stardock not named again",
       stardockAt50,
       {{20, 1, PORT_NONE}},
       50,
       {0, 0},
       {{50, PORT_STARDOCK}}},
      {"Stardock named again",
       stardockAt50,
       {{50, 0, PORT_STARDOCK}},
       50,
       {0, 0},
       {{50, PORT_STARDOCK}}},
      {"Stardock moved",
       stardockAt50,
       {{30, 1, PORT_STARDOCK}},
       30,
       {0, 0},
       {{30, PORT_STARDOCK}, {50, PORT_NONE}}},
      {"Stardock moved, no word on the earlier port",
       stardockAt50,
       {{30, 1, PORT_STARDOCK}, {50, 1, PORT_NONE}},
       30,
       {0, 0},
       {{30, PORT_STARDOCK}, {50, PORT_NONE}}},
      {"Stardock moved, the earlier marked too: the last read is the one",
       stardockAt50,
       {{30, 1, PORT_STARDOCK}, {50, 1, PORT_STARDOCK}},
       50,
       {0, 0},
       {{30, PORT_NONE}, {50, PORT_STARDOCK}}},
      {"Stardock marked twice, the earlier marked first",
       stardockAt50,
       {{50, 1, PORT_STARDOCK}, {30, 1, PORT_STARDOCK}},
       30,
       {0, 0},
       {{30, PORT_STARDOCK}, {50, PORT_NONE}}},
      {"Stardock moved, a port at the earlier",
       stardockAt50,
       {{30, 1, PORT_STARDOCK}, {50, 1, 5}},
       30,
       {0, 0},
       {{30, PORT_STARDOCK}, {50, 5}}},
      {"the same Class 0 port takes the second slot as well",
       {{40, 1, PORT_CLASS0}},
       {{40, 1, PORT_CLASS0}},
       0,
       {40, 40},
       {{40, PORT_CLASS0}}},
      {"Class 0 ports known to both keep their slots and ports",
       {{40, 1, PORT_CLASS0}, {50, 1, PORT_CLASS0}},
       {{40, 1, PORT_CLASS0}, {50, 1, PORT_CLASS0}},
       0,
       {40, 50},
       {{40, PORT_CLASS0}, {50, PORT_CLASS0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Universe universe = freshUniverse();
    mergeSource(universe, c.first);
    // Only the universe links the two calls. In "Stardock moved" this one starts with the Stardock
    // at 50, the report for 30 takes it over, and 50 ends without a port although the second
    // source never mentions it. Where the source also reports class 5 at 50, that class stands
    // instead.
    mergeSource(universe, c.second);
    EXPECT_EQ(universe.stardockSector, c.stardock);
    EXPECT_EQ(universe.class0Sectors[0], c.class0[0]);
    // A sector in the first slot can take a free second one when a later source reports it again,
    // so 40 and 40 give {40, 40}. With both slots filled by 40 and 50, the same two reports change
    // nothing.
    EXPECT_EQ(universe.class0Sectors[1], c.class0[1]);
    for (const Holds& h : c.holds) {
      EXPECT_EQ(sectorAt(universe, h.sector).portClass, h.portClass) << "sector " << h.sector;
    }
  }
}

// One source marking several Stardocks: one stays, the others have no port
// and are named.
TEST(SectorMergeTest, OneSourceKeepsOneStardock) {
  // Read in order: the last one read is the Stardock.
  Universe universe = freshUniverse();
  // An ordinary port known beforehand does not return: the report turns class 4 into the Stardock,
  // and when 80 displaces it, sector 60 is left with no port.
  sectorAt(universe, 60).portClass = 4;
  SourceMerge merge = beginSourceMerge(universe, {});
  for (const std::uint16_t k : {20, 40, 60, 80}) {
    // Without a claim, each Stardock is accepted as it is read, since a later record may still
    // displace it. The returned class is thus not final; only the summary tells which one stayed.
    EXPECT_EQ(mergeSectorReport(merge, k, 1, PORT_STARDOCK), PORT_STARDOCK);
  }
  StardockSummary summary = endSourceMerge(merge);
  EXPECT_EQ(universe.stardockSector, 80);
  EXPECT_EQ(summary.stardock, 80);
  EXPECT_EQ(summary.otherStardocks, (std::vector<std::uint16_t>{20, 40, 60}));
  for (const std::uint16_t k : {20, 40, 60}) {
    EXPECT_EQ(sectorAt(universe, k).portClass, PORT_NONE) << k;
  }
  EXPECT_EQ(sectorAt(universe, 80).portClass, PORT_STARDOCK);

  // Claimed apart from the records: the claim stays, before and after its own
  // record, and a record marking another brings no port, nor keeps one.
  Universe claimed = freshUniverse();
  sectorAt(claimed, 70).portClass = 3;
  // The variable is reused for a new merge on another universe, so SourceMerge has to remain
  // assignable. The earlier merge was closed above.
  merge = beginSourceMerge(claimed, {});
  // The claim has to come before the records: it is why the report for 30 returns PORT_NONE at
  // once, where an unclaimed one returned PORT_STARDOCK above.
  claimStardock(merge, 50);
  EXPECT_EQ(mergeSectorReport(merge, 30, 1, PORT_STARDOCK), PORT_NONE);
  EXPECT_EQ(mergeSectorReport(merge, 50, 1, PORT_STARDOCK), PORT_STARDOCK);
  EXPECT_EQ(mergeSectorReport(merge, 70, 1, PORT_STARDOCK), PORT_NONE);
  summary = endSourceMerge(merge);
  EXPECT_EQ(claimed.stardockSector, 50);
  EXPECT_EQ(summary.stardock, 50);
  EXPECT_EQ(summary.otherStardocks, (std::vector<std::uint16_t>{30, 70}));
  EXPECT_EQ(sectorAt(claimed, 30).portClass, PORT_NONE);
  EXPECT_EQ(sectorAt(claimed, 50).portClass, PORT_STARDOCK);
  EXPECT_EQ(sectorAt(claimed, 70).portClass, PORT_NONE);

  // One Stardock, marked by a claim and its record alike, names no other.
  Universe single = freshUniverse();
  merge = beginSourceMerge(single, {});
  claimStardock(merge, 50);
  mergeSectorReport(merge, 50, 1, PORT_STARDOCK);
  EXPECT_TRUE(endSourceMerge(merge).otherStardocks.empty());

  // /stardock given: the source's Stardocks are dropped without a word.
  MergeOptions named;
  named.stardockGiven = true;
  Universe given = freshUniverse();
  merge = beginSourceMerge(given, named);
  claimStardock(merge, 50);
  mergeSectorReport(merge, 50, 1, PORT_STARDOCK);
  mergeSectorReport(merge, 60, 1, PORT_STARDOCK);
  summary = endSourceMerge(merge);
  EXPECT_EQ(given.stardockSector, 0);
  EXPECT_TRUE(summary.otherStardocks.empty());
}

TEST(SectorMergeTest, TheWarningNamesTheOtherStardocks) {
  struct Case {
    std::vector<std::uint16_t> others;
    const char* text;
  };
  // The wording follows the count: no others give an empty text, one takes the singular, and
  // several join the last with "and". Of twelve, the first ten are named and the remaining 2 only
  // counted.
  const Case cases[] = {
      {{}, ""},
      {{20},
       "sector 90 is kept as the Stardock; sector 20, also marked as the Stardock, has no "
       "port now"},
      {{20, 40, 60},
       "sector 90 is kept as the Stardock; sectors 20, 40 and 60, also marked as the Stardock, "
       "have no port now"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       "sector 90 is kept as the Stardock; sectors 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more, also "
       "marked as the Stardock, have no port now"},
  };
  for (const Case& c : cases) {
    // The braces fill the summary by position, the kept Stardock first and then the others.
    EXPECT_EQ(describeOtherStardocks({90, c.others}), c.text);
  }
}

TEST(SectorMergeTest, SpecialPortsNamedOnTheCommandLineOverrideTheSource) {
  MergeOptions named;
  named.stardockGiven = true;
  named.class0Given = true;
  Universe universe = freshUniverse();
  sectorAt(universe, 9).portClass = 4;
  // Sector 9 keeps class 4 because the dropped Stardock counts as no port at all. This differs
  // from losing to a claim, where the sector's earlier port goes too.
  mergeSource(universe, {{9, 1, PORT_STARDOCK}, {10, 1, PORT_CLASS0}}, named);
  EXPECT_EQ(universe.stardockSector, 0);
  EXPECT_EQ(universe.class0Sectors[0], 0);
  EXPECT_EQ(sectorAt(universe, 9).portClass, 4);  // a port the source does not bring
  EXPECT_EQ(sectorAt(universe, 10).portClass, PORT_NONE);
  // The lambda lets the macro check a claim that needs a merge opened first. The claim is refused
  // although both slots are free, because the options already name the Class 0 ports.
  EXPECT_FALSE([&] {
    SourceMerge merge = beginSourceMerge(universe, named);
    return claimClass0Slot(merge, 10);
  }());
}

TEST(SectorMergeTest, ClassZeroPortsFillTwoSlots) {
  Universe universe = freshUniverse();
  sectorAt(universe, 70).portClass = 6;
  // Slots are filled in reading order, 40 then 50, so the report for 60 finds none left and brings
  // no port.
  mergeSource(universe, {{40, 1, PORT_CLASS0}, {50, 1, PORT_CLASS0}, {60, 1, PORT_CLASS0}});
  EXPECT_EQ(universe.class0Sectors[0], 40);
  EXPECT_EQ(universe.class0Sectors[1], 50);
  EXPECT_EQ(sectorAt(universe, 60).portClass, PORT_NONE);  // no third slot

  // A later source: a slotted sector keeps its port, a third one brings none
  // and leaves the port known there.
  mergeSource(universe, {{50, 1, PORT_CLASS0}, {70, 1, PORT_CLASS0}});
  EXPECT_EQ(sectorAt(universe, 50).portClass, PORT_CLASS0);
  EXPECT_EQ(sectorAt(universe, 70).portClass, 6);

  // Claimed apart from the records: the claim comes first, and the record of
  // the same sector does not take the second slot as well.
  Universe claimed = freshUniverse();
  SourceMerge merge = beginSourceMerge(claimed, {});
  EXPECT_TRUE(claimClass0Slot(merge, 90));
  mergeSectorReport(merge, 20, 1, PORT_CLASS0);
  EXPECT_EQ(mergeSectorReport(merge, 90, 1, PORT_CLASS0), PORT_CLASS0);
  // The slots hold 90 from the claim and 20 from its record by now, so this claim fails for lack
  // of room.
  EXPECT_FALSE(claimClass0Slot(merge, 30));
  endSourceMerge(merge);
  EXPECT_EQ(claimed.class0Sectors[0], 90);
  EXPECT_EQ(claimed.class0Sectors[1], 20);
}

}  // namespace

}  // namespace covescope
