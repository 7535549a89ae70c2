// tablet-sim: a SummaSketch Plus stand-in on a pseudo-terminal, so that
// Carvelin can be run and tested without the tablet.
//
//   tablet-sim [--realtime | --rate N] [--log FILE] SCRIPT
//   tablet-sim --help | --version
//
// Prints the device path of the tablet's line on the first line of standard
// output, then serves the script until SIGTERM, SIGINT or SIGHUP (standard
// input is not read). --log writes every byte the program sends, as it is.
// --realtime sends at the pace of the tablet's 9600 baud line, --rate N at N
// reports a second; without either, as fast as the line takes the bytes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "platform/posix_whole_files.h"
#include "tablet/simulated_tablet.h"
#include "tablet/tablet_script.h"
#include "text/command_line.h"

namespace carvelin {
namespace {

constexpr int kBadInputExit = 2;
constexpr int kFailureExit = 1;
constexpr std::string_view kHelp =
    "Usage: tablet-sim [--realtime | --rate N] [--log FILE] SCRIPT\n"
    "A SummaSketch Plus stand-in on a pseudo-terminal, for running carvelin\n"
    "without the tablet. Prints the device of the tablet's line on the first\n"
    "line of standard output, then answers from SCRIPT until SIGTERM, SIGINT\n"
    "or SIGHUP. Without --realtime or --rate it sends as fast as the line\n"
    "takes the bytes.\n"
    "  --realtime                 send at the pace of the tablet's 9600 baud line\n"
    "  --rate N, --rate=N         send N reports a second (1 to 1000000)\n"
    "  --log FILE, --log=FILE     write every byte the program sends to FILE, as it is\n"
    "  -h, --help                 show this text and exit\n"
    "  -V, --version              show the version and exit\n"
    "\n"
    "Exit status: 0 stopped by a signal, or the help or version shown; 1 the\n"
    "pseudo-terminal failed; 2 a bad command line, or a script that cannot be\n"
    "read or has an error.\n";

constexpr std::chrono::nanoseconds kSecond{1'000'000'000};
// 11 bits a byte on the wire (start, 8 data, parity, stop) at 9600 baud.
constexpr std::chrono::nanoseconds kByteTime{kSecond * 11 / 9600};
constexpr std::size_t kReportBytes = 5;
constexpr long kHighestRate = 1'000'000;
// As fast as the line takes them, this many stream reports go out in one
// write: about what a pseudo-terminal holds.
constexpr std::size_t kReportsAtOnceAtFullSpeed = 1000;
// The simulator's own hold on the program's end keeps the line from hanging
// up. Should it hang up all the same (POLLHUP, EIO: nobody holds that end),
// the simulator waits this long and looks again: a program may open the
// line later.
constexpr std::chrono::milliseconds kHungUpRetry{20};

volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

// The pace of a line slower than the pseudo-terminal: `unit` bytes (one
// byte of the wire, or one report) every `interval`.
struct Pace {
  std::size_t unit;
  std::chrono::nanoseconds interval;
};

struct Options {
  std::optional<Pace> pace;  // nothing: as fast as the line takes the bytes
  std::string log_path;
  std::string script_path;
};

// A failure the simulator cannot serve past; what() says what and why.
struct Failure : std::runtime_error {
  Failure(const std::string& what, int exit_code) : std::runtime_error(what), exit_code(exit_code) {}
  int exit_code;
};

[[noreturn]] void FailWithErrno(const std::string& what, int exit_code = kFailureExit) {
  throw Failure(what + ": " + std::strerror(errno), exit_code);
}

// The pace of N reports a second; nothing when the text is no such N.
std::optional<Pace> RatePace(const std::string& text) {
  std::size_t used = 0;
  long rate = 0;
  try {
    rate = std::stol(text, &used);
  } catch (const std::logic_error&) {
  }
  if (used != text.size() || rate < 1 || rate > kHighestRate) return std::nullopt;
  return Pace{kReportBytes, kSecond / rate};
}

// The options, or the answer to a command line that asks for no serving.
std::variant<Options, CommandLineAnswer> ParseOptions(int argc, char** argv) {
  Options options;
  bool realtime = false;
  std::optional<Pace> rate;
  const CommandLineSyntax syntax{"tablet-sim",
                                 kHelp,
                                 {{"realtime", '\0', "",
                                   [&realtime](const std::string&) {
                                     realtime = true;
                                     return std::string();
                                   }},
                                  {"rate", '\0', "a number of reports a second",
                                   [&rate](const std::string& text) {
                                     rate = RatePace(text);
                                     return std::string(
                                         rate ? "" : "the rate is a whole number of reports a second from 1 to 1000000");
                                   }},
                                  {"log", '\0', "a file",
                                   [&options](const std::string& path) {
                                     options.log_path = path;
                                     return std::string();
                                   }}},
                                 1};
  const CommandLineReading reading = ReadCommandLine(syntax, std::vector<std::string>(argv + 1, argv + argc));
  if (reading.answer) return *reading.answer;
  if (realtime && rate) return UsageFault(syntax, "--realtime and --rate exclude each other");
  if (reading.operands.empty()) return UsageFault(syntax, "no script");
  options.pace = realtime ? Pace{1, kByteTime} : rate;
  options.script_path = reading.operands.front();
  return options;
}

std::string ReadScriptText(const std::string& path) {
  try {
    return PosixWholeFiles().Read(path);
  } catch (const FileError& error) {
    throw Failure(error.what(), kBadInputExit);
  }
}

TabletScript LoadScript(const std::string& path) {
  const std::string text = ReadScriptText(path);
  try {
    return ParseTabletScript(text);
  } catch (const ScriptError& error) {
    throw Failure(path + ": " + error.what(), kBadInputExit);
  }
}

void WriteAll(int fd, std::string_view bytes, const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) FailWithErrno(what);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The tablet's end of a pseudo-terminal. The simulator holds the program's
// end open as well: the line then never hangs up between programs, and the
// raw settings stay until a program sets its own.
class TabletLine {
 public:
  TabletLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) FailWithErrno("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) FailWithErrno("grantpt/unlockpt");
    const char* name = ptsname(master_);
    if (name == nullptr) FailWithErrno("ptsname");
    device_ = name;
    program_end_ = open(name, O_RDWR | O_NOCTTY);
    if (program_end_ < 0) FailWithErrno("open " + device_);
    termios settings{};
    if (tcgetattr(program_end_, &settings) != 0) FailWithErrno("tcgetattr " + device_);
    cfmakeraw(&settings);
    if (tcsetattr(program_end_, TCSANOW, &settings) != 0) FailWithErrno("tcsetattr " + device_);
    if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) FailWithErrno("fcntl");
  }
  ~TabletLine() {
    close(program_end_);
    close(master_);
  }
  TabletLine(const TabletLine&) = delete;
  TabletLine& operator=(const TabletLine&) = delete;

  int fd() const { return master_; }
  const std::string& device() const { return device_; }

 private:
  int master_ = -1;
  int program_end_ = -1;
  std::string device_;
};

class Server {
 public:
  Server(const Options& options, TabletScript script)
      : pace_(options.pace),
        tablet_(std::move(script), pace_ ? 1 : kReportsAtOnceAtFullSpeed) {
    if (!options.log_path.empty()) {
      log_ = open(options.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (log_ < 0) FailWithErrno("open " + options.log_path, kBadInputExit);
    }
  }
  ~Server() {
    if (log_ >= 0) close(log_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void Serve(const sigset_t& wait_mask) {
    std::printf("%s\n", line_.device().c_str());
    std::fflush(stdout);
    while (!stop_requested) {
      // One reading of the clock decides the whole pass: read twice, a due
      // time passing between the readings gave a wait below zero (which
      // ppoll refuses) or no wait at all with nothing asked of the line.
      const Clock::time_point now = Clock::now();
      SendToProgram(now);
      const bool sending = !tablet_.Outgoing().empty();
      const bool due = Due(now);
      pollfd poll_fd{line_.fd(), static_cast<short>(POLLIN | (sending && due ? POLLOUT : 0)), 0};
      const std::optional<timespec> timeout =
          sending && !due ? std::optional<timespec>(WaitUntilDue(now)) : std::nullopt;
      if (ppoll(&poll_fd, 1, timeout ? &*timeout : nullptr, &wait_mask) < 0) {
        if (errno == EINTR) continue;
        FailWithErrno("ppoll");
      }
      if (poll_fd.revents & POLLHUP) std::this_thread::sleep_for(kHungUpRetry);
      if (poll_fd.revents & POLLIN) ReadFromProgram();
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  bool Due(Clock::time_point now) const { return !pace_ || now >= next_unit_due_; }

  // The wait from `now` until the next unit may go, never below zero.
  timespec WaitUntilDue(Clock::time_point now) const {
    const auto wait = std::max(next_unit_due_ - now, Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    return timespec{static_cast<time_t>(seconds.count()),
                    static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
  }

  void ReadFromProgram() {
    char buffer[256];
    const ssize_t count = read(line_.fd(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EAGAIN || errno == EINTR || errno == EIO) return;
      FailWithErrno("read " + line_.device());
    }
    const std::string_view bytes(buffer, static_cast<std::size_t>(count));
    if (log_ >= 0) WriteAll(log_, bytes, "write log");
    tablet_.Receive(bytes);
  }

  // With a pace, one unit at a time: the rest of the one a short write
  // left, or the next whole one (replies are whole reports).
  void SendToProgram(Clock::time_point now) {
    std::string_view bytes = tablet_.Outgoing();
    if (bytes.empty() || !Due(now)) return;
    if (pace_) {
      const std::size_t rest_of_unit = bytes.size() % pace_->unit;
      bytes = bytes.substr(0, rest_of_unit != 0 ? rest_of_unit : pace_->unit);
    }
    const ssize_t written = write(line_.fd(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR || errno == EIO) return;
      FailWithErrno("write " + line_.device());
    }
    tablet_.Sent(static_cast<std::size_t>(written));
    // Keep to the line's clock, unless it has been idle for longer than a unit.
    if (pace_) {
      next_unit_due_ = (now - next_unit_due_ > pace_->interval ? now : next_unit_due_) + pace_->interval;
    }
  }

  std::optional<Pace> pace_;
  SimulatedTablet tablet_;
  TabletLine line_;
  int log_ = -1;
  // Long before any unit: the first one goes as soon as it is there.
  Clock::time_point next_unit_due_{};
};

// SIGTERM, SIGINT and SIGHUP end the serving; they are let through only
// while the server waits, so a request is never lost between two waits.
sigset_t HandleStopSignals() {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    sigaction(signal, &action, nullptr);
    sigaddset(&stop_signals, signal);
  }
  sigset_t wait_mask;
  sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
  return wait_mask;
}

int Run(int argc, char** argv) {
  const auto parsed = ParseOptions(argc, argv);
  if (const auto* answer = std::get_if<CommandLineAnswer>(&parsed)) return Give(*answer, std::cout, std::cerr);
  const Options& options = std::get<Options>(parsed);
  try {
    const sigset_t wait_mask = HandleStopSignals();
    Server server(options, LoadScript(options.script_path));
    server.Serve(wait_mask);
    return EXIT_SUCCESS;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "tablet-sim: %s\n", failure.what());
    return failure.exit_code;
  }
}

}  // namespace
}  // namespace carvelin

int main(int argc, char** argv) { return carvelin::Run(argc, argv); }
