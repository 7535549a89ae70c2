#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

namespace carvelin {
namespace {

// A pipe that never has anything to read: a wait on it ends only by a stop.
class SilentPipe {
 public:
  SilentPipe() { EXPECT_EQ(pipe(ends_), 0); }
  ~SilentPipe() {
    close(ends_[0]);
    close(ends_[1]);
  }
  int read_end() const { return ends_[0]; }

 private:
  int ends_[2] = {-1, -1};
};

TEST(StopSignalsTest, EverySignalThatWouldEndTheProgramEndsTheWait) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                  SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(signal_number);
    const SilentPipe pipe;
    const StopSignals stop_signals;
    std::raise(signal_number);
    try {
      WaitForEvents(pipe.read_end(), POLLIN);
      ADD_FAILURE() << "the wait returned";
    } catch (const Interrupted& interrupted) {
      EXPECT_EQ(interrupted.signal_number(), signal_number);
    }
  }
}

TEST(StopSignalsTest, SignalsThatDoNotEndTheProgramOrReportItsFaultsAreLeftAlone) {
  const auto& recorded = StopSignals::SignalNumbers();
  for (const int signal_number : {SIGCHLD, SIGCONT, SIGWINCH, SIGTSTP, SIGPIPE, SIGXFSZ, SIGSEGV,
                                  SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    EXPECT_EQ(std::count(recorded.begin(), recorded.end(), signal_number), 0) << signal_number;
  }
}

// Their failures then reach the error trap as the errors they are.
TEST(StopSignalsTest, AWriteToAClosedPipeFailsInsteadOfEndingTheProgram) {
  const StopSignals stop_signals;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  EXPECT_EQ(WriteAll(ends[1], "record"), EPIPE);
  std::raise(SIGXFSZ);
  close(ends[1]);
}

// A helper thread holds every stop signal back, so that the kernel gives
// them to the thread that waits for them; the thread that started it keeps
// its own mask.
TEST(StopSignalsTest, AThreadStartedWithoutStopSignalsNeverTakesOne) {
  const auto blocked = [] {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    std::vector<int> held;
    for (const int signal_number : StopSignals::SignalNumbers()) {
      if (sigismember(&mask, signal_number) == 1) held.push_back(signal_number);
    }
    return held;
  };
  std::vector<int> in_thread;
  StartThreadWithoutStopSignals([&] { in_thread = blocked(); }).join();
  EXPECT_EQ(in_thread, StopSignals::SignalNumbers());
  EXPECT_EQ(blocked(), std::vector<int>{});
}

}  // namespace
}  // namespace carvelin
