// Whole jobs through every digitizing mode: the real carvelin in a
// terminal, the simulated tablet on its line, and the files it leaves. The
// files and screens are compared with the ones kept under golden/, which
// were written once and checked by hand against the formats the program
// writes: they do not come from the program's own writers.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/drawing_comparison.h"
#include "testing/digitizer_test_support.h"
#include "testing/pty_session.h"
#include "testing/test_tool.h"
#include "testing/hp2xx_log.h"

namespace carvelin {
namespace {

// The reference line: level, from (1000, 1000) to (9000, 1000). A point
// level with the origin keeps its raw coordinates on the map.
constexpr const char* kAlignmentClicks = "click 1000 1000 1\nclick 9000 1000 1\n";

std::string Golden(const std::string& name) {
  return ReadWholeFile(CARVELIN_SOURCE_DIR "/src/e2e/golden/" + name);
}

// A screen kept under golden/: its 25 rows, one a line.
ScreenRows GoldenScreen(const std::string& name) {
  ScreenRows rows;
  std::istringstream text(Golden(name));
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  return rows;
}

// A refused button, a segment, and a first endpoint dropped by button 2.
constexpr const char* kLines = "click 6000 1000 1\nclick 5 5 3\nclick 7200 1850 1\nclick 2000 1000 1\nclick 0 0 2\n";

// Every kind at every size, each placed once on a grid over the map; a
// refused button once.
std::string Symbols() {
  std::string clicks = "click 5 5 6\n";
  for (int size = 1; size <= 4; ++size) {
    for (int kind = 1; kind <= 11; ++kind) {
      clicks += "click " + std::to_string(1500 + 600 * kind) + " " + std::to_string(1500 + 700 * size) +
                " 1\nclick 0 0 2\n";
    }
  }
  return clicks;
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
constexpr const char* kContours =
    "stroke\n300 100 1\n350 150 1\n400 120 1\n400 120 0\n"
    "500 200 1\n550 220 1\n550 220 2\nend\n"
    "stroke\n600 300 1\n600 300 7\n620 310 1\n620 310 0\n0 0 2\nend\n";

// A number of stream units on the map, in inches: hundredths of the units,
// without trailing zeros and without a zero before the point.
std::string Inches(int units) {
  const std::string whole = units >= 100 ? std::to_string(units / 100) : "";
  std::string hundredths = std::to_string(100 + units % 100).substr(1);
  while (!hundredths.empty() && hundredths.back() == '0') hundredths.pop_back();
  return hundredths.empty() ? whole : whole + "." + hundredths;
}

// What a contour of the points at stream x `xs`, all level with the origin,
// writes in `format`, told from the written formats: tablet counts in the
// plotter languages, inches in a poly record of ASCII graphics.
std::string LevelContour(const std::string& format, const std::vector<int>& xs) {
  std::string text;
  if (format == "1") {
    const std::string count = std::to_string(xs.size());
    text = "poly\r\n3 1 0 0 0 0 1 0  " + count + " \r\n";
    for (std::size_t i = 0; i < xs.size(); ++i) {
      text += " " + Inches(xs[i]) + "   1   " + std::to_string(i) + "   " + std::to_string(i + 1) + "   " +
              std::to_string(xs.size() + 1) + " \r\n";
    }
    return text;
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const std::string point = std::to_string(xs[i] * 10) + ",1000";
    text += format == "2" ? (i == 0 ? "PU" : "PD") + point + ";" : (i == 0 ? " U " : " D ") + point;
  }
  return text;
}

const std::string kHeaders[] = {"", "", "DF;PU;SP1;VS;LT;", ";: ETO3 U H A EC1 P1 LO "};
const std::string kTrailers[] = {"", "EOF\r\n", ";SP;\r\n", "U P0\r\n"};

class DigitizingRunTest : public ::testing::Test {
 protected:
  // Starts the program on `script` after the alignment clicks and leads it
  // to the output-type menu.
  void Start(const std::string& script) {
    WriteWholeFile(tablet_files_.File("map.tablet"), kAlignmentClicks + script);
    ASSERT_NO_FATAL_FAILURE(StartOn(tablet_files_.File("map.tablet")));
  }

  // Starts the program, under `tracer_` when there is one, on the tablet
  // script at `script_path` and leads it through the alignment, whose
  // clicks the script begins with, to the output-type menu. The program
  // opens `device` when it is given, else the tablet's own.
  void StartOn(const std::string& script_path, const std::string& device = "") {
    tablet_.emplace(ProgramPath("tablet-sim"), script_path, tablet_files_.File("received"));
    // The program runs under `tracer_` when there is one.
    std::vector<std::string> command = tracer_;
    command.insert(command.end(), {ProgramPath("carvelin"), "--com1", device.empty() ? tablet_->device() : device});
    session_.emplace(command, work_.path());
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

  // The screen once it shows `expected`, or the last one seen.
  ScreenRows AwaitScreen(const ScreenRows& expected) const {
    return session_->WaitForScreen([&](const ScreenRows& shown) { return shown == expected; });
  }

  TemporaryDirectory tablet_files_;
  TemporaryDirectory work_;
  std::vector<std::string> tracer_;
  std::optional<TabletSimProcess> tablet_;
  std::optional<PtySession> session_;
};

// The sanitizers' options for a traced program: LeakSanitizer cannot work
// under ptrace and would end the run, so a sanitized build's leak check is
// left to the runs that are not traced.
std::string AsanOptionsUnderATracer() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options != nullptr ? std::string(options) + ":" : "") + "detect_leaks=0";
}

// Whether strace's `line` is the program waiting for a full terminal to
// take more: a write it refused, or a wait for room. How often the program
// meets a full terminal is the terminal emulator's pace, which a busy
// machine slows (tmux here), not a cost of taking the reports.
bool WaitsForTheTerminal(const std::string& line) {
  return (line.starts_with("write(") && line.find("= -1 EAGAIN") != std::string::npos) ||
         (line.starts_with("ppoll(") && line.substr(0, line.find(']')).find("POLLOUT") != std::string::npos);
}

// The system calls the traced program made while the tablet streamed: in
// strace's output, the calls after each write of the stream command up to
// the write that stops the stream, but for its waits for a full terminal
// (with the signal masks set about each wait).
std::vector<int> CallsWhileStreaming(const std::string& trace) {
  std::vector<int> counts;
  std::istringstream lines(trace);
  std::optional<std::vector<std::string>> streaming;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("\"jB\\r\"") != std::string::npos && streaming) {
      const std::vector<std::string>& calls = *streaming;
      const auto waits = [&calls](std::size_t at) { return at < calls.size() && WaitsForTheTerminal(calls[at]); };
      int counted = 0;
      for (std::size_t i = 0; i < calls.size(); ++i) {
        const bool masks_a_wait = calls[i].starts_with("rt_sigprocmask(") && ((i > 0 && waits(i - 1)) || waits(i + 1));
        if (!waits(i) && !masks_a_wait) ++counted;
      }
      counts.push_back(counted);
      streaming.reset();
    } else if (line.find("\"d@I*\\r\"") != std::string::npos) {
      streaming.emplace();
    } else if (streaming && !line.empty() && std::islower(static_cast<unsigned char>(line[0]))) {
      streaming->push_back(line);
    }
  }
  return counts;
}

TEST_F(DigitizingRunTest, AJobInEachLanguageThroughEveryMode) {
  std::string script;
  for (int job = 0; job < 3; ++job) script += kLines + Symbols() + kContours;
  ASSERT_NO_FATAL_FAILURE(Start(script));
  const std::string formats[] = {"1", "2", "3"};
  const std::string names[] = {"map.asc", "map.hpgl", "map.dmpl"};
  for (int job = 0; job < 3; ++job) {
    ASSERT_NO_FATAL_FAILURE(Job(formats[job], names[job]));
    if (job < 2) session_->Answer("2");
  }
  ASSERT_NO_FATAL_FAILURE(Quit());

  EXPECT_EQ(Output("map.asc"), Golden("every_mode.asc"));
  EXPECT_EQ(Output("map.hpgl"), Golden("every_mode.hpgl"));
  EXPECT_EQ(Output("map.dmpl"), Golden("every_mode.dmpl"));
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

// A stroke of 20,000 reports in each language, sent as fast as the line
// takes them (far more than a 12,000-byte buffer holds): every report
// reaches the file, in pieces of the table's size that share their ends,
// and taking them costs the program at most one system call for ten
// reports, screen and file included (strace counts the calls from the
// stream's start to its stop, but for the waits for a terminal that a busy
// machine keeps from draining the screen).
TEST_F(DigitizingRunTest, AFloodOfReportsIsTakenWholeInEachLanguage) {
  constexpr int kReports = 20'000;
  std::vector<int> xs;
  std::string stroke = "stroke\n";
  for (int i = 0; i < kReports; ++i) {
    xs.push_back(101 + i % 1000);
    stroke += std::to_string(xs.back()) + " 100 1\n";
  }
  stroke += "100 100 0\n100 100 2\nend\n";
  tracer_ = {"strace", "-E", AsanOptionsUnderATracer(), "-o", tablet_files_.File("trace")};
  ASSERT_NO_FATAL_FAILURE(Start(stroke + stroke + stroke));
  const std::string names[] = {"", "flood.asc", "flood.hpgl", "flood.dmpl"};
  for (int format = 1; format <= 3; ++format) {
    ASSERT_NO_FATAL_FAILURE(StartJob(std::to_string(format)));
    ASSERT_NO_FATAL_FAILURE(Digitize("3"));
    ASSERT_NO_FATAL_FAILURE(EndJob(names[format]));
    if (format < 3) session_->Answer("2");
  }
  ASSERT_NO_FATAL_FAILURE(Quit());

  for (int format = 1; format <= 3; ++format) {
    SCOPED_TRACE(names[format]);
    std::string expected = kHeaders[format];
    for (std::size_t start = 0; start + 1 < xs.size(); start += 499) {
      const auto end = xs.begin() + static_cast<long>(std::min(start + 500, xs.size()));
      expected += LevelContour(std::to_string(format), std::vector<int>(xs.begin() + static_cast<long>(start), end));
    }
    expected += kTrailers[format];
    EXPECT_TRUE(Output(names[format]) == expected)
        << Output(names[format]).size() << " bytes written, " << expected.size() << " expected";
  }
  const std::vector<int> calls = CallsWhileStreaming(ReadWholeFile(tablet_files_.File("trace")));
  ASSERT_EQ(calls.size(), 3u);
  for (const int count : calls) EXPECT_LE(count, kReports / 10);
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
  // The segment, then the contour's two points: (3500, 1500) lies above the
  // origin and is turned by the transform's rounded quarter turn.
  EXPECT_EQ(Output("Carvelin.asc"), ";: ETO3 U H A EC1 P1 LO U 6000,1000 D 7000,1000  U 3000,1000 D 3499.998,1500.009");
}

// The README's demo job, digitized once in each language from the sample
// map: the ASCII graphics file is the one the project ships, the plotter
// files are the ones kept under golden/; converted, the ASCII graphics file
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
  EXPECT_EQ(Output("demo.hpgl"), Golden("demo.hpgl"));
  EXPECT_EQ(Output("demo.dmpl"), Golden("demo.dmpl"));
  for (const std::string plotter : {"hpgl", "dmpl"}) {
    SCOPED_TRACE(plotter);
    const std::string converted = work_.File("converted." + plotter);
    const ProgramRun conversion = RunProgram({ProgramPath("carvelin-convert"), work_.File("demo.asc"), "-o", converted});
    ASSERT_EQ(conversion.status, 0) << conversion.err;
    drawing_test::ExpectSameDrawing(ReadWholeFile(converted), Output("demo." + plotter));
    const ProgramRun plot =
        RunProgram({ProgramPath("carvelin-plot"), work_.File("demo." + plotter), "-o", work_.File(plotter + ".svg")});
    ASSERT_EQ(plot.status, 0) << plot.err;
  }
  EXPECT_EQ(ReadWholeFile(work_.File("hpgl.svg")), ReadWholeFile(work_.File("dmpl.svg")));
  EXPECT_NE(ReadWholeFile(work_.File("hpgl.svg")), "");
}

// One whole screen of each mode, as the operator sees it while the mode
// waits for the tablet: the tablet's script ends there. Lines in an ASCII
// graphics job, scrolled under the fixed head; the water injection symbol
// in an HPGL job, whose long name is cut short in its zone; contours in a
// DMPL job, scrolled under the fixed contour menu.
TEST_F(DigitizingRunTest, EachModesScreenWhole) {
  struct Case {
    std::string format;
    std::string mode;
    std::vector<std::string> answers;
    std::string script;
    std::string screen;
  };
  std::string segments;
  for (int i = 0; i < 7; ++i) {
    segments += "click " + std::to_string(1500 + 1000 * i) + " 1000 1\nclick " + std::to_string(2000 + 1000 * i) +
                " " + std::to_string(1500 + 700 * i) + " 1\n";
    if (i == 3) segments += "click 5 5 4\n";
  }
  std::string wells;
  for (int i = 0; i < 10; ++i) wells += "click " + std::to_string(1200 + 1300 * i) + " " + std::to_string(900 + 40 * i) + " 1\n";
  std::string stroke = "stroke\n";
  for (int i = 0; i < 5; ++i) stroke += std::to_string(150 + 10 * i) + " " + std::to_string(100 + 25 * i) + " 1\n";
  stroke += "200 225 0\n260 40 1\n270 35 1\nend\n";
  const Case cases[] = {
      {"1", "1", {}, segments, "lines.screen"},
      {"2", "2", {"3", "6"}, wells, "symbols.screen"},
      {"3", "3", {}, stroke, "contours.screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_NO_FATAL_FAILURE(Start(c.script));
    ASSERT_NO_FATAL_FAILURE(StartJob(c.format));
    session_->Answer(c.mode);
    for (const std::string& answer : c.answers) session_->Answer(answer);
    const ScreenRows expected = GoldenScreen(c.screen);
    ASSERT_EQ(expected.size(), 25u);
    EXPECT_EQ(AwaitScreen(expected), expected);
    session_->Signal(SIGTERM);
    EXPECT_EQ(session_->WaitForExit(), 128 + SIGTERM);
  }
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
  TabletSimProcess first(ProgramPath("tablet-sim"), tablet_files_.File("first.tablet"),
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
  TabletSimProcess second(ProgramPath("tablet-sim"), tablet_files_.File("second.tablet"),
                          tablet_files_.File("second.received"));
  ASSERT_EQ(unlink(link.c_str()), 0);
  ASSERT_EQ(symlink(second.device().c_str(), link.c_str()), 0);
  session_->Type("k");
  ASSERT_NO_FATAL_FAILURE(AwaitMainMenuAgain(*session_));
  ASSERT_NO_FATAL_FAILURE(EndJob(""));
  session_->Answer("1");
  ASSERT_EQ(session_->WaitForExit(), 0);
  EXPECT_EQ(second.Stop(), 0);

  EXPECT_EQ(Output("Carvelin.asc"), "DF;PU;SP1;VS;LT;PU3000,1000;PD3499.998,1500.009;PD3999.999,1200.011;;SP;\r\n");
  EXPECT_EQ(ReadWholeFile(tablet_files_.File("second.received")), "d@I*\rjB\r");
}

}  // namespace
}  // namespace carvelin
