// carvelin-view's features service read by the real clients as a GIS user
// runs them: GDAL's ogrinfo, while the job grows.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pty_session.h"
#include "testing/test_tool.h"
#include "testing/view_session.h"
#include "view/test_connection.h"

namespace carvelin {
namespace {

// A sheet in longitude and latitude, exactly: an inch of the tablet is a
// tenth of a degree, the tablet's origin at 97 W, 32 N.
constexpr const char* kPoints =
    "#CRS: EPSG:4326\n"
    "0,0,-97,32\n"
    "10,0,-96,32\n"
    "0,10,-97,33\n";

// What ogrinfo says of each layer: its name, feature count and extent.
std::string Layers(const std::string& summary) {
  std::istringstream lines(summary);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Layer name:") || line.starts_with("Feature Count:") || line.starts_with("Extent:")) {
      kept += line + "\n";
    }
  }
  return kept;
}

std::string OgrInfo(const std::string& command_line, const std::string& directory) {
  const ProgramRun run = RunInShell(command_line, directory);
  EXPECT_EQ(run.status, 0) << command_line << "\n" << run.out << run.err;
  return Layers(run.out);
}

// ogrinfo finds both collections with their counts and extents, the token
// in the address or in a header, and again as the job grows: as many
// features in the same places as carvelin-convert writes of the job.
TEST(ViewServiceTest, OgrInfoListsTheGrowingJob) {
  TemporaryDirectory work;
  const std::string demo = ReadWholeFile(std::string(CARVELIN_SOURCE_DIR) + "/samples/demo.asc");
  std::size_t two_lines = 0;
  for (int line = 0; line < 4; ++line) two_lines = demo.find('\n', two_lines) + 1;
  WriteWholeFile(work.File("job.asc"), demo.substr(0, two_lines));
  WriteWholeFile(work.File("job.asc.points"), kPoints);
  ViewProcess view(ProgramPath("carvelin-view"), {"job.asc"}, work.path());
  const std::string service = "http://127.0.0.1:" + std::to_string(view.port()) + "/features";
  const std::string by_query = "ogrinfo -ro -so -al 'OAPIF:" + service + "?token=" + view.token() + "'";
  const std::string by_header =
      "GDAL_HTTP_HEADERS='Authorization: Bearer " + view.token() + "' ogrinfo -ro -so -al OAPIF:" + service;
  EXPECT_EQ(OgrInfo(by_query, work.path()),
            "Layer name: lines\n"
            "Feature Count: 2\n"
            "Extent: (-96.695131, 32.294882) - (-96.055931, 32.663424)\n"
            "Layer name: points\n"
            "Feature Count: 0\n");
  EXPECT_EQ(OgrInfo(by_header, work.path()), OgrInfo(by_query, work.path()));

  TestConnection page(view.port());
  page.Send(TestConnection::Get("/events", view.port(), view.token()));
  AppendToFile(work.File("job.asc"), demo.substr(two_lines));
  ASSERT_TRUE(page.Await("\"contour\":3,\"well symbol\":2,\"point marker\":1")) << page.taken();
  const std::string grown = OgrInfo(by_query, work.path());
  ASSERT_EQ(RunProgram({ProgramPath("carvelin-convert"), work.File("job.asc"), "-o", work.File("job.gpkg")}).status, 0);
  EXPECT_EQ(grown, OgrInfo("ogrinfo -ro -so job.gpkg lines points", work.path()));
  EXPECT_NE(grown.find("Layer name: points\nFeature Count: 3\n"), std::string::npos) << grown;
  EXPECT_EQ(view.Stop(), 0);
}

// A QGIS layer on the service (python3-qgis, headless), the token in the
// address as QGIS keeps it: the job's well symbols and point marker, and
// a well symbol digitized meanwhile once the layer is refreshed.
TEST(ViewServiceTest, AQgisLayerShowsANewFeatureAfterARefresh) {
  TemporaryDirectory work;
  const std::string demo = ReadWholeFile(std::string(CARVELIN_SOURCE_DIR) + "/samples/demo.asc");
  // Not ended: the digitizer writes on.
  WriteWholeFile(work.File("job.asc"), demo.substr(0, demo.rfind("EOF")));
  WriteWholeFile(work.File("job.asc.points"), kPoints);
  ViewProcess view(ProgramPath("carvelin-view"), {"job.asc"}, work.path());
  const std::string service =
      "http://127.0.0.1:" + std::to_string(view.port()) + "/features?token=" + view.token();
  // QGIS keeps its settings and caches in a home of its own.
  ChildProcess qgis({"env", "HOME=" + work.path(), "XDG_RUNTIME_DIR=" + work.path(), "QT_QPA_PLATFORM=offscreen",
                     "/usr/bin/python3", std::string(CARVELIN_SOURCE_DIR) + "/src/testing/qgis_service.py", service,
                     "points"},
                    work.path());
  constexpr std::chrono::seconds kQgisStart{60};
  ASSERT_EQ(qgis.ReadLine(kQgisStart), "3 features: 3,4,5") << "these tests need QGIS: apt-get install python3-qgis";

  // The second well symbol's record again, further west.
  const std::size_t second = demo.find("symbol", demo.find("symbol", demo.find("enddef")) + 1);
  std::string symbol = demo.substr(second, demo.find("ptmark") - second);
  symbol.replace(symbol.find("6.704109"), 8, "2.704109");
  TestConnection page(view.port());
  page.Send(TestConnection::Get("/events", view.port(), view.token()));
  AppendToFile(work.File("job.asc"), symbol);
  ASSERT_TRUE(page.Await("\"well symbol\":3")) << page.taken();
  qgis.WriteLine("refresh");
  EXPECT_EQ(qgis.ReadLine(kQgisStart), "4 features: 3,4,5,9");
  EXPECT_EQ(view.Stop(), 0);
}

}  // namespace
}  // namespace carvelin
