// A map series in one data set: jobs appended sheet by sheet to a
// GeoPackage, every feature with its sheet and source, in every GIS format;
// the real carvelin-convert, its outputs read back by GDAL and ogrinfo.

#include "gis/append.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/gis_test_support.h"
#include "testing/test_directory.h"
#include "testing/test_tool.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

using gis_test::FileContents;
using gis_test::GdalReading;
using gis_test::LayerFeatures;
using gis_test::OgrRows;
using gis_test::PlacedIn;
using gis_test::ToolOutput;
using gis_test::With;

const std::vector<std::string> kProvenance = {"feature", "sheet", "source"};

// The feature lines of a reading of GdalReading, without the layers'.
std::vector<std::string> FeatureLines(const std::string& reading) {
  std::istringstream lines(reading);
  std::vector<std::string> features;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("layer ")) features.push_back(line);
  }
  return features;
}

// The layers' lines of a reading of GdalReading.
std::string LayerLines(const std::string& reading) {
  std::istringstream lines(reading);
  std::string layers;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("layer ")) layers += line + "\n";
  }
  return layers;
}

class AppendTest : public testing::Test {
 protected:
  std::string File(const std::string& name) const { return directory_.File(name); }

  // Writes the sample map in `language` as the job file `name`.
  std::string Job(const std::string& name, Language language = Language::kAsciiGraphics) const {
    std::ofstream(File(name), std::ios::binary) << job_test::WriteJob(language, job_test::SampleMap);
    return File(name);
  }

  ProgramRun Convert(const std::string& input, const std::string& output, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = {ProgramPath("carvelin-convert"), input, "-o", output};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunProgram(arguments);
  }

  void ExpectConverted(const std::string& input, const std::string& output, std::vector<std::string> options = {}) {
    const ProgramRun run = Convert(input, output, options);
    EXPECT_EQ(run.status, 0) << run.err;
    // One line tells what was written.
    EXPECT_TRUE(run.err.starts_with("carvelin-convert: wrote " + output + ", ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }

  TemporaryDirectory directory_;
};

TEST_F(AppendTest, TwoJobsAppendedAsTwoSheetsHoldEveryFeatureWithItsSheet) {
  const std::string series = File("series.gpkg");
  ExpectConverted(Job("n42.asc"), series, {"--append"});
  ExpectConverted(Job("n43.hpgl", Language::kHpgl), series, {"--append", "--sheet", "N43 east"});

  // Each sheet's features are those of the job written alone, in order,
  // every coordinate the same.
  ExpectConverted(File("n42.asc"), File("n42.gpkg"));
  ExpectConverted(File("n43.hpgl"), File("n43.gpkg"), {"--sheet", "N43 east"});
  const std::string n42 = GdalReading(File("n42.gpkg"), kProvenance);
  const std::string n43 = GdalReading(File("n43.gpkg"), kProvenance);
  const std::string appended = GdalReading(series, kProvenance);
  EXPECT_EQ(LayerLines(appended), LayerLines(n42));
  for (const std::string layer : {"lines", "points"}) {
    EXPECT_EQ(LayerFeatures(appended, layer), LayerFeatures(n42, layer) + LayerFeatures(n43, layer)) << layer;
  }
  EXPECT_TRUE(FeatureLines(n42).at(0).ends_with(" feature=line sheet=n42 source=n42.asc")) << n42;

  const std::size_t pen_paths = std::get<PlotterJob>(ReadJob(FileContents(File("n43.hpgl")))).paths.size();
  EXPECT_EQ(OgrRows(series, "SELECT sheet, source, COUNT(*) AS features FROM lines GROUP BY sheet, source "
                            "ORDER BY sheet DESC"),
            "sheet=n42 source=n42.asc features=5\n"
            "sheet=N43 east source=n43.hpgl features=" + std::to_string(pen_paths) + "\n");
  EXPECT_EQ(OgrRows(series, "SELECT sheet, COUNT(*) AS features FROM points GROUP BY sheet"),
            "sheet=n42 features=4\n");
}

TEST_F(AppendTest, EveryGisFormatGivesEachFeatureItsSheetAndSource) {
  struct Case {
    std::string output;
    std::vector<std::string> files;
    std::vector<std::string> options;
    std::string provenance;
  };
  const std::vector<Case> cases = {
      {"map.gpkg", {"map.gpkg"}, {}, "sheet=n42 source=n42.asc"},
      {"map.shp", {"map.shp", "map_points.shp"}, {"--sheet", "N42"}, "sheet=N42 source=n42.asc"},
      // GeoJSON is placed in a system, as every GIS reads it as one.
      {"map.geojson", {"map.geojson"}, With({"--sheet", "Sheet 7, north"}, PlacedIn("EPSG:32614")),
       "sheet=Sheet 7, north source=n42.asc"},
      {"map.kml", {"map.kml"}, {}, "sheet=n42 source=n42.asc"},
  };
  const std::string job = Job("n42.asc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ExpectConverted(job, File(c.output), c.options);
    std::vector<std::string> features;
    for (const std::string& file : c.files) {
      const std::vector<std::string> read = FeatureLines(GdalReading(File(file), {"sheet", "source"}));
      features.insert(features.end(), read.begin(), read.end());
    }
    for (const std::string& feature : features) EXPECT_TRUE(feature.ends_with(") " + c.provenance)) << feature;
    EXPECT_EQ(features.size(), 9u);
  }
}

TEST_F(AppendTest, ALayerPrefixNamesTheLayersSoThatSeriesShareOneDataSet) {
  const std::string maps = File("maps.gpkg");
  ExpectConverted(Job("north.asc"), maps, {"--append", "--layer-prefix", "north"});
  ExpectConverted(Job("south.asc"), maps, {"--append", "--layer-prefix", "south_2"});
  ExpectConverted(File("south.asc"), maps, {"--append", "--layer-prefix", "south_2", "--sheet", "south 2"});
  EXPECT_EQ(OgrRows(maps, "SELECT table_name FROM gpkg_contents ORDER BY table_name"),
            "table_name=layer_styles\ntable_name=north_lines\ntable_name=north_points\ntable_name=south_2_lines\n"
            "table_name=south_2_points\n");
  EXPECT_EQ(OgrRows(maps, "SELECT COUNT(*) AS features FROM south_2_points"), "features=8\n");

  ExpectConverted(File("north.asc"), File("north.kml"), {"--layer-prefix", "north"});
  EXPECT_EQ(LayerLines(GdalReading(File("north.kml"))),
            "layer north_lines, system EPSG:4326\nlayer north_points, system EPSG:4326\n");
}

// A job of `count` line segments, contours and well symbols each, spread
// over the map, the lines reaching out so that windows cut some.
void SpreadFeatures(FeatureWriter& writer, int count, int offset) {
  const auto at = [offset](int i, int dx, int dy) {
    return MapPoint{static_cast<float>(1000 + (i * 7919 + offset) % 9000 + dx),
                    static_cast<float>(1000 + (i * 104729 + offset) % 7000 + dy)};
  };
  for (int i = 0; i < count; ++i) {
    writer.LineSegment(at(i, 0, 0), at(i, 400, 150));
    writer.Contour(std::vector<MapPoint>{at(i, 0, 300), at(i, 200, 320), at(i, 420, 280)});
    job_test::Place(writer, "1", "2", at(i, 50, 50));
  }
}

// A GIS finds the features in a window through the layer's spatial index:
// it must hold every feature, from a new GeoPackage and from each job
// added to one, whichever of GDAL's ways built it: on a thread beside the
// writing (the lines of a new one), as each feature is written (its
// points, and both layers of one added to).
TEST_F(AppendTest, EveryFeatureIsInItsLayersSpatialIndex) {
  const std::string series = File("series.gpkg");
  const auto write = [&](const std::string& name, int offset) {
    std::ofstream(File(name), std::ios::binary)
        << job_test::WriteJob(Language::kAsciiGraphics,
                              [offset](FeatureWriter& w) { SpreadFeatures(w, 400, offset); });
    ExpectConverted(File(name), series, {"--append"});
  };
  write("n42.asc", 0);
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    for (const auto& [layer, features] : {std::pair{"lines", 800 * jobs}, std::pair{"points", 400 * jobs}}) {
      const std::string index = std::string("rtree_") + layer + "_geom";
      EXPECT_EQ(OgrRows(series, "SELECT COUNT(*) AS n FROM " + index), "n=" + std::to_string(features) + "\n");
      // The window's features found through the index, and by their
      // coordinates.
      const std::string count = std::string("SELECT COUNT(*) AS n FROM ") + layer + " WHERE ";
      const std::string by_coordinates =
          OgrRows(series, count + "ST_MinX(geom) <= 6 AND ST_MaxX(geom) >= 4 AND ST_MinY(geom) <= 5 AND ST_MaxY(geom) >= 3");
      EXPECT_NE(by_coordinates, "n=0\n");
      EXPECT_EQ(OgrRows(series, count + "fid IN (SELECT id FROM " + index +
                                    " WHERE minx <= 6 AND maxx >= 4 AND miny <= 5 AND maxy >= 3)"),
                by_coordinates);
    }
    if (jobs == 1) write("n43.asc", 3571);
  }
}

TEST_F(AppendTest, WithoutAppendTheOutputIsReplaced) {
  const std::string map = File("map.gpkg");
  ExpectConverted(Job("n42.asc"), map, {"--append"});
  ExpectConverted(File("n42.asc"), map, {"--sheet", "again"});
  EXPECT_EQ(OgrRows(map, "SELECT sheet, COUNT(*) AS features FROM lines GROUP BY sheet"),
            "sheet=again features=5\n");
}

// The FIFO `pipe` opened for writing once `reader` has opened it; -1, with
// a test failure, when `reader` ends first.
int OpenOnceReaderHas(const std::string& pipe, StartedProgram& reader) {
  int fd = -1;
  while ((fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO) {
    if (reader.Ended()) {
      ADD_FAILURE() << pipe << " was never opened: " << reader.Finish().err;
      return -1;
    }
    usleep(1000);
  }
  EXPECT_GE(fd, 0) << pipe << ": " << std::strerror(errno);
  if (fd >= 0) fcntl(fd, F_SETFL, 0);
  return fd;
}

// The first jobs of a series, started together while there is no file
// yet: each reads its job from a FIFO, which it opens only after looking
// for the file, and the jobs are fed only once every one has opened its
// FIFO, so that every one has found no file before any writes. One of
// them makes the file; each of the others says that it wrote nothing, and
// fails: none replaces the file another made, with its sheet.
TEST_F(AppendTest, FirstJobsStartedTogetherNeverReplaceAFileAnotherMade) {
  const std::string series = File("series.gpkg");
  constexpr int kRuns = 4;
  std::vector<std::unique_ptr<StartedProgram>> runs;
  for (int i = 0; i < kRuns; ++i) {
    const std::string pipe = File("s" + std::to_string(i) + ".asc");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    runs.push_back(std::make_unique<StartedProgram>(
        std::vector<std::string>{ProgramPath("carvelin-convert"), pipe, "-o", series, "--append"}));
  }
  std::vector<int> pipes;
  for (int i = 0; i < kRuns; ++i) pipes.push_back(OpenOnceReaderHas(File("s" + std::to_string(i) + ".asc"), *runs[i]));
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
  for (const int pipe : pipes) {
    if (pipe < 0) continue;
    EXPECT_EQ(write(pipe, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    close(pipe);
  }

  std::vector<std::string> made;
  for (int i = 0; i < kRuns; ++i) {
    const ProgramRun run = runs[i]->Finish();
    if (run.status == 0) {
      made.push_back("s" + std::to_string(i));
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "carvelin-convert: " + series +
                           ": nothing of this job is written: the file was made by another run while this job was "
                           "written; run the job again to add it\n");
  }
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(OgrRows(series, "SELECT sheet, COUNT(*) AS features FROM lines GROUP BY sheet"),
            "sheet=" + made[0] + " features=5\n");
  // Run again, a job that failed goes into the file.
  const std::string again = made[0] == "s0" ? "s1" : "s0";
  std::filesystem::remove(File(again + ".asc"));
  ExpectConverted(Job(again + ".asc"), series, {"--append"});
  EXPECT_EQ(OgrRows(series, "SELECT COUNT(DISTINCT sheet) AS sheets FROM lines"), "sheets=2\n");
}

// A refused job leaves the GeoPackage byte for byte as it was, and says why.
TEST_F(AppendTest, AJobThatDoesNotFitTheLayersIsRefusedAndWritesNothing) {
  const std::string placed = File("placed.gpkg");
  ExpectConverted(Job("n42.asc"), placed, PlacedIn("EPSG:32614"));
  const std::string foreign = File("foreign.gpkg");
  std::ofstream(File("roads.geojson")) << R"({"type": "FeatureCollection", "features": [{"type": "Feature",
      "properties": {"name": "A1"}, "geometry": {"type": "LineString", "coordinates": [[0, 0], [1, 1]]}}]})";
  ToolOutput({"ogr2ogr", "-f", "GPKG", "-nln", "lines", foreign, File("roads.geojson")});
  const std::string text = File("notes.gpkg");
  std::ofstream(text) << "not a GeoPackage\n";

  struct Case {
    std::string output;
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {placed, PlacedIn("EPSG:32615"),
       placed + ": the layer lines is in EPSG:32614 (WGS 84 / UTM zone 14N), this job is in EPSG:32615 "
                "(WGS 84 / UTM zone 15N)"},
      {placed, {}, placed + ": the layer lines is in EPSG:32614 (WGS 84 / UTM zone 14N), this job is in tablet inches"},
      {foreign, {}, foreign + ": the layer lines is not one of carvelin's: it has no column feature"},
      {text, {}, text + " is not a GeoPackage to add to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string before = FileContents(c.output);
    std::vector<std::string> options = c.options;
    options.push_back("--append");
    const ProgramRun run = Convert(File("n42.asc"), c.output, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "carvelin-convert: " + c.message + "\n");
    EXPECT_EQ(FileContents(c.output), before);
  }
}

// SQLite's transaction takes the whole job or none of it: a write that
// fails at the first point, after every line went in, leaves the file as
// it was.
TEST_F(AppendTest, AWriteThatFailsPartWayLeavesTheGeoPackageAsItWas) {
  const std::string series = File("series.gpkg");
  ExpectConverted(Job("n42.asc"), series, {"--append"});
  ToolOutput({"ogrinfo", "-q", series, "-sql",
              "CREATE TRIGGER full BEFORE INSERT ON points WHEN NEW.sheet = 'n43' "
              "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"});
  const std::string before = FileContents(series);
  const ProgramRun run = Convert(Job("n43.asc"), series, {"--append"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "carvelin-convert: " + series +
                             ": nothing of this job is written: cannot write feature 3 (a well symbol): failed to execute "
                             "insert : the disk is full\n");
  EXPECT_EQ(FileContents(series), before);
  EXPECT_EQ(OgrRows(series, "SELECT DISTINCT sheet FROM lines"), "sheet=n42\n");
}

// A file system of its own, `kib` KiB large, where the test may mount one
// (as root): the full disk a job meets.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::size_t kib)
      : mounted_(RunProgram({"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(kib) + "k", "carvelin-test",
                             directory_.path()})
                     .status == 0) {}
  ~SmallFileSystem() {
    if (mounted_) RunProgram({"umount", directory_.path()});
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  std::string File(const std::string& name) const { return directory_.File(name); }

 private:
  const TemporaryDirectory directory_;
  const bool mounted_;
};

// Room for a few hundred features beyond the series as it is, far less
// than the job that fails there needs.
constexpr std::size_t kRoomLeftKib = 256;

class FailedAppendTest : public AppendTest {
 protected:
  // The series of one sheet at `series`, and a job of thousands of
  // features beside it.
  void Prepare(const std::string& series) {
    ExpectConverted(Job("n42.asc"), series, {"--append"});
    std::ofstream(File("large.asc"), std::ios::binary)
        << job_test::WriteJob(Language::kAsciiGraphics, [](FeatureWriter& w) { SpreadFeatures(w, 20000, 0); });
  }

  // The large job added to `series` by `command` (the program and its
  // arguments go after it) fails with SQLite's `reason`, and the file is
  // byte for byte as it was: its layers' feature counts and extents too.
  void ExpectFailedAppendLeavesTheFile(const std::string& series, std::vector<std::string> command,
                                       const std::string& reason) {
    const std::string before = FileContents(series);
    command.insert(command.end(), {ProgramPath("carvelin-convert"), File("large.asc"), "-o", series, "--append",
                                   "--sheet", "n43"});
    const ProgramRun run = RunProgram(command);
    EXPECT_EQ(run.status, 1);
    const std::string start = "carvelin-convert: " + series + ": nothing of this job is written: cannot write feature ";
    EXPECT_TRUE(run.err.starts_with(start)) << run.err;
    EXPECT_TRUE(run.err.ends_with(": failed to execute insert : " + reason + "\n")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(FileContents(series) == before);
    EXPECT_EQ(OgrRows(series, "SELECT table_name, feature_count FROM gpkg_ogr_contents ORDER BY table_name"),
              "table_name=layer_styles feature_count=2\ntable_name=lines feature_count=5\n"
              "table_name=points feature_count=4\n");
  }
};

// SQLite rolls the transaction back itself when the disk is full, before
// carvelin asks it to.
TEST_F(FailedAppendTest, AnAppendThatFillsTheDiskLeavesTheGeoPackageAsItWas) {
  Prepare(File("series.gpkg"));
  const SmallFileSystem disk(FileContents(File("series.gpkg")).size() / 1024 + kRoomLeftKib);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system takes root";
  const std::string series = disk.File("series.gpkg");
  std::ofstream(series, std::ios::binary) << FileContents(File("series.gpkg"));
  ExpectFailedAppendLeavesTheFile(series, {}, "database or disk is full");
}

TEST_F(FailedAppendTest, AnAppendBeyondTheFileSizeLimitLeavesTheGeoPackageAsItWas) {
  const std::string series = File("series.gpkg");
  Prepare(series);
  const std::size_t limit_blocks = FileContents(series).size() / 512 + kRoomLeftKib * 2;
  ExpectFailedAppendLeavesTheFile(
      series, {"/bin/sh", "-c", "ulimit -f " + std::to_string(limit_blocks) + " && exec \"$@\"", "sh"},
      "disk I/O error");
}

// A sheet is in a data set once: the same sheet appended again is refused
// before anything is written, unless it replaces the one there in the same
// transaction, the other sheets kept.
TEST_F(AppendTest, ASheetThereAlreadyIsRefusedUnlessItIsReplaced) {
  const std::string series = File("series.gpkg");
  // A name that SQL must quote.
  const std::string sheet = "N42 O'Brien";
  ExpectConverted(Job("n42.asc"), series, {"--append", "--sheet", sheet});
  ExpectConverted(Job("n43.asc"), series, {"--append"});
  const std::string before = FileContents(series);
  // The sheet is what --sheet says, or the job file's name without its ending.
  struct Case {
    std::string job;
    std::vector<std::string> options;
    std::string sheet;
  };
  const std::vector<Case> cases = {{"n42.asc", {"--sheet", sheet}, sheet}, {"n43.asc", {}, "n43"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    const ProgramRun run = Convert(File(c.job), series, With({"--append"}, c.options));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "carvelin-convert: " + series + ": the sheet \"" + c.sheet +
                           "\" is there already (--replace-sheet replaces it)\n");
    EXPECT_TRUE(FileContents(series) == before);
  }

  // A replacement that fails part-way leaves the sheet as it was.
  ToolOutput({"ogrinfo", "-q", series, "-sql",
              "CREATE TRIGGER full BEFORE INSERT ON lines WHEN NEW.source = 'n42.hpgl' "
              "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"});
  const std::string guarded = FileContents(series);
  const std::string pen_plot = Job("n42.hpgl", Language::kHpgl);
  const ProgramRun failed = Convert(pen_plot, series, {"--append", "--sheet", sheet, "--replace-sheet"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "carvelin-convert: " + series +
                            ": nothing of this job is written: cannot write feature 1 (a pen path): failed to execute "
                            "insert : the disk is full\n");
  EXPECT_TRUE(FileContents(series) == guarded);

  ToolOutput({"ogrinfo", "-q", series, "-sql", "DROP TRIGGER full"});
  ExpectConverted(pen_plot, series, {"--append", "--sheet", sheet, "--replace-sheet"});
  const std::size_t pen_paths = std::get<PlotterJob>(ReadJob(FileContents(pen_plot))).paths.size();
  EXPECT_EQ(OgrRows(series, "SELECT sheet, source, COUNT(*) AS features FROM lines GROUP BY sheet, source "
                            "ORDER BY sheet"),
            "sheet=" + sheet + " source=n42.hpgl features=" + std::to_string(pen_paths) +
                "\nsheet=n43 source=n43.asc features=5\n");
  EXPECT_EQ(OgrRows(series, "SELECT sheet, COUNT(*) AS features FROM points GROUP BY sheet"), "sheet=n43 features=4\n");
  // What a GIS reads as the layers' sizes, without counting, is right too.
  EXPECT_EQ(OgrRows(series, "SELECT table_name, feature_count FROM gpkg_ogr_contents ORDER BY table_name"),
            "table_name=layer_styles feature_count=2\ntable_name=lines feature_count=" +
                std::to_string(pen_paths + 5) +
                "\ntable_name=points feature_count=4\n");
}

// The sheet is looked for before the transaction, which then waits for
// another run's; a sheet that another run wrote meanwhile (here a trigger
// writes it beside the job's first line) fails the job.
TEST_F(AppendTest, ASheetWrittenByAnotherRunMeanwhileFailsTheJob) {
  const std::string series = File("series.gpkg");
  ExpectConverted(Job("n42.asc"), series, {"--append"});
  ToolOutput({"ogrinfo", "-q", series, "-sql",
              "CREATE TRIGGER other AFTER INSERT ON lines WHEN NEW.source = 'n43.asc' "
              "AND NOT EXISTS (SELECT 1 FROM lines WHERE source = 'other.asc') "
              "BEGIN INSERT INTO lines (geom, feature, sheet, source) VALUES (NEW.geom, 'line', 'n43', 'other.asc'); "
              "END"});
  const std::string before = FileContents(series);
  const ProgramRun run = Convert(Job("n43.asc"), series, {"--append"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "carvelin-convert: " + series +
                         ": nothing of this job is written: another run wrote the sheet \"n43\" meanwhile\n");
  EXPECT_TRUE(FileContents(series) == before);
}

TEST_F(AppendTest, OptionsThatDoNotFitTheOutputAreABadCommandLine) {
  const std::string job = Job("n42.asc");
  struct Case {
    std::string output;
    std::vector<std::string> options;
    std::string message;
  };
  std::vector<Case> cases = {
      {"x.shp", {"--append"}, "x.shp: --append adds to a GeoPackage (.gpkg) or a PostGIS database (PG:...) only"},
      {"x.kml", {"--append"}, "x.kml: --append adds to a GeoPackage (.gpkg) or a PostGIS database (PG:...) only"},
      {"x.hpgl", {"--append"}, "x.hpgl: --append adds to a GeoPackage (.gpkg) or a PostGIS database (PG:...) only"},
      {"x.gpkg", {"--replace-sheet"},
       "x.gpkg: --replace-sheet replaces a sheet of the data set that --append adds to, and needs it"},
      {"x.asc", {"--replace-sheet"},
       "x.asc: --replace-sheet replaces a sheet of the data set that --append adds to, and needs it"},
      {"PG:dbname=maps", {"--replace-sheet"},
       "PG:dbname=maps: --replace-sheet replaces a sheet of the data set that --append adds to, and needs it"},
      {"x.geojson", {"--layer-prefix", "north"},
       "x.geojson: --layer-prefix names the layers of a GeoPackage, KML or PostGIS output only"},
      {"x.dxf", {"--sheet", "n42"},
       "x.dxf: --sheet is an attribute of the GIS formats' features (.gpkg, .shp, .geojson, .kml, PG:...) only"},
      {"x.asc", {"--sheet", "n42"},
       "x.asc: --sheet is an attribute of the GIS formats' features (.gpkg, .shp, .geojson, .kml, PG:...) only"},
      // An empty value is none, as for every option.
      {"x.gpkg", {"--sheet", ""}, "--sheet needs a sheet's name"},
      {"x.gpkg", {"--layer-prefix", ""}, "--layer-prefix needs a prefix"},
      {"PG:dbname=maps password=s3cret", {},
       "PG:password=*** dbname=maps: a password on the command line is seen by every user of the machine: "
       "give it in PGPASSWORD or ~/.pgpass"},
      {"PG:postgresql://ann:s3cret@db/maps", {"--append"},
       "PG:user=ann password=*** dbname=maps host=db: a password on the command line is seen by every user of "
       "the machine: give it in PGPASSWORD or ~/.pgpass"},
      {"PG:dbname='maps password=s3cret", {},
       "PG:(connection string not shown): libpq cannot read the connection string: it is keyword=value pairs "
       "(a value with blanks in single quotes) or a postgresql:// address"},
      {"PG:dbname=maps", {"--crs", "EPSG:32614"},
       "PG:dbname=maps: a coordinate system (--crs) needs control points (--gcp) to place the map in it"},
  };
  const std::vector<std::string> bad_prefixes = {"North", "2nd", "a-b", std::string(57, 'a')};
  for (const std::string& prefix : bad_prefixes) {
    cases.push_back({"x.gpkg", {"--layer-prefix", prefix},
                     "--layer-prefix " + prefix +
                         ": a layer prefix is a small letter, then small letters, digits or _, 56 at most"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::vector<std::string> command = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", directory_.path(),
                                              ProgramPath("carvelin-convert"), job, "-o", c.output};
    const ProgramRun run = RunProgram(gis_test::With(command, c.options));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "carvelin-convert: " + c.message);
    EXPECT_EQ(run.err.find("s3cret"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(FileExists(File("x.gpkg")));
}

// A GeoPackage whose layers were made before the fields of the attributes
// is given them, in the job's transaction: the sheets there have none
// (NULL), the new job's have its own. A column of that name that holds
// something else is refused.
TEST_F(AppendTest, ALayerMadeBeforeTheAttributesIsGivenTheirFields) {
  const std::string series = File("series.gpkg");
  const std::string segment = "line\r\n0 1 0  1  1  2  1 \r\nEOF\r\n";
  std::ofstream(File("n42.asc"), std::ios::binary) << segment;
  std::ofstream(File("n43.asc"), std::ios::binary) << segment;
  std::ofstream(File("n43.asc.attributes.csv"), std::ios::binary)
      << "feature,kind,x,y,elevation,name,withdrawn\r\n1,line,1,1,12.5,Fence,\r\n";
  ExpectConverted(File("n42.asc"), series, {"--append"});
  // As an older carvelin-convert made them.
  const auto alter = [&](const std::function<void(OGRLayer&)>& change) {
    GDALAllRegister();
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(series.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
    ASSERT_TRUE(dataset);
    for (const char* layer : {"lines", "points"}) change(*dataset->GetLayerByName(layer));
  };
  alter([](OGRLayer& layer) {
    for (const char* field : {"name", "elevation"}) {
      ASSERT_EQ(layer.DeleteField(layer.GetLayerDefn()->GetFieldIndex(field)), OGRERR_NONE);
    }
  });
  ASSERT_EQ(OgrRows(series, "SELECT * FROM lines"), "feature=line sheet=n42 source=n42.asc\n");
  // A job that fails part-way leaves the layers without the fields too.
  ToolOutput({"ogrinfo", "-q", series, "-sql",
              "CREATE TRIGGER full BEFORE INSERT ON lines BEGIN SELECT RAISE(ABORT, 'the disk is full'); END"});
  EXPECT_EQ(Convert(File("n43.asc"), series, {"--append"}).status, 1);
  EXPECT_EQ(OgrRows(series, "SELECT COUNT(*) AS columns FROM pragma_table_info('lines') WHERE name IN "
                            "('elevation', 'name')"),
            "columns=0\n");
  ToolOutput({"ogrinfo", "-q", series, "-sql", "DROP TRIGGER full"});

  const ProgramRun run = Convert(File("n43.asc"), series, {"--append"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "carvelin-convert: attributes from " + File("n43.asc.attributes.csv") + ": 1 elevation, 1 name\n"
                     "carvelin-convert: wrote " + series + ", GeoPackage in tablet inches: 1 line; 2 vertices\n");
  EXPECT_EQ(OgrRows(series, "SELECT * FROM lines ORDER BY fid"),
            "feature=line sheet=n42 source=n42.asc elevation=(null) name=(null)\n"
            "feature=line sheet=n43 source=n43.asc elevation=12.5 name=Fence\n");
  EXPECT_EQ(OgrRows(series, "SELECT COUNT(*) AS columns FROM pragma_table_info('points') WHERE name IN "
                            "('elevation', 'name')"),
            "columns=2\n");

  alter([](OGRLayer& layer) {
    const int index = layer.GetLayerDefn()->GetFieldIndex("elevation");
    ASSERT_EQ(layer.DeleteField(index), OGRERR_NONE);
    OGRFieldDefn text("elevation", OFTString);
    ASSERT_EQ(layer.CreateField(&text), OGRERR_NONE);
  });
  const ProgramRun refused = Convert(File("n43.asc"), series, {"--append", "--sheet", "n44"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "carvelin-convert: " + series +
                             ": the layer lines is not one of carvelin's: its column elevation is String, not Real\n");
}

}  // namespace
}  // namespace carvelin
