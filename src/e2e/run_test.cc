// The real programs, end to end: carvelin on a pseudo-terminal driven by
// tmux, with tablet-sim as its tablet.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "testing/pty_session.h"
#include "testing/test_tool.h"
#include "testing/test_pseudo_terminal.h"
#include "tablet/simulated_tablet.h"
#include "tablet/tablet_script.h"

namespace carvelin {
namespace {

// Every file of `directory` with its contents.
std::map<std::string, std::string> FilesIn(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    files[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
  }
  return files;
}

std::string Blanks(int count) { return std::string(count, ' '); }

// A screen with `rows` (numbered from 1) and nothing on the others.
ScreenRows ScreenWith(const std::map<int, std::string>& rows) {
  ScreenRows screen(PtySession::kRows);
  for (const auto& [row, text] : rows) screen[row - 1] = text;
  return screen;
}

ScreenRows AwaitScreen(const PtySession& session, const ScreenRows& expected) {
  return session.WaitForScreen([&](const ScreenRows& screen) { return screen == expected; });
}

const std::string kFullBlock = "\u2588";

// A row of the title banner: 9 blanks, then blanks and full blocks only.
bool IsBannerRow(const std::string& row) {
  if (!row.starts_with(Blanks(9))) return false;
  bool has_block = false;
  for (std::size_t i = 0; i < row.size();) {
    if (row.compare(i, kFullBlock.size(), kFullBlock) == 0) {
      has_block = true;
      i += kFullBlock.size();
    } else if (row[i] == ' ') {
      ++i;
    } else {
      return false;
    }
  }
  return has_block;
}

const std::string kTitlePressReturn = Blanks(23) + "PRESS RETURN TO CONTINUE";
const char kBannerChecked[] = "(banner row)";

const ScreenRows kTitleScreen = ScreenWith({
    {3, kBannerChecked},
    {4, kBannerChecked},
    {5, kBannerChecked},
    {6, kBannerChecked},
    {7, kBannerChecked},
    {8, kBannerChecked},
    {10, Blanks(12) + "Welcome to Carvelin 1.1 for the SummaSketch Plus"},
    {12, "  Carvelin digitizes lines, points, and contours and outputs an ASCII, HPGL,"},
    {13, "  or DMPL File which can be imported into many CAD, Contouring and other"},
    {14, "  graphics programs."},
    {16, kTitlePressReturn},
});

const ScreenRows kPortPrompt = ScreenWith({
    {1, Blanks(6) + "Which COM port is your digitizer using?"},
    {3, Blanks(7) + "Enter 1 for COM1 or 2 for COM2:"},
});

const ScreenRows kTabletCheck = ScreenWith({
    {6, Blanks(5) + "Resolution in X and Y directions :" + " 11700 " + Blanks(10) + " 11700 "},
    {8, Blanks(5) + "11700,  11700  mean digitizer is working properly at default 1000 LPI"},
    {14, Blanks(19) + "PRESS RETURN TO CONTINUE"},
});

// The reference line of the script below: from (2000, 2000) to
// (12000, 3000), rising at arctan(0.1).
const ScreenRows kAlignment = ScreenWith({
    {1, "Digitize the endpoints of a horizontal line on your map:"},
    {3, "IMPORTANT - Digitize left endpoint first, then right endpoint !"},
    {4, "Left endpoint MUST BE LOWER LEFT CORNER OF AREA TO BE DIGITIZED!"},
    {5, "  X1" + Blanks(10) + "  Y1" + Blanks(10) + "  X2" + Blanks(10) + "  Y2" + Blanks(10) + "   alpha"},
    {6, " 2000 " + Blanks(8) + " 2000 " + Blanks(8) + " 12000 " + Blanks(7) + " 3000 " + Blanks(8) +
            " 5.710595 Degrees"},
    {7, " Return to continue "},
});

const ScreenRows kOutputTypeMenu = ScreenWith({
    {7, Blanks(19) + "Select Output Type:"},
    {10, Blanks(14) + "1 - ASCII Text (Graphics)"},
    {12, Blanks(14) + "2 - HPGL (Hewlett-Packard Graphics Language)"},
    {14, Blanks(14) + "3 - DMPL (Houston Instruments DM Plotter Language)"},
});

const ScreenRows kMainMenu = ScreenWith({
    {1, Blanks(16) + "Main Digitizing Menu."},
    {3, Blanks(9) + "enter  1 = Line Endpoints"},
    {5, Blanks(16) + "2 = Points (well symbols, benchmarks,etc.)"},
    {7, Blanks(16) + "3 = Contour Lines"},
    {9, Blanks(16) + "4 = Quit Digitizing"},
});

const std::string kRenameQuestion = "Rename Carvelin.Asc output file? (Y/N)";
const ScreenRows kRename = ScreenWith({{1, kRenameQuestion}});
// The answer is typed right after the question, on its row.
const ScreenRows kNewName = ScreenWith({{1, kRenameQuestion + "y"}, {2, "Enter New Filename.Ext"}});

const ScreenRows kEndOfJobChoice = ScreenWith({
    {1, Blanks(15) + "Choose one:"},
    {2, Blanks(5) + "1- Quit Carvelin"},
    {3, Blanks(5) + "2- Continue to digitize - same alignment correction "},
    {4, Blanks(5) + "3- Continue to digitize - new alignment correction "},
});

const ScreenRows kEmptyScreen = ScreenWith({});

// One job from the output-type menu to the end-of-job choice: `format` at
// the menu, nothing digitized, the file renamed to `new_name` or, when that
// is empty, kept.
void EmptyJob(PtySession& session, const std::string& format, const std::string& new_name) {
  ASSERT_EQ(AwaitScreen(session, kOutputTypeMenu), kOutputTypeMenu);
  session.Answer(format);
  ASSERT_EQ(AwaitScreen(session, kMainMenu), kMainMenu);
  session.Answer("4");
  ASSERT_EQ(AwaitScreen(session, kRename), kRename);
  if (new_name.empty()) {
    session.Answer("n");
  } else {
    session.Answer("y");
    ASSERT_EQ(AwaitScreen(session, kNewName), kNewName);
    session.Answer(new_name);
  }
  ASSERT_EQ(AwaitScreen(session, kEndOfJobChoice), kEndOfJobChoice);
}

// The tablet script of a run that takes the reference line of kAlignment
// and nothing after it.
constexpr const char* kReferenceLineScript =
    "click 2000 2000 1\n"
    "click 12000 3000 1\n";

// The title screen of a session just started, once it is all drawn.
ScreenRows AwaitTitle(const PtySession& session) {
  return session.WaitForScreen(
      [](const ScreenRows& screen) { return screen.size() > 15 && screen[15] == kTitlePressReturn; });
}

// Leads a session from its title screen to the output-type menu, through
// the port prompt, the tablet check and the reference line.
void FromTitleToOutputTypeMenu(PtySession& session) {
  session.PressEnter();
  ASSERT_EQ(AwaitScreen(session, kPortPrompt), kPortPrompt);
  session.Answer("1");
  ASSERT_EQ(AwaitScreen(session, kTabletCheck), kTabletCheck);
  session.PressEnter();
  ASSERT_EQ(AwaitScreen(session, kAlignment), kAlignment);
  session.PressEnter();
  ASSERT_EQ(AwaitScreen(session, kOutputTypeMenu), kOutputTypeMenu);
}

void ReachOutputTypeMenu(PtySession& session) {
  AwaitTitle(session);
  FromTitleToOutputTypeMenu(session);
}

TEST(RunTest, ThreeJobsFromTheTitleScreenToQuit) {
  TemporaryDirectory tablet_files;
  TemporaryDirectory work;
  WriteWholeFile(tablet_files.File("run.tablet"),
                 "# The reference line, left endpoint first.\n"
                 "click 2000 2000 1\n"
                 "click 12000 3000 1\n"
                 "# The new reference line of the third job.\n"
                 "click 1000 1000 1\n"
                 "click 11000 1000 1\n");
  TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files.File("run.tablet"),
                          tablet_files.File("received"));
  PtySession session({ProgramPath("carvelin"), "--com1", tablet.device()}, work.path());

  ScreenRows title = AwaitTitle(session);
  ASSERT_EQ(title.size(), kTitleScreen.size());
  // The letters' shapes are free; where the banner stands and what it is
  // made of are not, and the first letter starts at column 10.
  const std::string first_letter_start = Blanks(9) + kFullBlock;
  EXPECT_TRUE(std::any_of(title.begin() + 2, title.begin() + 8,
                          [&](const std::string& row) { return row.starts_with(first_letter_start); }));
  for (int row = 3; row <= 8; ++row) {
    if (IsBannerRow(title[row - 1])) title[row - 1] = kBannerChecked;
  }
  ASSERT_EQ(title, kTitleScreen);
  ASSERT_NO_FATAL_FAILURE(FromTitleToOutputTypeMenu(session));

  // First job: HPGL, renamed; the second with the same alignment.
  ASSERT_NO_FATAL_FAILURE(EmptyJob(session, "2", "first.plt"));
  session.Answer("2");
  // Second job: ASCII graphics, renamed; the third with a new alignment.
  ASSERT_NO_FATAL_FAILURE(EmptyJob(session, "1", "second.asc"));
  session.Answer("3");

  // Third job: DMPL, kept under the default name; then quit.
  const ScreenRows new_alignment = ScreenWith({
      {1, "Digitize the endpoints of a horizontal line on your map:"},
      {3, "IMPORTANT - Digitize left endpoint first, then right endpoint !"},
      {4, "Left endpoint MUST BE LOWER LEFT CORNER OF AREA TO BE DIGITIZED!"},
      {5, kAlignment[4]},
      {6, " 1000 " + Blanks(8) + " 1000 " + Blanks(8) + " 11000 " + Blanks(7) + " 1000 " + Blanks(8) +
              " 0 Degrees"},
      {7, " Return to continue "},
  });
  ASSERT_EQ(AwaitScreen(session, new_alignment), new_alignment);
  session.PressEnter();
  ASSERT_NO_FATAL_FAILURE(EmptyJob(session, "3", ""));
  session.Answer("1");

  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.Screen(), kEmptyScreen);
  EXPECT_EQ(session.TerminalLeftovers(), std::vector<std::string>{});
  EXPECT_EQ(tablet.Stop(), 0);
  // The start command, then one prompt for each endpoint of the two
  // reference lines; the main menu's flushes send nothing.
  EXPECT_EQ(ReadWholeFile(tablet_files.File("received")), "j aB\rB\rB\rB\r");
  EXPECT_EQ(FilesIn(work.path()), (std::map<std::string, std::string>{
                                      {"Carvelin.asc", ";: ETO3 U H A EC1 P1 LO U P0\r\n"},
                                      {"first.plt", "DF;PU;SP1;VS;LT;;SP;\r\n"},
                                      {"second.asc", "EOF\r\n"},
                                  }));
}

// A trap message as the terminal shows it: the rest of its row blanked.
std::string MessageRow(const std::string& message) {
  return message + Blanks(PtySession::kColumns - static_cast<int>(message.size()));
}

TEST(FailureRunTest, ARenameIntoAMissingDirectoryAsksForTheNameAgain) {
  TemporaryDirectory tablet_files;
  TemporaryDirectory work;
  WriteWholeFile(tablet_files.File("run.tablet"), kReferenceLineScript);
  TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files.File("run.tablet"),
                          tablet_files.File("received"));
  PtySession session({ProgramPath("carvelin"), "--com1", tablet.device()}, work.path());
  ASSERT_NO_FATAL_FAILURE(ReachOutputTypeMenu(session));
  session.Answer("2");
  ASSERT_EQ(AwaitScreen(session, kMainMenu), kMainMenu);
  session.Answer("4");
  ASSERT_EQ(AwaitScreen(session, kRename), kRename);
  session.Answer("y");
  ASSERT_EQ(AwaitScreen(session, kNewName), kNewName);
  session.Answer("nowhere/river.plt");

  const ScreenRows path_message = ScreenWith({
      {1, kRenameQuestion + "y"},
      {2, MessageRow("Path not found - Reenter Path/File - Press any key to resume.")},
  });
  ASSERT_EQ(AwaitScreen(session, path_message), path_message);
  session.Type("k");
  ScreenRows asked_again = path_message;
  asked_again[2] = "Enter New Filename.Ext";
  ASSERT_EQ(AwaitScreen(session, asked_again), asked_again);
  session.Answer("river.plt");
  ASSERT_EQ(AwaitScreen(session, kEndOfJobChoice), kEndOfJobChoice);
  session.Answer("1");

  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(FilesIn(work.path()),
            (std::map<std::string, std::string>{{"river.plt", "DF;PU;SP1;VS;LT;;SP;\r\n"}}));
}

// SIGXFSZ would kill the program with the terminal left raw; ignored, the
// write fails with EFBIG and the run ends with its message.
TEST(FailureRunTest, AFileSizeLimitEndsTheRunWithDiskFull) {
  TemporaryDirectory tablet_files;
  TemporaryDirectory work;
  WriteWholeFile(tablet_files.File("run.tablet"), kReferenceLineScript);
  TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files.File("run.tablet"),
                          tablet_files.File("received"));
  PtySession session({"/bin/sh", "-c", "ulimit -f 0 && exec \"$0\" \"$@\"", ProgramPath("carvelin"),
                      "--com1", tablet.device()},
                     work.path());
  ASSERT_NO_FATAL_FAILURE(ReachOutputTypeMenu(session));
  session.Answer("2");

  ASSERT_EQ(session.WaitForExit(), 1);
  EXPECT_EQ(session.TerminalLeftovers(), std::vector<std::string>{});
  const ScreenRows screen = session.Screen();
  EXPECT_EQ(std::count(screen.begin(), screen.end(),
                       "carvelin: Disk full: Carvelin.asc: File too large"),
            1)
      << ::testing::PrintToString(screen);
  EXPECT_EQ(FilesIn(work.path()), (std::map<std::string, std::string>{{"Carvelin.asc", ""}}));
}

// One job on a terminal of each type: the same screens whatever control
// strings and padding its terminfo entry has, and an answer edited as the
// operator sees it, across the row wrap, with a wide-enough character and
// cursor and function keys that type nothing.
class AnyTerminalTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AnyTerminalTest, ShowsTheSameScreensAndTakesTheAnswerShown) {
  TemporaryDirectory tablet_files;
  TemporaryDirectory work;
  WriteWholeFile(tablet_files.File("run.tablet"), kReferenceLineScript);
  TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files.File("run.tablet"),
                          tablet_files.File("received"));
  PtySession session({"env", std::string("TERM=") + GetParam(), ProgramPath("carvelin"), "--com1",
                      tablet.device()},
                     work.path());
  const ScreenRows title = AwaitTitle(session);
  ASSERT_EQ(title[0], "");
  ASSERT_TRUE(IsBannerRow(title[2])) << title[2];
  ASSERT_NO_FATAL_FAILURE(FromTitleToOutputTypeMenu(session));
  session.Answer("2");
  ASSERT_EQ(AwaitScreen(session, kMainMenu), kMainMenu);
  session.Answer("4");
  ASSERT_EQ(AwaitScreen(session, kRename), kRename);
  session.Answer("y");
  ASSERT_EQ(AwaitScreen(session, kNewName), kNewName);

  // The answer is typed after the prompt, on its row: 58 columns are left.
  // Erased cells are blank to the eye; tmux shows some of them as written
  // blanks, so the trailing blanks of a row do not count here.
  const auto new_name = [&](const std::string& typed_on_row_2, const std::string& row_3) {
    ScreenRows screen = kNewName;
    screen[1] += typed_on_row_2;
    screen[2] = row_3;
    return screen;
  };
  const auto trimmed = [](ScreenRows screen) {
    for (auto& row : screen) row.erase(row.find_last_not_of(' ') + 1);
    return screen;
  };
  const auto await_answer = [&](const ScreenRows& expected) {
    return trimmed(session.WaitForScreen(
        [&](const ScreenRows& screen) { return trimmed(screen) == expected; }));
  };
  const std::string n(62, 'n');
  session.Type(n);
  ScreenRows expected = new_name(n.substr(0, 58), n.substr(58));
  ASSERT_EQ(await_answer(expected), expected);
  session.Press({"BSpace", "BSpace", "BSpace", "BSpace", "BSpace", "BSpace"});
  expected = new_name(n.substr(0, 56), "");
  ASSERT_EQ(await_answer(expected), expected);
  session.Type("\u00e9");
  expected = new_name(n.substr(0, 56) + "\u00e9", "");
  ASSERT_EQ(await_answer(expected), expected);
  session.Press({"BSpace", "Up", "Left", "F1", "F5", "Home"});
  session.Type(".plt");
  expected = new_name(n.substr(0, 56) + ".p", "lt");
  ASSERT_EQ(await_answer(expected), expected);
  session.PressEnter();
  ASSERT_EQ(AwaitScreen(session, kEndOfJobChoice), kEndOfJobChoice);
  session.Answer("1");
  ASSERT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.Screen(), kEmptyScreen);
  EXPECT_EQ(session.TerminalLeftovers(), std::vector<std::string>{});
  EXPECT_EQ(FilesIn(work.path()), (std::map<std::string, std::string>{
                                      {std::string(56, 'n') + ".plt", "DF;PU;SP1;VS;LT;;SP;\r\n"}}));
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, AnyTerminalTest,
                         ::testing::Values("xterm", "xterm-256color", "screen", "tmux-256color",
                                           "linux", "vt100", "vt102"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Starts the program on a tablet that has no clicks and leads it to the
// port prompt.
class ExitPathTest : public ::testing::Test {
 protected:
  ExitPathTest() { WriteWholeFile(tablet_files_.File("idle.tablet"), "# an idle tablet\n"); }

  void StartAtPortPrompt(const std::string& device) {
    session_.emplace(std::vector<std::string>{ProgramPath("carvelin"), "--com1", device}, work_.path());
    AwaitTitle(*session_);
    session_->PressEnter();
    ASSERT_EQ(AwaitScreen(*session_, kPortPrompt), kPortPrompt);
  }

  TemporaryDirectory tablet_files_;
  TemporaryDirectory work_;
  std::optional<PtySession> session_;
};

TEST_F(ExitPathTest, SignalsRestoreTheTerminal) {
  // The faults of the program itself (SIGSEGV to SIGABRT) still end it
  // with their own action, but put the terminal back first.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF,
                           SIGRTMIN, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SCOPED_TRACE(signal);
    TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files_.File("idle.tablet"),
                            tablet_files_.File("received"));
    StartAtPortPrompt(tablet.device());
    session_->Answer("1");
    ASSERT_EQ(AwaitScreen(*session_, kTabletCheck), kTabletCheck);
    session_->PressEnter();
    // Waiting for the reference line's first endpoint, in a blocking read
    // of the serial line.
    session_->WaitForScreen([](const ScreenRows& screen) { return screen[3].starts_with("Left"); });
    session_->Signal(signal);
    EXPECT_EQ(session_->WaitForExit(), 128 + signal);
    EXPECT_EQ(session_->TerminalLeftovers(), std::vector<std::string>{});
  }
}

// Output stopped with Ctrl-S holds the echo of the answer back; a stop
// signal still ends the run, and the terminal is left working.
TEST_F(ExitPathTest, AStopSignalEndsAWriteTheOperatorHasStopped) {
  TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files_.File("idle.tablet"),
                          tablet_files_.File("received"));
  StartAtPortPrompt(tablet.device());
  session_->Type("\x13");
  session_->Type("1");
  // Time for the key to arrive and for its echo to be held back.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  session_->Signal(SIGTERM);
  EXPECT_EQ(session_->WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(session_->TerminalLeftovers(), std::vector<std::string>{});
}

TEST_F(ExitPathTest, ASilentTabletIsNamedOnTheBottomRowUntilItAnswers) {
  int tablet_end = -1;
  int program_end = -1;
  char device[64];
  ASSERT_EQ(openpty(&tablet_end, &program_end, device, nullptr, nullptr), 0);
  close(program_end);
  StartAtPortPrompt(device);
  session_->Answer("1");
  ScreenRows waiting = kPortPrompt;
  waiting[2] += "1";
  waiting[24] = std::string("No answer on ") + device + ": check cable, port and tablet power. Ctrl-C quits.";
  EXPECT_EQ(AwaitScreen(*session_, waiting), waiting);
  const std::string report = EncodeReport(kStartReport);
  ASSERT_EQ(write(tablet_end, report.data(), report.size()), ssize_t(report.size()));
  EXPECT_EQ(AwaitScreen(*session_, kTabletCheck), kTabletCheck);
  session_->Signal(SIGINT);
  EXPECT_EQ(session_->WaitForExit(), 128 + SIGINT);
  EXPECT_EQ(session_->TerminalLeftovers(), std::vector<std::string>{});
  close(tablet_end);
}

// The device passes the check of the command line, and is then taken away
// or replaced before the port prompt opens it: the reason is named in one
// line under the answer and the port asked for again; the tablet plugged in
// again is then taken.
TEST_F(ExitPathTest, ADeviceThatCannotBeOpenedIsNamedAndThePortAskedForAgain) {
  WriteWholeFile(tablet_files_.File("notes.txt"), "not a tablet\n");
  TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files_.File("idle.tablet"),
                          tablet_files_.File("received"));
  const std::string link = tablet_files_.File("tablet");
  std::filesystem::create_symlink(tablet.device(), link);
  StartAtPortPrompt(link);
  std::filesystem::remove(link);
  session_->Answer("1");
  ScreenRows screen = kPortPrompt;
  screen[2] += "1";
  screen[3] = "Device unavailable: " + link + ": No such file or directory";
  screen[4] = kPortPrompt[2];
  ASSERT_EQ(AwaitScreen(*session_, screen), screen);
  std::filesystem::create_symlink(tablet_files_.File("notes.txt"), link);
  session_->Answer("1");
  screen[4] += "1";
  screen[5] = "Device unavailable: " + link + ": not a serial device";
  screen[6] = kPortPrompt[2];
  ASSERT_EQ(AwaitScreen(*session_, screen), screen);

  std::filesystem::remove(link);
  std::filesystem::create_symlink(tablet.device(), link);
  session_->Answer("1");
  ASSERT_EQ(AwaitScreen(*session_, kTabletCheck), kTabletCheck);
  session_->Signal(SIGTERM);
  EXPECT_EQ(session_->WaitForExit(), 128 + SIGTERM);
  EXPECT_EQ(session_->TerminalLeftovers(), std::vector<std::string>{});
}

TEST(CommandLineRunTest, StandardOutputMustBeATerminalToo) {
  TemporaryDirectory work;
  PtySession session({"sh", "-c", ProgramPath("carvelin") + " >out 2>err"}, work.path());
  EXPECT_EQ(session.WaitForExit(), 2);
  EXPECT_EQ(ReadWholeFile(work.File("out")), "");
  EXPECT_EQ(ReadWholeFile(work.File("err")), "carvelin: standard output is not a terminal\n");
}

TEST(TabletSimTest, ServesItsScriptOnAPseudoTerminalUntilStopped) {
  TemporaryDirectory files;
  WriteWholeFile(files.File("map.tablet"),
                 "click 2000 2000 1\n"
                 "click 12000 2500 2\n"
                 "stroke\n"
                 "200 300 1\n"
                 "201 301 0\n"
                 "end\n");
  TabletSimProcess tablet(ProgramPath("tablet-sim"), files.File("map.tablet"), files.File("received"));
  {
    const SlaveView line(tablet.device(), /*raw=*/true);
    ASSERT_GE(line.fd(), 0) << tablet.device();
    line.Send("j a");
    EXPECT_EQ(line.Receive(5), "\x80\x34\x5B\x34\x5B");
    line.Send("B\r");
    EXPECT_EQ(line.Receive(5), "\x81\x50\x0F\x50\x0F");
    line.Send("d@I*\r");
    EXPECT_EQ(line.Receive(10), std::string("\x81\x48\x01\x2C\x02\x80\x49\x01\x2D\x02", 10));
  }
  // A program that opens the line later finds the tablet where it was.
  const SlaveView line(tablet.device(), /*raw=*/true);
  line.Send("jB\rB\r");
  EXPECT_EQ(line.Receive(5), "\x82\x60\x5D\x44\x13");
  EXPECT_EQ(tablet.Stop(), 0);
  EXPECT_EQ(ReadWholeFile(files.File("received")), "j aB\rd@I*\rjB\rB\r");
}

// --rate N sends a report every 1/N second at most: a stroke of 11 reports
// at 50 a second cannot have come in less than the 0.2 seconds of its ten
// intervals.
TEST(TabletSimTest, ARateSpacesTheReports) {
  TemporaryDirectory files;
  std::string stroke = "stroke\n";
  for (int i = 0; i < 11; ++i) stroke += std::to_string(200 + i) + " 300 1\n";
  WriteWholeFile(files.File("map.tablet"), stroke + "end\n");
  TabletSimProcess tablet(ProgramPath("tablet-sim"), files.File("map.tablet"), files.File("received"),
                          {"--rate", "50"});
  const SlaveView line(tablet.device(), /*raw=*/true);
  const auto start = std::chrono::steady_clock::now();
  line.Send("d@I*\r");
  EXPECT_EQ(line.Receive(55).size(), 55u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

// Up to `count` bytes of a stream from `fd`, for as long as they keep
// coming: the line's wait limit with nothing new ends the reading, and so
// does a line that ends, which fails the test with the reason.
std::string ReceiveStream(int fd, std::size_t count) {
  std::string bytes;
  auto last_byte = std::chrono::steady_clock::now();
  while (bytes.size() < count && std::chrono::steady_clock::now() - last_byte < kLineWaitLimit) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (got > 0) {
      bytes.append(buffer, static_cast<std::size_t>(got));
      last_byte = std::chrono::steady_clock::now();
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      ADD_FAILURE() << "the line ended after " << bytes.size() << " bytes: "
                    << (got == 0 ? "end of file" : std::strerror(errno));
      break;
    }
  }
  return bytes;
}

// At any rate the line allows, the whole stream goes out: tablet-sim must
// neither give up on a wait whose due time passed while it looked at the
// clock nor wait for ever with reports left to send.
TEST(TabletSimTest, AStreamOfAHundredThousandReportsGoesOutWholeAtAnyRate) {
  constexpr int kReports = 100'000;
  std::string script = "stroke\n";
  for (int i = 0; i < kReports; ++i) script += std::to_string(i % 16000) + " " + std::to_string(i / 16000) + " 1\n";
  script += "end\n";
  SimulatedTablet reference(ParseTabletScript(script));
  reference.Receive("d@I*\r");
  std::string expected;
  while (!reference.Outgoing().empty()) {
    expected += reference.Outgoing();
    reference.Sent(reference.Outgoing().size());
  }
  ASSERT_EQ(expected.size(), 5u * kReports);
  for (const char* rate : {"1000000", "10000"}) {
    SCOPED_TRACE(rate);
    TemporaryDirectory files;
    WriteWholeFile(files.File("map.tablet"), script);
    TabletSimProcess tablet(ProgramPath("tablet-sim"), files.File("map.tablet"), files.File("received"),
                            {"--rate", rate});
    const SlaveView line(tablet.device(), /*raw=*/true);
    line.Send("d@I*\r");
    const std::string received = ReceiveStream(line.fd(), expected.size());
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(tablet.Stop(), 0);
  }
}

TEST(TabletSimTest, RefusesAScriptWithAnError) {
  TemporaryDirectory files;
  WriteWholeFile(files.File("bad.tablet"), "click 1 2 3\nclick 1 2 9\n");
  try {
    TabletSimProcess tablet(ProgramPath("tablet-sim"), files.File("bad.tablet"), files.File("received"));
    ADD_FAILURE() << "tablet-sim served " << tablet.device();
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), ProgramPath("tablet-sim") + " named no device (exit status 2)");
  }
}

}  // namespace
}  // namespace carvelin
