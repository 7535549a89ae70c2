#include "readers/attributes_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readers/read_error.h"

namespace carvelin {
namespace {

constexpr const char* kHeader = "feature,kind,x,y,elevation,name,withdrawn\r\n";

std::string ParseFailure(const std::string& text) {
  try {
    ParseAttributes(text);
  } catch (const ReadError& error) {
    return error.what();
  }
  return "parsed";
}

TEST(AttributesFileTest, WritesOnlyTheFeaturesWithSomethingSetAndReadsThemBack) {
  const std::vector<AttributeRow> rows = {
      {1, {FeatureKind::kContour, 1500, -250}, {.elevation = 1250.5f}},
      {2, {FeatureKind::kLine, 0, 16512}, {}},
      {3, {FeatureKind::kWellSymbol, 2001, 3000}, {.name = "MW-1, \"north\""}},
      {7, {FeatureKind::kPointMarker, 10, 20}, {.name = "Tick ÅÖ", .withdrawn = true}},
      {9, {FeatureKind::kPenPath, 123456, 7}, {.elevation = -0.5f, .withdrawn = true}},
      // Far from the tablet, where a float of the whole count would round it.
      {11, {FeatureKind::kLine, 75777180, 3}, {.name = "far"}},
  };
  const std::string text = AttributesText(rows);
  EXPECT_EQ(text, std::string(kHeader) +
                      "1,contour,1.5,-.25,1250.5,,\r\n"
                      "3,well symbol,2.001,3,,\"MW-1, \"\"north\"\"\",\r\n"
                      "7,point marker,.01,.02,,Tick ÅÖ,yes\r\n"
                      "9,pen path,123.456,.007,-.5,,yes\r\n"
                      "11,line,75777.18,.003,,far,\r\n");
  std::vector<AttributeRow> expected = rows;
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(ParseAttributes(text), expected);
}

// What a spreadsheet or an editor makes of the file is read the same: a
// byte order mark, LF line ends, no line end at the end, numbers written
// out in full, blank lines and rows with nothing set.
TEST(AttributesFileTest, ReadsTheFileAsASpreadsheetSavesIt) {
  const std::string text =
      "\xEF\xBB\xBF" "feature,kind,x,y,elevation,name,withdrawn\n"
      "2,contour,1.500,0.250,1.2505e3,,\n"
      "\n"
      "4,line,0.000,0.000,,,\n"
      "5,\"well symbol\",2.0004,3,,\"\",yes";
  EXPECT_EQ(ParseAttributes(text),
            (std::vector<AttributeRow>{{2, {FeatureKind::kContour, 1500, 250}, {.elevation = 1250.5f}},
                                       {5, {FeatureKind::kWellSymbol, 2000, 3000}, {.withdrawn = true}}}));
}

TEST(AttributesFileTest, AMalformedFileIsRefusedWithItsLine) {
  const std::string row = "1,contour,1,2,100,,\r\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "line 1: the header is not \"feature,kind,x,y,elevation,name,withdrawn\""},
      {"feature,kind,x,y,elevation,name\r\n", "line 1: the header is not \"feature,kind,x,y,elevation,name,withdrawn\""},
      {kHeader + std::string("1,contour,1,2,100,\r\n"), "line 2: 6 fields, where a row has 7"},
      {kHeader + row + "0,line,1,2,,,yes\r\n", "line 3: the feature \"0\" is not a feature's number (1, 2, ...)"},
      {kHeader + std::string("+1,line,1,2,,,yes\r\n"), "line 2: the feature \"+1\" is not a feature's number (1, 2, ...)"},
      {kHeader + std::string("99999999999999999999,line,1,2,,,yes\r\n"),
       "line 2: the feature \"9999999999999999...\" is not a feature's number (1, 2, ...)"},
      {kHeader + row + row, "line 3: feature 1 comes after feature 1: the rows are in feature order, one a feature"},
      {kHeader + std::string("2,line,1,2,,,yes\r\n") + row,
       "line 3: feature 1 comes after feature 2: the rows are in feature order, one a feature"},
      {kHeader + std::string("1,polygon,1,2,,,yes\r\n"),
       "line 2: the kind \"polygon\" is none of line, contour, well symbol, point marker, pen path"},
      {kHeader + std::string("1,line,1.5x,2,,,yes\r\n"), "line 2: the x \"1.5x\" is not a number"},
      {kHeader + std::string("1,line,1,,,,yes\r\n"), "line 2: the y is empty, where a number stands"},
      {kHeader + std::string("1,contour,1,2,nan,,\r\n"), "line 2: the elevation \"nan\" is not a finite number"},
      {kHeader + std::string("1,contour,1,2,inf,,\r\n"), "line 2: the elevation \"inf\" is not a finite number"},
      {kHeader + std::string("1,contour,1,2,1e39,,\r\n"), "line 2: the elevation \"1e39\" is not a finite number"},
      {kHeader + std::string("1,contour,1,2,12 m,,\r\n"), "line 2: the elevation \"12 m\" is not a finite number"},
      {kHeader + std::string("1,line,1,2,,,no\r\n"), "line 2: withdrawn is \"no\", not yes or empty"},
      {kHeader + std::string("1,line,1,2,,a\"b,\r\n"), "line 2: a quote inside a field that does not begin with one"},
      {kHeader + std::string("1,line,1,2,,\"ab,\r\n"), "line 2: a quoted field that does not end"},
      {kHeader + std::string("1,line,1,2,,\"two\r\nlines\",\r\n"), "line 2: the name holds a control character"},
      {kHeader + row + "2,line,1,2,,tab\there,\r\n", "line 3: the name holds a control character"},
      {kHeader + std::string("1,line,1,2,,\xC3,\r\n"), "line 2: the name is not UTF-8"},
      {kHeader + std::string("1,line,1,2,,") + std::string(256, 'n') + ",\r\n",
       "line 2: the name is 256 bytes long, more than 255"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(ParseFailure(text), message) << text;
  EXPECT_EQ(ParseFailure(kHeader + std::string("1,line,1,2,,") + std::string(255, 'n') + ",\r\n"), "parsed");
}

// The key made from the feature and the key made from its kind and its
// first point as the job keeps it are one.
TEST(AttributesFileTest, AFeaturesKeyIsItsKindAndFirstPointToTheThousandth) {
  const struct {
    JobFeature feature;
    MapPoint first;
    std::optional<FeatureKey> key;
  } cases[] = {
      {LineRecord{{1.2344f, 2.0006f}, {9, 9}}, {1.2344f, 2.0006f}, FeatureKey{FeatureKind::kLine, 1234, 2001}},
      {WellSymbolRecord{"3", "2", {-1.5f, 0}}, {-1.5f, 0}, FeatureKey{FeatureKind::kWellSymbol, -1500, 0}},
      {PointMarkerRecord{"8", "1", {3, 4}}, {3, 4}, FeatureKey{FeatureKind::kPointMarker, 3000, 4000}},
      {PolyRecord{{{5.5f, 6}, {7, 8}}}, {5.5f, 6}, FeatureKey{FeatureKind::kContour, 5500, 6000}},
      // A plotter file's pen paths are in plotter units, a thousand to the inch.
      {PenPath{{1500, 250}, {1, 1}}, {1500, 250}, FeatureKey{FeatureKind::kPenPath, 1500, 250}},
      {SymbolDefinition{}, {}, std::nullopt},
  };
  for (const auto& [feature, first, key] : cases) {
    EXPECT_EQ(KeyOf(feature), key) << feature.index();
    if (key) {
      EXPECT_EQ(KeyOf(key->kind, first), *key) << feature.index();
    }
  }
}

TEST(AttributesFileTest, TheFileIsNamedAfterTheJob) {
  EXPECT_EQ(AttributesFileName("maps/Carvelin.asc"), "maps/Carvelin.asc.attributes.csv");
}

}  // namespace
}  // namespace carvelin
