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

// Signals whose default action is not to end the program, or that report a
// fault of the program itself, which must not be run on from.
bool IsRecorded(int signal_number) {
  switch (signal_number) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
    case SIGKILL:
    case SIGPIPE:
    case SIGXFSZ:
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
      return false;
    default:
      return true;
  }
}

constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal_number : StopSignals::SignalNumbers()) sigaddset(&stops, signal_number);
  pthread_sigmask(SIG_BLOCK, &stops, &previous_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

const std::vector<int>& StopSignals::SignalNumbers() {
  static const std::vector<int> numbers = [] {
    std::vector<int> recorded;
    for (int signal_number = 1; signal_number <= SIGRTMAX; ++signal_number) {
      // The C library keeps the real-time signals below SIGRTMIN for itself.
      if (signal_number > SIGSYS && signal_number < SIGRTMIN) continue;
      if (IsRecorded(signal_number)) recorded.push_back(signal_number);
    }
    return recorded;
  }();
  return numbers;
}

StopSignals::StopSignals() {
  struct sigaction record {};
  record.sa_handler = RecordStopRequest;
  sigemptyset(&record.sa_mask);
  // No SA_RESTART: a blocking call must come back with EINTR so that the
  // wait can see the request.
  record.sa_flags = 0;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  const auto install = [this](int signal_number, const struct sigaction& action) {
    struct sigaction found;
    if (sigaction(signal_number, &action, &found) == 0) previous_.emplace_back(signal_number, found);
  };
  for (int signal_number : SignalNumbers()) install(signal_number, record);
  for (int signal_number : kIgnoredSignals) install(signal_number, ignore);
}

StopSignals::~StopSignals() {
  for (const auto& [signal_number, found] : previous_) sigaction(signal_number, &found, nullptr);
  stop_request = 0;
}

namespace {

std::function<void()> flush_before_waiting_for_input;

}  // namespace

FlushBeforeWaitingForInput::FlushBeforeWaitingForInput(std::function<void()> flush) {
  flush_before_waiting_for_input = std::move(flush);
}

FlushBeforeWaitingForInput::~FlushBeforeWaitingForInput() { flush_before_waiting_for_input = nullptr; }

void ThrowIfStopRequested() {
  if (stop_request != 0) throw Interrupted(stop_request);
}

short WaitForEvents(int fd, short events, std::optional<std::chrono::milliseconds> limit) {
  if ((events & POLLIN) != 0 && flush_before_waiting_for_input) flush_before_waiting_for_input();
  // The request is looked at with the stop signals held back, and ppoll lets
  // them through only while it waits: a signal that comes between the look
  // and the wait still ends the wait instead of being missed.
  const StopSignalsHeld held;
  pollfd watched{fd, events, 0};
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds{});
  for (;;) {
    ThrowIfStopRequested();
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

std::thread StartThreadWithoutStopSignals(std::function<void()> work) {
  const StopSignalsHeld held;
  return std::thread(std::move(work));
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
