#include "companion/commands.h"
#include "companion/convert_command.h"
#include "gis/gis_convert_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_tool.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

// Files in memory; an output takes its name only when committed, and a
// staging directory is a real one whose files are taken in at the commit.
class MemoryFiles : public WholeFiles {
 public:
  void ReadPieces(const std::string& name, const Pieces& piece) override {
    const auto found = files.find(name);
    if (found == files.end()) throw MissingFileError("cannot read " + name + ": No such file or directory");
    // Pieces of a few bytes, so that every record is cut somewhere.
    for (std::size_t at = 0; at < found->second.size(); at += 7) piece(std::string_view(found->second).substr(at, 7));
  }

  bool ReadFileIfThere(const std::string& name, const Pieces& piece) override {
    if (!files.contains(name)) return false;
    ReadPieces(name, piece);
    return true;
  }

  std::unique_ptr<FileWriter> Create(const std::string& name) override {
    return std::make_unique<Writer>(*this, name);
  }

  std::unique_ptr<StagingDirectory> Stage(const std::string& name) override {
    return std::make_unique<Staging>(*this, name);
  }

  std::map<std::string, std::string> files;

 private:
  class Writer : public FileWriter {
   public:
    Writer(MemoryFiles& files, std::string name) : files_(files), name_(std::move(name)) {}
    void Write(std::string_view bytes) override { bytes_ += bytes; }
    void Commit() override { files_.files[name_] = bytes_; }

   private:
    MemoryFiles& files_;
    std::string name_;
    std::string bytes_;
  };

  class Staging : public StagingDirectory {
   public:
    Staging(MemoryFiles& files, const std::string& name)
        : files_(files), name_(name), directory_(name.substr(0, name.rfind('/') + 1)) {
      std::string pattern = (std::filesystem::temp_directory_path() / "carvelin_stage_XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) throw FileError("cannot stage " + name);
      path_ = pattern;
    }
    ~Staging() override { std::filesystem::remove_all(path_); }
    const std::string& path() const override { return path_; }
    void Commit() override {
      for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        files_.files[directory_ + entry.path().filename().string()] = Contents(entry.path());
      }
    }
    bool CommitNew() override {
      return files_.files.emplace(name_, Contents(path_ + "/" + name_.substr(directory_.size()))).second;
    }

   private:
    static std::string Contents(const std::filesystem::path& path) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      return bytes.str();
    }

    MemoryFiles& files_;
    std::string name_;
    std::string directory_;
    std::string path_;
  };
};

// carvelin-convert with its GIS outputs written in the same process, as
// carvelin-convert-gis writes them.
int Convert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
            std::ostream& err) {
  return RunConvert(arguments, files, out, err, [&](const std::vector<std::string>& gis_arguments) {
    return RunGisConvert(gis_arguments, files, out, err);
  });
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class CommandsTest : public testing::Test {
 protected:
  Outcome Run(decltype(&RunPlot) command, const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = command(arguments, files_, out, err);
    return {status, out.str(), err.str()};
  }

  MemoryFiles files_;
};

// The languages hold no attributes: a conversion among them says so once,
// whichever program writes it, and writes the job as without them.
TEST_F(CommandsTest, AConversionAmongTheLanguagesSaysItLeavesTheAttributesOut) {
  files_.files["job.asc"] = job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
  const Outcome plain = Run(Convert, {"job.asc", "-o", "plain.hpgl"});
  files_.files["job.asc.attributes.csv"] = "feature,kind,x,y,elevation,name,withdrawn\r\n";
  for (const auto& [command, output] : {std::pair{&Convert, "job.hpgl"}, std::pair{&RunGisConvert, "job.dmpl"}}) {
    SCOPED_TRACE(output);
    const Outcome outcome = Run(command, {"job.asc", "-o", output});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1),
              "carvelin-convert: note: the digitizer's languages hold no attributes: those of "
              "job.asc.attributes.csv are not in " + std::string(output) + "\n");
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2) << outcome.err;
  }
  EXPECT_EQ(files_.files["job.hpgl"], files_.files["plain.hpgl"]);
  const Outcome ignored = Run(Convert, {"job.asc", "-o", "job.hpgl", "--no-attributes"});
  EXPECT_EQ(std::count(ignored.err.begin(), ignored.err.end(), '\n'), 1) << ignored.err;
}

TEST_F(CommandsTest, ConvertWritesTheJobInTheLanguageOfTheOutputsName) {
  files_.files["job.asc"] = job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
  const Outcome outcome = Run(Convert, {"job.asc", "-o", "job.HPGL"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "carvelin-convert: wrote job.HPGL, HPGL in plotter units (1000 to the inch): "
            "2 lines, 3 contours, 3 well symbols, 1 point marker; 28 vertices\n");
  EXPECT_EQ(files_.files["job.HPGL"].substr(0, 16), "DF;PU;SP1;VS;LT;");
}

TEST_F(CommandsTest, PlotWritesThePicture) {
  files_.files["job.dmpl"] = job_test::WriteJob(Language::kDmpl, job_test::SampleMap);
  const Outcome outcome = Run(RunPlot, {"-o", "job.svg", "job.dmpl"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(files_.files["job.svg"].substr(0, 5), "<?xml");
}

TEST_F(CommandsTest, SaysWhatWentWrongWithItsStatus) {
  files_.files["bad.asc"] = "line\r\n0 1 0  1  2  3\r\nEOF\r\n";
  files_.files["good.asc"] = "EOF\r\n";
  struct Case {
    decltype(&RunPlot) command;
    std::vector<std::string> arguments;
    int status;
    std::string first_error_line;
  };
  // The command lines themselves are in the end-to-end table of every
  // program; these are the refusals of what they ask.
  const std::vector<Case> cases = {
      {RunPlot, {"bad.asc", "-o", "x.svg"}, 1,
       "carvelin-plot: bad.asc: line 2: expected \" \" at column 15, found the end of the line"},
      {Convert, {"missing.asc", "-o", "x.hpgl"}, 1,
       "carvelin-convert: cannot read missing.asc: No such file or directory"},
      {Convert, {"good.asc", "-o", "x.gpkg", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0"}, 2,
       "carvelin-convert: x.gpkg: georeferencing needs three control points or more (--gcp X,Y,E,N), 2 given"},
      {Convert, {"good.asc", "-o", "x.gpkg", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "2,0,2,1"}, 2,
       "carvelin-convert: x.gpkg: the control points lie on one line on the tablet: they fix no transform"},
      {Convert, {"good.asc", "-o", "x.shp", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "0,1,0,1",
                    "--crs", "EPSG:99999"}, 2,
       "carvelin-convert: x.shp: unknown coordinate reference system EPSG:99999"},
      {Convert, {"good.asc", "-o", "x.shp", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "0,1,0,1",
                    "--crs", "EPSG:32614", "--to-crs", "EPSG:99999"}, 2,
       "carvelin-convert: x.shp: unknown coordinate reference system EPSG:99999"},
      {Convert, {"good.asc", "-o", "x.kml", "--crs", "EPSG:32614"}, 2,
       "carvelin-convert: x.kml: a coordinate system (--crs) needs control points (--gcp) to place the map in it"},
      {Convert, {"good.asc", "-o", "x.kml", "--crs", "EPSG:32614", "--crs", "EPSG:4326"}, 2,
       "carvelin-convert: --crs EPSG:4326: only one coordinate system is allowed"},
      {Convert, {"good.asc", "-o", "x.dxf", "--merge", "0"}, 2,
       "carvelin-convert: --merge 0: the tolerance must be a number of inches above zero"},
      {Convert, {"good.asc", "-o", "x.dxf", "--simplify", ".01in"}, 2,
       "carvelin-convert: --simplify .01in: the tolerance must be a number of inches above zero"},
      {Convert, {"good.asc", "-o", "x.hpgl", "--simplify", ".01"}, 2,
       "carvelin-convert: x.hpgl: control points, coordinate systems, cleaning, --3d and --index-interval are for "
       "the GIS and CAD formats (.gpkg, .shp, .geojson, .dxf or .kml)"},
      {Convert, {"good.asc", "-o", "x.gpkg", "--index-interval", "0"}, 2,
       "carvelin-convert: --index-interval 0: the index interval must be an elevation difference above zero"},
      {Convert, {"good.asc", "-o", "x.gpkg", "--index-interval", "50ft"}, 2,
       "carvelin-convert: --index-interval 50ft: the index interval must be an elevation difference above zero"},
      // Only a GeoPackage holds styles.
      {Convert, {"good.asc", "-o", "x.shp", "--index-interval", "50"}, 2,
       "carvelin-convert: x.shp: --index-interval styles the index contours of a GeoPackage (.gpkg) only"},
      {Convert, {"good.asc", "-o", "PG:dbname=maps", "--index-interval", "50"}, 2,
       "carvelin-convert: PG:dbname=maps: --index-interval styles the index contours of a GeoPackage (.gpkg) only"},
      {Convert, {"good.asc", "-o", "x.hpgl", "--index-interval", "50"}, 2,
       "carvelin-convert: x.hpgl: control points, coordinate systems, cleaning, --3d and --index-interval are for "
       "the GIS and CAD formats (.gpkg, .shp, .geojson, .dxf or .kml)"},
      {Convert, {"good.asc", "-o", "x.gpkg", "--to", "asc", "--merge", ".01"}, 2,
       "carvelin-convert: x.gpkg: control points, coordinate systems, cleaning, --3d and --index-interval are for "
       "the GIS and CAD formats (.gpkg, .shp, .geojson, .dxf or .kml)"},
      // Every GIS reads GeoJSON in longitude and latitude: it needs a system.
      {Convert, {"good.asc", "-o", "x.geojson"}, 2,
       "carvelin-convert: x.geojson: every GIS reads GeoJSON as longitude and latitude, so it needs the map's "
       "coordinate system (--gcp and --crs); write a GeoPackage (.gpkg) for tablet inches or for map "
       "coordinates without one"},
      {Convert, {"good.asc", "-o", "x.geojson", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "0,1,0,1"}, 2,
       "carvelin-convert: x.geojson: every GIS reads GeoJSON as longitude and latitude, so it needs the map's "
       "coordinate system (--gcp and --crs); write a GeoPackage (.gpkg) for tablet inches or for map "
       "coordinates without one"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(c.command, c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.first_error_line;
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.first_error_line);
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(files_.files.size(), 2u);
}

// A map's edge from 1,1 to 11,11 inches (the digitizer writes no contour's
// point at 0) and contours across it, the third crossing the second and
// stopping short of the edge.
void CrossedContours(FeatureWriter& writer) {
  writer.LineSegment({1000, 1000}, {11000, 11000});
  const std::vector<MapPoint> across = {{1000, 6000}, {11000, 6000}};
  const std::vector<MapPoint> crossing = {{6000, 3000}, {6000, 8000}};
  writer.Contour(across);
  writer.Contour(crossing);
}

// Two contours across it, the second stopping .01 inch short of the edge.
void ContoursAcross(FeatureWriter& writer) {
  writer.LineSegment({1000, 1000}, {11000, 11000});
  const std::vector<MapPoint> low = {{1000, 5000}, {11000, 5000}};
  const std::vector<MapPoint> high = {{1000, 6000}, {10990, 6000}};
  writer.Contour(low);
  writer.Contour(high);
}

constexpr const char* kElevations =
    "feature,kind,x,y,elevation,name,withdrawn\r\n2,contour,1,5,100,,\r\n3,contour,1,6,110,,\r\n";

TEST_F(CommandsTest, CheckListsWhatAMapperWouldMendAndWritesNothing) {
  files_.files["across.asc"] = job_test::WriteJob(Language::kAsciiGraphics, ContoursAcross);
  files_.files["across.asc.attributes.csv"] = kElevations;
  files_.files["elevations.csv"] = kElevations;
  files_.files["crossed.asc"] = job_test::WriteJob(Language::kAsciiGraphics, CrossedContours);
  files_.files["crossed.asc.attributes.csv"] =
      "feature,kind,x,y,elevation,name,withdrawn\r\n2,contour,1,6,100,,\r\n3,line,6,3,,Road,\r\n";
  files_.files["bad.asc"] = files_.files["across.asc"];
  files_.files["bad.asc.attributes.csv"] = "feature,kind,x,y,elevation,name,withdrawn\r\n2,contour,1,5,high,,\r\n";
  const std::string whole = files_.files["across.asc"];
  files_.files["cut.asc"] = whole.substr(0, whole.find("EOF"));
  const std::string unelevated =
      "contour 2 has no elevation\n"
      "contour 3 has no elevation\n"
      "2 contours checked, without an attributes file: 2 contours without an elevation\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--check", "across.asc"}, 0, "2 contours checked, with across.asc.attributes.csv: nothing to report\n", ""},
      {{"--check", "cut.asc"}, 1, unelevated,
       "carvelin-convert: cut.asc: warning: the job did not end (no end record \"EOF\"): 3 features read\n"},
      {{"--check", "across.asc", "--no-attributes"}, 1, unelevated, ""},
      {{"--check", "cut.asc", "--attributes", "elevations.csv"}, 0,
       "2 contours checked, with elevations.csv: nothing to report\n",
       "carvelin-convert: cut.asc: warning: the job did not end (no end record \"EOF\"): 3 features read\n"},
      {{"--check", "across.asc", "--attributes", "missing.csv"}, 1, "",
       "carvelin-convert: cannot read missing.csv: No such file or directory\n"},
      {{"--check", "bad.asc"}, 1, "",
       "carvelin-convert: bad.asc.attributes.csv: line 2: the elevation \"high\" is not a finite number\n"},
      {{"--check", "crossed.asc"}, 1,
       "contour 2 crosses contour 3 at 6,6\n"
       "contour 3 has a dangling end at 6,3: no other contour's end and no edge of the map within .02 inch\n"
       "contour 3 has a dangling end at 6,8: no other contour's end and no edge of the map within .02 inch\n"
       "contour 3 has no elevation\n"
       "crossed.asc.attributes.csv: the row of feature 3, a line at 6,3, matches no feature: feature 3 is a "
       "contour at 6,3\n"
       "2 contours checked, with crossed.asc.attributes.csv: 1 crossing, 2 dangling ends, 1 contour without an "
       "elevation, 1 row that matches no feature\n",
       ""},
      {{"--check", "across.asc", "--end-tolerance=.005"}, 1,
       "contour 3 has a dangling end at 10.99,6: no other contour's end and no edge of the map within .005 inch\n"
       "2 contours checked, with across.asc.attributes.csv: 1 dangling end\n",
       ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Run(Convert, c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments[1];
    EXPECT_EQ(outcome.out, c.out) << c.arguments[1];
    EXPECT_EQ(outcome.err, c.err) << c.arguments[1];
  }
  EXPECT_EQ(files_.files.size(), 8u);
}

TEST_F(CommandsTest, CheckTakesTheInputAloneWithItsOwnOptions) {
  files_.files["job.asc"] = job_test::WriteJob(Language::kAsciiGraphics, ContoursAcross);
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--check", "job.asc", "-o", "x.hpgl"},
       "carvelin-convert: --check takes the input file alone, with --attributes, --no-attributes or "
       "--end-tolerance"},
      {{"--check", "--info", "job.asc"},
       "carvelin-convert: --check takes the input file alone, with --attributes, --no-attributes or "
       "--end-tolerance"},
      {{"--check", "job.asc", "--merge", ".1"},
       "carvelin-convert: --check takes the input file alone, with --attributes, --no-attributes or "
       "--end-tolerance"},
      {{"job.asc", "-o", "x.gpkg", "--end-tolerance", ".1"}, "carvelin-convert: --end-tolerance goes with --check"},
      {{"--check", "job.asc", "--end-tolerance", "0"},
       "carvelin-convert: --end-tolerance 0: the tolerance must be a number of inches above zero"},
      {{"--check", "job.asc", "--end-tolerance", "inf"},
       "carvelin-convert: --end-tolerance inf: the tolerance must be a number of inches above zero"},
      {{"--check", "job.asc", "--attributes", "a.csv", "--no-attributes"},
       "carvelin-convert: --no-attributes: --attributes names a file that --no-attributes ignores"},
  };
  for (const auto& [arguments, first_line] : cases) {
    const Outcome outcome = Run(Convert, arguments);
    EXPECT_EQ(outcome.status, 2) << first_line;
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), first_line);
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(files_.files.size(), 1u);
}

// A job cut short (the digitizer stopped, or still writing) is converted
// and drawn from its complete records, with a warning.
TEST_F(CommandsTest, AJobThatDidNotEndIsConvertedAndDrawnWithAWarning) {
  const std::string whole = job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
  // Without "EOF" and the last vertex line of the last contour.
  files_.files["cut.asc"] = whole.substr(0, whole.size() - 5 - 12);
  const std::string warning =
      "warning: the job did not end (no end record \"EOF\"): 8 features read; the record cut short "
      "at the end is left out\n";
  const Outcome converted = Run(Convert, {"cut.asc", "-o", "cut.asc.asc"});
  EXPECT_EQ(converted.status, 0);
  const std::string features = "2 lines, 2 contours, 3 well symbols, 1 point marker; 25 vertices\n";
  EXPECT_EQ(converted.out + converted.err,
            "carvelin-convert: wrote cut.asc.asc, ASCII graphics in tablet inches: " + features +
                "carvelin-convert: cut.asc: " + warning);
  const std::size_t last_poly = whole.rfind("poly\r\n");
  EXPECT_EQ(files_.files["cut.asc.asc"], whole.substr(0, last_poly) + "EOF\r\n");
  const Outcome plotted = Run(RunPlot, {"cut.asc", "-o", "cut.svg"});
  EXPECT_EQ(plotted.status, 0);
  EXPECT_EQ(plotted.out + plotted.err,
            "carvelin-plot: wrote cut.svg, SVG at one map inch to the inch: " + features + "carvelin-plot: cut.asc: " +
                warning);
  EXPECT_EQ(files_.files["cut.svg"].substr(0, 5), "<?xml");
}

// The output is written as the job is read; a fault found on the way
// leaves no output behind.
TEST_F(CommandsTest, AFaultFoundHalfWayLeavesNoOutput) {
  std::string job;
  for (int i = 0; i < 2000; ++i) job += "line\r\n0 1 0  1  2  3  4 \r\n";
  files_.files["bad.asc"] = job + "line\r\n0 1 0  1  2  3\r\nEOF\r\n";
  for (const std::string output : {"x.hpgl", "x.svg", "x.pdf", "x.png", "x.dxf", "x.gpkg"}) {
    const Outcome outcome = Run(output.ends_with(".hpgl") || output.ends_with(".dxf") || output.ends_with(".gpkg")
                                    ? Convert
                                    : RunPlot,
                                {"bad.asc", "-o", output});
    EXPECT_EQ(outcome.status, 1) << output;
    EXPECT_EQ(outcome.err.substr(outcome.err.find(':')),
              ": bad.asc: line 4002: expected \" \" at column 15, found the end of the line\n")
        << output;
  }
  EXPECT_EQ(files_.files.size(), 1u);
}

// The digitizer itself links none of the companions' libraries: cairo is
// carvelin-plot's, and that of carvelin-convert's helper for GIS outputs,
// which draws a GeoPackage's symbols with it and writes their styles with
// libxml2; GDAL is the helper's alone, so that a conversion among the three
// languages starts about as fast as the digitizer; carvelin-convert links
// GEOS alone, for --check.
TEST(ProgramsTest, EachProgramLinksOnlyTheLibrariesItDrawsOrConvertsWith) {
  const std::vector<std::string> libraries = {"libcairo", "libgdal", "libgeos", "libxml2"};
  const std::map<std::string, std::vector<std::string>> linked = {
      {"carvelin", {}},
      {"carvelin-plot", {"libcairo"}},
      {"carvelin-convert", {"libgeos"}},
      {"carvelin-convert-gis", {"libcairo", "libgdal", "libgeos", "libxml2"}}};
  for (const auto& [program, expected] : linked) {
    const std::string command = "ldd " CARVELIN_BINARY_DIR "/" + program;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listing += buffer;
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::vector<std::string> found;
    for (const std::string& library : libraries) {
      if (listing.find(library) != std::string::npos) found.push_back(library);
    }
    EXPECT_EQ(found, expected) << program << "\n" << listing;
  }
}

// The real carvelin-convert writes GIS outputs through its helper, which it
// finds beside itself.
TEST(ProgramsTest, ConvertHandsGisOutputsToTheProgramThatLinksGdal) {
  const TemporaryDirectory directory;
  const std::string output = directory.File("demo.kml");
  const ProgramRun run = RunProgram({ProgramPath("carvelin-convert"), CARVELIN_SOURCE_DIR "/samples/demo.asc", "-o",
                                     output, "--merge", ".01"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "merge: 2 features, 4 vertices in; 1 feature, 3 vertices out\n");
  EXPECT_EQ(run.err, "carvelin-convert: wrote " + output +
                         ", KML in tablet inches: 1 line, 3 contours, 2 well symbols, 1 point marker; 26 vertices\n");
  std::ifstream written(output);
  const std::string kml{std::istreambuf_iterator<char>(written), {}};
  EXPECT_NE(kml.find("<kml"), std::string::npos);
}

}  // namespace
}  // namespace carvelin
