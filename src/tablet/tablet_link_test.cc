#include "tablet/tablet_link.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/fake_platform.h"
#include "platform/posix_serial_port.h"
#include "testing/test_pseudo_terminal.h"
#include "testing/trap_test_fixture.h"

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

// A receive error among the bytes a flush discards: the flush is made again
// on what is waiting then, and the prompt goes out.
TEST_F(TabletLinkTest, AFlushThatMeetsAReceiveErrorFinishes) {
  keys_.Type("k");
  port_.Receive("ab");
  port_.ReceiveError();
  port_.Receive("c");
  replies_ = {Report(0x81, 5, 0, 6, 0)};
  const TabletReport report = link_.PromptedRead();
  EXPECT_EQ(report.raw_x, 5);
  EXPECT_EQ(report.raw_y, 6);
  EXPECT_EQ(port_.sent(), "B\r");
  EXPECT_EQ(display_.screen().RowText(25),
            MessageRow("Device I/O Error - Check digitizer - Press any key to continue"));
  EXPECT_TRUE(keys_.finished());
}

// The tablet answers each command with the next of the replies listed for
// it; its device can go away after any reply.
class LostTabletTest : public TrapTest {
 protected:
  LostTabletTest()
      : port_([this](std::string_view sent) -> std::string {
          auto& replies = replies_[std::string(sent)];
          if (replies.empty()) return {};
          std::string reply = replies.front();
          replies.erase(replies.begin());
          if (vanish_after_next_reply_) {
            vanish_after_next_reply_ = false;
            port_.Vanish(failed_reopens_);
          }
          return reply;
        }) {}

  void VanishAfterTheNextReply(int failed_reopens = 0) {
    vanish_after_next_reply_ = true;
    failed_reopens_ = failed_reopens;
  }

  std::map<std::string, std::vector<std::string>> replies_;
  bool vanish_after_next_reply_ = false;
  int failed_reopens_ = 0;
  ScriptedSerialPort port_;
  TabletLink link_{port_, trap_};
};

// The line goes in the middle of a report: a prompted read sends a new
// prompt on the new line and takes the whole report that answers it.
TEST_F(LostTabletTest, APromptedReadAsksTheTabletAgainOnTheNewLine) {
  link_.Open("/dev/ttyUSB0");
  replies_["B\r"] = {Report(0x81, 1, 2, 3, 4).substr(0, 2), Report(0x82, 7, 0, 8, 0)};
  VanishAfterTheNextReply(2);
  keys_.Type("kkk");
  const TabletReport report = link_.PromptedRead();
  EXPECT_EQ(report.raw_x, 7);
  EXPECT_EQ(report.raw_y, 8);
  EXPECT_EQ(report.button, 2);
  EXPECT_EQ(port_.sent(), "j aB\rB\r");
  EXPECT_EQ(port_.reopenings(), 1);
  EXPECT_EQ(display_.beeps(), 3);
  EXPECT_TRUE(keys_.finished());
}

struct StreamLossCase {
  const char* what;
  std::vector<std::string_view> commands;  // sent after the opening
  std::string asked_again;                 // sent on the new line; "" for nothing
};

// The case by its name, so that the test's listing is the same in every
// build instead of the case's bytes.
void PrintTo(const StreamLossCase& c, std::ostream* out) { *out << c.what; }

class StreamLossTest : public LostTabletTest,
                       public ::testing::WithParamInterface<StreamLossCase> {};

// A streamed read asks again with the command that set the tablet sending;
// after the stream has been stopped there is nothing to ask for, and the
// read takes what the tablet sends when the operator next clicks.
TEST_P(StreamLossTest, AStreamedReadAsksForTheStreamAgainOnTheNewLine) {
  const StreamLossCase& c = GetParam();
  const std::string partial = Report(0x80, 1, 1, 1, 1).substr(0, 3);
  const std::string whole = Report(0x81, 9, 1, 10, 1);
  std::vector<std::string_view> commands = {kStartCommand};
  commands.insert(commands.end(), c.commands.begin(), c.commands.end());
  std::string sent_before;
  for (const auto command : commands) sent_before += command;
  replies_ = {{std::string(commands.back()), {partial}}};
  if (c.asked_again.empty()) {
    keys_.Then([&] { port_.Receive(whole); });
  } else {
    replies_[c.asked_again].push_back(whole);
  }
  keys_.Type("k");
  if (c.commands.empty()) VanishAfterTheNextReply();
  link_.Open("/dev/ttyUSB0");
  for (const auto command : c.commands) {
    if (command == c.commands.back()) VanishAfterTheNextReply();
    link_.Send(command);
  }
  const TabletReport report = link_.StreamedRead();
  EXPECT_EQ(report.raw_x, 9 + 128);
  EXPECT_EQ(report.raw_y, 10 + 128);
  EXPECT_EQ(port_.sent(), sent_before + c.asked_again);
  EXPECT_EQ(port_.reopenings(), 1);
  EXPECT_EQ(display_.beeps(), 1);
  EXPECT_TRUE(keys_.finished());
}

INSTANTIATE_TEST_SUITE_P(
    WhatTheTabletWasAskedFor, StreamLossTest,
    ::testing::Values(StreamLossCase{"StartReport", {}, "j a"},
                      StreamLossCase{"ContourStream", {kStreamCommand}, "d@I*\r"},
                      StreamLossCase{"StreamEnded", {kStreamCommand, kStopStreamCommand}, ""}),
    [](const ::testing::TestParamInfo<StreamLossCase>& info) { return info.param.what; });

// The real port under the link: a line lost after the first bytes of a
// report and the start of a reception-error mark. On the new line nothing of
// either is kept: the stream is asked for again and its report taken whole.
class RealLineTest : public TrapTest {};

TEST_F(RealLineTest, ALineLostInTheMiddleOfAReportStartsCleanWhenOpenedAgain) {
  ReplacedLine line;
  PosixSerialPort port;
  TabletLink link(port, trap_);
  link.Open(line.device.path());
  link.Send(kStreamCommand);
  EXPECT_EQ(line.first.Receive(8), "j ad@I*\r");
  line.first_view.PassMarksThrough();
  line.first.Send(Report(0x81, 1, 2, 3, 4).substr(0, 2) + "\xFF");
  ASSERT_TRUE(Eventually([&] { return port.BytesWaiting() == 2; }));
  line.first.CloseMaster();

  line.second.Send(Report(0x82, 7, 0, 8, 0));
  line.device.PlugInto(line.second);
  keys_.Type("k");
  const TabletReport report = link.StreamedRead();
  EXPECT_EQ(report.raw_x, 7);
  EXPECT_EQ(report.raw_y, 8);
  EXPECT_EQ(report.button, 2);
  EXPECT_EQ(line.second.Receive(5), "d@I*\r");
  EXPECT_EQ(display_.screen().RowText(25),
            MessageRow("Device I/O Error - Check digitizer - Press any key to continue"));
  EXPECT_TRUE(keys_.finished());
}

TEST_F(TabletLinkTest, AnOverflowingReceiveBufferEndsTheRun) {
  port_.Receive(std::string(ScriptedSerialPort::kReceiveBufferSize + 1, '\x81'));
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
