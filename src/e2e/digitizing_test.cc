// Whole jobs through every digitizing mode: the real carvelin in a
// terminal, the simulated tablet on its line, and the files it leaves.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "catalogue/symbol_catalogue.h"
#include "catalogue/symbol_selection.h"
#include "companion/drawing_comparison.h"
#include "e2e/digitizer_test_support.h"
#include "e2e/pty_session.h"
#include "geometry/alignment.h"
#include "output/ascii_graphics_writer.h"
#include "output/dmpl_writer.h"
#include "output/hp2xx_log.h"
#include "output/hpgl_writer.h"
#include "output/job_writer.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

std::string BinaryPath(const char* name) { return std::string(CARVELIN_BINARY_DIR) + "/" + name; }

// Runs a program to its end; its exit status.
int RunCommand(const std::vector<std::string>& command) {
  std::string line;
  for (const std::string& word : command) line += "'" + word + "' ";
  const int status = std::system((line + ">/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The reference line: level, from (1000, 1000) to (9000, 1000).
const Alignment kAlignment = AlignmentOf(1000, 1000, 9000, 1000);
constexpr const char* kAlignmentClicks = "click 1000 1000 1\nclick 9000 1000 1\n";

// One job's part of the tablet script and what the job writes of it.
struct JobPart {
  std::string clicks;
  std::function<void(FeatureWriter&)> write;
};

// Counts, as the map has them.
MapPoint At(float x, float y) { return MapTransform(kAlignment, x, y); }

// A refused button, a segment, and a first endpoint dropped by button 2.
JobPart Lines() {
  return {"click 6000 1000 1\nclick 5 5 3\nclick 7200 1850 1\nclick 2000 1000 1\nclick 0 0 2\n",
          [](FeatureWriter& w) { w.LineSegment(At(6000, 1000), At(7200, 1850)); }};
}

// Where a symbol of `kind` at `size` is placed: a grid over the map.
MapPoint SymbolSpot(int kind, int size) {
  return {static_cast<float>(1500 + 600 * kind), static_cast<float>(1500 + 700 * size)};
}

// Every kind at every size, each placed once; a refused button once.
JobPart Symbols() {
  JobPart part;
  part.clicks = "click 5 5 6\n";
  for (int size = 1; size <= 4; ++size) {
    for (int kind = 1; kind <= 11; ++kind) {
      const MapPoint spot = SymbolSpot(kind, size);
      part.clicks += "click " + std::to_string(static_cast<int>(spot.x)) + " " +
                     std::to_string(static_cast<int>(spot.y)) + " 1\nclick 0 0 2\n";
    }
  }
  part.write = [](FeatureWriter& w) {
    for (int size = 1; size <= 4; ++size) {
      for (const KindRow& kind : SymbolCatalogue::Kinds()) {
        SymbolSelection selection;
        selection.size = std::to_string(size);
        selection.kind = kind.code;
        selection.marker_size = SymbolCatalogue::FindSize(selection.size)->marker_size;
        const MapPoint spot = SymbolSpot(std::stoi(std::string(kind.code)), size);
        const MapPoint at = At(spot.x, spot.y);
        if (kind.symbol_class == SymbolClass::kWellSymbol) {
          selection.definition_name = *SymbolCatalogue::DefinitionName(kind.code, selection.size);
          w.WellSymbolChosen(selection);
          w.WellSymbol(selection, at);
        } else {
          selection.marker_code = *SymbolCatalogue::MarkerCode(kind.code);
          w.PointMarker(selection, at);
        }
      }
    }
  };
  return part;
}

// The keys of the symbol menus for Symbols(): the refused click comes in
// the first loop, every later loop takes one click and button 2.
std::vector<std::string> SymbolAnswers() {
  std::vector<std::string> answers;
  for (int size = 1; size <= 4; ++size) {
    if (size > 1) answers.push_back("0");
    answers.push_back(std::to_string(size));
    for (int kind = 1; kind <= 11; ++kind) answers.push_back(std::to_string(kind));
  }
  answers.push_back("12");
  return answers;
}

// Two strokes: a contour ended by its release, one ended by button 2 in its
// middle, then after a refused button a contour of one point; button 2 at
// the start of the next contour leaves.
JobPart Contours() {
  return {"stroke\n300 100 1\n350 150 1\n400 120 1\n400 120 0\n"
          "500 200 1\n550 220 1\n550 220 2\nend\n"
          "stroke\n600 300 1\n600 300 7\n620 310 1\n620 310 0\n0 0 2\nend\n",
          [](FeatureWriter& w) {
            const std::vector<MapPoint> first = {At(3000, 1000), At(3500, 1500), At(4000, 1200)};
            const std::vector<MapPoint> second = {At(5000, 2000), At(5500, 2200)};
            const std::vector<MapPoint> third = {At(6200, 3100)};
            w.Contour(first);
            w.Contour(second);
            w.Contour(third);
          }};
}

// The file each language's job writes, with the run's symbol state shared
// as the program shares it.
std::string ExpectedFile(const std::string& format, SymbolScale& scale) {
  StringOutput out;
  Ascgraph library(out);
  const auto writer = MakeJobWriter(format, out, library, scale);
  writer->Header();
  for (const JobPart& part : {Lines(), Symbols(), Contours()}) part.write(*writer);
  writer->Trailer();
  return out.text();
}

class DigitizingRunTest : public ::testing::Test {
 protected:
  // Starts the program on `script` after the alignment clicks and leads it
  // to the output-type menu.
  void Start(const std::string& script) {
    WriteWholeFile(tablet_files_.File("map.tablet"), kAlignmentClicks + script);
    ASSERT_NO_FATAL_FAILURE(StartOn(tablet_files_.File("map.tablet")));
  }

  // Starts the program on the tablet script at `script_path` and leads it
  // through the alignment, whose clicks the script begins with.
  // The program opens `device` when it is given, else the tablet's own.
  void StartOn(const std::string& script_path, const std::string& device = "") {
    tablet_.emplace(BinaryPath("tablet-sim"), script_path, tablet_files_.File("received"));
    session_.emplace(std::vector<std::string>{BinaryPath("carvelin"), "--com1",
                                              device.empty() ? tablet_->device() : device},
                     work_.path());
    ASSERT_NO_FATAL_FAILURE(WalkToOutputTypeMenu(*session_));
  }

  void StartJob(const std::string& format) { ASSERT_NO_FATAL_FAILURE(ChooseOutputType(*session_, format)); }
  void Digitize(const std::string& mode, const std::vector<std::string>& answers = {}) {
    ASSERT_NO_FATAL_FAILURE(RunMode(*session_, mode, answers));
  }
  void EndJob(const std::string& name) { ASSERT_NO_FATAL_FAILURE(EndJobAs(*session_, name)); }

  // One job in `format` through the three modes, renamed to `name`.
  void Job(const std::string& format, const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(StartJob(format));
    ASSERT_NO_FATAL_FAILURE(Digitize("1"));
    ASSERT_NO_FATAL_FAILURE(Digitize("2", SymbolAnswers()));
    ASSERT_NO_FATAL_FAILURE(Digitize("3"));
    ASSERT_NO_FATAL_FAILURE(EndJob(name));
  }

  void Quit() {
    session_->Answer("1");
    ASSERT_EQ(session_->WaitForExit(), 0);
    EXPECT_EQ(session_->TerminalLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(tablet_->Stop(), 0);
  }

  std::string Output(const std::string& name) const { return ReadWholeFile(work_.File(name)); }

  TemporaryDirectory tablet_files_;
  TemporaryDirectory work_;
  std::optional<TabletSimProcess> tablet_;
  std::optional<PtySession> session_;
};

TEST_F(DigitizingRunTest, AJobInEachLanguageThroughEveryMode) {
  std::string script;
  for (int job = 0; job < 3; ++job) {
    for (const JobPart& part : {Lines(), Symbols(), Contours()}) script += part.clicks;
  }
  ASSERT_NO_FATAL_FAILURE(Start(script));
  const std::string formats[] = {"1", "2", "3"};
  const std::string names[] = {"map.asc", "map.hpgl", "map.dmpl"};
  for (int job = 0; job < 3; ++job) {
    ASSERT_NO_FATAL_FAILURE(Job(formats[job], names[job]));
    if (job < 2) session_->Answer("2");
  }
  ASSERT_NO_FATAL_FAILURE(Quit());

  SymbolScale scale;
  for (int job = 0; job < 3; ++job) {
    SCOPED_TRACE(names[job]);
    EXPECT_EQ(Output(names[job]), ExpectedFile(formats[job], scale));
  }
  const std::optional<std::string> log = Hp2xxLog(Output("map.hpgl"), tablet_files_.path());
  if (log) ExpectHp2xxTookEverything(*log);
  // Per job: a prompt for each of the five clicks of the lines, the 89 of
  // the symbols, the stream switched on, off, on again after button 2 in
  // the middle of a contour, and off.
  std::string job_commands = std::string(5 + 89, 'B');
  std::string sent;
  for (const char c : job_commands) sent += std::string(1, c) + "\r";
  sent += "d@I*\rjB\rd@I*\rjB\r";
  EXPECT_EQ(ReadWholeFile(tablet_files_.File("received")), "j aB\rB\r" + sent + sent + sent);
}

// A stroke of 2,000 reports sent as fast as the line takes them: none is
// lost, and the line is written in pieces of the table's size that share
// their ends.
TEST_F(DigitizingRunTest, ALongStreamLosesNoReport) {
  constexpr int kReports = 2000;
  std::string stroke = "stroke\n";
  std::vector<MapPoint> line;
  for (int i = 0; i < kReports; ++i) {
    const int x = 150 + i % 1000;
    const int y = 150 + i / 1000 * 100 + i % 7;
    stroke += std::to_string(x) + " " + std::to_string(y) + " 1\n";
    line.push_back(At(static_cast<float>(x * 10), static_cast<float>(y * 10)));
  }
  stroke += "100 100 0\n100 100 2\nend\n";
  ASSERT_NO_FATAL_FAILURE(Start(stroke));
  ASSERT_NO_FATAL_FAILURE(StartJob("2"));
  ASSERT_NO_FATAL_FAILURE(Digitize("3"));
  ASSERT_NO_FATAL_FAILURE(EndJob(""));
  ASSERT_NO_FATAL_FAILURE(Quit());

  StringOutput expected;
  SymbolScale scale;
  HpglWriter writer(expected, scale);
  writer.Header();
  for (std::size_t start = 0; start + 1 < line.size(); start += 499) {
    writer.Contour(std::span(line).subspan(start, std::min<std::size_t>(500, line.size() - start)));
  }
  writer.Trailer();
  EXPECT_EQ(Output("Carvelin.asc"), expected.text());
}

// Each feature is handed to the system before the next tablet read: a run
// killed while it waits for the tablet has every finished feature in its
// file.
TEST_F(DigitizingRunTest, AKilledRunKeepsEveryFinishedFeature) {
  ASSERT_NO_FATAL_FAILURE(Start("click 6000 1000 1\nclick 7000 1000 1\nclick 0 0 2\n"
                                "stroke\n300 100 1\n350 150 1\n350 150 0\n400 100 1\nend\n"));
  ASSERT_NO_FATAL_FAILURE(StartJob("3"));
  ASSERT_NO_FATAL_FAILURE(Digitize("1"));
  session_->Answer("3");
  // The last report shown is the first point of a contour in progress.
  ASSERT_NO_FATAL_FAILURE(AwaitRow(*session_, 24, " 4000          1000          1             1 "));
  session_->Signal(SIGKILL);
  ASSERT_EQ(session_->WaitForExit(), 128 + SIGKILL);
  StringOutput expected;
  SymbolScale scale;
  DmplWriter writer(expected, scale);
  writer.Header();
  writer.LineSegment(At(6000, 1000), At(7000, 1000));
  const std::vector<MapPoint> contour = {At(3000, 1000), At(3500, 1500)};
  writer.Contour(contour);
  EXPECT_EQ(Output("Carvelin.asc"), expected.text());
}

// The README's demo job, digitized once in each language from the sample
// map: the ASCII graphics file is the one the project ships, converted it
// draws what the job digitized in HPGL and DMPL draws, and the two plotter
// files give the same picture.
TEST_F(DigitizingRunTest, TheDemoJobInEachLanguage) {
  const std::string names[] = {"demo.asc", "demo.hpgl", "demo.dmpl"};
  for (int job = 0; job < 3; ++job) {
    SCOPED_TRACE(names[job]);
    ASSERT_NO_FATAL_FAILURE(StartOn(CARVELIN_SOURCE_DIR "/samples/demo.tablet"));
    ASSERT_NO_FATAL_FAILURE(StartJob(std::to_string(job + 1)));
    ASSERT_NO_FATAL_FAILURE(Digitize("1"));
    ASSERT_NO_FATAL_FAILURE(Digitize("2", {"2", "3", "10", "12"}));
    ASSERT_NO_FATAL_FAILURE(Digitize("3"));
    ASSERT_NO_FATAL_FAILURE(Digitize("3"));
    ASSERT_NO_FATAL_FAILURE(EndJob(names[job]));
    ASSERT_NO_FATAL_FAILURE(Quit());
  }
  EXPECT_EQ(Output("demo.asc"), ReadWholeFile(CARVELIN_SOURCE_DIR "/samples/demo.asc"));
  for (const std::string plotter : {"hpgl", "dmpl"}) {
    SCOPED_TRACE(plotter);
    const std::string converted = work_.File("converted." + plotter);
    ASSERT_EQ(RunCommand({BinaryPath("carvelin-convert"), work_.File("demo.asc"), "-o", converted}), 0);
    drawing_test::ExpectSameDrawing(ReadWholeFile(converted), Output("demo." + plotter));
    ASSERT_EQ(RunCommand({BinaryPath("carvelin-plot"), work_.File("demo." + plotter), "-o",
                          work_.File(plotter + ".svg")}),
              0);
  }
  EXPECT_EQ(ReadWholeFile(work_.File("hpgl.svg")), ReadWholeFile(work_.File("dmpl.svg")));
  EXPECT_NE(ReadWholeFile(work_.File("hpgl.svg")), "");
}

// The tablet's line goes away in the middle of a contour and comes back
// (a USB adapter pulled and plugged in again, here a link re-pointed to a
// new simulated tablet): the device message stands on the bottom row, and
// after a key the program opens the line again, asks the tablet to stream
// once more and finishes the contour with the points taken before.
TEST_F(DigitizingRunTest, ATabletLostInTheMiddleOfAContourIsAskedAgain) {
  const std::string link = tablet_files_.File("tablet");
  WriteWholeFile(tablet_files_.File("first.tablet"),
                 std::string(kAlignmentClicks) + "stroke\n300 100 1\n350 150 1\nend\n");
  TabletSimProcess first(BinaryPath("tablet-sim"), tablet_files_.File("first.tablet"),
                         tablet_files_.File("first.received"));
  ASSERT_EQ(symlink(first.device().c_str(), link.c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(StartOn(tablet_files_.File("first.tablet"), link));
  ASSERT_NO_FATAL_FAILURE(StartJob("2"));
  session_->Answer("3");
  ASSERT_NO_FATAL_FAILURE(AwaitRow(*session_, 21, " 3499.998      1500.009      1             2 "));

  EXPECT_EQ(first.Stop(), 0);
  const std::string message = "Device I/O Error - Check digitizer - Press any key to continue";
  ASSERT_NO_FATAL_FAILURE(AwaitRow(*session_, 25, message + std::string(80 - message.size(), ' ')));
  const ScreenRows with_message = session_->Screen();
  EXPECT_EQ(with_message[2], "                  Contour Menu");

  WriteWholeFile(tablet_files_.File("second.tablet"), "stroke\n400 120 1\n400 120 0\n0 0 2\nend\n");
  TabletSimProcess second(BinaryPath("tablet-sim"), tablet_files_.File("second.tablet"),
                          tablet_files_.File("second.received"));
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(second.device().c_str(), link.c_str()), 0);
  session_->Type("k");
  ASSERT_NO_FATAL_FAILURE(AwaitMainMenuAgain(*session_));
  ASSERT_NO_FATAL_FAILURE(EndJob(""));
  session_->Answer("1");
  ASSERT_EQ(session_->WaitForExit(), 0);
  EXPECT_EQ(second.Stop(), 0);

  StringOutput expected;
  SymbolScale scale;
  HpglWriter writer(expected, scale);
  writer.Header();
  const std::vector<MapPoint> contour = {At(3000, 1000), At(3500, 1500), At(4000, 1200)};
  writer.Contour(contour);
  writer.Trailer();
  EXPECT_EQ(Output("Carvelin.asc"), expected.text());
  EXPECT_EQ(ReadWholeFile(tablet_files_.File("second.received")), "d@I*\rjB\r");
}

}  // namespace
}  // namespace carvelin
