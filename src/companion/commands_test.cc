#include "companion/commands.h"
#include "gis/convert_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "readers/job_test_support.h"

namespace carvelin {
namespace {

class MemoryFiles : public WholeFiles {
 public:
  std::string Read(const std::string& name) override {
    const auto found = files.find(name);
    if (found == files.end()) throw FileError("cannot read " + name + ": No such file or directory");
    return found->second;
  }
  void Write(const std::string& name, std::string_view bytes) override { files[name] = bytes; }

  std::map<std::string, std::string> files;
};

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

TEST_F(CommandsTest, ConvertWritesTheJobInTheLanguageOfTheOutputsName) {
  files_.files["job.asc"] = job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
  const Outcome outcome = Run(RunConvert, {"job.asc", "-o", "job.HPGL"});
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
      {RunConvert, {"missing.asc", "-o", "x.hpgl"}, 1,
       "carvelin-convert: cannot read missing.asc: No such file or directory"},
      {RunConvert, {"good.asc", "-o", "x.gpkg", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0"}, 2,
       "carvelin-convert: x.gpkg: georeferencing needs three control points or more (--gcp X,Y,E,N), 2 given"},
      {RunConvert, {"good.asc", "-o", "x.gpkg", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "2,0,2,1"}, 2,
       "carvelin-convert: x.gpkg: the control points lie on one line on the tablet: they fix no transform"},
      {RunConvert, {"good.asc", "-o", "x.shp", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "0,1,0,1",
                    "--crs", "EPSG:99999"}, 2,
       "carvelin-convert: x.shp: unknown coordinate reference system EPSG:99999"},
      {RunConvert, {"good.asc", "-o", "x.shp", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "0,1,0,1",
                    "--crs", "EPSG:32614", "--to-crs", "EPSG:99999"}, 2,
       "carvelin-convert: x.shp: unknown coordinate reference system EPSG:99999"},
      {RunConvert, {"good.asc", "-o", "x.kml", "--crs", "EPSG:32614"}, 2,
       "carvelin-convert: x.kml: a coordinate system (--crs) needs control points (--gcp) to place the map in it"},
      {RunConvert, {"good.asc", "-o", "x.kml", "--crs", "EPSG:32614", "--crs", "EPSG:4326"}, 2,
       "carvelin-convert: --crs EPSG:4326: only one coordinate system is allowed"},
      {RunConvert, {"good.asc", "-o", "x.dxf", "--merge", "0"}, 2,
       "carvelin-convert: --merge 0: the tolerance must be a number of inches above zero"},
      {RunConvert, {"good.asc", "-o", "x.dxf", "--simplify", ".01in"}, 2,
       "carvelin-convert: --simplify .01in: the tolerance must be a number of inches above zero"},
      {RunConvert, {"good.asc", "-o", "x.hpgl", "--simplify", ".01"}, 2,
       "carvelin-convert: x.hpgl: control points, coordinate systems and cleaning are for the GIS and CAD "
       "formats (.gpkg, .shp, .geojson, .dxf or .kml)"},
      {RunConvert, {"good.asc", "-o", "x.gpkg", "--to", "asc", "--merge", ".01"}, 2,
       "carvelin-convert: x.gpkg: control points, coordinate systems and cleaning are for the GIS and CAD "
       "formats (.gpkg, .shp, .geojson, .dxf or .kml)"},
      // Every GIS reads GeoJSON in longitude and latitude: it needs a system.
      {RunConvert, {"good.asc", "-o", "x.geojson"}, 2,
       "carvelin-convert: x.geojson: every GIS reads GeoJSON as longitude and latitude, so it needs the map's "
       "coordinate system (--gcp and --crs); write a GeoPackage (.gpkg) for tablet inches or for map "
       "coordinates without one"},
      {RunConvert, {"good.asc", "-o", "x.geojson", "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "0,1,0,1"}, 2,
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

// The digitizer itself links none of the companions' libraries: cairo is
// carvelin-plot's alone, GDAL and GEOS carvelin-convert's.
TEST(ProgramsTest, EachProgramLinksOnlyTheLibrariesItDrawsOrConvertsWith) {
  const std::vector<std::string> libraries = {"libcairo", "libgdal", "libgeos"};
  const std::map<std::string, std::vector<std::string>> linked = {
      {"carvelin", {}}, {"carvelin-plot", {"libcairo"}}, {"carvelin-convert", {"libgdal", "libgeos"}}};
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

}  // namespace
}  // namespace carvelin
