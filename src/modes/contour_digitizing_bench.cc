// Streamed contour reports through the whole mode: the serial port's reads
// from a pseudo-terminal, decode, transform, the screen rows, the contour
// table and the contour records in a real file.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "testing/pty_session.h"
#include "geometry/alignment.h"
#include "modes/contour_digitizing.h"
#include "output/job_writer.h"
#include "output/output_file.h"
#include "testing/fake_platform.h"
#include "platform/posix_file_system.h"
#include "platform/posix_serial_port.h"
#include "platform/terminal.h"
#include "tablet/simulated_tablet.h"
#include "trap/error_trap.h"

namespace carvelin {
namespace {

// The tablet's rate at 9600 baud: the reference every figure is set against.
constexpr double kWireReportsPerSecond = 174;

constexpr int kContours = 50;
constexpr int kPointsPerContour = 199;
// Each contour's points and its release; button 2 at the start leaves.
constexpr int kReportsPerRun = kContours * (kPointsPerContour + 1) + 1;

// One visit to contour digitizing as the tablet streams it: contours
// wandering over the map in stream units, each ended by its release.
std::string StreamOfOneVisit() {
  std::string bytes;
  for (int contour = 0; contour < kContours; ++contour) {
    for (int i = 0; i < kPointsPerContour; ++i) {
      bytes += EncodeReport({150 + i * 5, 150 + contour * 20 + i % 13, 1});
    }
    bytes += EncodeReport({150 + kPointsPerContour * 5, 150 + contour * 20, 0});
  }
  return bytes + EncodeReport({0, 0, 2});
}

// The tablet's end of a pseudo-terminal: for every visit a thread sends the
// stream as fast as the line takes it, and takes in what the program sends.
class StreamingTablet {
 public:
  explicit StreamingTablet(std::string stream) : stream_(std::move(stream)) {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master_, &slave_, nullptr, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~StreamingTablet() {
    Finish();
    close(slave_);
    close(master_);
  }
  StreamingTablet(const StreamingTablet&) = delete;
  StreamingTablet& operator=(const StreamingTablet&) = delete;

  std::string device() const { return ptsname(master_); }
  void Start() {
    Finish();
    sender_ = std::thread([this] { Send(); });
  }
  void Finish() {
    if (sender_.joinable()) sender_.join();
  }

 private:
  void Send() {
    for (std::string_view unsent = stream_; !unsent.empty();) {
      pollfd line{master_, POLLIN | POLLOUT, 0};
      poll(&line, 1, -1);
      char commands[256];
      if ((line.revents & POLLIN) != 0 && read(master_, commands, sizeof commands) < 0) return;
      const ssize_t sent = write(master_, unsent.data(), unsent.size());
      if (sent > 0) unsent.remove_prefix(static_cast<std::size_t>(sent));
      if (sent < 0 && errno != EAGAIN) return;
    }
  }

  std::string stream_;
  int master_ = -1;
  // Held open so that the line stays up between the program's openings.
  int slave_ = -1;
  std::thread sender_;
};

// A pseudo-terminal whose far end another thread reads as fast as the
// program writes, counting the bytes, as a terminal emulator would. Its
// output goes through as written, as in the program's terminal session.
class DrainedTerminal {
 public:
  DrainedTerminal() {
    const winsize size{Display::kRows, Display::kColumns, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    termios modes{};
    tcgetattr(slave_, &modes);
    modes.c_oflag &= ~OPOST;
    tcsetattr(slave_, TCSANOW, &modes);
    reader_ = std::thread([this] { Drain(); });
  }
  ~DrainedTerminal() {
    close(slave_);
    reader_.join();
    close(master_);
  }
  DrainedTerminal(const DrainedTerminal&) = delete;
  DrainedTerminal& operator=(const DrainedTerminal&) = delete;

  int fd() const { return slave_; }
  std::uint64_t bytes() const { return bytes_.load(); }

 private:
  // Ends when the program's end is closed (EIO).
  void Drain() {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got > 0) {
        bytes_ += static_cast<std::uint64_t>(got);
      } else if (got == 0 || errno != EINTR) {
        return;
      }
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<std::uint64_t> bytes_{0};
  std::thread reader_;
};

// Everything the mode works with outside the screen, with the job's output
// file open in `format` in a directory of its own.
class ContourJob {
 public:
  ContourJob(Display& display, const std::string& format)
      : trap_(display, keyboard_, files_, probe_count_),
        link_(port_, trap_),
        output_(files_, trap_),
        library_(output_) {
    port_.Open(tablet_.device());
    output_.Open();
    writer_ = MakeJobWriter(format, output_, library_, scale_);
    writer_->Header();
  }
  ~ContourJob() { output_.Close(); }

  void Visit(Display& display) {
    tablet_.Start();
    DigitizeContours({display, link_, alignment_, *writer_}, table_);
    tablet_.Finish();
  }

 private:
  WorkInTemporaryDirectory work_;
  ScriptedKeys keys_;
  FakeDisplay echo_;
  LineKeyboard keyboard_{keys_, echo_};
  PosixFileSystem files_;
  int probe_count_ = 1;
  ErrorTrap trap_;
  StreamingTablet tablet_{StreamOfOneVisit()};
  PosixSerialPort port_;
  TabletLink link_;
  OutputFile output_;
  Ascgraph library_;
  SymbolScale scale_;
  std::unique_ptr<FeatureWriter> writer_;
  const Alignment alignment_ = AlignmentOf(1000, 1000, 9000, 1850);
  ContourTable table_{};
};

using Clock = std::chrono::steady_clock;

// Runs the visits the framework asks for; reports per second, and how many
// times the wire's rate that is.
void VisitAndCount(benchmark::State& state, ContourJob& job, Display& display) {
  const Clock::time_point start = Clock::now();
  for (auto _ : state) job.Visit(display);
  const std::chrono::duration<double> elapsed = Clock::now() - start;
  const auto reports = static_cast<double>(state.iterations()) * kReportsPerRun;
  state.SetItemsProcessed(static_cast<std::int64_t>(reports));
  state.counters["x_wire"] = reports / elapsed.count() / kWireReportsPerSecond;
}

const char* const kFormatNames[] = {"", "ascii", "hpgl", "dmpl"};

// The screen on a real terminal, through the terminal display.
void BM_ContourPipelineTerminal(benchmark::State& state) {
  const std::string format = std::to_string(state.range(0));
  state.SetLabel(kFormatNames[state.range(0)]);
  DrainedTerminal terminal;
  TerminalDisplay display(terminal.fd(), LoadTerminalProfile("xterm-256color"));
  ContourJob job(display, format);
  const std::uint64_t bytes_before = terminal.bytes();
  VisitAndCount(state, job, display);
  // Time for the drain to take what the line still holds.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  state.counters["terminal_bytes_per_report"] =
      static_cast<double>(terminal.bytes() - bytes_before) /
      (static_cast<double>(state.iterations()) * kReportsPerRun);
}
BENCHMARK(BM_ContourPipelineTerminal)->DenseRange(1, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The screen kept in the screen model alone.
void BM_ContourPipelineScreenModel(benchmark::State& state) {
  const std::string format = std::to_string(state.range(0));
  state.SetLabel(kFormatNames[state.range(0)]);
  FakeDisplay display;
  ContourJob job(display, format);
  VisitAndCount(state, job, display);
}
BENCHMARK(BM_ContourPipelineScreenModel)->DenseRange(1, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
