#include "platform/interrupt.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/error.h"

namespace carvelin {
namespace {

volatile std::sig_atomic_t stop_request = 0;

extern "C" void RecordStopRequest(int signal_number) { stop_request = signal_number; }

// Holds the stop signals back for the life of the instance; `waiting_mask()`
// is the mask that was in force before, for ppoll to wait under.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal_number : StopSignals::kSignalNumbers) sigaddset(&stops, signal_number);
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
  }
  ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  const sigset_t* waiting_mask() const { return &previous_; }

 private:
  sigset_t previous_;
};

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = RecordStopRequest;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking call must come back with EINTR so that the
  // wait can see the request.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < std::size(kSignalNumbers); ++i) {
    sigaction(kSignalNumbers[i], &action, &previous_[i]);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(kSignalNumbers); ++i) {
    sigaction(kSignalNumbers[i], &previous_[i], nullptr);
  }
  stop_request = 0;
}

short WaitForEvents(int fd, short events, std::optional<std::chrono::milliseconds> limit) {
  // The request is looked at with the stop signals held back, and ppoll lets
  // them through only while it waits: a signal that comes between the look
  // and the wait still ends the wait instead of being missed.
  const StopSignalsHeld held;
  pollfd watched{fd, events, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds{});
  for (;;) {
    if (stop_request != 0) throw Interrupted(stop_request);
    timespec left{};
    if (limit) {
      const auto rest = std::max(deadline - std::chrono::steady_clock::now(),
                                 std::chrono::steady_clock::duration::zero());
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(rest);
      left = {static_cast<time_t>(seconds.count()),
              static_cast<long>(std::chrono::nanoseconds(rest - seconds).count())};
    }
    const int ready = ppoll(&watched, 1, limit ? &left : nullptr, held.waiting_mask());
    if (ready > 0) return watched.revents;
    if (ready == 0) return 0;
    if (ready < 0 && errno != EINTR) ThrowErrno(errno, "poll");
  }
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      return EIO;
    } else if (errno == EAGAIN) {
      WaitForEvents(fd, POLLOUT);
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace carvelin
