#include "modes/contour_digitizing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mode_test_fixture.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

const std::vector<std::string> kContourMenu = {
    "",
    "",
    "                  Contour Menu",
    "",
    "Cursor Button 1 -  Digitize Contour",
    "              2 -  Stop digitizing and return to main menu",
    "",
    "",
    "               Remember to move curser with button down.  The ",
    "               digitizer is in stream increment mode and the",
    "               cursor must move at least one increment (0.1 in.) ",
    "               for input to occur.",
    ""};

const std::string kPointHeader = "   xcor         ycor         cntn         n ";

class ContourDigitizingTest : public ModeTest {
 protected:
  void Digitize(const std::string& format) { DigitizeContours(Tools(format), table_); }

  ContourTable table_{};
};

// In stream units: (600, 100) is (6000, 1000) in counts, level with the
// origin, where the map keeps the raw coordinates.
constexpr const char* kTwoContours =
    "stroke\n"
    "600 100 1\n"
    "700 100 1\n"
    "800 100 1\n"
    "800 100 0\n"
    "650 100 1\n"
    "650 100 0\n"
    "650 100 2\n"
    "end\n";

struct LanguageCase {
  std::string format;
  std::string file;
};

TEST_F(ContourDigitizingTest, ContoursAreWrittenInEachLanguage) {
  const LanguageCase cases[] = {
      {"1",
       "poly\r\n3 1 0 0 0 0 1 0  3 \r\n"
       " 6   1   0   1   4 \r\n"
       " 7   1   1   2   4 \r\n"
       " 8   1   2   3   4 \r\n"
       "poly\r\n3 1 0 0 0 0 1 0  1 \r\n"
       " 6.5   1   0   1   2 \r\n"},
      {"2", "PU6000,1000;PD7000,1000;PD8000,1000;PU6500,1000;"},
      {"3", " U 6000,1000 D 7000,1000 D 8000,1000 U 6500,1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    StartOver(kTwoContours);
    Digitize(c.format);
    EXPECT_EQ(File(), c.file);
    EXPECT_EQ(Sent(), "d@I*\rjB\r");
  }
}

TEST_F(ContourDigitizingTest, MenuAndPointRows) {
  Play("stroke\n600 100 1\n700 100 1\nend\n");
  EXPECT_THROW(Digitize("1"), ScriptEnded);
  std::vector<std::string> screen = kContourMenu;
  screen.insert(screen.end(), {"", "", kPointHeader, " 6000          1000          1             1 ", "",
                               "", kPointHeader, " 7000          1000          1             2 "});
  EXPECT_EQ(Text(), ScreenOf(screen));
  EXPECT_EQ(File(), "");
}

TEST_F(ContourDigitizingTest, EdgeCases) {
  struct Case {
    const char* name;
    std::string strokes;
    std::string file;
    std::string sent;
  };
  const Case cases[] = {
      {"a release before any point writes nothing", "stroke\n600 100 0\n600 100 2\nend\n", "",
       "d@I*\rjB\r"},
      {"one point", "stroke\n600 100 1\n600 100 0\n600 100 2\nend\n",
       "poly\r\n3 1 0 0 0 0 1 0  1 \r\n 6   1   0   1   2 \r\n", "d@I*\rjB\r"},
      {"button 2 in the middle writes the contour and streams again",
       "stroke\n600 100 1\n700 100 1\n700 100 2\nend\n"
       "stroke\n800 100 1\n800 100 0\n800 100 2\nend\n",
       "poly\r\n3 1 0 0 0 0 1 0  2 \r\n 6   1   0   1   3 \r\n 7   1   1   2   3 \r\n"
       "poly\r\n3 1 0 0 0 0 1 0  1 \r\n 8   1   0   1   2 \r\n",
       "d@I*\rjB\rd@I*\rjB\r"},
      {"a wrong button drops the contour",
       "stroke\n600 100 1\n700 100 5\n800 100 1\n800 100 0\n800 100 2\nend\n",
       "poly\r\n3 1 0 0 0 0 1 0  1 \r\n 8   1   0   1   2 \r\n", "d@I*\rjB\r"},
      // (0, 0) lies on the map at about (-0.0036, 0.0035).
      {"points not above zero are left out",
       "stroke\n0 0 1\n600 100 1\n0 0 1\n700 100 1\n700 100 0\n700 100 2\nend\n",
       "poly\r\n3 1 0 0 0 0 1 0  2 \r\n 6   1   0   1   3 \r\n 7   1   1   2   3 \r\n", "d@I*\rjB\r"},
      {"a contour of unusable points only writes nothing",
       "stroke\n0 0 1\n0 0 0\n0 0 2\nend\n", "", "d@I*\rjB\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartOver(c.strokes);
    Digitize("1");
    EXPECT_EQ(File(), c.file);
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(ContourDigitizingTest, AWrongButtonIsShownAndTheNextContourStartsAtRowOne) {
  Play("stroke\n600 100 1\n700 100 3\n800 100 1\nend\n");
  EXPECT_THROW(Digitize("2"), ScriptEnded);
  std::vector<std::string> screen = kContourMenu;
  screen.insert(screen.end(), {"", "", kPointHeader, " 6000          1000          1             1 ",
                               "PRESS BUTTON 1 OR 2", "", "", kPointHeader,
                               " 8000          1000          1             1 "});
  EXPECT_EQ(Text(), ScreenOf(screen));
}

TEST_F(ContourDigitizingTest, StreamedCoordinatesAreTenTimesCoarser) {
  alignment_ = AlignmentOf(0, 0, 1000, 0);
  Play("stroke\n123 456 1\n123 456 0\n1 1 2\nend\n");
  Digitize("2");
  // (1230, 4560) about the origin at (0, 0), turned by the rounded quarter
  // turn of the transform.
  const MapPoint expected = MapTransform(alignment_, 1230, 4560);
  EXPECT_EQ(File(), "PU" + NumberText::Trimmed(expected.x) + "," + NumberText::Trimmed(expected.y) + ";");
}

// A stroke of `points` reports of button 1 in stream units, and the map
// points they become on `alignment`.
struct LongLine {
  std::string reports;
  std::vector<MapPoint> points;
};

LongLine LineOf(int points, const Alignment& alignment) {
  LongLine line;
  for (int i = 1; i <= points; ++i) {
    const int x = 100 + i % 1000;
    const int y = 100 + i / 1000;
    line.reports += std::to_string(x) + " " + std::to_string(y) + " 1\n";
    line.points.push_back(MapTransform(alignment, static_cast<float>(x * 10), static_cast<float>(y * 10)));
  }
  return line;
}

// The HPGL of `pieces`, each a contour of its own.
std::string HpglContours(const std::vector<std::vector<MapPoint>>& pieces) {
  StringOutput expected;
  SymbolScale scale;
  HpglWriter writer(expected, scale);
  for (const auto& piece : pieces) writer.Contour(piece);
  return expected.text();
}

// `line` as the table writes it: pieces of 500 points, each starting with
// the last point of the one before.
std::vector<std::vector<MapPoint>> Pieces(const std::vector<MapPoint>& line) {
  std::vector<std::vector<MapPoint>> pieces;
  for (std::size_t start = 0; start + 1 < line.size(); start += 499) {
    const auto piece = std::span(line).subspan(start, std::min<std::size_t>(500, line.size() - start));
    pieces.emplace_back(piece.begin(), piece.end());
  }
  return pieces;
}

// A line longer than the table holds is written in pieces that share their
// ends, so that no point is lost and the line is not broken.
TEST_F(ContourDigitizingTest, ALongLineIsWrittenInPiecesThatShareTheirEnds) {
  const LongLine line = LineOf(1200, alignment_);
  Play("stroke\n" + line.reports + "1300 100 0\n1300 100 2\nend\n");
  Digitize("2");
  EXPECT_EQ(File(), HpglContours(Pieces(line.points)));
  EXPECT_EQ(Sent(), "d@I*\rjB\r");
}

TEST_F(ContourDigitizingTest, AReleaseRightAfterAFullTableWritesNoExtraContour) {
  const LongLine line = LineOf(500, alignment_);
  Play("stroke\n" + line.reports + "600 100 0\n600 100 2\nend\n");
  Digitize("1");
  StringOutput expected;
  Ascgraph library(expected);
  AsciiGraphicsWriter(expected, library).Contour(line.points);
  EXPECT_EQ(File(), expected.text());
}

// Button 2 in the middle of a line stays in contour digitizing, also right
// after a full table was written (500, 999, 1,498 points): nothing more is
// written, and the stream starts again for the next contour.
TEST_F(ContourDigitizingTest, ButtonTwoAfterAFullTableStaysInTheMode) {
  for (const int points : {499, 500, 501, 999, 1498}) {
    SCOPED_TRACE(points);
    const LongLine line = LineOf(points, alignment_);
    StartOver("stroke\n" + line.reports + "600 100 2\nend\nstroke\n800 100 1\n800 100 0\n800 100 2\nend\n");
    Digitize("2");
    std::vector<std::vector<MapPoint>> pieces = Pieces(line.points);
    pieces.push_back({{8000, 1000}});
    EXPECT_EQ(File(), HpglContours(pieces));
    EXPECT_EQ(Sent(), "d@I*\rjB\rd@I*\rjB\r");
  }
}

// When the 500th point cannot be written, the next piece starts from the
// last point that was, so that the two pieces still join; a table without
// any such point leaves nothing to join.
TEST_F(ContourDigitizingTest, ASplitAtAnUnwrittenPointJoinsAtTheLastWrittenOne) {
  // (0, 0) in stream units lies just below and left of the map's origin.
  const MapPoint unwritten = MapTransform(alignment_, 0, 0);
  std::string reports;
  std::vector<MapPoint> points;
  for (int i = 1; i <= 700; ++i) {
    const bool written = i != 498 && i != 500;
    reports += written ? std::to_string(100 + i) + " 100 1\n" : "0 0 1\n";
    points.push_back(written ? MapPoint{static_cast<float>((100 + i) * 10), 1000} : unwritten);
  }
  Play("stroke\n" + reports + "900 100 0\n900 100 2\nend\n");
  Digitize("2");
  std::vector<MapPoint> second = {points[498]};
  second.insert(second.end(), points.begin() + 500, points.end());
  EXPECT_EQ(File(), HpglContours({std::vector<MapPoint>(points.begin(), points.begin() + 500), second}));

  std::string nothing_written;
  for (int i = 0; i < 500; ++i) nothing_written += "0 0 1\n";
  StartOver("stroke\n" + nothing_written + "0 0 2\nend\nstroke\n700 100 1\n700 100 0\n0 0 2\nend\n");
  Digitize("2");
  EXPECT_EQ(File(), HpglContours({{{7000, 1000}}}));
  EXPECT_EQ(Sent(), "d@I*\rjB\rd@I*\rjB\r");
}

}  // namespace
}  // namespace carvelin
