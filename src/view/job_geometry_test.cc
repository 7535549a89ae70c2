/*
 * Tests that features come back from a Snapshot as they were given to Add. Described turns a
 * feature into text and AllOf does so for a whole snapshot, so that a failure shows the kinds,
 * vertices and symbols that differ. The three tests cover symbol numbering around definitions,
 * features spread over several blocks, and snapshots read while another thread adds and starts
 * over.
 */
#include "view/job_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {

// A feature as a test reads it back: its kind, its vertices, its symbol.
std::string Described(const JobGeometry::Snapshot& snapshot, std::size_t index) {
  const JobGeometry::Feature feature = snapshot[index];
  std::string text(KindName(feature.kind));
  for (const MapPoint& point : feature.points) text += " " + std::to_string(point.x) + "," + std::to_string(point.y);
  // Symbol numbers begin at 1, so 0 must not be looked up.
  if (feature.symbol != 0) {
    const JobGeometry::Symbol& symbol = snapshot.symbol(feature.symbol);
    text += " #" + std::to_string(feature.symbol) + " " + std::string(KindName(symbol.kind)) + " " + symbol.code +
            "/" + symbol.size;
  }
  return text;
}

std::vector<std::string> AllOf(const JobGeometry::Snapshot& snapshot) {
  std::vector<std::string> all;
  for (std::size_t i = 0; i < snapshot.size(); ++i) all.push_back(Described(snapshot, i));
  return all;
}

SymbolDefinition DefinitionOf(const std::string& kind, const std::string& size) {
  SymbolDefinition definition;
  definition.kind = kind;
  definition.size = size;
  // Add compares this name with the catalogue's name for each well symbol kept, so it has to come
  // from the same lookup.
  definition.name = std::string(*SymbolCatalogue::DefinitionName(kind, size));
  return definition;
}

TEST(JobGeometryTest, KeepsEachFeatureWithItsSymbolAndADefinitionDrawsItsSymbolsAnew) {
  JobGeometry geometry;
  // A braced list is evaluated left to right, so these are added in the order written. The first
  // definition finds no symbol to forget. The second forgets #1, and as the point marker has #2,
  // the well symbol after it becomes #3.
  const std::vector<JobGeometry::Added> added = {
      geometry.Add(LineRecord{{1, 2}, {3, 4}}),
      geometry.Add(DefinitionOf("3", "2")),
      geometry.Add(WellSymbolRecord{"3", "2", {5, 6}}),
      geometry.Add(PointMarkerRecord{"3", "2", {7, 8}}),
      geometry.Add(WellSymbolRecord{"3", "2", {9, 10}}),
      geometry.Add(PolyRecord{{{0, 0}, {1, 0}, {1, 1}}}),
      geometry.Add(DefinitionOf("3", "2")),
      geometry.Add(WellSymbolRecord{"3", "2", {11, 12}}),
      geometry.Add(PenPath{{1000, 2000}}),
      geometry.Add(PolyRecord{}),
  };
  const JobGeometry::Snapshot now = geometry.Now();
  // Eight features of ten adds, as the two definitions add none. The empty contour comes last: it
  // begins at point 10, where the used points also end, and so has no vertices.
  EXPECT_EQ(AllOf(now), (std::vector<std::string>{
                            "line 1.000000,2.000000 3.000000,4.000000",
                            "well symbol 5.000000,6.000000 #1 well symbol 3/2",
                            "point marker 7.000000,8.000000 #2 point marker 3/2",
                            "well symbol 9.000000,10.000000 #1 well symbol 3/2",
                            "contour 0.000000,0.000000 1.000000,0.000000 1.000000,1.000000",
                            "well symbol 11.000000,12.000000 #3 well symbol 3/2",
                            "pen path 1000.000000,2000.000000",
                            "contour",
                        }));
  EXPECT_EQ(now.symbols(), 3u);
  // One pair for each add, in the same order; lines, contours, pen paths and definitions report no
  // symbol.
  const std::vector<std::pair<std::uint32_t, bool>> symbols = {{0, false}, {0, false}, {1, true}, {2, true},
                                                               {1, false}, {0, false}, {0, false}, {3, true},
                                                               {0, false}, {0, false}};
  ASSERT_EQ(added.size(), symbols.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(added[i].symbol, symbols[i].first) << i;
    EXPECT_EQ(added[i].new_symbol, symbols[i].second) << i;
  }
}

// Features past a block of records, and one larger than a block of points,
// read back as they were added.
TEST(JobGeometryTest, ALargeJobReadsBackWhole) {
  JobGeometry geometry;
  constexpr std::size_t kFeatures = 200'000;
  PolyRecord large;
  // Floats hold whole numbers of this size exactly, so the checks below can compare with ==.
  for (int i = 0; i < 300'000; ++i) large.points.push_back({static_cast<float>(i), 1});
  for (std::size_t i = 0; i < kFeatures; ++i) {
    // The 100,000 lines before it use 200,000 of the first block's 262,144 points. The large
    // contour does not fit in the rest and gets a block of its own, and the lines after it begin a
    // third.
    if (i == 100'000) geometry.Add(large);
    geometry.Add(LineRecord{{static_cast<float>(i), 0}, {0, static_cast<float>(i)}});
  }
  const JobGeometry::Snapshot now = geometry.Now();
  ASSERT_EQ(now.size(), kFeatures + 1);
  for (std::size_t i = 0; i < now.size(); ++i) {
    // The large contour sits at index 100,000, so the lines after it are one place further on than
    // their number.
    const std::size_t line = i > 100'000 ? i - 1 : i;
    const std::span<const MapPoint> points = now[i].points;
    if (i == 100'000) {
      // With both ends given, std::equal compares the lengths too, so a wrong end of the large
      // block fails here.
      ASSERT_TRUE(std::equal(points.begin(), points.end(), large.points.begin(), large.points.end(),
                             [](MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }));
      continue;
    }
    // Index 99,999 is the telling one: its line ends at the points used in the first block, not at
    // the block's capacity.
    ASSERT_EQ(points.size(), 2u) << i;
    ASSERT_EQ(points[0].x, static_cast<float>(line)) << i;
    ASSERT_EQ(points[1].y, static_cast<float>(line)) << i;
  }
}

// A snapshot stands while the job grows after it and after it starts over,
// on another thread than the one that adds.
TEST(JobGeometryTest, ASnapshotStandsAsTheJobGrowsAndStartsOver) {
  JobGeometry geometry;
  geometry.Add(WellSymbolRecord{"3", "2", {5, 6}});
  geometry.Add(PolyRecord{{{0, 0}, {1, 1}}});
  const JobGeometry::Snapshot before = geometry.Now();
  std::thread grower([&] {
    // Enough markers to begin a second block of records, with four symbols taking turns.
    for (int i = 0; i < 100'000; ++i) geometry.Add(PointMarkerRecord{"1", std::to_string(i % 4 + 1), {1, 1}});
    geometry.StartOver();
    geometry.Add(LineRecord{{9, 9}, {8, 8}});
  });
  for (int look = 0; look < 50; ++look) {
    const JobGeometry::Snapshot now = geometry.Now();
    // Past the StartOver the job may be empty or hold only the line, so such looks are skipped.
    // How many looks meet a growing job depends on the threads' timing.
    if (now.start() != before.start()) continue;
    ASSERT_GE(now.size(), 2u);
    // The last feature is the one whose end comes from the snapshot's own count. It is the contour
    // until the first marker is added.
    EXPECT_EQ(Described(now, now.size() - 1).substr(0, 5), now.size() == 2 ? "conto" : "point");
  }
  // Joined first, so that the blocks `before` reads belong to a start already replaced, and
  // `after` is sure to hold the line.
  grower.join();
  EXPECT_EQ(AllOf(before), (std::vector<std::string>{"well symbol 5.000000,6.000000 #1 well symbol 3/2",
                                                     "contour 0.000000,0.000000 1.000000,1.000000"}));
  const JobGeometry::Snapshot after = geometry.Now();
  EXPECT_EQ(after.start(), before.start() + 1);
  EXPECT_EQ(AllOf(after), (std::vector<std::string>{"line 9.000000,9.000000 8.000000,8.000000"}));
  // The symbols of the first start are not carried over, and a line has none.
  EXPECT_EQ(after.symbols(), 0u);
}

}  // namespace
}  // namespace carvelin
