#include "tablet/simulated_tablet.h"

#include <gtest/gtest.h>

#include <string>

namespace carvelin {
namespace {

TEST(SimulatedTabletTest, EncodesReportsInFiveBytes) {
  struct Case {
    ScriptPoint point;
    std::string bytes;
  };
  const Case cases[] = {
      {{0, 0, 0}, std::string("\x80\x00\x00\x00\x00", 5)},
      {{16383, 16383, 1}, "\x81\x7F\x7F\x7F\x7F"},
      {{11700, 11700, 0}, "\x80\x34\x5B\x34\x5B"},
      {{200, 16000, 7}, std::string("\x87\x48\x01\x00\x7D", 5)},
      {{127, 128, 2}, std::string("\x82\x7F\x00\x00\x01", 5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeReport(c.point), c.bytes) << c.point.x << " " << c.point.y << " " << c.point.button;
  }
}

const ScriptPoint kLeft{2000, 2000, 1};
const ScriptPoint kRight{12000, 2500, 1};
const ScriptPoint kTrace1{100, 200, 1};
const ScriptPoint kTrace2{110, 205, 1};
const ScriptPoint kRelease{110, 205, 0};
const ScriptPoint kLeave{300, 400, 2};

TabletScript TwoClicksTwoStrokes() { return {{kLeft, kRight}, {{kTrace1, kTrace2, kRelease}, {kLeave}}}; }

std::string Reports(std::initializer_list<ScriptPoint> points) {
  std::string bytes;
  for (const auto& point : points) bytes += EncodeReport(point);
  return bytes;
}

// Lets the link carry everything the tablet has to send, streams included.
std::string Drain(SimulatedTablet& tablet) {
  std::string sent;
  while (!tablet.Outgoing().empty()) {
    sent += tablet.Outgoing();
    tablet.Sent(tablet.Outgoing().size());
  }
  return sent;
}

TEST(SimulatedTabletTest, AnswersWhatTheProgramSends) {
  struct Case {
    const char* received;
    std::string answer;
  };
  const Case cases[] = {
      {"j a", Reports({kStartReport})},
      {"j aB\rB\r", Reports({kStartReport, kLeft, kRight})},
      {"B\r", Reports({kLeft})},
      {"B\rB\rB\rB\r", Reports({kLeft, kRight})},
      {"d@I*\r", Reports({kTrace1, kTrace2, kRelease})},
      // Each stream command takes the next stroke; the report begun goes out.
      {"d@I*\rd@I*\r", Reports({kTrace1, kLeave})},
      {"d@I*\rd@I*\rd@I*\r", Reports({kTrace1})},
      {"B\rd@I*\rB\r", Reports({kLeft, kRight, kTrace1, kTrace2, kRelease})},
      // Bytes that end no command are noise and do not spoil the next one.
      {"xyB\r\rB\r", Reports({kLeft, kRight})},
      {"B", ""},
      {"d@I*", ""},
      {"B\n", ""},
      {"b\r", ""},
      {"j\ra", ""},
      {"j b", ""},
      {"jB\r", ""},
      {"Q\r", ""},
  };
  for (const auto& c : cases) {
    SimulatedTablet tablet(TwoClicksTwoStrokes());
    tablet.Receive(c.received);
    EXPECT_EQ(Drain(tablet), c.answer) << c.received;
  }
}

TEST(SimulatedTabletTest, SendsTheStartReportOnTheLastByteOfItsCommand) {
  SimulatedTablet tablet(TwoClicksTwoStrokes());
  tablet.Receive("j ");
  EXPECT_EQ(tablet.Outgoing(), "");
  tablet.Receive("a");
  EXPECT_EQ(tablet.Outgoing(), Reports({kStartReport}));
  EXPECT_EQ(tablet.clicks_left(), 2u);
}

TEST(SimulatedTabletTest, KeepsWhatTheLinkHasNotCarried) {
  SimulatedTablet tablet(TwoClicksTwoStrokes());
  tablet.Receive("B\r");
  tablet.Sent(2);
  EXPECT_EQ(tablet.Outgoing(), Reports({kLeft}).substr(2));
  EXPECT_EQ(tablet.clicks_left(), 1u);
}

TEST(SimulatedTabletTest, StreamsOneReportAtATime) {
  SimulatedTablet tablet(TwoClicksTwoStrokes());
  tablet.Receive("d@I*\r");
  EXPECT_EQ(tablet.Outgoing(), Reports({kTrace1}));
  EXPECT_EQ(tablet.stream_reports_left(), 2u);
  EXPECT_EQ(tablet.strokes_left(), 1u);
  tablet.Sent(5);
  EXPECT_EQ(tablet.Outgoing(), Reports({kTrace2}));
  EXPECT_EQ(tablet.stream_reports_left(), 1u);
}

// For a fast line: reports begun together, a batch ending after button 2,
// whose "jB" then drops the rest of the stroke as for one report at a time.
TEST(SimulatedTabletTest, BeginsSeveralReportsAtOnceUpToButtonTwo) {
  const TabletScript script = {{}, {{kTrace1, kTrace2, kLeave, kTrace1, kTrace2, kRelease, kTrace1}}};
  SimulatedTablet tablet(script, 3);
  tablet.Receive("d@I*\r");
  EXPECT_EQ(tablet.Outgoing(), Reports({kTrace1, kTrace2, kLeave}));
  tablet.Sent(15);
  EXPECT_EQ(tablet.Outgoing(), Reports({kTrace1, kTrace2, kRelease}));
  tablet.Sent(15);
  EXPECT_EQ(tablet.Outgoing(), Reports({kTrace1}));

  SimulatedTablet stopped(script, 3);
  stopped.Receive("d@I*\r");
  stopped.Sent(15);
  stopped.Receive("jB\r");
  EXPECT_EQ(Drain(stopped), Reports({kTrace1, kTrace2, kRelease}));
}

TEST(SimulatedTabletTest, StopFinishesTheReportBegunAndDropsTheRestOfTheStroke) {
  SimulatedTablet tablet(TwoClicksTwoStrokes());
  tablet.Receive("d@I*\r");
  tablet.Sent(3);
  tablet.Receive("jB\r");
  EXPECT_EQ(tablet.stream_reports_left(), 0u);
  EXPECT_EQ(Drain(tablet), Reports({kTrace1}).substr(3));
  tablet.Receive("d@I*\r");
  EXPECT_EQ(Drain(tablet), Reports({kLeave}));
  tablet.Receive("d@I*\rB\rB\rB\r");
  EXPECT_EQ(Drain(tablet), Reports({kLeft, kRight}));
  EXPECT_EQ(tablet.strokes_left(), 0u);
  EXPECT_EQ(tablet.clicks_left(), 0u);
}

}  // namespace
}  // namespace carvelin
