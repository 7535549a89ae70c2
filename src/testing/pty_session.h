#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_directory.h"

namespace carvelin {

// What a terminal shows, row by row from the top: written blanks show,
// cells nothing was written to since the last clear do not.
using ScreenRows = std::vector<std::string>;

// How long a wait in an end-to-end run lasts at most: a program that hangs
// fails its test instead of blocking it.
inline constexpr std::chrono::seconds kRunDeadline{10};

// The bytes of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Creates or replaces a file holding `text`; throws std::runtime_error when
// it cannot.
void WriteWholeFile(const std::string& path, std::string_view text);
// Adds `bytes` at the end of a file (made when there is none), as a
// program that writes it as it goes does; throws std::runtime_error when
// it cannot.
void AppendToFile(const std::string& path, std::string_view bytes);

// The peak resident memory (VmHWM) of the running process `pid`, in
// kilobytes; 0 once it has ended.
long HighWaterKilobytes(pid_t pid);

// A fresh temporary directory that is the working directory while the
// object lives: for runs that write the job's file under its default name.
// The directory the process came from is its working directory again after.
class WorkInTemporaryDirectory {
 public:
  WorkInTemporaryDirectory();
  ~WorkInTemporaryDirectory();
  WorkInTemporaryDirectory(const WorkInTemporaryDirectory&) = delete;
  WorkInTemporaryDirectory& operator=(const WorkInTemporaryDirectory&) = delete;

 private:
  std::string home_;
  TemporaryDirectory directory_;
};

// A program started by the test with its standard input and output on
// pipes of the test (standard error is the test's), in `directory` when
// one is given. It is ended with the object at the latest, also when the
// test dies.
class ChildProcess {
 public:
  // Throws std::runtime_error when it cannot start.
  explicit ChildProcess(const std::vector<std::string>& command, const std::string& directory = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next line the program writes, without its line end; nothing when
  // it ends its output or `limit` passes first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit = kRunDeadline);
  // Writes `line` and a line end to its standard input.
  void WriteLine(std::string_view line);
  // Sends `signal`, waits for the end and returns the exit status (128 plus
  // the signal when a signal ended it), or -1 once it has been stopped. A
  // program still running 3 * kRunDeadline after the signal is killed.
  int Stop(int signal = SIGTERM);

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string read_;  // read and not yet a whole line
};

// A tablet-sim process serving a script on its own pseudo-terminal, ended
// with the object at the latest.
class TabletSimProcess {
 public:
  // Starts `binary` on `script_path` with `options`, logging what it
  // receives to `log_path`, and waits until it names its device. Throws
  // std::runtime_error when it does not.
  TabletSimProcess(const std::string& binary, const std::string& script_path, const std::string& log_path,
                   const std::vector<std::string>& options = {});
  TabletSimProcess(const TabletSimProcess&) = delete;
  TabletSimProcess& operator=(const TabletSimProcess&) = delete;

  // The device the program is to open as its serial port.
  const std::string& device() const { return device_; }
  // Asks the simulator to end (SIGTERM) and returns its exit status (128
  // plus the signal when a signal ended it), or -1 once it has been stopped.
  int Stop() { return process_.Stop(); }

 private:
  ChildProcess process_;
  std::string device_;
};

// A program running on an 80x25 pseudo-terminal of a tmux server of its own
// (its socket in a directory of its own), which goes with the object. The keys typed reach the program as a
// keyboard's would; the screen is read back as tmux shows it.
class PtySession {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // Runs `command` (the program and its arguments) in `directory`.
  PtySession(const std::vector<std::string>& command, const std::string& directory);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types `text` key by key, as it is.
  void Type(std::string_view text);
  void PressEnter();
  // Presses keys by their tmux names ("Up", "F1", "BSpace"), each sent as
  // the terminal sends that key.
  void Press(const std::vector<std::string>& keys);
  // Types `text` and presses Enter.
  void Answer(std::string_view text);

  // Sends `signal` to the program (not to the shell around it).
  void Signal(int signal) const;

  // The screen now: kRows rows.
  ScreenRows Screen() const;
  // Looks at the screen until `done` holds for it, at most kRunDeadline
  // long; returns the screen last seen, whether `done` held for it or not.
  ScreenRows WaitForScreen(const std::function<bool(const ScreenRows&)>& done) const;
  // Waits at most kRunDeadline for the program to end; its exit status, or
  // nothing when it is still running.
  std::optional<int> WaitForExit() const;
  // Whether the program has ended.
  bool Ended() const;
  // After the program has ended: what it left changed on the terminal
  // ("line settings", "alternate screen", "hidden cursor"); empty when it
  // restored everything.
  std::vector<std::string> TerminalLeftovers() const;

 private:
  std::string Tmux(const std::vector<std::string>& arguments) const;

  // The tmux server's socket and configuration, the shell around the
  // program, the terminal's settings before and after it and its exit status.
  TemporaryDirectory state_;
  std::string socket_;
};

}  // namespace carvelin
