#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/interrupt.h"
#include "platform/test_directory.h"

namespace carvelin {
namespace {

// A pseudo-terminal whose slave side stands in for the tablet's device.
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

  const std::string& slave_path() const { return slave_path_; }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Sends what the pseudo-terminal takes at once, which is less than the
  // tablet's buffer holds; returns how many bytes it took.
  std::size_t SendSome(std::string_view bytes) const {
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    const ssize_t sent = write(master_, bytes.data(), bytes.size());
    fcntl(master_, F_SETFL, flags);
    return sent > 0 ? static_cast<std::size_t>(sent) : 0;
  }
  std::string Receive(std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = read(master_, bytes.data() + got, count - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  int master_;
  std::string slave_path_;
};

// A descriptor of the slave side of our own, opened before the port takes
// the device for itself.
class SlaveView {
 public:
  explicit SlaveView(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {}
  ~SlaveView() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string EveryByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Everything but the parity switch, which a pseudo-terminal always clears.
void ExpectTabletLine(const termios& line) {
  EXPECT_EQ(cfgetispeed(&line), B9600);
  EXPECT_EQ(cfgetospeed(&line), B9600);
  EXPECT_EQ(line.c_cflag & (CSIZE | PARODD | CSTOPB | CREAD | CLOCAL | CRTSCTS | CMSPAR),
            static_cast<tcflag_t>(CS8 | PARODD | CREAD | CLOCAL));
  EXPECT_EQ(line.c_iflag & (INPCK | PARMRK | IGNPAR | IGNBRK | BRKINT | ISTRIP | INLCR | IGNCR |
                            ICRNL | IXON | IXOFF | IXANY),
            static_cast<tcflag_t>(INPCK | PARMRK));
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_cc[VMIN], 1);
  EXPECT_EQ(line.c_cc[VTIME], 0);
}

void ExpectTabletLineOn(int fd) {
  termios line;
  ASSERT_EQ(tcgetattr(fd, &line), 0);
  ExpectTabletLine(line);
  int exclusive = 0;
  ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
}

// Sends `count` bytes while the port takes them in. The pseudo-terminal
// hands bytes on to the slave side a moment after the master wrote them;
// the count is taken once they have all come.
std::size_t SendAndCount(const PseudoTerminal& terminal, PosixSerialPort& port, std::size_t count) {
  const std::string bytes(count, 'a');
  std::string_view unsent = bytes;
  std::size_t waiting = port.BytesWaiting();
  const std::size_t expected = waiting + count;
  while (!unsent.empty() || waiting < expected) {
    unsent.remove_prefix(terminal.SendSome(unsent));
    sched_yield();
    waiting = port.BytesWaiting();
  }
  return waiting;
}

int CodeOf(const std::function<void()>& action, std::string* detail = nullptr) {
  try {
    action();
  } catch (const PlatformError& error) {
    if (detail != nullptr) *detail = error.detail();
    return error.code();
  }
  return 0;
}

TEST(PosixSerialPortTest, TabletLineSettingsIncludeOddParity) {
  termios line{};
  line.c_cflag = CSTOPB | CS7 | CRTSCTS | HUPCL;
  line.c_iflag = IGNPAR | ICRNL | IXON | ISTRIP;
  line.c_oflag = OPOST | ONLCR;
  line.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  SetTabletLine(line);
  ExpectTabletLine(line);
  EXPECT_EQ(line.c_cflag & PARENB, static_cast<tcflag_t>(PARENB));
}

TEST(PosixSerialPortTest, OpensWithTheTabletLineSettingsForItselfAlone) {
  PseudoTerminal terminal;
  const SlaveView view(terminal.slave_path());
  PosixSerialPort port;
  port.Open(terminal.slave_path());
  ExpectTabletLineOn(view.fd());

  PosixSerialPort second;
  std::string detail;
  EXPECT_EQ(CodeOf([&] { second.Open(terminal.slave_path()); }, &detail), 68);
  EXPECT_EQ(detail, terminal.slave_path() + ": in use by another program");
  port.Close();
  port.Close();
  EXPECT_EQ(CodeOf([&] { second.Open(terminal.slave_path()); }, &detail), 0) << detail;
}

TEST(PosixSerialPortTest, DevicesThatCannotServeAreUnavailable) {
  struct Case {
    const char* device;
    const char* reason;
  };
  const Case cases[] = {
      {"/nonexistent/tablet", "No such file or directory"},
      {"/dev/null", "not a serial device"},
  };
  for (const Case& c : cases) {
    PosixSerialPort port;
    std::string detail;
    EXPECT_EQ(CodeOf([&] { port.Open(c.device); }, &detail), 68) << c.device;
    EXPECT_EQ(detail, std::string(c.device) + ": " + c.reason);
  }
}

TEST(PosixSerialPortTest, PassesEveryByteUnchangedBothWays) {
  PseudoTerminal terminal;
  PosixSerialPort port;
  port.Open(terminal.slave_path());
  const std::string bytes = EveryByteValue() + "\xFF" + std::string(1, '\0') + "\xFF\xFF";

  port.Write(bytes);
  EXPECT_EQ(terminal.Receive(bytes.size()), bytes);

  terminal.Send(bytes);
  std::string received;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    received.push_back(static_cast<char>(port.ReadByte()));
  EXPECT_EQ(received, bytes);
  EXPECT_EQ(port.BytesWaiting(), 0u);
}

// A pseudo-terminal counts no overruns; the count is played by the test as
// a UART's driver would keep it.
TEST(PosixSerialPortTest, AnOverrunTheDriverCountsFailsTheByteReadAfterIt) {
  PseudoTerminal terminal;
  long overruns = 3;
  PosixSerialPort port([&](int) { return std::optional<long>(overruns); });
  port.Open(terminal.slave_path());
  terminal.Send("ab");
  while (port.BytesWaiting() < 2) sched_yield();
  ++overruns;
  terminal.Send("c");
  while (port.BytesWaiting() < 4) sched_yield();
  EXPECT_EQ(port.ReadByte(), 'a');
  EXPECT_EQ(port.ReadByte(), 'b');
  std::string detail;
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }, &detail), 57);
  EXPECT_EQ(detail, terminal.slave_path() + ": parity error, framing error, overrun or break received");
  EXPECT_EQ(port.ReadByte(), 'c');
  EXPECT_EQ(port.BytesWaiting(), 0u);
}

TEST(PosixSerialPortTest, APseudoTerminalCountsNoOverruns) {
  PseudoTerminal terminal;
  const SlaveView view(terminal.slave_path());
  EXPECT_EQ(PosixSerialPort::DriverOverruns(view.fd()), std::nullopt);
}

TEST(PosixSerialPortTest, MoreThanTheBufferWaitingOverflows) {
  PseudoTerminal terminal;
  PosixSerialPort port;
  port.Open(terminal.slave_path());
  EXPECT_EQ(SendAndCount(terminal, port, SerialPort::kReceiveBufferSize),
            SerialPort::kReceiveBufferSize);

  terminal.Send("b");
  std::size_t waiting = 0;
  int code = 0;
  while (code == 0 && waiting <= SerialPort::kReceiveBufferSize) {
    code = CodeOf([&] { waiting = port.BytesWaiting(); });
  }
  EXPECT_EQ(code, 69);
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }), 69);
}

TEST(PosixSerialPortTest, AStopSignalEndsTheWaitForAByte) {
  PseudoTerminal terminal;
  PosixSerialPort port;
  port.Open(terminal.slave_path());
  const StopSignals stop_signals;
  std::raise(SIGTERM);
  try {
    port.ReadByte();
    ADD_FAILURE() << "the read returned";
  } catch (const Interrupted& interrupted) {
    EXPECT_EQ(interrupted.signal_number(), SIGTERM);
  }
}

TEST(PosixSerialPortTest, ALostDeviceFailsUntilItIsOpenedAgain) {
  const TemporaryDirectory directory;
  const std::string link = directory.File("tablet");
  PseudoTerminal first;
  ASSERT_EQ(symlink(first.slave_path().c_str(), link.c_str()), 0);
  PosixSerialPort port;
  port.Open(link);
  EXPECT_FALSE(port.IsLost());

  // Gone: the bytes received before are still taken, then every read and
  // write fails until the port is opened again.
  first.Send("y");
  while (port.BytesWaiting() == 0) sched_yield();
  first.CloseMaster();
  std::string detail;
  EXPECT_EQ(port.ReadByte(), 'y');
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }, &detail), 57);
  EXPECT_EQ(detail, link + ": the device hung up");
  EXPECT_TRUE(port.IsLost());
  EXPECT_EQ(CodeOf([&] { port.Write("B\r"); }, &detail), 57);
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }, &detail), 57);

  // Unplugged: opening it again fails.
  ASSERT_EQ(unlink(link.c_str()), 0);
  EXPECT_EQ(CodeOf([&] { port.Reopen(); }, &detail), 57);
  EXPECT_EQ(detail, link + ": No such file or directory");
  EXPECT_TRUE(port.IsLost());

  // Plugged in again: the same path leads to a device that has a byte.
  PseudoTerminal second;
  const SlaveView view(second.slave_path());
  termios raw;
  ASSERT_EQ(tcgetattr(view.fd(), &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(view.fd(), TCSANOW, &raw), 0);
  second.Send("z");
  ASSERT_EQ(symlink(second.slave_path().c_str(), link.c_str()), 0);
  port.Reopen();
  EXPECT_FALSE(port.IsLost());
  EXPECT_EQ(port.ReadByte(), 'z');
  ExpectTabletLineOn(view.fd());

  port.Close();
}

TEST(PosixSerialPortTest, APortNeverOpenedCannotBeUsed) {
  PosixSerialPort port;
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }), 52);
  EXPECT_EQ(CodeOf([&] { port.Write("B\r"); }), 52);
  EXPECT_EQ(CodeOf([&] { port.Reopen(); }), 52);
  EXPECT_EQ(port.BytesWaiting(), 0u);
}

}  // namespace
}  // namespace carvelin
