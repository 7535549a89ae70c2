#pragma once

// Test support: a pseudo-terminal whose slave side stands in for the
// tablet's serial device, and bounds on every wait of a test on it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/interrupt.h"
#include "testing/test_directory.h"

namespace carvelin {

// How long a test waits at most for the line: a regression fails the test
// instead of hanging it.
inline constexpr std::chrono::seconds kLineWaitLimit{10};

// Looks at `condition` until it holds, at most kLineWaitLimit long; whether
// it held.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kLineWaitLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Up to `count` bytes from `fd`, as many as come within kLineWaitLimit.
inline std::string ReceiveWithin(int fd, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kLineWaitLimit;
  std::string bytes;
  while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 10) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(fd, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

inline void SendAll(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// While it lives, a wait of the program's own (WaitForEvents: the serial
// port's reads, the keyboard) that lasts past kLineWaitLimit ends with
// Interrupted, which fails the test, instead of waiting for ever.
class LineWaitLimit {
 public:
  LineWaitLimit() { alarm(static_cast<unsigned>(kLineWaitLimit.count())); }
  ~LineWaitLimit() { alarm(0); }
  LineWaitLimit(const LineWaitLimit&) = delete;
  LineWaitLimit& operator=(const LineWaitLimit&) = delete;

 private:
  const StopSignals stop_signals_;
};

// The tablet's end of a pseudo-terminal; its slave side is the device the
// port opens.
class PseudoTerminal {
 public:
  PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char name[64];
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 ||
        ptsname_r(master_, name, sizeof name) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    slave_path_ = name;
  }
  ~PseudoTerminal() { CloseMaster(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  void Send(std::string_view bytes) const { SendAll(master_, bytes); }
  // Sends what the pseudo-terminal takes at once; how many bytes it took.
  std::size_t SendSome(std::string_view bytes) const {
    pollfd writable{master_, POLLOUT, 0};
    if (poll(&writable, 1, 10) <= 0) return 0;
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    const ssize_t sent = write(master_, bytes.data(), bytes.size());
    fcntl(master_, F_SETFL, flags);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
  }
  // Up to `count` bytes, as many as the port sends within kLineWaitLimit.
  std::string Receive(std::size_t count) const { return ReceiveWithin(master_, count); }

 private:
  int master_;
  std::string slave_path_;
};

// A descriptor of the slave side of our own, opened before the port takes
// the device for itself; `raw` sets it as a line that passes bytes through,
// for a test that plays the program's end of the line.
class SlaveView {
 public:
  explicit SlaveView(const std::string& path, bool raw = false)
      : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios settings;
    if (raw && tcgetattr(fd_, &settings) == 0) {
      cfmakeraw(&settings);
      tcsetattr(fd_, TCSANOW, &settings);
    }
  }
  ~SlaveView() { close(fd_); }
  SlaveView(const SlaveView&) = delete;
  SlaveView& operator=(const SlaveView&) = delete;
  int fd() const { return fd_; }
  void Send(std::string_view bytes) const { SendAll(fd_, bytes); }
  std::string Receive(std::size_t count) const { return ReceiveWithin(fd_, count); }

  // Switches off the driver's own marking (PARMRK) on the line the port has
  // set up, so that bytes sent by the test reach the port as they are: the
  // marks a UART's driver puts in for reception errors, or the start of one.
  void PassMarksThrough() const {
    termios settings;
    ASSERT_EQ(tcgetattr(fd_, &settings), 0);
    settings.c_iflag &= ~PARMRK;
    ASSERT_EQ(tcsetattr(fd_, TCSANOW, &settings), 0);
  }

 private:
  int fd_;
};

// A symbolic link in a directory of its own that stands for a device which
// can be unplugged (the link removed) and plugged in again (pointed at a
// new pseudo-terminal).
class PluggableDevice {
 public:
  std::string path() const { return directory_.File("tablet"); }
  void PlugInto(const PseudoTerminal& terminal) const {
    Unplug();
    ASSERT_EQ(symlink(terminal.slave_path().c_str(), path().c_str()), 0);
  }
  void Unplug() const { unlink(path().c_str()); }

 private:
  TemporaryDirectory directory_;
};

// The tablet's device in a test of a line that goes and comes back: plugged
// into `first` at the start, with `second` ready to be plugged in instead.
// Both slave sides are viewed from before the port takes them for itself;
// the second passes bytes through, so that what is sent to it before the
// port opens it waits there.
struct ReplacedLine {
  ReplacedLine() { device.PlugInto(first); }

  const LineWaitLimit limit;
  const PluggableDevice device;
  PseudoTerminal first;
  const SlaveView first_view{first.slave_path()};
  PseudoTerminal second;
  const SlaveView second_view{second.slave_path(), /*raw=*/true};
};

}  // namespace carvelin
