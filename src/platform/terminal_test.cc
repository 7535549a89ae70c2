#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"
#include "testing/fake_platform.h"
#include "platform/interrupt.h"

namespace carvelin {
namespace {

using Program = std::function<int(Display&, KeySource&)>;

TerminalProfile ColourProfile(int colours) {
  TerminalProfile profile = Ecma48Profile();
  profile.colours = colours;
  return profile;
}

int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const PlatformError& error) {
    return error.code();
  }
  return 0;
}

// Sets an environment variable for the life of the instance.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* found = std::getenv(name)) previous_ = found;
    setenv(name, value, 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      setenv(name_, previous_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

// Everything written to the pipe so far.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(pipe2(fds_, O_CLOEXEC), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(fds_[0]);
    CloseWriteEnd();
  }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseWriteEnd() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }
  std::string Take() const { return Drain(fds_[0]); }

 private:
  int fds_[2];
};

TEST(TerminalTest, PcColoursBecomeTerminalColours) {
  // PC order: black, blue, green, cyan, red, magenta, brown, white.
  const char* const foregrounds[] = {"30", "34", "32", "36", "31", "35", "33", "37",
                                     "90", "94", "92", "96", "91", "95", "93", "97"};
  const char* const backgrounds[] = {"40",  "44",  "42",  "46",  "41",  "45",  "43",  "47",
                                     "100", "104", "102", "106", "101", "105", "103", "107"};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(
        ColourSequence(ColourProfile(16), colour, colour),
        std::string("\033[m\033[") + foregrounds[colour] + "m\033[" + backgrounds[colour] + "m")
        << colour;
  }
}

TEST(TerminalTest, ColourSequencesFollowWhatTheTerminalShows) {
  TerminalProfile refused = ColourProfile(256);
  refused.colour_refused = true;
  struct Case {
    TerminalProfile profile;
    int foreground;
    int background;
    const char* sequence;
  };
  const Case cases[] = {
      {ColourProfile(8), 15, 1, "\033[m\033[1m\033[37m\033[44m"},
      {ColourProfile(8), 4, 9, "\033[m\033[31m\033[44m"},
      {ColourProfile(256), 15, 1, "\033[m\033[97m\033[44m"},
      {ColourProfile(8), -1, -1, "\033[m"},
      {ColourProfile(8), 2, -1, "\033[m\033[32m"},
      {ColourProfile(8), -1, 6, "\033[m\033[43m"},
      {ColourProfile(0), 15, 1, "\033[m"},
      {refused, 15, 1, "\033[m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourSequence(c.profile, c.foreground, c.background), c.sequence)
        << c.profile.colours << " colours, " << c.foreground << " on " << c.background;
  }
}

TEST(TerminalTest, TheFullBlockNeedsUtf8) {
  EXPECT_EQ(TerminalText("  \xE2\x96\x88\xE2\x96\x88 x", true), "  \xE2\x96\x88\xE2\x96\x88 x");
  EXPECT_EQ(TerminalText("  \xE2\x96\x88\xE2\x96\x88 x", false), "  ## x");
}

TEST(TerminalTest, ProfilesComeFromTerminfoAndTheEnvironment) {
  // vt52 has its own cursor addressing, but no scrolling rows and no colours.
  const TerminalProfile vt52 = LoadTerminalProfile("vt52");
  EXPECT_EQ(vt52.move_to, "\033Y%p1%' '%+%c%p2%' '%+%c");
  EXPECT_EQ(vt52.scroll_rows, Ecma48Profile().scroll_rows);
  EXPECT_EQ(vt52.colours, 0);
  const TerminalProfile xterm = LoadTerminalProfile("xterm-256color");
  EXPECT_EQ(xterm.colours, 256);
  EXPECT_EQ(ColourSequence(xterm, 15, 1), "\033(B\033[m\033[97m\033[44m");
  const TerminalProfile unknown = LoadTerminalProfile("carvelin-no-such-terminal");
  const TerminalProfile ecma48 = Ecma48Profile();
  EXPECT_EQ(RestoreSequence(unknown, 25), RestoreSequence(ecma48, 25));
  EXPECT_EQ(RestoreSequence(ecma48, 30), "\033[m\033[1;30r\033[30;1H\033[K\033[?25h");
  EXPECT_EQ(unknown.colours, 0);

  struct Case {
    const char* locale;
    const char* no_color;
    bool utf8;
    bool colour_refused;
  };
  const Case cases[] = {{"C.UTF-8", "", true, false}, {"C", "1", false, true}};
  for (const Case& c : cases) {
    const ScopedEnvironment locale("LC_ALL", c.locale);
    const ScopedEnvironment no_color("NO_COLOR", c.no_color);
    const TerminalProfile profile = LoadTerminalProfile("xterm");
    EXPECT_EQ(profile.utf8, c.utf8) << c.locale;
    EXPECT_EQ(profile.colour_refused, c.colour_refused) << c.no_color;
  }
}

// What the display has written to `pipe` once it writes what it holds.
std::string Written(TerminalDisplay& display, const Pipe& pipe) {
  display.Flush();
  return pipe.Take();
}

TEST(TerminalTest, DisplayWritesWhatTheModelDoes) {
  const Utf8CharacterLocale utf8;
  const Pipe pipe;
  TerminalDisplay display(pipe.write_end(), ColourProfile(8));
  display.SetTextWindow(3, 5);
  display.Clear();
  EXPECT_EQ(Written(display, pipe),
            "\033[3;5r\033[3;1H\033[3;1H\033[K\033[4;1H\033[K\033[5;1H\033[K\033[3;1H");

  display.Print("ab\xE2\x96\x88");
  display.EraseBack();
  EXPECT_EQ(display.Column(), 2);
  display.NewLine();
  display.SetColours(15, 1);
  display.Beep();
  EXPECT_EQ(Written(display, pipe), "ab#\033[3;3H\033[K\r\n\033[m\033[1m\033[37m\033[44m\a");
  EXPECT_EQ(display.CursorRow(), 4);

  // A full row leaves the cursor pending; the next character goes to the
  // start of the next row, by a line end of our own.
  display.Print(std::string(80, 'x'));
  EXPECT_EQ(display.Column(), 80);
  display.EraseBack();
  display.Print("yz");
  EXPECT_EQ(Written(display, pipe), std::string(80, 'x') + "\033[4;80H\033[K" + "y\r\nz");
  EXPECT_EQ(display.CursorRow(), 5);
  EXPECT_EQ(display.Column(), 1);

  // Erasing goes back across the wrap to the row above; a wide character
  // that does not fit in the last column starts the next row.
  display.EraseBack();
  display.EraseBack();
  EXPECT_EQ(Written(display, pipe), "\033[5;1H\033[K\033[4;80H" "\033[4;80H\033[K");
  display.Print("\u6F22\u5B57");
  display.EraseBack();
  EXPECT_EQ(Written(display, pipe), "\r\n\u6F22\u5B57\033[5;3H\033[K");
  EXPECT_EQ(display.Column(), 2);

  // Below the text window the last row does not scroll.
  display.MoveCursor(25, 79);
  display.Print("abc");
  display.NewLine();
  EXPECT_EQ(Written(display, pipe), "\033[25;79Hab\rc\r");
  EXPECT_EQ(display.CursorRow(), 25);

  display.SetTextWindow(1, 25);
  display.Clear();
  EXPECT_EQ(Written(display, pipe), "\033[1;25r\033[1;1H\033[H\033[2J");
}

TEST(TerminalTest, PaddingIsSentAsTheTerminalNeedsItNeverPrinted) {
  // vt100 asks for 50 ms after a clear and 5 ms after a cursor move. At the
  // 38400 baud of a pseudo-terminal, 9 bits a pad byte, that is time for 213
  // and 21 pad bytes; a line without a speed, such as a pipe, needs none.
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const Pipe pipe;
  struct Case {
    int terminal_fd;
    std::string clear;
    std::string move;
  };
  const Case cases[] = {
      {slave, "\033[H\033[J" + std::string(213, '\0'), "\033[3;5H" + std::string(21, '\0')},
      {pipe.write_end(), "\033[H\033[J", "\033[3;5H"},
  };
  for (const Case& c : cases) {
    TerminalDisplay display(pipe.write_end(), LoadTerminalProfile("vt100", c.terminal_fd));
    display.Clear();
    EXPECT_EQ(Written(display, pipe), c.clear);
    display.MoveCursor(3, 5);
    EXPECT_EQ(Written(display, pipe), c.move);
  }
  close(slave);
  close(master);
}

// A screen update is held and goes out in one write when the program is
// about to wait for input, so that the operator sees it before the wait.
TEST(TerminalTest, OutputIsHeldUntilTheProgramWaitsForInput) {
  const Pipe pipe;
  const Pipe input;
  TerminalDisplay display(pipe.write_end(), ColourProfile(8));
  const FlushBeforeWaitingForInput flush([&display] { display.Flush(); });
  display.Print("held");
  display.NewLine();
  EXPECT_EQ(pipe.Take(), "");
  EXPECT_EQ(WaitForEvents(input.read_end(), POLLIN, std::chrono::milliseconds(0)), 0);
  EXPECT_EQ(pipe.Take(), "held\r\n");
  // More than a screenful goes out without a wait: 62 full rows and 40
  // characters, each row ended where it wraps.
  display.Print(std::string(62 * 80 + 40, 'x'));
  std::string rows;
  for (int row = 0; row < 62; ++row) rows += std::string(80, 'x') + "\r\n";
  EXPECT_EQ(pipe.Take(), rows + std::string(40, 'x'));
}

TEST(TerminalTest, DisplayRefusesWhatItCannotDo) {
  const Pipe pipe;
  TerminalDisplay display(pipe.write_end(), ColourProfile(8));
  EXPECT_EQ(CodeOf([&] { display.MoveCursor(26, 1); }), 5);
  EXPECT_EQ(CodeOf([&] { display.SetTextWindow(5, 4); }), 5);
  EXPECT_EQ(CodeOf([&] { display.SetColours(16, 1); }), 5);
  EXPECT_EQ(CodeOf([&] { display.SetColours(7, -2); }), 5);
  display.SetTextMode();
  EXPECT_EQ(pipe.Take(), "");
  EXPECT_EQ(display.CursorRow(), 1);
  EXPECT_EQ(display.Column(), 0);
}

TEST(TerminalTest, OnlyAColourTerminalAcceptsTheEgaMode) {
  TerminalProfile refused = ColourProfile(256);
  refused.colour_refused = true;
  struct Case {
    TerminalProfile profile;
    GraphicsMode mode;
    int code;
  };
  const Case cases[] = {
      {ColourProfile(8), GraphicsMode::kEga640x350, 0},
      {ColourProfile(256), GraphicsMode::kEga640x350, 0},
      {ColourProfile(0), GraphicsMode::kEga640x350, 5},
      {refused, GraphicsMode::kEga640x350, 5},
      {ColourProfile(256), GraphicsMode::kHercules720x348, 5},
      {ColourProfile(256), GraphicsMode::kCga640x200, 5},
  };
  for (const Case& c : cases) {
    const Pipe pipe;
    TerminalDisplay display(pipe.write_end(), c.profile);
    EXPECT_EQ(CodeOf([&] { display.RequestGraphicsMode(c.mode); }), c.code)
        << c.profile.colours << " colours, mode " << static_cast<int>(c.mode);
    EXPECT_EQ(pipe.Take(), "");
  }
}

TEST(TerminalTest, KeysArriveOnePressAtATimeUntilTheKeyboardGoesOrAStop) {
  Pipe pipe;
  fcntl(pipe.read_end(), F_SETFL, 0);
  TerminalKeys keys(pipe.read_end());
  ASSERT_EQ(write(pipe.write_end(), "a\r\033[15~\xC3", 8), 8);
  EXPECT_EQ(keys.ReadKey(), "a");
  EXPECT_EQ(keys.ReadKey(), "\r");
  EXPECT_EQ(keys.ReadKey(), "\033[15~");
  // The rest of a character that came cut in two is waited for.
  ASSERT_EQ(write(pipe.write_end(), "\xA9\033", 2), 2);
  EXPECT_EQ(keys.ReadKey(), "\xC3\xA9");
  EXPECT_EQ(keys.ReadKey(), "\033");
  {
    const StopSignals stop_signals;
    std::raise(SIGINT);
    try {
      keys.ReadKey();
      ADD_FAILURE() << "the read returned";
    } catch (const Interrupted& interrupted) {
      EXPECT_EQ(interrupted.signal_number(), SIGINT);
    }
  }
  pipe.CloseWriteEnd();
  EXPECT_EQ(CodeOf([&] { keys.ReadKey(); }), 57);
}

// Runs `program` through RunOnTerminal in a child process whose standard
// streams `prepare` sets up; returns the child's exit status.
int StatusOfChild(const std::function<void()>& prepare, const Program& program) {
  const pid_t child = fork();
  if (child == 0) {
    int status = 99;
    try {
      prepare();
      status = RunOnTerminal(program);
    } catch (...) {
    }
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SessionResult {
  int status;
  std::string output;
  termios before;
  termios after;
};

// Runs `program` on a pseudo-terminal of `columns` by `rows` that the child
// has as its controlling terminal, with a terminal type terminfo does not
// know, so that the output is made of the ECMA-48 strings.
SessionResult RunOnPseudoTerminal(unsigned short columns, unsigned short rows,
                                  const Program& program) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  SessionResult result{};
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  tcgetattr(slave, &result.before);
  result.status = StatusOfChild(
      [&] {
        close(master);
        login_tty(slave);
        setenv("TERM", "carvelin-no-such-terminal", 1);
      },
      program);
  // The parent's own descriptor of the slave keeps its modes readable after
  // the child has gone; closing it lets the master read to the end.
  tcgetattr(slave, &result.after);
  close(slave);
  char buffer[4096];
  ssize_t got;
  while ((got = read(master, buffer, sizeof buffer)) > 0)
    result.output.append(buffer, static_cast<std::size_t>(got));
  close(master);
  return result;
}

void ExpectSameModes(const termios& before, const termios& after) {
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc), 0);
}

constexpr char kSessionStart[] = "\033[1;25r\033[1;1H\033[H\033[2J";

TEST(TerminalSessionTest, RunsTheProgramInKeyModeAndRestoresTheTerminal) {
  const SessionResult result = RunOnPseudoTerminal(80, 25, [](Display& display, KeySource&) {
    display.Print("ready");
    termios modes;
    tcgetattr(STDIN_FILENO, &modes);
    const bool key_mode = (modes.c_lflag & (ICANON | ECHO)) == 0 && (modes.c_lflag & ISIG) != 0 &&
                          (modes.c_oflag & OPOST) == 0 && modes.c_cc[VMIN] == 1 &&
                          modes.c_cc[VTIME] == 0;
    return key_mode ? 3 : 4;
  });
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.output,
            std::string(kSessionStart) + "ready\033[m\033[1;25r\033[25;1H\033[K\033[?25h");
  ExpectSameModes(result.before, result.after);
}

TEST(TerminalSessionTest, AStopSignalEndsTheRunAndRestoresTheTerminal) {
  const SessionResult result = RunOnPseudoTerminal(100, 30, [](Display& display, KeySource& keys) {
    display.SetColours(15, 1);
    display.SetTextWindow(5, 20);
    std::raise(SIGTERM);
    keys.ReadKey();
    return 0;
  });
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(result.output, std::string(kSessionStart) + "\033[m\033[5;20r\033[5;1H" +
                               "\033[m\033[1;30r\033[30;1H\033[K\033[?25h");
  ExpectSameModes(result.before, result.after);
}

TEST(TerminalSessionTest, AnExceptionLeavesTheTerminalRestored) {
  const SessionResult result = RunOnPseudoTerminal(
      80, 25, [](Display&, KeySource&) -> int { throw PlatformError(kDiskFull); });
  EXPECT_EQ(result.status, 99);
  EXPECT_EQ(result.output,
            std::string(kSessionStart) + "\033[m\033[1;25r\033[25;1H\033[K\033[?25h");
  ExpectSameModes(result.before, result.after);
}

TEST(TerminalSessionTest, ATerminalSmallerThanTheScreenIsRefused) {
  const SessionResult result = RunOnPseudoTerminal(79, 25, [](Display&, KeySource&) { return 0; });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output,
            "carvelin: the terminal has 79 columns and 25 rows; Carvelin needs at least 80 columns "
            "and 25 rows\r\n");
  ExpectSameModes(result.before, result.after);
}

TEST(TerminalSessionTest, StandardInputMustBeATerminal) {
  Pipe errors;
  const int status = StatusOfChild(
      [&] {
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(errors.write_end(), STDERR_FILENO);
      },
      [](Display&, KeySource&) { return 0; });
  errors.CloseWriteEnd();
  EXPECT_EQ(status, 2);
  EXPECT_EQ(errors.Take(), "carvelin: standard input is not a terminal\n");
}

}  // namespace
}  // namespace carvelin
