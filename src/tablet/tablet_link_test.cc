#include "tablet/tablet_link.h"

#include <gtest/gtest.h>

#include <string>

#include "control/trap_test_fixture.h"
#include "platform/fake_platform.h"

namespace carvelin {
namespace {

std::string Report(int b0, int b1, int b2, int b3, int b4) {
  return std::string{static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2),
                     static_cast<char>(b3), static_cast<char>(b4)};
}

// The tablet answers each prompt with the next of its replies.
class TabletLinkTest : public TrapTest {
 protected:
  TabletLinkTest()
      : port_([this](std::string_view sent) -> std::string {
          if (sent != kPromptCommand || replies_.empty()) return {};
          std::string reply = replies_.front();
          replies_.erase(replies_.begin());
          return reply;
        }) {}

  std::vector<std::string> replies_;
  ScriptedSerialPort port_;
  TabletLink link_{port_, trap_};
};

TEST_F(TabletLinkTest, OpeningFlushesThenSendsTheStartCommandWithoutLineEnd) {
  port_.Receive("stale bytes");
  link_.Open("/dev/ttyUSB0");
  EXPECT_EQ(port_.device(), "/dev/ttyUSB0");
  EXPECT_EQ(port_.sent(), "j a");
  EXPECT_EQ(port_.BytesWaiting(), 0u);
}

struct DecodeCase {
  std::string bytes;
  float raw_x;
  float raw_y;
  int button;
};

TEST_F(TabletLinkTest, DecodesReports) {
  const DecodeCase cases[] = {
      {Report(0x80, 0, 0, 0, 0), 0, 0, 0},
      {Report(0x81, 0x7F, 0x7F, 0x7F, 0x7F), 16383, 16383, 1},
      {Report(0x81, 0x80, 0x01, 0x00, 0x80), 256, 16384, 1},
      {Report(0xC2, 0x34, 0x5B, 0x34, 0x5B), 11700, 11700, 2},
      {Report(0x87, 0x80, 0x80, 0x80, 0x80), 16512, 16512, 7},
  };
  for (const auto& c : cases) {
    port_.Receive(c.bytes);
    const TabletReport report = link_.StreamedRead();
    EXPECT_EQ(report.raw_x, c.raw_x);
    EXPECT_EQ(report.raw_y, c.raw_y);
    EXPECT_EQ(report.button, c.button);
  }
  EXPECT_EQ(port_.sent(), "");
}

TEST_F(TabletLinkTest, PromptedReadFlushesAndPrompts) {
  port_.Receive("old");
  replies_ = {Report(0x81, 1, 2, 3, 4)};
  const TabletReport report = link_.PromptedRead();
  EXPECT_EQ(report.raw_x, 2 * 128 + 1);
  EXPECT_EQ(report.raw_y, 4 * 128 + 3);
  EXPECT_EQ(port_.sent(), "B\r");
}

TEST_F(TabletLinkTest, OutOfStepBytesRestartWithAFlushAndANewPrompt) {
  // A leading byte below 128, then a data byte above 128: two restarts.
  replies_ = {std::string("\x05") + Report(0x81, 1, 1, 1, 1), Report(0x81, 0x81, 0, 0, 0),
              Report(0x81, 9, 0, 9, 0)};
  const TabletReport report = link_.PromptedRead();
  EXPECT_EQ(report.raw_x, 9);
  EXPECT_EQ(port_.sent(), "B\rB\rB\r");
}

TEST_F(TabletLinkTest, AStreamOutOfStepEndsWithAPrompt) {
  port_.Receive("\x41");
  replies_ = {Report(0x80, 7, 0, 8, 0)};
  const TabletReport report = link_.StreamedRead();
  EXPECT_EQ(report.raw_x, 7);
  EXPECT_EQ(report.raw_y, 8);
  EXPECT_EQ(port_.sent(), "B\r");
}

TEST_F(TabletLinkTest, AReceiveErrorIsShownAndTheSameByteReadIsMadeAgain) {
  keys_.Type("x");
  port_.Receive(std::string("\x81\x01", 2));
  port_.ReceiveError();
  port_.Receive(std::string("\x7F", 1));  // lost to the parity error
  port_.Receive(std::string("\x02\x03\x04", 3));
  const TabletReport report = link_.StreamedRead();
  EXPECT_EQ(report.raw_x, 2 * 128 + 1);
  EXPECT_EQ(report.raw_y, 4 * 128 + 3);
  EXPECT_EQ(display_.beeps(), 1);
  EXPECT_EQ(display_.screen().RowText(25),
            MessageRow("Device I/O Error - Check digitizer - Press any key to continue"));
  EXPECT_TRUE(keys_.finished());
}

TEST_F(TabletLinkTest, AnOverflowingReceiveBufferEndsTheRun) {
  port_.Receive(std::string(SerialPort::kReceiveBufferSize + 1, '\x81'));
  try {
    link_.Flush();
    FAIL();
  } catch (const PlatformError& e) {
    EXPECT_EQ(std::string(e.what()), "Communication-buffer overflow");
  }
}

TEST_F(TabletLinkTest, CommandsGoOutByteForByte) {
  link_.Send(kStreamCommand);
  link_.Send(kStopStreamCommand);
  EXPECT_EQ(port_.sent(), "d@I*\rjB\r");
}

}  // namespace
}  // namespace carvelin
