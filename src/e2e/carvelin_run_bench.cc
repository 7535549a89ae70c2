// The real carvelin on a pseudo-terminal, with tablet-sim as its tablet:
// the time from its start to the title screen, a streamed contour through
// the real serial path, and the peak resident memory of whole scripted jobs.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/pty_session.h"
#include "platform/display.h"
#include "testing/test_program_path.h"
#include "readers/feature_count.h"
#include "readers/job_stream.h"

namespace carvelin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTitleScreenEnd = "PRESS RETURN TO CONTINUE";
// A whole job of 100,000 features takes seconds; a run that hangs fails.
constexpr std::chrono::seconds kJobDeadline{300};
// Contours of a visit to contour digitizing, each visit a stroke.
constexpr int kContoursPerStroke = 100;
// The tablet's rate at 9600 baud: the reference of the streaming figure.
constexpr double kWireReportsPerSecond = 174.5;
constexpr std::string_view kMainMenuEnd = "4 = Quit Digitizing";

// A program on the far end of an 80x25 pseudo-terminal of its own.
class PtyProgram {
 public:
  PtyProgram(const std::vector<std::string>& command, const std::string& directory) {
    const winsize size{Display::kRows, Display::kColumns, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) Exec(command, directory);
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Reads what the program shows until `text` has appeared.
  void Await(std::string_view text) {
    const Clock::time_point deadline = Clock::now() + kJobDeadline;
    while (shown_.find(text) == std::string::npos) {
      // Only the tail can hold the start of a text still to come.
      if (shown_.size() > 4096) shown_.erase(0, shown_.size() - (text.size() - 1));
      if (!ReadSome(deadline)) throw std::runtime_error("no \"" + std::string(text) + "\" shown");
    }
    shown_.clear();
  }

  void Type(std::string_view keys) const {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("typing failed");
    }
  }

  void Stop() const { kill(pid_, SIGTERM); }

  // Takes what the program shows until it ends; its peak resident memory.
  // The child's own count (wait4) would hold the pages it shared with this
  // process between the fork and the exec, so the kernel's high-water mark
  // is read while the program runs, the last time just before it ends.
  long PeakResidentKilobytes() {
    const Clock::time_point deadline = Clock::now() + kJobDeadline;
    long peak = 0;
    Clock::time_point next_look = Clock::now();
    do {
      shown_.clear();
      if (Clock::now() >= next_look) {
        peak = std::max(peak, HighWaterKilobytes(pid_));
        next_look = Clock::now() + std::chrono::milliseconds(5);
      }
    } while (ReadSome(deadline));
    if (waitpid(pid_, nullptr, 0) != pid_) throw std::runtime_error("waitpid failed");
    pid_ = -1;
    return peak;
  }

 private:
  [[noreturn]] static void Exec(const std::vector<std::string>& command, const std::string& directory) {
    std::vector<char*> argv;
    for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (chdir(directory.c_str()) == 0 && setenv("TERM", "xterm-256color", 1) == 0) {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }

  // False once the program has closed the terminal or the deadline passed.
  bool ReadSome(Clock::time_point deadline) {
    char buffer[65536];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd poll_fd{master_, POLLIN, 0};
      if (poll(&poll_fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got > 0) {
        shown_.append(buffer, static_cast<std::size_t>(got));
        return true;
      }
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) return false;
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string shown_;
};

void BM_StartToTitleScreen(benchmark::State& state) {
  TemporaryDirectory work;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    PtyProgram program({ProgramPath("carvelin")}, work.path());
    program.Await(kTitleScreenEnd);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    program.Stop();
    program.PeakResidentKilobytes();
  }
}
BENCHMARK(BM_StartToTitleScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// The points the job's contours (a plotter file's pen paths) hold, each
// counted once: a contour that the point table cut in two repeats its last
// point as the next one's first.
std::size_t ContourPointsOf(const std::string& job) {
  JobStream stream;
  const FeatureSink ignore = [](const JobFeature&) {};
  stream.Feed(job, ignore);
  stream.Finish(ignore);
  const auto& of_kind = stream.count().of_kind;
  const std::size_t contours = of_kind[static_cast<std::size_t>(FeatureKind::kContour)] +
                               of_kind[static_cast<std::size_t>(FeatureKind::kPenPath)];
  return contours == 0 ? 0 : stream.count().vertices - (contours - 1);
}

std::string Click(int x, int y, int button) {
  return "click " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(button) + "\n";
}

// The keys from the title screen to the main menu of a job in `format`,
// through the port prompt, the tablet check and the alignment.
std::string KeysToMainMenu(const std::string& format) { return "\r1\r\r\r" + format + "\r"; }

// One stroke of 100,000 reports streamed by tablet-sim as fast as the line
// takes them, through carvelin's serial port on a pseudo-terminal, with the
// screen on a pseudo-terminal that the benchmark drains: reports a second
// from the mode's start to the main menu drawn again. Argument: the output
// language.
void BM_StreamedContourThroughCarvelin(benchmark::State& state) {
  constexpr int kReports = 100'000;
  const std::string format = std::to_string(state.range(0));
  state.SetLabel(std::array{"", "ascii", "hpgl", "dmpl"}[state.range(0)]);
  TemporaryDirectory tablet_files;
  TemporaryDirectory work;
  std::string script = Click(1000, 1000, 1) + Click(9000, 1850, 1) + "stroke\n";
  for (int i = 0; i < kReports; ++i) {
    script += std::to_string(150 + i % 1000) + " " + std::to_string(150 + i / 1000 % 100 * 10 + i % 7) + " 1\n";
  }
  WriteWholeFile(tablet_files.File("stroke.tablet"), script + "100 100 0\n100 100 2\nend\n");
  double seconds = 0;
  for (auto _ : state) {
    TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files.File("stroke.tablet"), "/dev/null");
    PtyProgram program({ProgramPath("carvelin"), "--com1", tablet.device()}, work.path());
    program.Await(kTitleScreenEnd);
    program.Type(KeysToMainMenu(format));
    program.Await(kMainMenuEnd);
    const Clock::time_point start = Clock::now();
    program.Type("3\r");
    program.Await(kMainMenuEnd);
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    seconds += elapsed.count();
    // The job ends and the program quits, so that the file is whole: a
    // plotter file cut short keeps its last number open.
    program.Type("4\rn\r1\r");
    program.PeakResidentKilobytes();
    const std::size_t points = ContourPointsOf(ReadWholeFile(work.File("Carvelin.asc")));
    if (points != kReports) {
      state.SkipWithError(("the job holds " + std::to_string(points) + " of the stroke's points").c_str());
    }
  }
  const double reports = static_cast<double>(state.iterations()) * (kReports + 2);
  state.SetItemsProcessed(static_cast<std::int64_t>(reports));
  state.counters["x_wire"] = reports / seconds / kWireReportsPerSecond;
}
BENCHMARK(BM_StreamedContourThroughCarvelin)
    ->DenseRange(1, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// A job of `features`: four tenths line segments, three tenths oil
// producers, three tenths contours of three points; the script and the keys
// that lead the program through it in HPGL and quit.
struct ScriptedJob {
  std::string script;
  std::string keys;
};

ScriptedJob JobOf(int features) {
  const int lines = features * 4 / 10;
  const int symbols = features * 3 / 10;
  const int contours = features - lines - symbols;
  ScriptedJob job;
  job.script = Click(1000, 1000, 1) + Click(9000, 1850, 1);
  job.keys = KeysToMainMenu("2");
  for (int i = 0; i < lines; ++i) {
    job.script += Click(1500 + i % 7000, 1500 + i % 5000, 1) + Click(2500 + i % 7000, 1700 + i % 5000, 1);
  }
  job.script += Click(0, 0, 2);
  job.keys += "1\r";
  for (int i = 0; i < symbols; ++i) job.script += Click(1500 + i % 9000, 2000 + i % 7000, 1);
  job.script += Click(0, 0, 2);
  job.keys += "2\r2\r3\r12\r";
  for (int done = 0; done < contours; done += kContoursPerStroke) {
    job.script += "stroke\n";
    for (int i = done; i < std::min(contours, done + kContoursPerStroke); ++i) {
      const int x = 150 + i % 800;
      const int y = 150 + i % 600;
      job.script += std::to_string(x) + " " + std::to_string(y) + " 1\n" + std::to_string(x + 1) + " " +
                    std::to_string(y) + " 1\n" + std::to_string(x + 2) + " " + std::to_string(y + 1) +
                    " 1\n" + std::to_string(x + 2) + " " + std::to_string(y + 1) + " 0\n";
    }
    job.script += "0 0 2\nend\n";
    job.keys += "3\r";
  }
  job.keys += "4\rn\r1\r";
  return job;
}

// Arguments: features in the job.
void BM_ScriptedJob(benchmark::State& state) {
  const auto features = static_cast<int>(state.range(0));
  const ScriptedJob job = JobOf(features);
  TemporaryDirectory tablet_files;
  TemporaryDirectory work;
  WriteWholeFile(tablet_files.File("job.tablet"), job.script);
  long peak_kilobytes = 0;
  for (auto _ : state) {
    TabletSimProcess tablet(ProgramPath("tablet-sim"), tablet_files.File("job.tablet"), "/dev/null");
    const Clock::time_point start = Clock::now();
    PtyProgram program({ProgramPath("carvelin"), "--com1", tablet.device()}, work.path());
    program.Await(kTitleScreenEnd);
    // Past the title screen the keys wait in the terminal until asked for.
    program.Type(job.keys);
    peak_kilobytes = program.PeakResidentKilobytes();
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.SetIterationTime(elapsed.count());
    if (ReadWholeFile(work.File("Carvelin.asc")).ends_with(";SP;\r\n") == false) {
      state.SkipWithError("the job did not end with the HPGL trailer");
    }
  }
  state.SetItemsProcessed(state.iterations() * features);
  state.counters["peak_rss_MB"] = static_cast<double>(peak_kilobytes) / 1024;
}
BENCHMARK(BM_ScriptedJob)
    ->ArgName("features")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
