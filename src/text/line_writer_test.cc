#include "text/line_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_platform.h"
#include "text/screen_lines.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

TEST(LineWriterTest, ImmediateItemsAndLineEnd) {
  StringOutput out;
  LineWriter(out).Text("0 1 0 ").Number(1.234f).Number(5.678f).Number(12.5f).Number(-3).End();
  EXPECT_EQ(out.text(), "0 1 0  1.234  5.678  12.5 -3 \r\n");
}

TEST(LineWriterTest, ZonesStartEveryFourteenColumns) {
  StringOutput out;
  LineWriter(out).Text("1 1 1").Zone().Number(1.234f).Zone().Number(5.678f).Zone().Text("1 1 0 0").End();
  EXPECT_EQ(out.text(),
            "1 1 1         "
            " 1.234        "
            " 5.678        "
            "1 1 0 0\r\n");
}

TEST(LineWriterTest, ItemEndingOnAZoneBoundaryGetsAFullZone) {
  StringOutput out;
  LineWriter(out).Text("1 1 1").Zone().Number(-0.01234568f).Zone().Text("x").End();
  EXPECT_EQ(out.text(), "1 1 1         -1.234568E-02               x\r\n");
}

TEST(LineWriterTest, FileLinesHaveNoLengthLimit) {
  StringOutput out;
  LineWriter lines(out);
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    lines.Text("PU1000,2000;").Number(-1.5f).Zone();
    expected += "PU1000,2000;-1.5 ";
    expected += std::string(14 - expected.size() % 14, ' ');
  }
  EXPECT_EQ(out.text(), expected);
}

TEST(LineWriterTest, ScreenMovesAnItemThatDoesNotFitToTheNextRow) {
  FakeDisplay display;
  ScreenLines lines(display);
  lines->Text(std::string(75, 'a')).Text("bbbbbb").End();
  EXPECT_EQ(display.screen().RowText(1), std::string(75, 'a'));
  EXPECT_EQ(display.screen().RowText(2), "bbbbbb");
  EXPECT_EQ(display.CursorRow(), 3);
}

TEST(LineWriterTest, ScreenZoneEndsTheRowWhenAnotherZoneWouldNotFit) {
  FakeDisplay display;
  ScreenLines lines(display);
  lines->Text(std::string(60, 'a')).Zone().Text("next").End();
  lines->Text(std::string(50, 'a')).Zone().Text("same").End();
  EXPECT_EQ(display.screen().RowText(1), std::string(60, 'a'));
  EXPECT_EQ(display.screen().RowText(2), "next");
  EXPECT_EQ(display.screen().RowText(3), std::string(50, 'a') + "      same");
}

TEST(LineWriterTest, AnItemOfExactlyTheRoomLeftStaysOnTheRow) {
  FakeDisplay display;
  ScreenLines lines(display);
  lines->Text(std::string(70, 'a')).Text(std::string(10, 'b')).End();
  EXPECT_EQ(display.screen().RowText(1), std::string(70, 'a') + std::string(10, 'b'));
  EXPECT_EQ(display.screen().RowText(2), "");
  EXPECT_EQ(display.CursorRow(), 2);
}

}  // namespace
}  // namespace carvelin
