// The calibration on carvelin-view's page in a real browser (headless
// Chromium): four corner ticks of a synthetic sheet picked on the drawing,
// their map coordinates typed, one of them wrong by a known amount, the
// residuals and RMS read off the page against what this test works out
// itself; then the points file the page saved places carvelin-convert's
// GIS output as the same points given by --gcp do.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "testing/browser_session.h"
#include "testing/gis_test_support.h"
#include "testing/job_test_support.h"
#include "testing/test_directory.h"
#include "testing/test_program_path.h"
#include "testing/test_tool.h"
#include "testing/view_session.h"

namespace carvelin {
namespace {

// The sheet's exact transform, tablet inches to UTM zone 14N metres: a
// shift, a turn and a shear that an affine fit meets exactly.
constexpr double kE0 = 612000, kN0 = 4120000;
std::array<double, 2> Exact(double x, double y) { return {kE0 + 100 * x + 5 * y, kN0 - 4 * x + 100 * y}; }

// The ticks at the sheet's corners, in the order they are picked, and the
// one typed 8 m too far north.
constexpr std::array<std::array<double, 2>, 4> kCorners = {{{1, 1}, {11, 1}, {11, 9}, {1, 9}}};
constexpr std::size_t kMoved = 2;
constexpr double kMove = 8;

std::string Fixed(double value, int digits = 3) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return std::string(text) == "-0.000" ? "0.000" : text;
}

// The sheet: a tick at each corner and a road across.
std::string Sheet() {
  return job_test::WriteJob(Language::kAsciiGraphics, [](FeatureWriter& writer) {
    for (const auto& [x, y] : kCorners) {
      job_test::Place(writer, "11", "2", {static_cast<float>(x * 1000), static_cast<float>(y * 1000)});
    }
    writer.LineSegment({2000, 3000}, {10000, 7000});
  });
}

// `dump` with every number that has decimals to six of them: what two
// transforms that agree to the micrometre both print.
std::string AtFixedPrecision(const std::string& dump) {
  static const std::regex kNumber(R"(-?\d+\.\d+(e[-+]?\d+)?)");
  std::string fixed;
  auto last = dump.cbegin();
  for (std::sregex_iterator it(dump.begin(), dump.end(), kNumber), end; it != end; ++it) {
    fixed.append(last, (*it)[0].first);
    fixed += Fixed(std::stod(it->str()), 6);
    last = (*it)[0].second;
  }
  return fixed.append(last, dump.cend());
}

class CalibrationOnThePageTest : public testing::Test {
 protected:
  CalibrationOnThePageTest() {
    WriteWholeFile(work_.File("job.asc"), Sheet());
    view_.emplace(ProgramPath("carvelin-view"), std::vector<std::string>{"job.asc"}, work_.path());
    browser_.Open(view_->address());
    EXPECT_TRUE(browser_.WaitFor("carvelinView.settled() && carvelinView.features() === 5 && "
                                 "carvelinCalibration.version() > 0"));
  }

  std::string Page(const std::string& expression) { return browser_.Evaluate("return " + expression); }

  // A click at the map point (x, y) moved by (dx, dy) CSS pixels, as a
  // browser sends it.
  void ClickNear(double x, double y, int dx, int dy) {
    const std::string at = "const map = document.getElementById('map'); const box = map.getBoundingClientRect(); "
                           "const [x, y] = carvelinView.screenPoint(" + std::to_string(x) + ", " + std::to_string(y) +
                           "); const options = {clientX: box.left + map.clientLeft + Math.round(x) + " +
                           std::to_string(dx) + ", clientY: box.top + map.clientTop + Math.round(y) + " +
                           std::to_string(dy) + ", pointerId: 1, bubbles: true, cancelable: true}; ";
    browser_.Evaluate(at + "map.dispatchEvent(new PointerEvent('pointerdown', options)); "
                           "map.dispatchEvent(new PointerEvent('pointerup', options))");
  }
  // Types into the inputs and sends their form, as Enter does.
  void Submit(const std::string& form, const std::vector<std::pair<std::string, std::string>>& typed) {
    std::string script;
    for (const auto& [id, text] : typed) script += "document.getElementById('" + id + "').value = '" + text + "'; ";
    browser_.Evaluate(script + "document.getElementById('" + form + "').requestSubmit()");
  }
  // Waits for the calibration's version after a change.
  void AwaitVersion(int version) {
    ASSERT_TRUE(browser_.WaitFor("carvelinCalibration.version() === " + std::to_string(version)))
        << Page("carvelinCalibration.version()") << ": " << Page("carvelinCalibration.said()");
  }
  void SwitchPoint(std::size_t number) {
    browser_.Evaluate("document.querySelector('#points tbody tr:nth-child(" + std::to_string(number) +
                      ") input[type=checkbox]').click()");
  }
  std::string Rows() { return Page("carvelinCalibration.rows().map((row) => row.join(' ')).join('\\n')"); }

  // The table as it is to read: each corner's inches, the coordinates as
  // typed, then its residual (dE, dN, distance) and the residual left out.
  static std::string Table(const std::vector<std::array<double, 3>>& residuals,
                           const std::vector<std::string>& left_out, const std::vector<bool>& used) {
    std::string table;
    for (std::size_t i = 0; i < kCorners.size(); ++i) {
      const auto [x, y] = kCorners[i];
      const auto [e, n] = Exact(x, y);
      table += (i ? "\n" : "") + std::to_string(i + 1) + " " + Fixed(x) + " " + Fixed(y) + " " + Fixed(e) + " " +
               Fixed(n + (i == kMoved ? kMove : 0)) + " " + Fixed(residuals[i][0]) + " " + Fixed(residuals[i][1]) +
               " " + Fixed(residuals[i][2]) + " " + left_out[i] + " " + (used[i] ? "on" : "off");
    }
    return table;
  }

  TemporaryDirectory work_;
  std::optional<ViewProcess> view_;
  BrowserSession browser_{CARVELIN_SOURCE_DIR "/src/testing/browser.py"};
};

TEST_F(CalibrationOnThePageTest, PicksTicksTypesTheirCoordinatesAndReadsTheResiduals) {
  browser_.Evaluate("document.getElementById('calibrate').click()");
  Submit("system-form", {{"system", "EPSG:32614"}});
  ASSERT_NO_FATAL_FAILURE(AwaitVersion(2));
  int version = 2;
  for (std::size_t i = 0; i < kCorners.size(); ++i) {
    const auto [x, y] = kCorners[i];
    // A few pixels off the tick: the pick snaps to it.
    ClickNear(x, y, 3, -2);
    EXPECT_EQ(Page("carvelinCalibration.picked().join(',')"), Fixed(x, 0) + "," + Fixed(y, 0));
    const auto [e, n] = Exact(x, y);
    Submit("point-form", {{"first", Fixed(e)}, {"second", Fixed(n + (i == kMoved ? kMove : 0))}});
    ASSERT_NO_FATAL_FAILURE(AwaitVersion(++version));
  }
  // All four used: the affine fit leaves the move along the one pattern
  // of residuals that no affine transform of the corners makes, (1, -1, 1,
  // -1) of the corners in turn: its share of the move, (v . move) / (v .
  // v) v, is 2 m north on each corner, alternately up and down. Left out,
  // each point is placed by the other three, of which the moved one puts
  // it the whole 8 m off.
  const std::array<double, 4> pattern = {1, -1, 1, -1};
  const double share = pattern[kMoved] * kMove / 4;
  std::vector<std::array<double, 3>> all_used;
  for (const double sign : pattern) all_used.push_back({0, sign * share, std::fabs(share)});
  EXPECT_EQ(Rows(), Table(all_used, std::vector<std::string>(4, Fixed(kMove)), {true, true, true, true}));
  EXPECT_EQ(Page("carvelinCalibration.rms()"), "RMS " + Fixed(std::fabs(share)) + " m");
  // Every kind side by side: a similarity cannot shear; a projective fit
  // meets any four points; a polynomial needs six.
  EXPECT_EQ(Page("carvelinCalibration.kinds().slice(1).join(' | ')"), "affine 2.000 | projective 0.000 | polynomial \u2014");

  // Switched off, the moved point is fitted by the others alone, which
  // meet the sheet exactly: it shows the whole move; the three left have
  // no fit to be left out of (two points fix no affine transform).
  SwitchPoint(kMoved + 1);
  ASSERT_NO_FATAL_FAILURE(AwaitVersion(++version));
  std::vector<std::array<double, 3>> one_off(4, {0, 0, 0});
  one_off[kMoved] = {0, kMove, kMove};
  const std::string none = "\u2014";
  EXPECT_EQ(Rows(), Table(one_off, {none, none, Fixed(kMove), none}, {true, true, false, true}));
  EXPECT_EQ(Page("carvelinCalibration.rms()"), "RMS 0.000 m");
  // Placed: the pointer reads the map's own coordinates, as the exact
  // transform has them, and the longitude and latitude.
  const auto [e, n] = Exact(6, 5);
  EXPECT_TRUE(browser_.WaitFor("carvelinCalibration.readoutAt(6, 5).includes('; lon ')"))
      << Page("carvelinCalibration.readoutAt(6, 5)");
  EXPECT_TRUE(Page("carvelinCalibration.readoutAt(6, 5)").starts_with(
      "x 6.000 in, y 5.000 in; E " + Fixed(e) + " m, N " + Fixed(n) + " m; lon -97."))
      << Page("carvelinCalibration.readoutAt(6, 5)");

  // On again: the table is as before.
  SwitchPoint(kMoved + 1);
  ASSERT_NO_FATAL_FAILURE(AwaitVersion(++version));
  EXPECT_EQ(Rows(), Table(all_used, std::vector<std::string>(4, Fixed(kMove)), {true, true, true, true}));

  // Off for good; carvelin-convert reads the saved points file beside the
  // job and places the map as the three good points on its command line.
  SwitchPoint(kMoved + 1);
  ASSERT_NO_FATAL_FAILURE(AwaitVersion(++version));
  std::vector<std::string> gcp = {"--no-points", "--crs", "EPSG:32614"};
  for (std::size_t i = 0; i < kCorners.size(); ++i) {
    if (i == kMoved) continue;
    const auto [x, y] = kCorners[i];
    const auto [e, n] = Exact(x, y);
    gcp.insert(gcp.end(), {"--gcp", Fixed(x, 0) + "," + Fixed(y, 0) + "," + Fixed(e) + "," + Fixed(n)});
  }
  const ProgramRun from_file = RunInShell(ProgramPath("carvelin-convert") + " job.asc -o file.gpkg", work_.path());
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_TRUE(from_file.out.starts_with("control points from job.asc.points: 3 of 4 enabled, affine\n"))
      << from_file.out;
  std::vector<std::string> by_gcp = {ProgramPath("carvelin-convert"), work_.File("job.asc"), "-o",
                                     work_.File("gcp.gpkg")};
  by_gcp.insert(by_gcp.end(), gcp.begin(), gcp.end());
  const ProgramRun from_gcp = RunProgram(by_gcp);
  ASSERT_EQ(from_gcp.status, 0) << from_gcp.err;
  // Each map layer's system, extent and features; its file's name aside,
  // and the styles' table, which dates its rows.
  const auto dump = [&](const std::string& name) {
    const std::string text = gis_test::ToolOutput({"ogrinfo", "-ro", work_.File(name), "points", "lines"});
    return AtFixedPrecision(std::regex_replace(text, std::regex(work_.File(name)), "FILE"));
  };
  EXPECT_EQ(dump("file.gpkg"), dump("gcp.gpkg"));
  EXPECT_NE(dump("file.gpkg").find("POINT (612105"), std::string::npos) << dump("file.gpkg");
  EXPECT_NE(dump("file.gpkg").find("ID[\"EPSG\",32614]]"), std::string::npos) << dump("file.gpkg");
}

}  // namespace
}  // namespace carvelin
