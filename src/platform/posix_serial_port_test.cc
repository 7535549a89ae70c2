#include "platform/posix_serial_port.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/interrupt.h"
#include "testing/test_pseudo_terminal.h"

namespace carvelin {
namespace {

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

// The bytes the port hands out, `count` of them; a reception error among
// them stands as "<error>".
std::string ReadEntries(PosixSerialPort& port, std::size_t count) {
  std::string read;
  for (std::size_t i = 0; i < count; ++i) {
    if (CodeOf([&] { read.push_back(static_cast<char>(port.ReadByte())); }) == kDeviceIoError) {
      read += "<error>";
    }
  }
  return read;
}

TEST(PosixSerialPortTest, PassesEveryByteUnchangedBothWays) {
  const LineWaitLimit limit;
  PseudoTerminal terminal;
  PosixSerialPort port;
  port.Open(terminal.slave_path());
  const std::string bytes = EveryByteValue() + "\xFF" + std::string(1, '\0') + "\xFF\xFF";

  port.Write(bytes);
  EXPECT_EQ(terminal.Receive(bytes.size()), bytes);

  terminal.Send(bytes);
  EXPECT_EQ(ReadEntries(port, bytes.size()), bytes);
  EXPECT_EQ(port.BytesWaiting(), 0u);
}

// A flush counts what waits: every byte the kernel holds when asked, each
// reception error as one, and what was taken in before.
TEST(PosixSerialPortTest, CountsTheBytesWaitingAsTheyWillBeRead) {
  const LineWaitLimit limit;
  PseudoTerminal terminal;
  const SlaveView view(terminal.slave_path());
  PosixSerialPort port;
  port.Open(terminal.slave_path());
  terminal.Send("ab");
  ASSERT_TRUE(Eventually([&] { return port.BytesWaiting() == 2; }));
  EXPECT_EQ(port.ReadByte(), 'a');
  // As a UART's driver marks them: a parity error on "x", a byte of 255, a
  // break.
  view.PassMarksThrough();
  terminal.Send(std::string("c\xFF\0x\xFF\xFF\xFF\0\0", 9));
  ASSERT_TRUE(Eventually([&] { return port.BytesWaiting() == 5; }));
  EXPECT_EQ(ReadEntries(port, 5), "bc<error>\xFF<error>");
  EXPECT_EQ(port.BytesWaiting(), 0u);
}

// The kernel's buffer is the receive buffer: a sender faster than the
// reader is held back by it, and nothing is lost however much it sends.
TEST(PosixSerialPortTest, AFloodIsHeldBackByTheLineAndTakenWhole) {
  const LineWaitLimit limit;
  PseudoTerminal terminal;
  PosixSerialPort port;
  port.Open(terminal.slave_path());
  std::string flood;
  for (int i = 0; i < 200'000; ++i) flood.push_back(static_cast<char>(i % 251));
  std::thread sender([&] {
    const auto deadline = std::chrono::steady_clock::now() + kLineWaitLimit;
    for (std::string_view unsent = flood; !unsent.empty() && std::chrono::steady_clock::now() < deadline;) {
      unsent.remove_prefix(terminal.SendSome(unsent));
    }
  });
  std::string received;
  std::string detail;
  const int code = CodeOf([&] {
    while (received.size() < flood.size()) received.push_back(static_cast<char>(port.ReadByte()));
  }, &detail);
  sender.join();
  EXPECT_EQ(code, 0) << detail;
  EXPECT_TRUE(received == flood) << received.size() << " bytes of " << flood.size();
}

// A pseudo-terminal counts no losses; the counts are played by the test as
// a UART's driver keeps them.
class CountedLossTest : public ::testing::Test {
 protected:
  CountedLossTest()
      : port_([this](int) {
          ++looks_;
          return counted_ ? std::optional(counts_) : std::nullopt;
        }) {}

  void Open() {
    port_.Open(terminal_.slave_path());
    looks_ = 0;
  }
  // Sends `bytes` and waits until the port has taken them in.
  void Arrive(const std::string& bytes, std::size_t waiting) {
    terminal_.Send(bytes);
    ASSERT_TRUE(Eventually([&] { return port_.BytesWaiting() == waiting; }));
  }

  const LineWaitLimit limit_;
  PseudoTerminal terminal_;
  bool counted_ = true;
  PosixSerialPort::LossCounts counts_{3, 5};
  int looks_ = 0;
  PosixSerialPort port_;
};

TEST_F(CountedLossTest, AnOverrunFailsTheByteReadAfterIt) {
  Open();
  Arrive("ab", 2);
  ++counts_.overruns;
  Arrive("c", 4);
  EXPECT_EQ(port_.ReadByte(), 'a');
  EXPECT_EQ(port_.ReadByte(), 'b');
  std::string detail;
  EXPECT_EQ(CodeOf([&] { port_.ReadByte(); }, &detail), 57);
  EXPECT_EQ(detail, terminal_.slave_path() + ": parity error, framing error, overrun or break received");
  EXPECT_EQ(port_.ReadByte(), 'c');
  EXPECT_EQ(port_.BytesWaiting(), 0u);
}

// Bytes the driver dropped for want of room are lost for good: the run
// cannot go on as if the reports were whole.
TEST_F(CountedLossTest, BytesDroppedForWantOfRoomOverflowTheBuffer) {
  Open();
  Arrive("ab", 2);
  counts_.dropped += 7;
  terminal_.Send("c");
  std::string detail;
  EXPECT_TRUE(Eventually([&] { return CodeOf([&] { port_.BytesWaiting(); }, &detail) == 69; }));
  EXPECT_EQ(detail, terminal_.slave_path() + ": the driver dropped 7 received bytes for want of room");
}

// The counts are looked at only after a read that brought bytes, and never
// again on a device that has none.
TEST_F(CountedLossTest, TheCountsAreLookedAtOnlyWhenBytesCame) {
  Open();
  EXPECT_FALSE(port_.WaitForInput(std::chrono::milliseconds(1)));
  EXPECT_EQ(port_.BytesWaiting(), 0u);
  EXPECT_EQ(looks_, 0);
  Arrive("abc", 3);
  EXPECT_EQ(ReadEntries(port_, 3), "abc");
  EXPECT_EQ(looks_, 1);

  counted_ = false;
  Open();
  EXPECT_EQ(looks_, 0);
  Arrive("def", 3);
  EXPECT_EQ(ReadEntries(port_, 3), "def");
  EXPECT_EQ(looks_, 0);
}

TEST(PosixSerialPortTest, APseudoTerminalCountsNoLosses) {
  PseudoTerminal terminal;
  const SlaveView view(terminal.slave_path());
  EXPECT_FALSE(PosixSerialPort::DriverLossCounts(view.fd()).has_value());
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
  ReplacedLine line;
  PosixSerialPort port;
  port.Open(line.device.path());
  EXPECT_FALSE(port.IsLost());

  // Gone: the bytes received before are still taken, then every read and
  // write fails until the port is opened again.
  line.first.Send("y");
  ASSERT_TRUE(Eventually([&] { return port.BytesWaiting() == 1; }));
  line.first.CloseMaster();
  std::string detail;
  EXPECT_EQ(port.ReadByte(), 'y');
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }, &detail), 57);
  EXPECT_EQ(detail, line.device.path() + ": the device hung up");
  EXPECT_TRUE(port.IsLost());
  EXPECT_EQ(CodeOf([&] { port.Write("B\r"); }, &detail), 57);
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }, &detail), 57);

  // Unplugged: opening it again fails.
  line.device.Unplug();
  EXPECT_EQ(CodeOf([&] { port.Reopen(); }, &detail), 57);
  EXPECT_EQ(detail, line.device.path() + ": No such file or directory");
  EXPECT_TRUE(port.IsLost());

  // Plugged in again: the same path leads to a device that has a byte.
  line.second.Send("z");
  line.device.PlugInto(line.second);
  port.Reopen();
  EXPECT_FALSE(port.IsLost());
  EXPECT_EQ(port.ReadByte(), 'z');
  ExpectTabletLineOn(line.second_view.fd());
}

// A line lost half-way through a reception-error mark: the new line starts
// afresh, and its first byte is not taken for the rest of that mark.
TEST(PosixSerialPortTest, ALineLostInTheMiddleOfAMarkStartsCleanWhenOpenedAgain) {
  ReplacedLine line;
  PosixSerialPort port;
  port.Open(line.device.path());
  line.first_view.PassMarksThrough();
  line.first.Send("y\xFF");
  ASSERT_TRUE(Eventually([&] { return port.BytesWaiting() == 1; }));
  line.first.CloseMaster();
  EXPECT_EQ(port.ReadByte(), 'y');
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }), 57);

  line.second.Send(std::string("\0A", 2));
  line.device.PlugInto(line.second);
  port.Reopen();
  EXPECT_EQ(ReadEntries(port, 2), std::string("\0A", 2));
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
