/*
 * Pins the exact text of ASCII graphics records, down to blanks and line ends, by writing into a
 * string and comparing the whole of it. One test runs a job in order, a table covers single
 * records at awkward values, and the rest check how contours drop points and how definition blocks
 * are written once. The selections are filled in by hand, so no menu or catalogue lookup takes
 * part.
 */
#include "output/ascii_graphics_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ascgraph/published_blocks.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

class AsciiGraphicsWriterTest : public ::testing::Test {
 protected:
  StringOutput out_;
  // The library gets the same output as the writer, so definition blocks and records land in one
  // text in the order of the calls. It is declared after the output and before the writer because
  // each is built from the ones above it.
  Ascgraph library_{out_};
  AsciiGraphicsWriter writer_{out_, library_};
};

// The marker fields stay empty because a well symbol's record takes only the definition name from
// the selection.
SymbolSelection DryHoleOfSize1() {
  return {.size = "1", .kind = "1", .definition_name = "dry5.sym", .marker_code = "",
          .marker_size = ""};
}

// A point marker's record uses the marker code and marker size. The size is text and is copied as
// it stands, so it keeps the leading zero in 0.042 that a number such as .25 is printed without.
SymbolSelection CrossOfSize1() {
  return {.size = "1", .kind = "7", .definition_name = "", .marker_code = "0",
          .marker_size = "0.042"};
}

// One job of every record; the dry5.sym block that the choice of the
// symbol would write before the symbol record is left out.
TEST_F(AsciiGraphicsWriterTest, WritesAShortJob) {
  writer_.Header();
  writer_.LineSegment({1234, 5678}, {2500, 3000});
  writer_.WellSymbol(DryHoleOfSize1(), {1500, 2000});
  writer_.PointMarker(CrossOfSize1(), {250, 4000});
  const std::vector<MapPoint> contour = {{1500, 2250}, {1600, 2300}, {1700, 2400}};
  writer_.Contour(contour);
  writer_.Trailer();
  // Numbers bring a sign column in front and a blank behind, which is why two blanks stand between
  // 1.234 and 5.678, and why the line record ends in a blank before its line end.
  EXPECT_EQ(out_.text(),
            "line\r\n"
            "0 1 0  1.234  5.678  2.5  3 \r\n"
            "symbol\r\n"
            "dry5.sym\r\n"
            "1 1 1          1.5           2            1 1 0 0\r\n"
            "ptmark\r\n"
            "1 1 0 .25  4  0.042 0.042 0 0\r\n"
            "poly\r\n"
            "3 1 0 0 0 0 1 0  3 \r\n"
            " 1.5   2.25   0   1   4 \r\n"
            " 1.6   2.3   1   2   4 \r\n"
            " 1.7   2.4   2   3   4 \r\n"
            "EOF\r\n");
}

TEST_F(AsciiGraphicsWriterTest, RecordsAtTheEdges) {
  struct Case {
    const char* what;
    std::function<void(AsciiGraphicsWriter&)> write;
    const char* text;
  };
  const SymbolSelection square_box_of_size4 = {
      .size = "4", .kind = "10", .definition_name = "", .marker_code = "2", .marker_size = "0.22"};
  // In the 14-character case, -12.34568 counts become -1.234568E-02, 13 characters plus the
  // trailing blank. That fills the zone exactly, so the next zone step skips a whole zone and y
  // starts 28 characters after x instead of 14.
  const std::vector<Case> cases = {
      {"marker code followed by a minus sign",
       [](AsciiGraphicsWriter& w) { w.PointMarker(CrossOfSize1(), {-250, 4000}); },
       "ptmark\r\n1 1 0-.25  4  0.042 0.042 0 0\r\n"},
      {"square box of the largest size",
       [&](AsciiGraphicsWriter& w) { w.PointMarker(square_box_of_size4, {1000, 2000}); },
       "ptmark\r\n1 1 2 1  2  0.22 0.22 0 0\r\n"},
      {"negative coordinate in a line",
       [](AsciiGraphicsWriter& w) { w.LineSegment({1234, -5678}, {-2500, 3000}); },
       "line\r\n0 1 0  1.234 -5.678 -2.5  3 \r\n"},
      {"14-character x pushes y to column 42",
       [](AsciiGraphicsWriter& w) { w.WellSymbol(DryHoleOfSize1(), {-12.34568f, 2000}); },
       "symbol\r\ndry5.sym\r\n"
       "1 1 1         -1.234568E-02                2            1 1 0 0\r\n"},
      {"exact zeros in a line",
       [](AsciiGraphicsWriter& w) { w.LineSegment({0, 0}, {0, 0}); },
       "line\r\n0 1 0  0  0  0  0 \r\n"},
      {"exact zeros in a symbol",
       [](AsciiGraphicsWriter& w) { w.WellSymbol(DryHoleOfSize1(), {0, 0}); },
       "symbol\r\ndry5.sym\r\n1 1 1          0             0            1 1 0 0\r\n"},
      {"exact zeros in a point marker",
       [](AsciiGraphicsWriter& w) { w.PointMarker(CrossOfSize1(), {0, 0}); },
       "ptmark\r\n1 1 0 0  0  0.042 0.042 0 0\r\n"},
      {"contour of one point",
       [](AsciiGraphicsWriter& w) { w.Contour(std::vector<MapPoint>{{500, 750}}); },
       "poly\r\n3 1 0 0 0 0 1 0  1 \r\n .5   .75   0   1   2 \r\n"},
      {"contour before any point (m = 0)",
       [](AsciiGraphicsWriter& w) { w.Contour({}); }, ""},
      {"job with nothing digitized", [](AsciiGraphicsWriter& w) { w.Trailer(); }, "EOF\r\n"},
      {"header", [](AsciiGraphicsWriter& w) { w.Header(); }, ""},
  };
  for (const Case& c : cases) {
    // Each case gets its own output and library, because the library remembers which blocks it has
    // written and the text is compared from its first character.
    StringOutput out;
    Ascgraph library(out);
    AsciiGraphicsWriter writer(out, library);
    c.write(writer);
    EXPECT_EQ(out.text(), c.text) << c.what;
  }
}

// Points not above zero in x or y are left out, and the record is counted
// and numbered over the points it does hold.
TEST_F(AsciiGraphicsWriterTest, PolyRecordHoldsOnlyUsablePoints) {
  // Only (1000, 2000) and (3000, 4000) remain. They are numbered 0 and 1 although they were second
  // and fifth in the input, and the last column is 3, the count of two plus one.
  const std::vector<MapPoint> contour = {
      {0, 1000},     // first, x zero
      {1000, 2000},  //
      {1500, -1},    // middle, y negative
      {2000, 0},     // middle, y zero
      {3000, 4000},  //
      {-5, 4500},    // last, x negative
  };
  writer_.Contour(contour);
  EXPECT_EQ(out_.text(),
            "poly\r\n"
            "3 1 0 0 0 0 1 0  2 \r\n"
            " 1   2   0   1   3 \r\n"
            " 3   4   1   2   3 \r\n");
}

TEST_F(AsciiGraphicsWriterTest, ContourWithoutUsablePointWritesNothing) {
  // Points fail here by both values zero, by a negative x, by a negative y and by x alone being
  // zero. Even the keyword line must be missing, not just the vertices.
  const std::vector<MapPoint> contour = {{0, 0}, {-1000, 2000}, {1000, -2000}, {0, 500}};
  writer_.Contour(contour);
  EXPECT_EQ(out_.text(), "");
}

TEST_F(AsciiGraphicsWriterTest, ChoosingAWellSymbolWritesItsBlockOnce) {
  const SymbolSelection injection = {.size = "2", .kind = "6", .definition_name = "inject10.sym",
                                     .marker_code = "", .marker_size = ""};
  // The second choice must add nothing, as happens when a user picks the same symbol again from
  // the menu. The record that follows still names the block written by the first.
  writer_.WellSymbolChosen(injection);
  writer_.WellSymbolChosen(injection);
  writer_.WellSymbol(injection, {1000, 1000});
  EXPECT_EQ(out_.text(),
            std::string(published_blocks::kInject10) +
                "symbol\r\n"
                "inject10.sym\r\n"
                "1 1 1          1             1            1 1 0 0\r\n");
}

}  // namespace
}  // namespace carvelin
