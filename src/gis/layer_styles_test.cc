// A GeoPackage's default styles: their QML and SLD read back through
// libxml2, and the table layer_styles that the real carvelin-convert writes
// and appends to, read back by ogrinfo.

#include "gis/layer_styles.h"

#include <cpl_string.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/gis_test_support.h"
#include "testing/job_test_support.h"
#include "testing/test_directory.h"
#include "testing/test_program_path.h"
#include "testing/test_tool.h"

namespace carvelin {
namespace {

using gis_test::FileContents;
using gis_test::OgrRows;
using gis_test::ToolOutput;

// An XML document as a reader parses it, asked by XPath with the SLD's
// namespaces.
class ParsedXml {
 public:
  explicit ParsedXml(const std::string& text)
      : document_(xmlReadMemory(text.data(), static_cast<int>(text.size()), "style.xml", nullptr, XML_PARSE_NONET),
                  xmlFreeDoc) {}

  bool parsed() const { return document_ != nullptr; }

  std::string RootName() const { return reinterpret_cast<const char*>(xmlDocGetRootElement(document_.get())->name); }

  // The text of every node that `path` selects, in document order.
  std::vector<std::string> Values(const std::string& path) const {
    std::vector<std::string> values;
    const std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
        xmlXPathNewContext(document_.get()), xmlXPathFreeContext);
    xmlXPathRegisterNs(context.get(), BAD_CAST "sld", BAD_CAST "http://www.opengis.net/sld");
    xmlXPathRegisterNs(context.get(), BAD_CAST "se", BAD_CAST "http://www.opengis.net/se");
    xmlXPathRegisterNs(context.get(), BAD_CAST "ogc", BAD_CAST "http://www.opengis.net/ogc");
    const std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(BAD_CAST path.c_str(), context.get()), xmlXPathFreeObject);
    EXPECT_TRUE(result) << path;
    if (!result || !result->nodesetval) return values;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
      values.emplace_back(reinterpret_cast<const char*>(text));
      xmlFree(text);
    }
    return values;
  }

 private:
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document_;
};

using Texts = std::vector<std::string>;

std::string Base64Decoded(std::string text) {
  const int size = CPLBase64DecodeInPlace(reinterpret_cast<GByte*>(text.data()));
  return text.substr(0, static_cast<std::size_t>(size));
}

TEST(IndexIntervalTest, IsFiveContourIntervalsOfTheElevations) {
  struct Case {
    std::vector<double> elevations;
    std::optional<double> interval;
  };
  const std::vector<Case> cases = {
      {{1250, 1300, 1350}, 250},
      // In any order, some given twice, some intervals skipped.
      {{1400, 1250, 1300, 1250}, 250},
      {{12.5, 10, 15}, 12.5},
      {{10, 25, 40}, 75},
      // A mistyped elevation, and a contour skipped, leave the interval.
      {{1000, 1010, 1020, 1030, 1033.5, 1050}, 50},
      {{0.2, 0.4, 1.0}, 1},
      {{-20, 0, 10}, 50},
      {{100}, std::nullopt},
      {{100, 100}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.elevations));
    const std::optional<double> interval = IndexIntervalOf(c.elevations);
    ASSERT_EQ(interval.has_value(), c.interval.has_value());
    if (interval) {
      EXPECT_NEAR(*interval, *c.interval, 1e-9);
    }
  }
}

const std::string kIndexTest =
    "\"elevation\" IS NOT NULL AND abs(\"elevation\" - round(\"elevation\" / 250) * 250) < 250 / 1000";

TEST(LinesStyleTest, ContoursAreDrawnInTheirColourIndexContoursHeavierAndLabelledWithTheirElevation) {
  const LayerStyle style = LinesStyle("lines", {600, 250, {1250, 1500}});
  const ParsedXml qml(style.qml);
  ASSERT_TRUE(qml.parsed()) << style.qml;
  EXPECT_EQ(qml.RootName(), "qgis");
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/@type"), Texts{"RuleRenderer"});
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/rules/rule/@label"), (Texts{"contour", "line", "pen path"}));
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/rules/rule/@filter"),
            (Texts{"\"feature\" = 'contour'", "\"feature\" = 'line'", "\"feature\" = 'pen path'"}));
  // Within the contours, the index contours, and the others.
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/rules/rule[@label='contour']/rule/@filter"), (Texts{kIndexTest, "ELSE"}));
  EXPECT_EQ(qml.Values("//rule/@symbol"), (Texts{"0", "1", "2", "3"}));
  EXPECT_EQ(qml.Values("//symbols/symbol/@name"), (Texts{"0", "1", "2", "3"}));
  EXPECT_EQ(qml.Values("//symbols/symbol/@type"), (Texts{"line", "line", "line", "line"}));
  const std::string option = "//symbols/symbol/layer[@class='SimpleLine']/Option/Option";
  EXPECT_EQ(qml.Values(option + "[@name='line_width']/@value"), (Texts{".021", ".007", ".007", ".007"}));
  EXPECT_EQ(qml.Values(option + "[@name='line_width_unit']/@value"), (Texts{"Inch", "Inch", "Inch", "Inch"}));
  EXPECT_EQ(qml.Values(option + "[@name='line_color']/@value"),
            (Texts{"160,82,45,255", "160,82,45,255", "31,95,168,255", "46,125,50,255"}));
  // Labels: a contour's elevation, curved along it.
  EXPECT_EQ(qml.Values("/qgis/@labelsEnabled"), Texts{"1"});
  EXPECT_EQ(qml.Values("/qgis/labeling/@type"), Texts{"rule-based"});
  EXPECT_EQ(qml.Values("/qgis/labeling/rules/rule/@filter"), Texts{"\"feature\" = 'contour'"});
  EXPECT_EQ(qml.Values("/qgis/labeling/rules/rule/settings/text-style/@fieldName"), Texts{"elevation"});
  EXPECT_EQ(qml.Values("/qgis/labeling/rules/rule/settings/placement/@placement"), Texts{"3"});

  const ParsedXml sld(style.sld);
  ASSERT_TRUE(sld.parsed()) << style.sld;
  EXPECT_EQ(sld.RootName(), "StyledLayerDescriptor");
  EXPECT_EQ(sld.Values("/sld:StyledLayerDescriptor/@version"), Texts{"1.1.0"});
  EXPECT_EQ(sld.Values("/sld:StyledLayerDescriptor/sld:NamedLayer/se:Name"), Texts{"lines"});
  EXPECT_EQ(sld.Values("//se:Rule/se:Name"), (Texts{"index contour", "contour", "line", "pen path"}));
  // SLD has no arithmetic: the index contours by their elevations.
  EXPECT_EQ(sld.Values("//se:Rule[se:Name='index contour']/ogc:Filter/ogc:And/ogc:PropertyIsEqualTo/ogc:Literal"),
            Texts{"contour"});
  EXPECT_EQ(sld.Values("//se:Rule[se:Name='index contour']/ogc:Filter/ogc:And/ogc:Or/ogc:PropertyIsEqualTo/"
                       "ogc:Literal"),
            (Texts{"1250", "1500"}));
  EXPECT_EQ(sld.Values("//se:Rule/se:LineSymbolizer/se:Stroke/se:SvgParameter[@name='stroke']"),
            (Texts{"#a0522d", "#a0522d", "#1f5fa8", "#2e7d32"}));
  EXPECT_EQ(sld.Values("//se:Rule/se:LineSymbolizer/se:Stroke/se:SvgParameter[@name='stroke-width']"),
            (Texts{"2.016", ".672", ".672", ".672"}));
  EXPECT_EQ(sld.Values("//se:Rule[se:TextSymbolizer]/se:Name"), Texts{"index contour"});
  EXPECT_EQ(sld.Values("//se:TextSymbolizer/se:Label/ogc:PropertyName"), Texts{"elevation"});
}

// Without elevations to tell the interval by, or none given, no contour is
// an index contour.
TEST(LinesStyleTest, WithoutAnIndexIntervalEveryContourIsAlike) {
  const LayerStyle style = LinesStyle("north_lines", {1, std::nullopt, {}});
  const ParsedXml qml(style.qml);
  ASSERT_TRUE(qml.parsed()) << style.qml;
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/rules/rule/@label"), (Texts{"contour", "line", "pen path"}));
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/rules/rule/rule"), Texts{});
  EXPECT_EQ(qml.Values("//symbols/symbol/layer/Option/Option[@name='line_width']/@value"),
            (Texts{".007", ".007", ".007"}));
  const ParsedXml sld(style.sld);
  ASSERT_TRUE(sld.parsed()) << style.sld;
  EXPECT_EQ(sld.Values("/sld:StyledLayerDescriptor/sld:NamedLayer/se:Name"), Texts{"north_lines"});
  EXPECT_EQ(sld.Values("//se:Rule/se:Name"), (Texts{"contour", "line", "pen path"}));
  EXPECT_EQ(sld.Values("//se:Rule[se:TextSymbolizer]/se:Name"), Texts{"contour"});
}

TEST(PointsStyleTest, EachKindAndSizeIsItsEmbeddedDrawingAtItsSizeOnTheMap) {
  const std::optional<SymbolDrawing> dry_hole = DrawingOf("Dry Hole", 0.25);
  const std::optional<SymbolDrawing> diamond = DrawingOf("Diamond", 0.1);
  ASSERT_TRUE(dry_hole && diamond);
  // A map placed at 600 feet to the tablet's inch.
  const LayerStyle style = PointsStyle("points", {*dry_hole, *diamond}, {600, std::nullopt, {}});
  const ParsedXml qml(style.qml);
  ASSERT_TRUE(qml.parsed()) << style.qml;
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/@type"), Texts{"RuleRenderer"});
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/rules/rule/@label"), (Texts{"Dry Hole, .25 in", "Diamond, .1 in"}));
  EXPECT_EQ(qml.Values("/qgis/renderer-v2/rules/rule/@filter"),
            (Texts{"\"kind\" = 'Dry Hole' AND \"size\" = .25", "\"kind\" = 'Diamond' AND \"size\" = .1"}));
  EXPECT_EQ(qml.Values("//symbols/symbol/@type"), (Texts{"marker", "marker"}));
  EXPECT_EQ(qml.Values("//symbols/symbol/layer/@class"), (Texts{"SvgMarker", "SvgMarker"}));
  const std::string option = "//symbols/symbol/layer/Option/Option";
  EXPECT_EQ(qml.Values(option + "[@name='size_unit']/@value"), (Texts{"MapUnit", "MapUnit"}));
  const Texts sizes = qml.Values(option + "[@name='size']/@value");
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_NEAR(std::stod(sizes[0]), dry_hole->width * 600, 1e-3);
  EXPECT_NEAR(std::stod(sizes[1]), diamond->width * 600, 1e-3);
  // Wider than the symbol's size by its lines' width alone.
  EXPECT_NEAR(dry_hole->width, 2 * (2.03125 * 0.125 + 0.000404358) + 2 * 0.007, 1e-4);
  EXPECT_NEAR(diamond->width, 0.083 + 2 * 0.007, 1e-6);
  // Nothing outside the file: the drawing itself, in base64.
  const Texts names = qml.Values(option + "[@name='name']/@value");
  ASSERT_EQ(names.size(), 2u);
  ASSERT_TRUE(names[0].starts_with("base64:"));
  EXPECT_EQ(Base64Decoded(names[0].substr(7)), dry_hole->svg);
  const ParsedXml svg(dry_hole->svg);
  ASSERT_TRUE(svg.parsed());
  EXPECT_EQ(svg.RootName(), "svg");
  // Names beside their points: right of each kind's symbol.
  EXPECT_EQ(qml.Values("/qgis/labeling/rules/rule/@filter"), qml.Values("/qgis/renderer-v2/rules/rule/@filter"));
  EXPECT_EQ(qml.Values("/qgis/labeling/rules/rule/settings/text-style/@fieldName"), (Texts{"name", "name"}));
  EXPECT_EQ(qml.Values("/qgis/labeling/rules/rule/settings/placement/@placement"), (Texts{"1", "1"}));
  EXPECT_EQ(qml.Values("/qgis/labeling/rules/rule/settings/placement/@quadOffset"), (Texts{"5", "5"}));
  EXPECT_EQ(qml.Values("/qgis/labeling/rules/rule/settings/placement/@offsetUnits"), (Texts{"MapUnit", "MapUnit"}));
  const Texts offsets = qml.Values("/qgis/labeling/rules/rule/settings/placement/@xOffset");
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_NEAR(std::stod(offsets[0]), dry_hole->width / 2 * 600, 1e-3);

  const ParsedXml sld(style.sld);
  ASSERT_TRUE(sld.parsed()) << style.sld;
  EXPECT_EQ(sld.Values("//se:Rule/se:Name"), (Texts{"Dry Hole, .25 in", "Diamond, .1 in", "name"}));
  EXPECT_EQ(sld.Values("//se:Rule/ogc:Filter/ogc:And/ogc:PropertyIsEqualTo/ogc:Literal"),
            (Texts{"Dry Hole", ".25", "Diamond", ".1"}));
  const Texts inline_drawings = sld.Values("//se:ExternalGraphic/se:InlineContent[@encoding='base64']");
  ASSERT_EQ(inline_drawings.size(), 2u);
  EXPECT_EQ(Base64Decoded(inline_drawings[1]), diamond->svg);
  EXPECT_EQ(sld.Values("//se:ExternalGraphic/se:Format"), (Texts{"image/svg+xml", "image/svg+xml"}));
  EXPECT_EQ(sld.Values("//se:Rule[se:Name='name']/ogc:Filter/ogc:Not/ogc:PropertyIsNull/ogc:PropertyName"),
            Texts{"name"});
  EXPECT_EQ(sld.Values("//se:TextSymbolizer/se:Label/ogc:PropertyName"), Texts{"name"});
}

TEST(PointsStyleTest, OnlyTheCataloguesKindsAndSizesHaveADrawing) {
  EXPECT_TRUE(DrawingOf("Plugged Gas Well", 0.05));
  EXPECT_TRUE(DrawingOf("Cross (X)", 0.15));
  EXPECT_FALSE(DrawingOf("Dry Hole", 0.3));
  EXPECT_FALSE(DrawingOf("Windmill", 0.1));
  EXPECT_FALSE(DrawingOf("", 0));
}

// The real carvelin-convert's GeoPackages, their styles read by ogrinfo.
class GeoPackageStylesTest : public testing::Test {
 protected:
  std::string File(const std::string& name) const { return directory_.File(name); }

  // A job of one well symbol or point marker of `kind` and `size` and a
  // contour, written as the job file `name`.
  std::string Job(const std::string& name, const std::string& kind, const std::string& size) const {
    std::ofstream(File(name), std::ios::binary) << job_test::WriteJob(Language::kAsciiGraphics, [&](FeatureWriter& writer) {
      // In tablet counts, a thousand to the inch.
      job_test::Place(writer, kind, size, {2000, 2000});
      const std::vector<MapPoint> contour = {{1000, 1000}, {2000, 1200}, {3000, 1000}};
      writer.Contour(contour);
    });
    return File(name);
  }

  ProgramRun Convert(const std::string& input, const std::string& output, std::vector<std::string> options = {}) {
    return RunProgram(gis_test::With({ProgramPath("carvelin-convert"), input, "-o", output}, options));
  }

  // The layers' styles' rules as QGIS reads them: each rule's label.
  std::string RuleLabels(const std::string& file, const std::string& layer) {
    const std::string qml = ToolOutput({"ogrinfo", "-ro", "-q", file, "-sql",
                                        "SELECT styleQML FROM layer_styles WHERE f_table_name = '" + layer +
                                            "' AND styleName = 'carvelin'"});
    const std::size_t start = qml.find("<?xml");
    const std::size_t end = qml.rfind("</qgis>");
    if (start == std::string::npos || end == std::string::npos) return "no style: " + qml;
    std::string labels;
    for (const std::string& label : ParsedXml(qml.substr(start, end + 7 - start)).Values("//renderer-v2//rule/@label")) {
      labels += label + "\n";
    }
    return labels;
  }

  const TemporaryDirectory directory_;
};

TEST_F(GeoPackageStylesTest, EveryLayerHasItsDefaultStyleInQgisOwnTable) {
  const std::string map = File("map.gpkg");
  const ProgramRun run = Convert(Job("map.asc", "1", "4"), map);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(OgrRows(map, "SELECT f_table_catalog, f_table_schema, f_table_name, f_geometry_column, styleName, "
                         "useAsDefault, description, owner, ui, length(styleQML) > 1000 AS qml, "
                         "length(styleSLD) > 1000 AS sld, update_time IS NOT NULL AS updated FROM layer_styles"),
            "f_table_catalog= f_table_schema= f_table_name=lines f_geometry_column=geom styleName=carvelin "
            "useAsDefault=1 description=the map as carvelin-plot draws it owner= ui= qml=1 sld=1 updated=1\n"
            "f_table_catalog= f_table_schema= f_table_name=points f_geometry_column=geom styleName=carvelin "
            "useAsDefault=1 description=the map as carvelin-plot draws it owner= ui= qml=1 sld=1 updated=1\n");
  // The table as QGIS makes it, an attributes table of the GeoPackage.
  const std::string table = ToolOutput({"ogrinfo", "-ro", "-so", map, "layer_styles"});
  EXPECT_NE(table.find("Geometry: None\nFeature Count: 2\n"), std::string::npos) << table;
  EXPECT_NE(table.find("FID Column = id\n"
                       "f_table_catalog: String (256.0)\n"
                       "f_table_schema: String (256.0)\n"
                       "f_table_name: String (256.0)\n"
                       "f_geometry_column: String (256.0)\n"
                       "styleName: String (30.0)\n"
                       "styleQML: String (0.0)\n"
                       "styleSLD: String (0.0)\n"
                       "useAsDefault: Integer(Boolean) (0.0)\n"
                       "description: String (0.0)\n"
                       "owner: String (30.0)\n"
                       "ui: String (30.0)\n"
                       "update_time: DateTime (0.0) DEFAULT CURRENT_TIMESTAMP\n"),
            std::string::npos)
      << table;
  EXPECT_EQ(OgrRows(map, "SELECT table_name, data_type FROM gpkg_contents WHERE table_name = 'layer_styles'"),
            "table_name=layer_styles data_type=attributes\n");
  EXPECT_EQ(RuleLabels(map, "points"), "Dry Hole, .25 in\n");
  EXPECT_EQ(RuleLabels(map, "lines"), "contour\nline\npen path\n");
}

// Each sheet appended gives the layers' styles the symbols of every sheet
// there, in place of carvelin's style before; a style of the user's own
// stays as it was, and stays the layer's default if it was.
TEST_F(GeoPackageStylesTest, AnAppendReplacesCarvelinsStylesWithThoseOfEverySheet) {
  const std::string series = File("series.gpkg");
  ASSERT_EQ(Convert(Job("n42.asc", "3", "2"), series, {"--append"}).status, 0);
  ToolOutput({"ogrinfo", "-q", series, "-sql",
              "INSERT INTO layer_styles (f_table_name, f_geometry_column, styleName, styleQML, useAsDefault) "
              "VALUES ('points', 'geom', 'mine', '<qgis/>', 0), ('lines', 'geom', 'ours', '<qgis/>', 1)"});
  ASSERT_EQ(Convert(Job("n43.asc", "11", "1"), series, {"--append"}).status, 0);
  EXPECT_EQ(RuleLabels(series, "points"), "Diamond, .05 in\nOil Producer, .1 in\n");
  EXPECT_EQ(OgrRows(series, "SELECT f_table_name, styleName, useAsDefault, styleQML = '<qgis/>' AS theirs "
                            "FROM layer_styles ORDER BY f_table_name, styleName"),
            "f_table_name=lines styleName=carvelin useAsDefault=0 theirs=0\n"
            "f_table_name=lines styleName=ours useAsDefault=1 theirs=1\n"
            "f_table_name=points styleName=carvelin useAsDefault=1 theirs=0\n"
            "f_table_name=points styleName=mine useAsDefault=0 theirs=1\n");
}

// Another program's table of the name: nothing is written, and the file
// stays byte for byte as it was.
TEST_F(GeoPackageStylesTest, ALayerStylesTableOfOtherColumnsIsRefusedOnAppendWithTheFileUnchanged) {
  const std::string series = File("series.gpkg");
  ASSERT_EQ(Convert(Job("n42.asc", "3", "2"), series, {"--append"}).status, 0);
  ToolOutput({"ogrinfo", "-q", series, "-sql", "DROP TABLE layer_styles"});
  ToolOutput({"ogrinfo", "-q", series, "-sql",
              "CREATE TABLE layer_styles (id INTEGER PRIMARY KEY, f_table_name TEXT, style TEXT)"});
  const std::string before = FileContents(series);
  const ProgramRun run = Convert(Job("n43.asc", "11", "1"), series, {"--append"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "carvelin-convert: " + series +
                         ": its table layer_styles is not QGIS's table of styles (its columns are id, f_table_name, "
                         "style), and carvelin writes no styles into another\n");
  EXPECT_TRUE(FileContents(series) == before);
}

TEST_F(GeoPackageStylesTest, TheIndexIntervalGivenIsTheStylesAndOtherwiseTheElevationsTellIt) {
  const std::string job = Job("map.asc", "1", "2");
  // The contour is feature 2.
  std::ofstream(File("map.asc.attributes.csv"), std::ios::binary)
      << "feature,kind,x,y,elevation,name,withdrawn\r\n2,contour,1,1,1250,,\r\n";
  const auto index_rule = [&](const std::vector<std::string>& options) {
    const std::string map = File("map.gpkg");
    const ProgramRun run = Convert(job, map, options);
    EXPECT_EQ(run.status, 0) << run.err;
    return RuleLabels(map, "lines");
  };
  EXPECT_EQ(index_rule({"--index-interval", "100"}), "contour\nindex contour, every 100\ncontour\nline\npen path\n");
  // One elevation tells no interval.
  EXPECT_EQ(index_rule({}), "contour\nline\npen path\n");
}

}  // namespace
}  // namespace carvelin
