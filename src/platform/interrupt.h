#pragma once

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace carvelin {

// Thrown by a wait for the keyboard, the serial line or the terminal when
// the operator or the system asked the program to stop (any signal that
// would end it, see StopSignals). It derives from nothing on purpose: a
// handler for platform failures or for std::exception must not swallow it
// on its way to the terminal session, which restores the terminal and ends
// the program.
class Interrupted {
 public:
  explicit Interrupted(int signal_number) : signal_number_(signal_number) {}
  int signal_number() const { return signal_number_; }

 private:
  int signal_number_;
};

// While an instance lives, every signal whose default action would end the
// program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, the real-time
// signals, ...) only records that it arrived, without restarting the
// interrupted call, so that the program can leave through its normal paths
// with the terminal restored and every record written. SIGPIPE and SIGXFSZ
// are ignored: the write they would stop fails instead (EPIPE, EFBIG) and
// goes to the error trap. The signals of a fault in the program itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) keep their
// action. At the end the dispositions found are put back and the request is
// forgotten.
class StopSignals {
 public:
  // The signals that are recorded, in ascending order.
  static const std::vector<int>& SignalNumbers();

  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> previous_;
};

// While an instance lives, `flush` runs before every wait for input (a
// POLLIN wait of WaitForEvents), so that output held back to be written in
// one go reaches the screen before the program waits for the operator or
// the tablet. One at a time.
class FlushBeforeWaitingForInput {
 public:
  explicit FlushBeforeWaitingForInput(std::function<void()> flush);
  ~FlushBeforeWaitingForInput();
  FlushBeforeWaitingForInput(const FlushBeforeWaitingForInput&) = delete;
  FlushBeforeWaitingForInput& operator=(const FlushBeforeWaitingForInput&) = delete;
};

// Throws Interrupted when a stop request has arrived, for work that takes
// long without waiting.
void ThrowIfStopRequested();

// Waits until `fd` shows any of `events` (poll(2) flags) and returns the
// events it shows, or 0 once `limit` (if any) has passed. A stop request,
// also one that arrived before the call, throws Interrupted; other signals
// do not end the wait. A failing poll throws PlatformError.
short WaitForEvents(int fd, short events,
                    std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Holds the stop signals back from this thread for the life of the
// instance, so that they reach a thread that waits for them;
// `waiting_mask()` is the mask that was in force before, for ppoll to wait
// under.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  const sigset_t* waiting_mask() const { return &previous_; }

 private:
  sigset_t previous_;
};

// Runs `work` on a thread of its own that never takes a stop signal, so
// that every stop request reaches the waits of the threads that wait for
// them. The threads it starts inherit that.
std::thread StartThreadWithoutStopSignals(std::function<void()> work);

// Writes all of `bytes` to `fd`, continuing after partial writes, signals
// and a full non-blocking device (waiting as WaitForEvents does). Returns 0,
// or the errno of the failure.
int WriteAll(int fd, std::string_view bytes);

}  // namespace carvelin
