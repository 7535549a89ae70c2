// carvelin-view's page in a real browser (headless Chromium) while a job's
// file grows: written by the real digitizer with tablet-sim as its tablet,
// or record by record by the digitizer's own writers.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "catalogue/stroke_table.h"
#include "testing/browser_session.h"
#include "testing/digitizer_test_support.h"
#include "testing/pty_session.h"
#include "testing/test_tool.h"
#include "testing/view_session.h"
#include "output/job_writer.h"
#include "readers/job_stream.h"
#include "testing/job_test_support.h"
#include "readers/read_error.h"
#include "text/string_output.h"
#include "testing/job_bench_support.h"

namespace carvelin {
namespace {

// The reader's message on `bytes`, as the page shows it; empty when the
// reader takes them.
std::string ReaderMessage(std::string_view bytes) {
  try {
    JobStream stream;
    stream.Feed(bytes, [](const JobFeature&) {});
  } catch (const ReadError& error) {
    return std::string("Carvelin.asc: ") + error.what();
  }
  return "";
}

// The kinds of the features the reader finds in `bytes`, a file that may
// still grow, with the pen path still down last: what the page is to draw.
std::vector<std::string> KindsInFile(std::string_view bytes) {
  std::vector<std::string> kinds;
  const FeatureSink take = [&](const JobFeature& feature) {
    constexpr const char* kNames[] = {"line", "well symbol", "point marker", "contour", "", "pen path"};
    if (!std::holds_alternative<SymbolDefinition>(feature)) kinds.push_back(kNames[feature.index()]);
  };
  JobStream stream;
  stream.Feed(bytes, take);
  stream.PenStillDown(take);
  return kinds;
}

std::string Joined(const std::vector<std::string>& kinds) {
  std::string text;
  for (const std::string& kind : kinds) text += (text.empty() ? "" : "|") + kind;
  return text;
}

// How the status line gives a file's last change: the local time of day,
// after the date for a change not of today.
std::string TimeOfChange(const std::string& path, const char* format = "%H:%M:%S") {
  struct stat status {};
  stat(path.c_str(), &status);
  std::tm local{};
  localtime_r(&status.st_mtime, &local);
  char text[32];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

// `text` as a string of the page's script.
std::string JsString(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return quoted + "'";
}

// Every pixel of the page's canvas, in one number.
constexpr const char* kCanvasHash =
    "(() => { const map = document.getElementById('map'); "
    "const pixels = map.getContext('2d').getImageData(0, 0, map.width, map.height).data; "
    "let hash = 0; for (const value of pixels) hash = (hash * 31 + value) | 0; return hash; })()";

// The view of Carvelin.asc in a directory of its own, open in the browser.
class ViewBrowserTest : public testing::Test {
 protected:
  ViewBrowserTest()
      : view_(ProgramPath("carvelin-view"), {}, work_.path()),
        browser_(CARVELIN_SOURCE_DIR "/src/testing/browser.py") {
    browser_.Open(view_.address());
  }

  std::string Job() const { return ReadWholeFile(work_.File("Carvelin.asc")); }
  std::string Page(const std::string& expression) { return browser_.Evaluate("return " + expression); }

  // Waits until the page has drawn features of these kinds, in this order,
  // and stands still.
  void AwaitKinds(const std::vector<std::string>& kinds) {
    const std::string expected = Joined(kinds);
    ASSERT_TRUE(browser_.WaitFor("carvelinView.settled() && carvelinView.kinds().join('|') === '" + expected + "'"))
        << "the page drew " << Page("carvelinView.kinds().join('|')") << "\ninstead of " << expected;
  }

  // The inks that stand where feature `index` begins.
  std::string InksAt(std::size_t index) {
    return Page("carvelinView.inksNear(...carvelinView.anchor(" + std::to_string(index) + ")).join(',')");
  }

  // The page shows the newest feature in the newest ink and every other
  // one where it begins in the ink of its kind.
  void ExpectInks(const std::vector<std::string>& kinds) {
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const std::string inks = InksAt(i);
      const std::string ink = i + 1 == kinds.size() ? "newest" : kinds[i];
      EXPECT_NE(("," + inks + ",").find("," + ink + ","), std::string::npos)
          << "feature " << i << " (" << kinds[i] << ") shows " << inks;
    }
  }

  // The page has drawn what the file holds now, in the inks it should.
  void ExpectThePageShowsTheFile() {
    const std::vector<std::string> kinds = KindsInFile(Job());
    ASSERT_FALSE(kinds.empty());
    ASSERT_NO_FATAL_FAILURE(AwaitKinds(kinds));
    ExpectInks(kinds);
  }

  TemporaryDirectory work_;
  ViewProcess view_;
  BrowserSession browser_;
};

// The demo job of the README (samples/demo.tablet) in each language, one
// after the other in the same directory, as the operator digitizes it: the
// page gains the features of each mode while the digitizer waits at its
// main menu, keeps the drawing when the job's end renames the file, and
// starts over with the next job.
TEST_F(ViewBrowserTest, TheDigitizersJobsGrowOnThePage) {
  const char* names[] = {"demo.asc", "demo.hpgl", "demo.dmpl"};
  for (int job = 0; job < 3; ++job) {
    SCOPED_TRACE(names[job]);
    TemporaryDirectory tablet_files;
    TabletSimProcess tablet(ProgramPath("tablet-sim"), CARVELIN_SOURCE_DIR "/samples/demo.tablet",
                            tablet_files.File("received"));
    PtySession session({ProgramPath("carvelin"), "--com1", tablet.device()}, work_.path());
    ASSERT_NO_FATAL_FAILURE(WalkToOutputTypeMenu(session));
    ASSERT_NO_FATAL_FAILURE(ChooseOutputType(session, std::to_string(job + 1)));
    // Each mode with its menus' answers, back to the main menu.
    const std::vector<std::pair<std::string, std::vector<std::string>>> modes = {
        {"1", {}}, {"2", {"2", "3", "10", "12"}}, {"3", {}}, {"3", {}}};
    for (const auto& [mode, answers] : modes) {
      ASSERT_NO_FATAL_FAILURE(RunMode(session, mode, answers));
      ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
    }
    if (job == 0) {
      EXPECT_EQ(Page("carvelinView.status()"),
                "Carvelin.asc, ASCII graphics: 2 lines, 3 contours, 2 well symbols, 1 point marker; "
                "still being written; 3 of 3 contours without an elevation; last change " +
                    TimeOfChange(work_.File("Carvelin.asc")));
    }
    const std::vector<std::string> kinds = KindsInFile(Job());
    ASSERT_NO_FATAL_FAILURE(EndJobAs(session, names[job]));
    ASSERT_TRUE(browser_.WaitFor("carvelinView.status().includes('has gone')")) << Page("carvelinView.status()");
    EXPECT_EQ(Page("carvelinView.status()"),
              "Carvelin.asc has gone (renamed or removed): the last drawing stays until the file comes "
              "back; last change " + TimeOfChange(work_.File(names[job])));
    EXPECT_EQ(Page("carvelinView.kinds().join('|')"), Joined(kinds));
    EXPECT_EQ(Page("carvelinView.drawing()"), std::to_string(job + 1));
    session.Answer("1");
    ASSERT_EQ(session.WaitForExit(), 0);
    EXPECT_EQ(tablet.Stop(), 0);
  }
}

// Records appended one by one as the digitizer writes them: the page gains
// each one, the newest standing out; a file emptied or replaced starts the
// page over, one renamed away leaves its drawing.
TEST_F(ViewBrowserTest, AGrowingFileStartsOverWhenTruncated) {
  for (const std::string format : {"1", "2"}) {
    SCOPED_TRACE(format);
    StringOutput out;
    Ascgraph library(out);
    SymbolScale scale;
    const std::unique_ptr<FeatureWriter> writer = MakeJobWriter(format, out, library, scale);
    const std::vector<std::function<void()>> features = {
        [&] { writer->Header(); },
        [&] { writer->LineSegment({1000, 1000}, {5000, 1500}); },
        [&] { job_test::Place(*writer, "5", "3", {2500, 3000}); },
        [&] { job_test::Place(*writer, "9", "4", {4000, 4000}); },
        [&] {
          const std::vector<MapPoint> contour = {{1200, 5000}, {2000, 5600}, {3000, 5300}, {4800, 5900}};
          writer->Contour(contour);
        },
        [&] { writer->LineSegment({5000, 1500}, {5200, 5000}); },
    };
    WriteWholeFile(work_.File("Carvelin.asc"), "");
    for (std::size_t i = 0; i < features.size(); ++i) {
      const std::size_t written = out.text().size();
      features[i]();
      AppendToFile(work_.File("Carvelin.asc"), out.text().substr(written));
      // The header draws nothing.
      if (i > 0) {
        ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
      }
    }
    // Emptied where it stands: the page starts over, with nothing drawn.
    const int drawing = std::stoi(Page("carvelinView.drawing()"));
    std::filesystem::resize_file(work_.File("Carvelin.asc"), 0);
    ASSERT_TRUE(browser_.WaitFor("carvelinView.drawing() === " + std::to_string(drawing + 1)));
    ASSERT_NO_FATAL_FAILURE(AwaitKinds({}));
    // Renamed away and back: the same file, the same drawing.
    WriteWholeFile(work_.File("Carvelin.asc"), out.text());
    ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
    std::filesystem::rename(work_.File("Carvelin.asc"), work_.File("kept"));
    ASSERT_TRUE(browser_.WaitFor("carvelinView.status().includes('has gone')")) << Page("carvelinView.status()");
    std::filesystem::rename(work_.File("kept"), work_.File("Carvelin.asc"));
    ASSERT_TRUE(browser_.WaitFor("!carvelinView.status().includes('has gone')"));
    EXPECT_EQ(Page("carvelinView.drawing()"), std::to_string(drawing + 1));
  }
}

// The job's directory removed: the drawing stays with a line saying so,
// and a job in the directory made anew is drawn.
TEST_F(ViewBrowserTest, ADirectoryThatGoesIsSaidSoUntilItComesBack) {
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
  WriteWholeFile(work_.File("Carvelin.asc"), job);
  ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
  const std::string changed = TimeOfChange(work_.File("Carvelin.asc"));
  const std::vector<std::string> kinds = KindsInFile(job);
  std::filesystem::remove_all(work_.path());
  ASSERT_TRUE(browser_.WaitFor("carvelinView.status().includes('directory')")) << Page("carvelinView.status()");
  EXPECT_EQ(Page("carvelinView.status()"),
            "The directory of Carvelin.asc has gone (removed or renamed): the last drawing stays until it comes "
            "back; last change " + changed);
  EXPECT_EQ(Page("carvelinView.kinds().join('|')"), Joined(kinds));
  std::filesystem::create_directory(work_.path());
  WriteWholeFile(work_.File("Carvelin.asc"), "DF;PU;SP1;VS;LT;PU1000,1000;PD2000,2000;");
  ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
  EXPECT_EQ(Page("carvelinView.status().startsWith('Carvelin.asc, HPGL: 1 pen path;')"), "true")
      << Page("carvelinView.status()");
}

// A job far larger than one event's piece of the drawing: the page takes
// its place from the first event and never moves the map while the pieces
// come, and what it draws of them is what it draws of the whole job at
// once (zoomed in and fitted again, the map is drawn anew from all of it).
TEST_F(ViewBrowserTest, ALargeJobIsDrawnInPiecesInItsPlace) {
  constexpr int kFeatures = 20'000;
  bench::GrowingJob job("1");
  WriteWholeFile(work_.File("Carvelin.asc"), job.Grown(kFeatures));
  const std::string drawn = "carvelinView.settled() && carvelinView.features() === " + std::to_string(kFeatures);
  ASSERT_TRUE(browser_.WaitFor(drawn, std::chrono::seconds(60))) << Page("carvelinView.features()");
  // A new page, sent the whole job.
  browser_.Open(view_.address());
  ASSERT_TRUE(browser_.WaitFor(drawn, std::chrono::seconds(60))) << Page("carvelinView.features()");
  EXPECT_EQ(Page("carvelinView.kinds().join('|')"), Joined(KindsInFile(Job())));
  EXPECT_EQ(Page("carvelinView.fits()"), "1");
  const std::string in_pieces = Page(kCanvasHash);
  for (const char* key : {"+", "f"}) {
    browser_.Evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: '" + std::string(key) + "'}))");
    ASSERT_TRUE(browser_.WaitFor("carvelinView.settled()", std::chrono::seconds(60))) << key;
  }
  EXPECT_EQ(Page("carvelinView.fits()"), "2");
  EXPECT_EQ(Page(kCanvasHash), in_pieces);
}

// A job replaced by another that the page fits the same, whose first
// symbol is of another drawing under the same stamp's number: the page
// draws the new job as a page opened on it does, not with the symbol of
// the one before.
TEST_F(ViewBrowserTest, AJobReplacedInTheSameViewIsDrawnWithItsOwnSymbols) {
  const auto job = [](const char* kind, const char* size) {
    return job_test::WriteJob(Language::kAsciiGraphics, [=](FeatureWriter& writer) {
      job_test::Place(writer, kind, size, {3000, 3000});
      writer.LineSegment({1000, 1000}, {5000, 5000});
    });
  };
  // A square box, then an oil producer in its place.
  WriteWholeFile(work_.File("Carvelin.asc"), job("10", "1"));
  ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
  const std::string boxed = Page(kCanvasHash);
  WriteWholeFile(work_.File("Carvelin.next"), job("3", "2"));
  std::filesystem::rename(work_.File("Carvelin.next"), work_.File("Carvelin.asc"));
  ASSERT_TRUE(browser_.WaitFor("carvelinView.drawing() === 2"));
  ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
  const std::string replaced = Page(kCanvasHash);
  EXPECT_NE(replaced, boxed);
  browser_.Open(view_.address());
  ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
  EXPECT_EQ(Page(kCanvasHash), replaced);
}

// What the status line and the legend say of the file as it comes, is
// written and ends, in each language, word for word.
TEST_F(ViewBrowserTest, TheStatusAndTheLegendSayWhatTheFileHolds) {
  const std::string path = work_.File("Carvelin.asc");
  const std::string all_kinds = "line,contour,well symbol,point marker,pen path,newest";
  const std::string legend =
      "[...document.querySelectorAll('#legend li')].filter((item) => !item.hidden)"
      ".map((item) => item.textContent).join(',')";
  // A day ago, the last change is named with its date.
  const auto a_day_ago = [&] {
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(24));
  };
  struct Case {
    const char* what;
    std::function<void()> change;  // nothing for the page as it opens
    std::function<std::string()> status;
    std::string legend;
  };
  const std::vector<Case> cases = {
      {"no file yet", nullptr, [] { return std::string("Carvelin.asc: no such file yet, waiting for it"); },
       all_kinds},
      {"an empty file", [&] { WriteWholeFile(path, ""); },
       [&] { return "Carvelin.asc: no record yet; last change " + TimeOfChange(path); }, all_kinds},
      {"an ASCII graphics job ended",
       [&] { WriteWholeFile(path, job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap)); },
       [&] {
         return "Carvelin.asc, ASCII graphics: 2 lines, 3 contours, 3 well symbols, 1 point marker; ended (its "
                "end record is written); 3 of 3 contours without an elevation; last change " +
                TimeOfChange(path);
       },
       "line,contour,well symbol,point marker,newest"},
      {"an HPGL job still being written, its second pen still down",
       [&] { WriteWholeFile(path, "DF;PU;SP1;VS;LT;PU1000,1000;PD2000,2000;PU3000,1000;PD4000,2000;"); },
       [&] { return "Carvelin.asc, HPGL: 2 pen paths; still being written; last change " + TimeOfChange(path); },
       "pen path,newest"},
      {"a DMPL job of one line, ended",
       [&] {
         WriteWholeFile(path, job_test::WriteJob(Language::kDmpl, [](FeatureWriter& writer) {
                          writer.LineSegment({1000, 1000}, {2000, 2000});
                        }));
       },
       [&] {
         return "Carvelin.asc, DMPL: 1 pen path; ended (its end record is written); last change " +
                TimeOfChange(path);
       },
       "pen path,newest"},
      {"the same, changed a day ago", a_day_ago,
       [&] {
         return "Carvelin.asc, DMPL: 1 pen path; ended (its end record is written); last change " +
                TimeOfChange(path, "%Y-%m-%d %H:%M:%S");
       },
       "pen path,newest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.change) c.change();
    const std::string status = c.status();
    ASSERT_TRUE(browser_.WaitFor("carvelinView.status() === " + JsString(status)))
        << Page("carvelinView.status()") << "\ninstead of " << status;
    EXPECT_EQ(Page(legend), c.legend);
  }
}

// The scale bar and its label stand on a backing of paper where features
// run under them: inside the backing, around the bar and above the label,
// the paper shows (the features only faint through it), where just below
// it the ink does.
TEST_F(ViewBrowserTest, TheScaleBarStandsOnABackingOverTheFeatures) {
  // A ten-inch square of pen strokes a fiftieth of an inch apart.
  std::string plot = "DF;PU;SP1;VS;LT;";
  for (int y = 0; y <= 10000; y += 20) plot += "PU0," + std::to_string(y) + ";PD10000," + std::to_string(y) + ";";
  WriteWholeFile(work_.File("Carvelin.asc"), plot + "PU;SP;\r\n");
  ASSERT_TRUE(browser_.WaitFor("carvelinView.settled() && carvelinView.features() === 501"))
      << Page("carvelinView.features()");
  // Zoomed in about the middle until the strokes fill the canvas.
  for (int i = 0; i < 5; ++i) {
    browser_.Evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: '+'}))");
  }
  ASSERT_TRUE(browser_.WaitFor("carvelinView.settled()"));
  // The farthest that any pixel of two rows of the backing, along its top
  // and along its bottom, and of the rows below it, lies from the paper.
  const std::string farthest =
      "(() => { const b = carvelinView.scaleBarBacking(); const ratio = window.devicePixelRatio || 1; "
      "const map = document.getElementById('map'); const context = map.getContext('2d'); "
      "const paper = [251, 250, 246]; "
      "const off = (top, rows) => { const pixels = context.getImageData(Math.ceil(b.x * ratio), "
      "Math.ceil(top * ratio), Math.floor(b.width * ratio) - 1, rows * ratio).data; let most = 0; "
      "for (let i = 0; i < pixels.length; i += 4) for (let k = 0; k < 3; ++k) "
      "most = Math.max(most, Math.abs(pixels[i + k] - paper[k])); return most; }; "
      "return [off(b.y + 1, 2), off(b.y + b.height - 3, 2), off(b.y + b.height + 1, 6)].join(' '); })()";
  std::istringstream distances(Page(farthest));
  int top = 0, bottom = 0, below = 0;
  ASSERT_TRUE(distances >> top >> bottom >> below) << distances.str();
  EXPECT_LT(top, 40);
  EXPECT_LT(bottom, 40);
  EXPECT_GT(below, 100);
}

// A file that is not well formed shows the reader's message on the page,
// with the drawing as far as it went; the server goes on, and the next
// good file clears the message.
TEST_F(ViewBrowserTest, AMalformedFileShowsTheReadersMessage) {
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
  const std::string good = job.substr(0, job.find("poly\r\n"));
  const std::string bad = good + "poly\r\n3 1 0 0 0 0 1 0  x \r\n";
  const std::string message = ReaderMessage(bad);
  ASSERT_NE(message, "");
  WriteWholeFile(work_.File("Carvelin.asc"), bad);
  ASSERT_TRUE(browser_.WaitFor("carvelinView.message() !== ''"));
  EXPECT_EQ(Page("carvelinView.message()"), message);
  ASSERT_NO_FATAL_FAILURE(AwaitKinds(KindsInFile(good)));
  WriteWholeFile(work_.File("Carvelin.next"), "DF;PU;SP1;VS;LT;PU1000,1000;PD2000,2000;");
  std::filesystem::rename(work_.File("Carvelin.next"), work_.File("Carvelin.asc"));
  ASSERT_TRUE(browser_.WaitFor("carvelinView.message() === ''")) << Page("carvelinView.message()");
  ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
  WriteWholeFile(work_.File("Carvelin.asc"), "%PDF-1.4\n");
  ASSERT_TRUE(browser_.WaitFor("carvelinView.message() !== ''"));
  EXPECT_EQ(Page("carvelinView.message()"), ReaderMessage("%PDF-1.4\n"));
}

// The findings of carvelin-convert --check are listed under the map, and
// every crossing of two contours is ringed on it, until the job mends.
TEST_F(ViewBrowserTest, TheChecksFindingsAreListedAndTheCrossingsRinged) {
  const auto job = [](bool crossing) {
    return job_test::WriteJob(Language::kAsciiGraphics, [crossing](FeatureWriter& writer) {
      writer.LineSegment({1000, 1000}, {11000, 11000});
      const std::vector<MapPoint> across = {{1000, 6000}, {11000, 6000}};
      const std::vector<MapPoint> other = crossing ? std::vector<MapPoint>{{6000, 1000}, {6000, 11000}}
                                                   : std::vector<MapPoint>{{1000, 7000}, {11000, 7000}};
      writer.Contour(across);
      writer.Contour(other);
    });
  };
  WriteWholeFile(work_.File("Carvelin.asc"), job(true));
  ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
  ASSERT_TRUE(browser_.WaitFor("carvelinFindings.count() !== ''")) << Page("carvelinFindings.count()");
  EXPECT_EQ(Page("carvelinFindings.listed().join('|')"),
            "contour 2 crosses contour 3 at 6,6|contour 2 has no elevation|contour 3 has no elevation");
  EXPECT_EQ(Page("carvelinFindings.count()"),
            "2 contours checked, without an attributes file: 1 crossing, 2 contours without an elevation");
  EXPECT_EQ(Page("carvelinFindings.ringedAt(6, 6)"), "true");
  EXPECT_EQ(Page("carvelinFindings.ringedAt(6, 7)"), "false");
  WriteWholeFile(work_.File("Carvelin.next"), job(false));
  std::filesystem::rename(work_.File("Carvelin.next"), work_.File("Carvelin.asc"));
  ASSERT_TRUE(browser_.WaitFor("carvelinFindings.count().endsWith(': 2 contours without an elevation')"))
      << Page("carvelinFindings.count()");
  ASSERT_TRUE(browser_.WaitFor("carvelinView.settled()"));
  EXPECT_EQ(Page("carvelinFindings.listed().join('|')"), "contour 2 has no elevation|contour 3 has no elevation");
  EXPECT_EQ(Page("carvelinFindings.ringedAt(6, 6)"), "false");
}

// The wheel zooms about the pointer, dragging moves the map, the pointer's
// place reads in map inches, and F fits the whole job again.
TEST_F(ViewBrowserTest, TheWheelZoomsDraggingMovesAndFitShowsTheWholeJob) {
  WriteWholeFile(work_.File("Carvelin.asc"), job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap));
  ASSERT_NO_FATAL_FAILURE(ExpectThePageShowsTheFile());
  const std::string where = "carvelinView.screenPoint(...carvelinView.anchor(0))";
  const std::string fitted = Page(where + ".join(' ')");
  // An event of the pointer at canvas point (x, y) plus (dx, dy), in CSS
  // pixels inside the canvas's border.
  const auto pointer = [&](const std::string& event, const std::string& type, const std::string& options = "") {
    browser_.Evaluate("const map = document.getElementById('map'); const box = map.getBoundingClientRect(); "
                      "const [x, y] = " + where + ".map(Math.round); map.dispatchEvent(new " + event + "('" + type +
                      "', {clientX: box.left + map.clientLeft + x + dx, clientY: box.top + map.clientTop + y + dy, "
                      "pointerId: 1, bubbles: true, cancelable: true, " + options + "}))");
  };
  // The wheel over the first road's start: the map grows by e^(0.0015 * 300)
  // about the pointer, which stays over the same point of the map.
  browser_.Evaluate("window.before = [carvelinView.scale(), " + where + "]; window.dx = 0; window.dy = 0");
  pointer("WheelEvent", "wheel", "deltaY: -300");
  EXPECT_EQ(Page("Math.abs(carvelinView.scale() / before[0] - Math.exp(0.45)) < 1e-9"), "true");
  EXPECT_EQ(Page("Math.hypot(" + where + "[0] - before[1][0], " + where + "[1] - before[1][1]) < 1"), "true")
      << Page(where + ".join(' ')") << " was " << Page("before[1].join(' ')");
  // Dragged 50 pixels right and 20 up.
  pointer("PointerEvent", "pointerdown");
  browser_.Evaluate("window.dx = 50; window.dy = -20; window.before = " + where);
  pointer("PointerEvent", "pointermove");
  browser_.Evaluate("window.dx = 0; window.dy = 0");
  pointer("PointerEvent", "pointerup");
  EXPECT_EQ(Page("Math.hypot(" + where + "[0] - before[0] - 50, " + where + "[1] - before[1] + 20) < 1e-6"), "true")
      << Page(where + ".join(' ')") << " was " << Page("before.join(' ')");
  // Drawn anew where the map now stands.
  ASSERT_TRUE(browser_.WaitFor("carvelinView.settled()"));
  EXPECT_EQ(InksAt(0), "line");
  // The pointer over the first road's start (3.048687, 2.948819) reads its
  // place in inches, within the pixel it points at.
  pointer("PointerEvent", "pointermove");
  const std::string reading = Page("document.getElementById('pointer').textContent");
  EXPECT_EQ(Page("(() => { const [, x, y] = '" + reading + "'.match(/^x (\\S+) in, y (\\S+) in$/); "
                 "return Math.abs(x - 3.048687) < 0.005 && Math.abs(y - 2.948819) < 0.005; })()"),
            "true")
      << reading;
  browser_.Evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'f'}))");
  ASSERT_TRUE(browser_.WaitFor("carvelinView.settled()"));
  EXPECT_EQ(Page(where + ".join(' ')"), fitted);
}

}  // namespace
}  // namespace carvelin

namespace carvelin {
namespace {

// The operator's work on the demo job, by pointer and keyboard as on the
// page, each step read back from the attributes file: contours stepped
// down from one elevation, a profile across all three, wells named in
// turn, a road withdrawn and restored, and undone and redone.
class AttributesOnThePageTest : public testing::Test {
 protected:
  AttributesOnThePageTest() {
    WriteWholeFile(work_.File("Carvelin.asc"), ReadWholeFile(CARVELIN_SOURCE_DIR "/samples/demo.asc"));
    view_.emplace(ProgramPath("carvelin-view"), std::vector<std::string>{}, work_.path());
    browser_.Open(view_->address());
    EXPECT_TRUE(browser_.WaitFor("carvelinView.settled() && carvelinView.features() === 8 && carvelinView.version() > 0"));
  }

  std::string Page(const std::string& expression) { return browser_.Evaluate("return " + expression); }

  // Pointer events at map points, through the canvas as a browser sends them.
  void Pointer(const std::string& type, const std::string& map_point) {
    browser_.Evaluate("const map = document.getElementById('map'); const box = map.getBoundingClientRect(); "
                      "const [x, y] = carvelinView.screenPoint(..." + map_point + "); "
                      "map.dispatchEvent(new PointerEvent('" + type + "', {clientX: box.left + map.clientLeft + x, "
                      "clientY: box.top + map.clientTop + y, pointerId: 1, bubbles: true, cancelable: true}))");
  }
  void Click(int index) {
    const std::string at = "carvelinView.anchor(" + std::to_string(index) + ")";
    Pointer("pointerdown", at);
    Pointer("pointerup", at);
  }
  // Waits for the change of a write to come back, and returns the file.
  std::string AfterWrite(int version) {
    EXPECT_TRUE(browser_.WaitFor("carvelinView.version() === " + std::to_string(version)))
        << Page("carvelinView.version()") << " " << Page("carvelinView.message()");
    return ReadWholeFile(work_.File("Carvelin.asc.attributes.csv"));
  }
  void Type(const std::string& id, const std::string& text) {
    browser_.Evaluate("const input = document.getElementById('" + id + "'); input.value = '" + text + "'; "
                      "input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}))");
  }
  void Key(const std::string& key, bool shift) {
    browser_.Evaluate(std::string("document.dispatchEvent(new KeyboardEvent('keydown', {key: '") + key +
                      "', ctrlKey: true, shiftKey: " + (shift ? "true" : "false") + ", bubbles: true}))");
  }

  TemporaryDirectory work_;
  std::optional<ViewProcess> view_;
  BrowserSession browser_{CARVELIN_SOURCE_DIR "/src/testing/browser.py"};
};

constexpr const char* kHeader = "feature,kind,x,y,elevation,name,withdrawn\r\n";

TEST_F(AttributesOnThePageTest, StepsProfilesNamesWithdrawsUndoesAndRedoes) {
  ASSERT_EQ(Page("carvelinView.version()"), "1");
  EXPECT_TRUE(Page("carvelinView.status()").find("; 3 of 3 contours without an elevation;") != std::string::npos)
      << Page("carvelinView.status()");
  // The first contour gets 120; the next is offered 110, the interval of
  // 10 stepped down.
  Click(5);
  EXPECT_EQ(Page("carvelinView.panel().title"), "Feature 6, contour: elevation");
  Type("panel-value", "120");
  EXPECT_EQ(AfterWrite(2), std::string(kHeader) + "6,contour,3.099,3.948,120,,\r\n");
  Click(6);
  EXPECT_EQ(Page("carvelinView.panel().value"), "110");
  Type("panel-value", "110");
  EXPECT_EQ(AfterWrite(3), std::string(kHeader) + "6,contour,3.099,3.948,120,,\r\n7,contour,3.198,5.945,110,,\r\n");
  EXPECT_TRUE(Page("carvelinView.status()").find("; 1 of 3 contours without an elevation;") != std::string::npos)
      << Page("carvelinView.status()");
  // Escape leaves the panel with nothing written; bad input stays on the
  // page and writes nothing.
  Click(7);
  Type("panel-value", "high");
  EXPECT_EQ(Page("carvelinView.message()"), "the elevation \u201chigh\u201d is not a finite number");
  browser_.Evaluate("document.getElementById('panel-value').dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}))");
  EXPECT_EQ(Page("carvelinView.panel() === null"), "true");
  // A profile dragged from above the top contour to below the bottom one
  // crosses them top down: 130, 120, 110.
  browser_.Evaluate("document.getElementById('profile').click()");
  const std::string top = "[carvelinView.anchor(7)[0] + 0.3, carvelinView.anchor(7)[1] + 0.5]";
  const std::string bottom = "[carvelinView.anchor(7)[0] + 0.3, carvelinView.anchor(5)[1] - 0.5]";
  Pointer("pointerdown", top);
  Pointer("pointermove", bottom);
  Pointer("pointerup", bottom);
  // The view counts the contours the line crosses, for the panel to name.
  EXPECT_TRUE(browser_.WaitFor("carvelinView.panel().title === 'Profile across 3 contours: start elevation'"))
      << Page("carvelinView.panel().title");
  Type("panel-value", "130");
  EXPECT_EQ(AfterWrite(4), std::string(kHeader) + "6,contour,3.099,3.948,110,,\r\n7,contour,3.198,5.945,120,,\r\n" +
                               "8,contour,3.798,7.918,130,,\r\n");
  browser_.Evaluate("document.getElementById('profile').click()");
  // The wells named in turn: the second is offered the next number.
  Click(2);
  EXPECT_EQ(Page("carvelinView.panel().title"), "Feature 3, well symbol: name");
  Type("panel-value", "MW-9");
  AfterWrite(5);
  Click(3);
  EXPECT_EQ(Page("carvelinView.panel().value"), "MW-10");
  Type("panel-value", "MW-10");
  const std::string named = std::string(kHeader) + "3,well symbol,4.147,4.896,,MW-9,\r\n" +
                            "4,well symbol,6.704,5.97,,MW-10,\r\n6,contour,3.099,3.948,110,,\r\n" +
                            "7,contour,3.198,5.945,120,,\r\n8,contour,3.798,7.918,130,,\r\n";
  EXPECT_EQ(AfterWrite(6), named);
  // The first road withdrawn and restored.
  Click(0);
  browser_.Evaluate("document.getElementById('withdraw').click()");
  const std::string withdrawn = std::string(kHeader) + "1,line,3.049,2.949,,,yes\r\n" + named.substr(std::string(kHeader).size());
  EXPECT_EQ(AfterWrite(7), withdrawn);
  Click(0);
  EXPECT_EQ(Page("document.getElementById('withdraw').textContent"), "Restore");
  browser_.Evaluate("document.getElementById('withdraw').click()");
  EXPECT_EQ(AfterWrite(8), named);
  // Ctrl+Z undoes the restoring, Ctrl+Shift+Z makes it again.
  Key("z", false);
  EXPECT_EQ(AfterWrite(9), withdrawn);
  Key("Z", true);
  EXPECT_EQ(AfterWrite(10), named);
  EXPECT_EQ(Page("JSON.stringify(carvelinView.attributes())"),
            "[[3,null,\"MW-9\",false],[4,null,\"MW-10\",false],[6,110,\"\",false],[7,120,\"\",false],"
            "[8,130,\"\",false]]");
  // A reload of the page keeps the history.
  browser_.Open(view_->address());
  ASSERT_TRUE(browser_.WaitFor("carvelinView.settled() && carvelinView.version() === 10"));
  Key("z", false);
  EXPECT_EQ(AfterWrite(11), withdrawn);
}

// A profile across the first contour's hump crosses it twice: it keeps the
// value of its first crossing, and the page says so.
TEST_F(AttributesOnThePageTest, AContourCrossedTwiceKeepsItsFirstValue) {
  browser_.Evaluate("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'p'}))");
  const std::string left = "[carvelinView.anchor(5)[0] + 0.3, carvelinView.anchor(5)[1] + 0.35]";
  const std::string right = "[carvelinView.anchor(5)[0] + 4, carvelinView.anchor(5)[1] + 0.35]";
  Pointer("pointerdown", left);
  Pointer("pointermove", right);
  Pointer("pointerup", right);
  EXPECT_TRUE(browser_.WaitFor("carvelinView.panel().title === 'Profile across 1 contour: start elevation'"))
      << Page("carvelinView.panel().title");
  Type("panel-value", "100");
  EXPECT_EQ(AfterWrite(2), std::string(kHeader) + "6,contour,3.099,3.948,100,,\r\n");
  // The answer of the write says it, which may come after its event.
  EXPECT_TRUE(browser_.WaitFor("carvelinView.message() !== ''"));
  EXPECT_EQ(Page("carvelinView.message()"), "crossed more than once, kept the first value: contour 6 (100)");
}

// The page of a second view of the same job shows the attributes and says
// that it only shows them; a write there is refused in red, and waits.
TEST_F(AttributesOnThePageTest, ASecondViewsPageOnlyShows) {
  Click(5);
  Type("panel-value", "120");
  const std::string file = AfterWrite(2);
  ViewProcess second(ProgramPath("carvelin-view"), {}, work_.path());
  browser_.Open(second.address());
  ASSERT_TRUE(browser_.WaitFor("carvelinView.settled() && carvelinView.version() > 0"));
  const std::string line = "another carvelin-view keeps Carvelin.asc.attributes.csv: this one only shows it";
  EXPECT_EQ(Page("carvelinView.message()"), line);
  EXPECT_EQ(Page("JSON.stringify(carvelinView.attributes())"), "[[6,120,\"\",false]]");
  Click(6);
  Type("panel-value", "110");
  ASSERT_TRUE(browser_.WaitFor("carvelinView.pending() && carvelinView.message().includes('not saved')"));
  EXPECT_EQ(Page("carvelinView.message()"), line + "\n" + line + " (not saved: Enter in the panel tries again)");
  EXPECT_EQ(Page("getComputedStyle(document.getElementById('message')).color"), "rgb(176, 0, 32)");
  EXPECT_EQ(ReadWholeFile(work_.File("Carvelin.asc.attributes.csv")), file);
}

}  // namespace
}  // namespace carvelin
