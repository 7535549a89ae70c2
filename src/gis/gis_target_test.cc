// carvelin-convert's GIS and CAD formats as a user gets them: the program
// run on a job's file, its output read back by GDAL (and ezdxf), every
// coordinate compared with where the job's own numbers put it.

#include "gis/gis_target.h"

#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "companion/convert_command.h"
#include "testing/gis_test_support.h"
#include "testing/test_tool.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

using gis_test::Coordinate;
using gis_test::GdalReading;

// A feature as the job's numbers give it: its points in inches (one point
// is a point feature), its attributes as GDAL reads them back, and the
// kind of feature, which is its layer in a CAD file.
struct Expected {
  std::vector<Position> inches;
  std::string attributes;
  std::string kind;
};

// The job of an ASCII graphics file, in tablet counts: a line, a well
// symbol, a contour, a point marker and a contour of a single point, no
// coordinate equal to another so that swapped axes show.
void AsciiFeatures(FeatureWriter& w) {
  w.LineSegment({1500, 2250}, {3750, 1000});
  job_test::Place(w, "1", "2", {2500, 3000});
  w.Contour(std::vector<MapPoint>{{1000, 1250}, {2000, 1750}, {3000, 1500}});
  job_test::Place(w, "11", "3", {4250, 500});
  w.Contour(std::vector<MapPoint>{{500, 3500}});
}

const std::vector<Expected> kAsciiFeatures = {
    {{{1.5, 2.25}, {3.75, 1}}, " feature=line", "line"},
    {{{2.5, 3}}, " feature=well symbol kind=Dry Hole size=.1", "well symbol"},
    {{{1, 1.25}, {2, 1.75}, {3, 1.5}}, " feature=contour", "contour"},
    {{{4.25, .5}}, " feature=point marker kind=Diamond size=.15", "point marker"},
    {{{.5, 3.5}}, " feature=contour", "contour"},
};

// A plotter file in tablet counts, which are thousandths of an inch.
const std::string kHpglFile = "DF;PU;SP1;VS;LT;PU1500,2250;PD3750,1000;PD4000,1250;PU500,250;PD750,2500;;SP;\r\n";

const std::vector<Expected> kHpglFeatures = {
    {{{1.5, 2.25}, {3.75, 1}, {4, 1.25}}, " feature=pen path", "pen path"},
    {{{.5, .25}, {.75, 2.5}}, " feature=pen path", "pen path"},
};

using Placing = std::function<Position(Position)>;

// How a map is placed: the options that place it, where its inches land
// and the system GDAL reads back for it (0: the tablet's own inches).
struct Placement {
  const char* name;
  std::vector<std::string> options;
  Placing place;
  int epsg;
};

const Placement kPlacements[] = {
    {"unplaced", {}, [](Position inches) { return inches; }, 0},
    // E = 500000 + 600 X - 100 Y, N = 4000000 + 100 X + 600 Y metres.
    {"in UTM zone 14",
     {"--gcp", "0,0,500000,4000000", "--gcp", "1,0,500600,4000100", "--gcp", "0,1,499900,4000600", "--crs",
      "EPSG:32614"},
     [](Position inches) {
       return Position{500000 + 600 * inches.x - 100 * inches.y, 4000000 + 100 * inches.x + 600 * inches.y};
     },
     32614},
    // Longitude -99 + .1 X - .01 Y, latitude 36 + .01 X + .1 Y: a system
    // whose authority puts latitude first, which the files must not.
    {"in longitudes and latitudes",
     {"--gcp", "0,0,-99,36", "--gcp", "1,0,-98.9,36.01", "--gcp", "0,1,-99.01,36.1", "--crs", "EPSG:4326"},
     [](Position inches) { return Position{-99 + .1 * inches.x - .01 * inches.y, 36 + .01 * inches.x + .1 * inches.y}; },
     4326},
};

const std::string kTabletInches = "local \"tablet inches\" in Inch_International of 0.0254 m";

std::string SystemName(int epsg) { return epsg == 0 ? kTabletInches : "EPSG:" + std::to_string(epsg); }

// KML holds longitudes and latitudes: a placed map's coordinates turned
// into them by PROJ.
Placing OnTheGlobe(const Placement& placement) {
  if (placement.epsg == 0) return placement.place;
  return [placement](Position inches) {
    OGRSpatialReference map, globe;
    map.importFromEPSG(placement.epsg);
    map.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    globe.importFromEPSG(4326);
    globe.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> to_globe(OGRCreateCoordinateTransformation(&map, &globe));
    Position p = placement.place(inches);
    EXPECT_TRUE(to_globe && to_globe->Transform(1, &p.x, &p.y));
    return p;
  };
}

std::string FeatureText(const Expected& feature, const Placing& place, bool cad) {
  std::string points;
  for (const Position& p : feature.inches) {
    const Position placed = place(p);
    points += (points.empty() ? "(" : ", ") + Coordinate(placed.x) + " " + Coordinate(placed.y);
  }
  return (feature.inches.size() == 1 ? "POINT " : "LINESTRING ") + points + ")" +
         (cad ? " Layer=" + feature.kind : feature.attributes) + "\n";
}

bool IsPoint(const Expected& feature) { return feature.inches.size() == 1; }
bool IsLine(const Expected& feature) { return !IsPoint(feature); }
bool Any(const Expected&) { return true; }

// A layer of a format: its name and which features it holds.
struct Layer {
  std::string name;
  std::function<bool(const Expected&)> holds;
};

struct Format {
  std::string output;
  // The files the output is made of, a layer each, or the layers of one.
  std::vector<std::string> files;
  std::vector<Layer> layers;
  // The system GDAL reads back, and where the features land in it, for a
  // map placed so.
  std::function<std::string(const Placement&)> system;
  std::function<Placing(const Placement&)> placing = [](const Placement& p) { return p.place; };
  bool cad = false;

  // Whether the format takes a map in the tablet's inches.
  bool TakesUnplaced() const { return output != "map.geojson"; }

  // What GDAL reads of the output for `features`, placed so.
  std::string Reading(const std::vector<Expected>& features, const Placement& placement) const {
    std::string text;
    for (const Layer& layer : layers) {
      text += "layer " + layer.name + ", system " + system(placement) + "\n";
      for (const Expected& feature : features) {
        if (layer.holds(feature)) text += FeatureText(feature, placing(placement), cad);
      }
    }
    return text;
  }
};

std::vector<Format> Formats() {
  const auto as_placed = [](const Placement& p) { return SystemName(p.epsg); };
  return {
      {"map.gpkg", {"map.gpkg"}, {{"lines", IsLine}, {"points", IsPoint}}, as_placed},
      {"map.shp", {"map.shp", "map_points.shp"}, {{"map", IsLine}, {"map_points", IsPoint}}, as_placed},
      // GeoJSON names the system of a placed map; its readers take any
      // other for WGS 84, so an unplaced map is refused (as in
      // CommandsTest).
      {"map.geojson", {"map.geojson"}, {{"map", Any}}, as_placed},
      {"map.dxf", {"map.dxf"}, {{"entities", Any}}, [](const Placement&) { return std::string("none"); },
       [](const Placement& p) { return p.place; }, true},
      // KML is in longitudes and latitudes whatever it is handed.
      {"map.kml", {"map.kml"}, {{"lines", IsLine}, {"points", IsPoint}},
       [](const Placement&) { return SystemName(4326); }, OnTheGlobe},
  };
}

class GisExportTest : public testing::Test {
 protected:
  // carvelin-convert on `input` (written into the test's directory first);
  // what it printed, failing the test unless it succeeded with no more on
  // its error output than the line that tells what it wrote.
  std::string Convert(const std::string& input, const std::string& output, std::vector<std::string> options = {}) {
    std::ofstream(directory_.File("job"), std::ios::binary) << input;
    std::vector<std::string> arguments = {ProgramPath("carvelin-convert"), directory_.File("job"), "-o",
                                          directory_.File(output)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string written = "carvelin-convert: wrote " + directory_.File(output) + ", ";
    EXPECT_TRUE(run.err.starts_with(written)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    return run.out;
  }

  std::string Reading(const Format& format) {
    std::string text;
    for (const std::string& file : format.files) text += GdalReading(directory_.File(file));
    return text;
  }

  TemporaryDirectory directory_;
};

// Unplaced, a map is in the tablet's inches, a plotter file's counts
// turned into them; placed, in the map's system and units, east first.
// carvelin-convert hands these endings to carvelin-convert-gis without
// loading GDAL: they must be the formats' own, in the same order, or an
// output would reach the wrong program or be refused.
TEST(GisTargetsTest, AreTheEndingsThatCarvelinConvertHandsOn) {
  std::vector<std::string_view> endings;
  for (const GisTarget& target : GisTargets({})) {
    const std::span<const std::string_view> all = target.extensions();
    endings.insert(endings.end(), all.begin(), all.end());
  }
  const std::span<const std::string_view> handed_on = GisExtensions();
  EXPECT_EQ(endings, std::vector<std::string_view>(handed_on.begin(), handed_on.end()));
}

// A shapefile's text field holds 254 bytes, in UTF-8; a sheet or a job
// file's name beyond that is refused before anything is written, never
// cut. The other formats hold any text whole.
TEST_F(GisExportTest, EveryFormatHoldsTheSheetAndTheSourceWholeOrRefusesThem) {
  const auto provenance_of_each = [&](const std::vector<std::string>& files) {
    std::vector<std::string> provenance;
    for (const std::string& file : files) {
      std::istringstream lines(GdalReading(directory_.File(file), {"sheet", "source"}));
      for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("layer ")) provenance.push_back(line.substr(line.find(") ") + 2));
      }
    }
    return provenance;
  };
  std::string most;  // 254 bytes
  for (int i = 0; i < 127; ++i) most += "\u0451";
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, AsciiFeatures);
  const std::string shapefile = directory_.File("map.shp");
  struct Case {
    std::string job_file;
    std::string sheet;  // empty: none given
    std::string outcome;  // the sheet and source of every feature, or the message
  };
  const std::string holds = "carvelin-convert: " + shapefile + ": a shapefile's text field holds 254 bytes at most: ";
  const std::string longest_file = std::string(250, 'j') + ".asc";
  const std::vector<Case> cases = {
      {"job.asc", most, "sheet=" + most + " source=job.asc"},
      {longest_file, "", "sheet=" + std::string(250, 'j') + " source=" + longest_file},
      {"job.asc", most + "x", holds + "the sheet (--sheet) has 255\n"},
      {"j" + longest_file, "", holds + "the source, the job file's name, has 255\n"},
      {std::string(255, 'j'), "",
       holds + "the sheet, the job file's name without its ending, has 255; give a shorter one with --sheet\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job_file.substr(0, 8) + "... --sheet " + c.sheet.substr(0, 8) + "...");
    const std::string input = directory_.File(c.job_file);
    std::ofstream(input, std::ios::binary) << job;
    std::vector<std::string> arguments = {ProgramPath("carvelin-convert"), input, "-o", shapefile};
    if (!c.sheet.empty()) arguments.insert(arguments.end(), {"--sheet", c.sheet});
    const ProgramRun run = RunProgram(arguments);
    std::filesystem::remove(input);
    if (run.status == 0) {
      EXPECT_EQ(provenance_of_each({"map.shp", "map_points.shp"}),
                std::vector<std::string>(kAsciiFeatures.size(), c.outcome));
    } else {
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.err, c.outcome);
      EXPECT_TRUE(std::filesystem::is_empty(directory_.path()));
    }
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) std::filesystem::remove(entry);
  }
  const std::string longer = most + most + most + most;
  for (const Format& format : Formats()) {
    if (format.cad || format.output == "map.shp") continue;
    SCOPED_TRACE(format.output);
    Convert(job, format.output, gis_test::With({"--sheet", longer}, gis_test::PlacedIn("EPSG:32614")));
    EXPECT_EQ(provenance_of_each(format.files),
              std::vector<std::string>(kAsciiFeatures.size(), "sheet=" + longer + " source=job"));
  }
}

TEST_F(GisExportTest, EveryFormatHoldsEveryFeatureWhereTheJobPutsIt) {
  struct Job {
    const char* name;
    std::string file;
    std::vector<Expected> features;
  };
  const Job jobs[] = {
      {"ASCII graphics", job_test::WriteJob(Language::kAsciiGraphics, AsciiFeatures), kAsciiFeatures},
      {"HPGL", kHpglFile, kHpglFeatures},
  };
  for (const Job& job : jobs) {
    for (const Format& format : Formats()) {
      for (const Placement& placement : kPlacements) {
        if (placement.epsg == 0 && !format.TakesUnplaced()) continue;
        SCOPED_TRACE(std::string(job.name) + " to " + format.output + " " + placement.name);
        const std::string report = Convert(job.file, format.output, placement.options);
        // Control points report their residuals.
        EXPECT_EQ(report.empty(), placement.options.empty()) << report;
        EXPECT_EQ(Reading(format), format.Reading(job.features, placement));
      }
    }
  }
}

TEST_F(GisExportTest, ACadProgramFindsALayerForEachKindOfFeature) {
  Convert(job_test::WriteJob(Language::kAsciiGraphics, AsciiFeatures), "map.dxf");
  EXPECT_EQ(gis_test::DxfEntities(directory_.File("map.dxf")),
            "LWPOLYLINE, line, 2\n"
            "POINT, well symbol, 1\n"
            "LWPOLYLINE, contour, 3\n"
            "POINT, point marker, 1\n"
            "POINT, contour, 1\n");
}

// A reading with each line string from its smaller end and the lines in
// sorted order: a merge may join a chain either way round, and hands the
// chains back in an order of its own.
std::string EitherWay(const std::string& reading) {
  std::istringstream lines(reading);
  std::vector<std::string> sorted;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find(" ("), close = line.find(')');
    if (line.rfind("LINESTRING", 0) == 0) {
      std::vector<std::string> points;
      std::istringstream list(line.substr(open + 2, close - open - 2));
      for (std::string point; std::getline(list >> std::ws, point, ',');) points.push_back(point);
      if (points.back() < points.front()) std::reverse(points.begin(), points.end());
      std::string joined;
      for (const std::string& point : points) joined += (joined.empty() ? "" : ", ") + point;
      line = line.substr(0, open + 2) + joined + line.substr(close);
    }
    sorted.push_back(line);
  }
  std::sort(sorted.begin(), sorted.end());
  std::string text;
  for (const std::string& line : sorted) text += line + "\n";
  return text;
}

// An end within the tolerance of ends already seen moves onto the nearest
// of them, though it lies in the next cell of the search grid, and never
// the other way round: the end seen first stays where it is.
TEST_F(GisExportTest, MergeMovesEachEndOntoTheNearestEndSeenBeforeIt) {
  const std::string job =
      "line\r\n0 1 0  1  1  2  1 \r\n"                 // the first end at 2,1
      "line\r\n0 1 0  2.012  1  3  1 \r\n"             // .012 from it: stays
      "line\r\n0 1 0  2.007  1  2.007  2 \r\n"         // .007 from 2,1 and .005 from 2.012,1
      "line\r\n0 1 0  4  1  5.0095  1 \r\n"            // grid cell 500 at .01
      "line\r\n0 1 0  5.0105  1  6  1 \r\n"            // cell 501, .001 from it
      "line\r\n0 1 0  7  1  8  1 \r\n"
      "line\r\n0 1 0  8.004  1  9  1 \r\n"             // moves onto 8,1
      "poly\r\n3 1 0 0 0 0 1 0  3 \r\n 1   3   0   1   4 \r\n 2   3.004   1   2   4 \r\n 3   3   2   3   4 \r\n"
      "EOF\r\n";
  EXPECT_EQ(Convert(job, "map.gpkg", {"--merge", ".01", "--simplify", ".01"}),
            "merge: 7 features, 14 vertices in; 4 features, 11 vertices out\n"
            "simplify: 1 feature, 3 vertices in; 1 feature, 2 vertices out\n");
  EXPECT_EQ(EitherWay(GdalReading(directory_.File("map.gpkg"))),
            EitherWay("layer lines, system " + kTabletInches + "\n"
                      "LINESTRING (1 1, 2 1) feature=line\n"
                      "LINESTRING (3 1, 2.012 1, 2.007 2) feature=line\n"
                      "LINESTRING (4 1, 5.0095 1, 6 1) feature=line\n"
                      "LINESTRING (7 1, 8 1, 9 1) feature=line\n"
                      "LINESTRING (1 3, 3 3) feature=contour\n"
                      "layer points, system " + kTabletInches + "\n"));
}

// The attributes file of AsciiFeatures: an elevation for the line and for
// the contour of one point, names for the well symbol and (with a comma
// and quotes) the point marker, and the contour of three points withdrawn.
const std::string kAsciiAttributes =
    "feature,kind,x,y,elevation,name,withdrawn\r\n"
    "1,line,1.5,2.25,10.5,,\r\n"
    "2,well symbol,2.5,3,,MW-1,\r\n"
    "3,contour,1,1.25,,,yes\r\n"
    "4,point marker,4.25,.5,,\"Ridge, \"\"north\"\"\",\r\n"
    "5,contour,.5,3.5,200,,\r\n";

// AsciiFeatures with those attributes as GDAL reads them; KML shows the
// name as its placemark's, and the kind where there is none.
std::vector<Expected> AttributedFeatures(bool kml) {
  const auto named = [kml](const std::string& name, const std::string& kind) {
    return kml ? " Name=" + (name.empty() ? kind : name) : name.empty() ? "" : " name=" + name;
  };
  return {
      {{{1.5, 2.25}, {3.75, 1}}, " feature=line elevation=10.5" + named("", "line"), "line"},
      {{{2.5, 3}}, " feature=well symbol kind=Dry Hole size=.1" + named("MW-1", ""), "well symbol"},
      {{{4.25, .5}}, " feature=point marker kind=Diamond size=.15" + named("Ridge, \"north\"", ""), "point marker"},
      {{{.5, 3.5}}, " feature=contour elevation=200" + named("", "contour"), "contour"},
  };
}

class GisAttributesTest : public GisExportTest {
 protected:
  // carvelin-convert on the job `input` with `attributes` beside it.
  ProgramRun ConvertWith(const std::string& input, const std::string& attributes, const std::string& output,
                         const std::vector<std::string>& options) {
    std::ofstream(directory_.File("job"), std::ios::binary) << input;
    std::ofstream(directory_.File("job.attributes.csv"), std::ios::binary) << attributes;
    return RunProgram(gis_test::With({ProgramPath("carvelin-convert"), directory_.File("job"), "-o",
                                      directory_.File(output)},
                                     options));
  }
};

// Withdrawn, a feature is in no output; the others carry what was set,
// and NULL for what was not.
TEST_F(GisAttributesTest, EveryFormatCarriesTheElevationsAndNamesAndLeavesWithdrawnFeaturesOut) {
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, AsciiFeatures);
  const Placement& utm = kPlacements[1];
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.output);
    const bool kml = format.output == "map.kml";
    const ProgramRun run = ConvertWith(job, kAsciiAttributes, format.output, utm.options);
    EXPECT_EQ(run.status, 0);
    const std::string first_line = run.err.substr(0, run.err.find('\n') + 1);
    EXPECT_EQ(first_line, "carvelin-convert: attributes from " + directory_.File("job.attributes.csv") +
                              ": 2 elevations, 2 names, 1 withdrawn\n");
    EXPECT_TRUE(run.err.substr(first_line.size()).starts_with("carvelin-convert: wrote ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    std::string reading;
    for (const std::string& file : format.files) {
      reading += GdalReading(directory_.File(file),
                             {"feature", "kind", "size", "Layer", "elevation", kml ? "Name" : "name"});
    }
    EXPECT_EQ(reading, format.Reading(AttributedFeatures(kml), utm));
  }
  ASSERT_EQ(ConvertWith(job, kAsciiAttributes, "map.gpkg", {}).status, 0);
  EXPECT_EQ(gis_test::OgrRows(directory_.File("map.gpkg"), "SELECT feature, elevation, name FROM points"),
            "feature=well symbol elevation=(null) name=MW-1\n"
            "feature=point marker elevation=(null) name=Ridge, \"north\"\n"
            "feature=contour elevation=200 name=(null)\n");
}

TEST_F(GisAttributesTest, WithThreeDimensionsALineStandsAtItsElevation) {
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, AsciiFeatures);
  // The contour of three points is not withdrawn now, and has an elevation.
  std::string attributes = kAsciiAttributes;
  attributes.replace(attributes.find("3,contour,1,1.25,,,yes"), 22, "3,contour,1,1.25,-20.25,,");
  const Placement& utm = kPlacements[1];
  const auto at = [&](double x, double y, const std::string& z) {
    const Position p = utm.place({x, y});
    return Coordinate(p.x) + " " + Coordinate(p.y) + z;
  };
  const std::string lines = "LINESTRING Z (" + at(1.5, 2.25, " 10.5") + ", " + at(3.75, 1, " 10.5") +
                            ") elevation=10.5\n"
                            "LINESTRING Z (" + at(1, 1.25, " -20.25") + ", " + at(2, 1.75, " -20.25") + ", " +
                            at(3, 1.5, " -20.25") + ") elevation=-20.25\n";
  // Points stay where they are, with their elevation as a field.
  const std::string points = "POINT (" + at(2.5, 3, "") + ")\nPOINT (" + at(4.25, .5, "") + ")\nPOINT (" +
                             at(.5, 3.5, "") + ") elevation=200\n";
  const std::string system = "system EPSG:32614\n";
  struct Case {
    std::string output;
    std::string reading;
    std::string geometries;
  };
  const std::vector<Case> cases = {
      {"map.gpkg", "layer lines, " + system + lines + "layer points, " + system + points,
       "lines: 3D Line String\npoints: Point\nlayer_styles: None\n"},
      {"map.shp", "layer map, " + system + lines, "map: 3D Line String\n"},
      {"map.geojson", "layer map, " + system + "LINESTRING Z (" + at(1.5, 2.25, " 10.5") + ", " +
                          at(3.75, 1, " 10.5") + ") elevation=10.5\n" + "POINT (" + at(2.5, 3, "") + ")\n" +
                          "LINESTRING Z (" + at(1, 1.25, " -20.25") + ", " + at(2, 1.75, " -20.25") + ", " +
                          at(3, 1.5, " -20.25") + ") elevation=-20.25\n" + "POINT (" + at(4.25, .5, "") + ")\n" +
                          "POINT (" + at(.5, 3.5, "") + ") elevation=200\n",
       "map: Unknown (any)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const ProgramRun run = ConvertWith(job, attributes, c.output, gis_test::With(utm.options, {"--3d"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(GdalReading(directory_.File(c.output), {"elevation"}), c.reading);
    EXPECT_EQ(gis_test::LayerGeometries(directory_.File(c.output)), c.geometries);
  }
  // GeoPackage's own record of the lines' z, which QGIS reads.
  EXPECT_EQ(gis_test::OgrRows(directory_.File("map.gpkg"),
                              "SELECT table_name, z FROM gpkg_geometry_columns ORDER BY table_name"),
            "table_name=lines z=1\ntable_name=points z=0\n");
  ASSERT_EQ(ConvertWith(job, attributes, "map.dxf", {"--3d"}).status, 0);
  EXPECT_EQ(gis_test::DxfEntities(directory_.File("map.dxf"), true),
            "LWPOLYLINE, line, 2, elevation 10.5\n"
            "POINT, well symbol, 1, no elevation\n"
            "LWPOLYLINE, contour, 3, elevation -20.25\n"
            "POINT, point marker, 1, no elevation\n"
            "POINT, contour, 1, no elevation\n");
}

// Whatever is wrong with the attributes, or a line has no elevation to
// stand at, one line says so and nothing is written.
TEST_F(GisAttributesTest, AFaultOfTheAttributesIsOneLineAndWritesNothing) {
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, AsciiFeatures);
  const std::string attributes_file = directory_.File("job.attributes.csv");
  const std::string output = directory_.File("map.gpkg");
  struct Case {
    std::string attributes;
    std::vector<std::string> options;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"feature,kind,x,y,elevation,name,withdrawn\r\n1,line,1.5,2.25,high,,\r\n", {}, 1,
       "carvelin-convert: " + attributes_file + ": line 2: the elevation \"high\" is not a finite number\n"},
      {std::string(kAsciiAttributes).erase(kAsciiAttributes.find("3,contour"), 24), {"--3d"}, 2,
       "carvelin-convert: " + output + ": --3d: feature 3 (a contour) has no elevation\n"},
      {kAsciiAttributes, {"--attributes", directory_.File("none.csv")}, 1,
       "carvelin-convert: cannot read " + directory_.File("none.csv") + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ProgramRun run = ConvertWith(job, c.attributes, "map.gpkg", c.options);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  std::filesystem::remove(attributes_file);
  std::filesystem::create_directory(attributes_file);
  ProgramRun run = ConvertWith(job, "", "map.gpkg", {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "carvelin-convert: cannot read " + attributes_file + ": Is a directory\n");
  std::filesystem::remove(attributes_file);
  // Nobody opens its other end: carvelin-convert must not wait for one.
  ASSERT_EQ(mkfifo(attributes_file.c_str(), 0600), 0);
  std::ofstream(directory_.File("job"), std::ios::binary) << job;
  run = RunProgram({ProgramPath("carvelin-convert"), directory_.File("job"), "-o", output});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "carvelin-convert: cannot read " + attributes_file + ": a FIFO, not a regular file\n");
  EXPECT_FALSE(std::filesystem::exists(output));
  // --no-attributes reads nothing there.
  run = RunProgram({ProgramPath("carvelin-convert"), directory_.File("job"), "-o", output, "--no-attributes"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// A job started over under the same name: rows whose feature has another
// kind or first point, or is not there at all, give nothing to anyone.
TEST_F(GisAttributesTest, RowsOfAnotherJobAreNotAppliedAndTheLineSaysWhich) {
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, AsciiFeatures);
  const std::string stale =
      "feature,kind,x,y,elevation,name,withdrawn\r\n"
      "1,line,1.5,2.25,10.5,,\r\n"
      "2,contour,2.5,3,30,,\r\n"           // a well symbol there
      "4,point marker,4.25,.6,,Far,\r\n"   // another first point
      "9,line,1,1,,,yes\r\n"               // beyond the job
      "11,line,1,1,,,yes\r\n";
  const ProgramRun run = ConvertWith(job, stale, "map.gpkg", {});
  EXPECT_EQ(run.status, 0);
  const std::string file = directory_.File("job.attributes.csv");
  EXPECT_EQ(run.err.substr(0, run.err.find("carvelin-convert: wrote")),
            "carvelin-convert: attributes from " + file + ": 1 elevation\n"
            "carvelin-convert: " + file + ": warning: 4 rows match no feature of the job (its number, kind and "
            "first point) and are not applied, as when the job was replaced or started over: features 2, 4, 9, 11\n");
  EXPECT_EQ(GdalReading(directory_.File("map.gpkg"), {"feature", "elevation", "name"}),
            "layer lines, system " + kTabletInches + "\n"
            "LINESTRING (1.5 2.25, 3.75 1) feature=line elevation=10.5\n"
            "LINESTRING (1 1.25, 2 1.75, 3 1.5) feature=contour\n"
            "layer points, system " + kTabletInches + "\n"
            "POINT (2.5 3) feature=well symbol\n"
            "POINT (4.25 0.5) feature=point marker\n"
            "POINT (0.5 3.5) feature=contour\n");
}

// Merged, segments join only those of their own elevation and name, and
// the chain keeps them; simplified, a contour keeps its own.
TEST_F(GisAttributesTest, CleanedLinesKeepTheirAttributes) {
  const std::string job =
      "line\r\n0 1 0  1  1  2  1 \r\n"
      "line\r\n0 1 0  2  1  3  1 \r\n"
      "line\r\n0 1 0  3  1  4  1 \r\n"
      "poly\r\n3 1 0 0 0 0 1 0  3 \r\n 1   3   0   1   4 \r\n 2   3.004   1   2   4 \r\n 3   3   2   3   4 \r\n"
      "EOF\r\n";
  const std::string attributes =
      "feature,kind,x,y,elevation,name,withdrawn\r\n"
      "1,line,1,1,5,,\r\n"
      "2,line,2,1,5,,\r\n"
      "3,line,3,1,6,,\r\n"
      "4,contour,1,3,40,C40,\r\n";
  const ProgramRun run = ConvertWith(job, attributes, "map.gpkg", {"--merge", ".01", "--simplify", ".01"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "merge: 3 features, 6 vertices in; 2 features, 5 vertices out\n"
            "simplify: 1 feature, 3 vertices in; 1 feature, 2 vertices out\n");
  EXPECT_EQ(EitherWay(GdalReading(directory_.File("map.gpkg"), {"feature", "elevation", "name"})),
            EitherWay("layer lines, system " + kTabletInches + "\n"
                      "LINESTRING (1 1, 2 1, 3 1) feature=line elevation=5\n"
                      "LINESTRING (3 1, 4 1) feature=line elevation=6\n"
                      "LINESTRING (1 3, 3 3) feature=contour elevation=40 name=C40\n"
                      "layer points, system " + kTabletInches + "\n"));
}

}  // namespace
}  // namespace carvelin
