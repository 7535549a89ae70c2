// carvelin-plot and carvelin-convert as a user runs them, on hostile files
// and options: each gets its one line and its status, reads no file it was
// not given, and leaves the output it would have replaced as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "companion/commands.h"
#include "companion/companion_program.h"
#include "testing/test_program_directory.h"
#include "gis/gis_convert_command.h"
#include "testing/test_directory.h"
#include "testing/test_tool.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

const std::string kPlot = "carvelin-plot";
const std::string kConvert = "carvelin-convert";

// Enough for either program and a small job, far too little for the 94
// megapixels of a PNG of 110 by 90 inches or for reading /dev/zero.
constexpr int kSmallMemoryKib = 64 << 10;

std::string Job() { return job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap); }

std::string Line(const std::string& from_x, const std::string& from_y, const std::string& to_x,
                 const std::string& to_y) {
  return "line\r\n0 1 0 " + from_x + " " + from_y + " " + to_x + " " + to_y + " \r\nEOF\r\n";
}

// A well symbol drawn through a block of `entities`.
std::string Symbol(const std::string& entities) {
  return "symdef\r\ndry10.sym\r\n0 0 1 1\r\n" + entities +
         "enddef\r\nsymbol\r\ndry10.sym\r\n1 1 1          1.5           2            1 1 0 0\r\nEOF\r\n";
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Three control points that place the tablet's inch on 100 m of UTM zone
// 14 around (500000, 4000000), as "--gcp" options.
std::vector<std::string> ControlPoints(const std::string& east, const std::string& north,
                                       const std::string& step = "100") {
  const auto plus = [](const std::string& a, const std::string& b) {
    return std::to_string(std::stod(a) + std::stod(b));
  };
  return {"--gcp", "0,0," + east + "," + north, "--gcp", "1,0," + plus(east, step) + "," + north,
          "--gcp", "0,1," + east + "," + plus(north, step)};
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

struct Hostile {
  std::string what;
  std::string program;
  std::string input;  // the bytes of "in"
  std::vector<std::string> arguments;
  int status;
  std::string message;  // standard error's first line
  Limits limits = {};
};

const std::string kBoundWkt =
    "BOUNDCRS[SOURCECRS[GEOGCRS[\"unknown\",DATUM[\"Unknown based on Clarke 1866 ellipsoid\","
    "ELLIPSOID[\"Clarke 1866\",6378206.4,294.978698213898]],CS[ellipsoidal,2],"
    "AXIS[\"longitude\",east,ANGLEUNIT[\"degree\",0.0174532925199433]],"
    "AXIS[\"latitude\",north,ANGLEUNIT[\"degree\",0.0174532925199433]]]],"
    "TARGETCRS[GEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\",ELLIPSOID[\"WGS 84\",6378137,"
    "298.257223563]],CS[ellipsoidal,2],AXIS[\"latitude\",north,ANGLEUNIT[\"degree\",0.0174532925199433]],"
    "AXIS[\"longitude\",east,ANGLEUNIT[\"degree\",0.0174532925199433]]]],"
    "ABRIDGEDTRANSFORMATION[\"unknown to WGS84\",METHOD[\"NTv2\"],"
    "parameterfile[\"Latitude and longitude difference file\",\"/dev/zero\"]]]";

const std::string kProjJsonWithAGrid =
    "{\"type\":\"BoundCRS\",\"source_crs\":{\"type\":\"GeographicCRS\",\"name\":\"unknown\"},"
    "\"transformation\":{\"name\":\"unknown to WGS84\",\"method\":{\"name\":\"NTv2\"},"
    "\"parameters\":[{\"name\":\"Latitude and longitude difference file\",\"value\":\"/dev/zero\"}]}}";

const std::string kWktWithProj4 =
    "PROJCS[\"x\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Mercator_1SP\"],"
    "UNIT[\"metre\",1],EXTENSION[\"PROJ4\",\"+proj=merc +init = DIR/definitions:1\"]]";

std::string ReadsNone(const std::string& part, const std::string& what) {
  return part + " names " + what + ": no coordinate system is read from a file, a grid or the web";
}

const std::string kNotAJob =
    "not a Carvelin job file: it begins with "
    "\"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00...\", "
    "where a job begins with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), "
    "the HPGL header \"DF;\" or the DMPL header \";:\"";

std::vector<Hostile> HostileCases() {
  const std::vector<std::string> to_kml = {"in", "-o", "out.kml"};
  const std::vector<std::string> to_gpkg = {"in", "-o", "out.gpkg"};
  const std::vector<std::string> utm = ControlPoints("500000", "4000000");
  const auto crs = [&](const std::string& system) { return Joined(Joined(to_gpkg, utm), {"--crs", system}); };
  const std::string refused_crs = "carvelin-convert: --crs ";
  return {
      // Bounded work for small files.
      {"an arc that turns 65,536 times", kPlot, Symbol("arc\r\n1 1 0 0 0 1 0 411774.8\r\n"),
       {"in", "-o", "out.svg"}, 1,
       "carvelin-plot: in: line 5: the arc's angles from column 13 go beyond one turn (6.28318548 radians)"},
      {"an arc from one turn back to the other", kPlot, Symbol("arc\r\n1 1 0 0 0 1 -6.2 6.2\r\n"),
       {"in", "-o", "out.svg"}, 1,
       "carvelin-plot: in: line 5: the arc's angles from column 13 go beyond one turn (6.28318548 radians)"},
      {"a block that every symbol draws again, of 258 points", kPlot,
       Symbol(Repeated("line\r\n0 1 0 0 0 1 1\r\n", 129)), {"in", "-o", "out.svg"}, 1,
       "carvelin-plot: in: line 261: the definition block draws more than 256 points"},
      {"a line beyond what SVG holds", kPlot, Line("-3.4E+38", " 0", " 3.4E+38", " 1"),
       {"in", "-o", "out.svg"}, 1, "carvelin-plot: the map spans more than the 100000 inches a side that a page can hold"},
      {"corners that cairo wraps", kPlot, Line(" 0", " 0", " 1000000", " 1000000"), {"in", "-o", "out.pdf"}, 1,
       "carvelin-plot: the map spans more than the 100000 inches a side that a page can hold"},
      {"a PNG of 120 by 90 inches", kPlot, Line(" 0", " 0", " 120", " 90"), {"in", "-o", "out.png"}, 1,
       "carvelin-plot: a page of 121 by 91.9 inches is too large for a PNG at 96 pixels to the inch (32767 "
       "pixels a side and 100 million in all); write SVG or PDF"},
      // Memory and the disk.
      {"a PNG of 94 megapixels in 64 MB", kPlot, Line(" 0", " 0", " 110", " 90"), {"in", "-o", "out.png"}, 1,
       "carvelin-plot: cannot draw a page of 111 by 91.9 inches: out of memory", {kSmallMemoryKib, {}}},
      // Read as it comes, an endless input is refused at its first byte.
      {"an endless input in 64 MB", kPlot, "", {"/dev/zero", "-o", "out.svg"}, 1,
       "carvelin-plot: /dev/zero: " + kNotAJob, {kSmallMemoryKib, {}}},
      {"an endless input in 64 MB", kConvert, "", {"/dev/zero", "-o", "out.gpkg"}, 1,
       "carvelin-convert: /dev/zero: " + kNotAJob, {kSmallMemoryKib, {}}},
      {"a picture beyond the file size limit", kPlot, Job(), {"in", "-o", "out.svg"}, 1,
       "carvelin-plot: cannot write out.svg: File too large", {{}, 8}},
      // GDAL writes the shapefile on the disk itself; the system says what
      // failed.
      {"a shapefile beyond the file size limit", kConvert, Job(), {"in", "-o", "out.shp"}, 1,
       "carvelin-convert: cannot write out.shp: File too large", {{}, 1}},
      {"a directory", kPlot, "", {".", "-o", "out.svg"}, 1, "carvelin-plot: cannot read .: Is a directory"},
      {"a directory", kConvert, "", {"/", "-o", "out.dxf"}, 1, "carvelin-convert: cannot read /: Is a directory"},
      // --crs reads no file.
      {"+init of a FIFO", kConvert, Job(), crs("+init=DIR/fifo:1"), 2,
       refused_crs + "+init=DIR/fifo:1: " + ReadsNone("+init=DIR/fifo:1", "a file")},
      {"+init of a definition file", kConvert, Job(), crs("+init=epsg:32614"), 2,
       refused_crs + "+init=epsg:32614: " + ReadsNone("+init=epsg:32614", "a file")},
      {"DICT climbing out of GDAL's data", kConvert, Job(), crs("DICT:../../../../../dev/zero,1"), 2,
       refused_crs + "DICT:../../../../../dev/zero,1: " + ReadsNone("DICT:../../../../../dev/zero,1", "a file")},
      {"a grid", kConvert, Job(), crs("+proj=longlat +ellps=clrk66 +nadgrids=/dev/zero"), 2,
       refused_crs + "+proj=longlat +ellps=clrk66 +nadgrids=/dev/zero: " +
           ReadsNone("+nadgrids=/dev/zero", "a grid")},
      {"a grid on the web", kConvert, Job(), crs("+proj=longlat +geoidgrids =http://127.0.0.1:9/g.tif"), 2,
       refused_crs + "+proj=longlat +geoidgrids =http://127.0.0.1:9/g.tif: " +
           ReadsNone("+geoidgrids =http://127.0.0.1:9/g.tif", "a grid")},
      {"WKT whose PROJ4 extension names a file", kConvert, Job(), crs(kWktWithProj4), 2,
       refused_crs + "PROJCS[\"x\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84...: " +
           ReadsNone("+init = DIR/definitions:1", "a file")},
      {"WKT naming a grid file", kConvert, Job(), crs(kBoundWkt), 2,
       refused_crs + "BOUNDCRS[SOURCECRS[GEOGCRS[\"unknown\",DATUM[\"Unknown based on...: " +
           ReadsNone("PARAMETERFILE", "a grid")},
      {"PROJJSON naming a grid file", kConvert, Job(), crs(kProjJsonWithAGrid), 2,
       refused_crs + "{\"type\":\"BoundCRS\",\"source_crs\":{\"type\":\"GeographicCRS\",\"nam...: " +
           ReadsNone("\"value\": \"/dev/zero\"", "a grid")},
      {"a file", kConvert, Job(), crs("@in"), 2, refused_crs + "@in: " + ReadsNone("@in", "a file")},
      {"a path", kConvert, Job(), crs("./in"), 2, refused_crs + "./in: " + ReadsNone("./in", "a file")},
      {"a web address", kConvert, Job(), crs("https://127.0.0.1:9/crs"), 2,
       refused_crs + "https://127.0.0.1:9/crs: " + ReadsNone("https://127.0.0.1:9/crs", "a web address")},
      {"a name of no form", kConvert, Job(), crs("WGS84"), 2,
       refused_crs + "WGS84: is neither an authority code (EPSG:32614) nor a PROJ string, WKT or PROJJSON"},
      {"an escape sequence", kConvert, Job(), crs("\x1b[2J"), 2,
       refused_crs + "?[2J: is neither an authority code (EPSG:32614) nor a PROJ string, WKT or PROJJSON"},
      {"a code PROJ does not know", kConvert, Job(), crs("DICT:epsg"), 2,
       "carvelin-convert: out.gpkg: unknown coordinate reference system DICT:epsg"},
      // No success with bad output.
      {"control points that send the map to infinity", kConvert, Job(),
       Joined({"in", "-o", "out.geojson"}, ControlPoints("0", "0", "1e308")), 2,
       "carvelin-convert: out.geojson: the control points lie too far out: their fit runs beyond finite numbers"},
      {"a point that the fit sends to infinity", kConvert, Line(" 3E+38", " 1", " 2", " 2"),
       Joined({"in", "-o", "out.dxf"}, ControlPoints("0", "0", "1e280")), 2,
       "carvelin-convert: out.dxf: the control points place feature 1 (a line) beyond finite numbers"},
      {"KML beyond the pole", kConvert, Job(), Joined(Joined(to_kml, ControlPoints("0", "80", "10")), {"--crs", "EPSG:4326"}),
       1, "carvelin-convert: feature 1 (a line) lies outside the coordinate system's domain: latitude 109.4882 "
          "is beyond the pole"},
      {"a northing that UTM folds back", kConvert, Job(), Joined(Joined(to_gpkg, ControlPoints("500000", "2e7")), {"--crs", "EPSG:32614"}),
       1, "carvelin-convert: feature 1 (a line) lies outside the coordinate system's domain: it has no place on the globe"},
      {"KML in inches beyond 90, which GDAL reports and writes on", kConvert, Line(" 1", " 1", " 2", " 100"),
       {"in", "-o", "out.kml"}, 1,
       "carvelin-convert: cannot write feature 1 (a line): Latitude 100.000000 is invalid. Valid range is "
       "[-90,90]. This warning will not be issued any more"},
      {"KML from control points in no system", kConvert, Job(), Joined(to_kml, utm), 2,
       "carvelin-convert: out.kml: KML needs --crs to place the map on the globe"},
      {"a tolerance below every number", kConvert, Job(), {"in", "-o", "out.dxf", "--merge", "nan"}, 2,
       "carvelin-convert: --merge nan: the tolerance must be a number of inches above zero"},
  };
}

TEST(HostileInputTest, EachGetsItsMessageAndStatusAndLeavesThePreviousOutput) {
  for (const Hostile& c : HostileCases()) {
    SCOPED_TRACE(c.program + ": " + c.what);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow memory does not start under a data limit.
    if (c.limits.data_kib) continue;
#endif
    const ProgramDirectory directory;
    directory.Put("in", c.input);
    ASSERT_EQ(mkfifo((directory / "fifo").c_str(), 0600), 0);
    const std::vector<std::string> previous = {"out.dxf", "out.geojson", "out.gpkg", "out.kml", "out.pdf",
                                               "out.png", "out.shp", "out.svg", "out_points.shp"};
    for (const std::string& output : previous) directory.Put(output, "previous " + output);
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      for (auto at = argument.find("DIR"); at != std::string::npos; at = argument.find("DIR")) {
        argument.replace(at, 3, directory.path());
      }
    }
    const ProgramRun outcome = directory.Run(c.program, arguments, c.limits);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), c.message + "\n");
    // A bad command line shows the usage after its reason; nothing else
    // follows the one line.
    if (outcome.err.find('\n') + 1 < outcome.err.size()) {
      EXPECT_EQ(outcome.err.substr(outcome.err.find('\n') + 1).rfind("Usage: " + c.program, 0), 0u);
    }
    for (const std::string& output : previous) EXPECT_EQ(directory.Contents(output), "previous " + output);
    std::vector<std::string> names = {"fifo", "in"};
    names.insert(names.end(), previous.begin(), previous.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(directory.Names(), names);
  }
}

// PROJ_NETWORK=ON in the environment would have PROJ fetch the grids of a
// NAD27 map from its endpoint, here a listener on the loopback address
// that answers nothing: the program must not go there.
TEST(HostileInputTest, PlacingTheMapNeverGoesToTheNetwork) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  const ProgramDirectory directory;
  directory.Put("in", Job());
  const ProgramRun outcome =
      directory.Run(kConvert, Joined({"in", "-o", "out.kml", "--crs", "EPSG:26714"}, ControlPoints("500000", "4000000")),
                    {}, {"PROJ_NETWORK=ON", "PROJ_NETWORK_ENDPOINT=" + endpoint});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  pollfd waiting{listener, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 0), 0) << "a connection to the grid endpoint";
  close(listener);
  EXPECT_NE(directory.Contents("out.kml").find("<coordinates>-9"), std::string::npos);
}

// Runs `run` while it watches the FIFOs `fifos`: one that the program opens
// is opened for writing too and closed at once, so that the program reads
// its end instead of waiting for ever. Gives the FIFOs it opened.
std::set<std::string> FifosOpenedBy(const std::vector<std::string>& fifos, const std::function<void()>& run) {
  std::atomic<bool> ended = false;
  std::set<std::string> opened;
  std::thread watch([&] {
    while (!ended) {
      for (const std::string& fifo : fifos) {
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) continue;
        opened.insert(fifo);
        close(writer);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  run();
  ended = true;
  watch.join();
  return opened;
}

// Between two plain authority codes PROJ may use a grid, and would look
// for it by its bare name in the working directory and in the user's PROJ
// folder, as for its database; a GeoPackage's tiling schemes were looked
// for as files in the working directory. Neither place is read: FIFOs of
// those names hang nothing, and a grid there moves no point. The grid, of
// NAD83 to its Oklahoma HARN as PROJ names it, shifts the map, which lies
// in Oklahoma, by a degree of latitude and of longitude.
TEST(HostileInputTest, NoFileOfTheWorkingDirectoryOrTheUsersProjFolderIsRead) {
  const ProgramDirectory directory;
  directory.Put("in", Job());
  std::filesystem::create_directories(directory / "home/.local/share/proj");
  const std::vector<std::string> environment = {"HOME=" + (directory / "home"),
                                                "XDG_DATA_HOME=" + (directory / "home/.local/share")};
  const std::vector<std::string> placed = Joined(ControlPoints("500000", "4000000"), {"--crs", "EPSG:32614"});
  const std::vector<std::string> reprojected = Joined(Joined({"in", "-o", "out.geojson"}, placed),
                                                      {"--to-crs", "ESRI:102003"});
  const auto convert = [&](const std::vector<std::string>& arguments) {
    const ProgramRun run = directory.Run(kConvert, arguments, {}, environment);
    EXPECT_EQ(run.status, 0) << run.err;
  };
  convert(reprojected);
  const std::string unmoved = directory.Contents("out.geojson");
  ASSERT_NE(unmoved.find("\"coordinates\": [ [ "), std::string::npos) << unmoved;
  const std::string grid = "us_noaa_okhpgn.tif";
  for (const std::string place : {"", "home/.local/share/proj/"}) {
    SCOPED_TRACE("in the folder \"" + place + "\"");
    std::vector<std::string> fifos;
    const std::vector<std::string> names = {"proj.db", "proj.ini", grid, "okhpgn.gsb", "NZTM2000"};
    for (const std::string& name : names) {
      fifos.push_back(directory / (place + name));
      ASSERT_EQ(mkfifo(fifos.back().c_str(), 0600), 0);
    }
    EXPECT_EQ(FifosOpenedBy(fifos,
                            [&] {
                              convert(reprojected);
                              convert(Joined({"in", "-o", "out.gpkg"}, placed));
                            }),
              std::set<std::string>{});
    EXPECT_EQ(directory.Contents("out.geojson"), unmoved);
    for (const std::string& fifo : fifos) std::filesystem::remove(fifo);

    ASSERT_TRUE(RunTestTool({"gdal_create", "-q", "-of", "GTiff", "-outsize", "4", "4", "-bands", "2", "-burn",
                             "3600", "-burn", "3600", "-a_srs", "EPSG:4269", "-a_ullr", "-110", "45", "-90", "25",
                             "-ot", "Float32", "-mo", "TYPE=HORIZONTAL_OFFSET", directory / (place + grid)},
                            "gdal-bin"));
    convert(reprojected);
    EXPECT_EQ(directory.Contents("out.geojson"), unmoved);
    std::filesystem::remove(directory / (place + grid));
  }
}

// -o onto a symbolic link replaces the link; what it points to stays.
TEST(HostileInputTest, AnOutputReplacesALinkOfItsNameAndNotWhatTheLinkLeadsTo) {
  const ProgramDirectory directory;
  directory.Put("in", Job());
  directory.Put("kept", "kept");
  for (const auto& [program, output] : {std::pair(kPlot, "out.svg"), std::pair(kConvert, "out.dxf")}) {
    SCOPED_TRACE(program);
    ASSERT_EQ(symlink("kept", (directory / output).c_str()), 0);
    EXPECT_EQ(directory.Run(program, {"in", "-o", output}).status, 0);
    EXPECT_FALSE(std::filesystem::is_symlink(directory / output));
    EXPECT_NE(directory.Contents(output), "kept");
  }
  EXPECT_EQ(directory.Contents("kept"), "kept");
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"in", "kept", "out.dxf", "out.svg"}));
}

// The same under AddressSanitizer, which ends a program that runs out of
// memory by itself: whatever part runs out, one line and status 1.
class MemoryThatRunsOut : public WholeFiles {
 public:
  void ReadPieces(const std::string&, const Pieces&) override { throw std::bad_alloc(); }
  bool ReadFileIfThere(const std::string&, const Pieces&) override { throw std::bad_alloc(); }
  std::unique_ptr<FileWriter> Create(const std::string&) override { throw std::bad_alloc(); }
  std::unique_ptr<StagingDirectory> Stage(const std::string&) override { throw std::bad_alloc(); }
};

TEST(HostileInputTest, MemoryRunningOutIsOneLineAndStatusOne) {
  MemoryThatRunsOut files;
  for (const auto& [command, name, output] :
       {std::tuple(&RunPlot, "carvelin-plot", "out.svg"), std::tuple(&RunGisConvert, "carvelin-convert", "out.dxf")}) {
    std::ostringstream out, err;
    EXPECT_EQ(command({"in", "-o", output}, files, out, err), 1);
    EXPECT_EQ(err.str(), std::string(name) + ": out of memory\n");
  }
}

TEST(HostileInputTest, AnEchoedValueIsCutToALineAndShowsNoControlCharacters) {
  EXPECT_EQ(Abridged("EPSG:32614"), "EPSG:32614");
  EXPECT_EQ(Abridged(std::string(60, 'x')), std::string(60, 'x'));
  EXPECT_EQ(Abridged(std::string(61, 'x')), std::string(60, 'x') + "...");
  // Not in the middle of a character.
  EXPECT_EQ(Abridged(std::string(59, 'x') + "\u00e9\u00e9"), std::string(59, 'x') + "...");
  EXPECT_EQ(Abridged("a\x1b[2Jb\nc\x7f"), "a?[2Jb?c?");
}

}  // namespace
}  // namespace carvelin
