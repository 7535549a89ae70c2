#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "testing/fake_platform.h"

namespace carvelin {
namespace {

std::string Rows(std::initializer_list<std::string> rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  for (std::size_t i = rows.size(); i < Display::kRows; ++i) text += "\n";
  return text;
}

TEST(ScreenModelTest, TextAtRowAndColumn) {
  ScreenModel screen;
  screen.MoveCursor(3, 20);
  screen.Print("Select");
  screen.MoveCursor(1, 1);
  screen.Print("top ");
  EXPECT_EQ(screen.Text(), Rows({"top ", "", "                   Select"}));
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.columns_before_cursor(), 4);
}

TEST(ScreenModelTest, ScrollingInTheWindowLeavesTheRowsAboveIt) {
  ScreenModel screen;
  for (int row = 1; row <= 6; ++row) {
    screen.Print("head " + std::to_string(row));
    screen.NewLine();
  }
  screen.SetTextWindow(7, 25);
  for (int line = 1; line <= 30; ++line) {
    screen.Print("line " + std::to_string(line));
    screen.NewLine();
  }
  std::string expected;
  for (int row = 1; row <= 6; ++row) expected += "head " + std::to_string(row) + "\n";
  // 30 lines and the cursor's empty row below them in 19 rows: lines 13 to 30.
  for (int line = 13; line <= 30; ++line) expected += "line " + std::to_string(line) + "\n";
  expected += "\n";
  EXPECT_EQ(screen.Text(), expected);
  EXPECT_EQ(screen.row(), 25);
}

TEST(ScreenModelTest, ClearEmptiesOnlyTheWindow) {
  ScreenModel screen;
  screen.Print("kept");
  screen.SetTextWindow(14, 25);
  screen.Print("gone");
  screen.Clear();
  EXPECT_EQ(screen.Text(), Rows({"kept"}));
  EXPECT_EQ(screen.row(), 14);
}

TEST(ScreenModelTest, EightyColumnsFillARowAndTheLineEndDoesNotAddOne) {
  ScreenModel screen;
  screen.Print(std::string(80, 'x'));
  EXPECT_TRUE(screen.pending_wrap());
  EXPECT_EQ(screen.columns_before_cursor(), 80);
  screen.NewLine();
  screen.Print("y");
  EXPECT_EQ(screen.Text(), Rows({std::string(80, 'x'), "y"}));
}

TEST(ScreenModelTest, TextPastTheLastColumnWrapsToTheNextRow) {
  ScreenModel screen;
  screen.Print(std::string(85, 'x'));
  EXPECT_EQ(screen.Text(), Rows({std::string(80, 'x'), "xxxxx"}));
}

TEST(ScreenModelTest, FullBlockTakesOneCellAndColoursAreKeptPerCell) {
  ScreenModel screen;
  screen.SetColours(15, 1);
  screen.Print("\u2588a");
  screen.SetColours(Display::kDefaultColour, Display::kDefaultColour);
  screen.Print("b");
  EXPECT_EQ(screen.RowText(1), "\u2588ab");
  EXPECT_EQ(screen.columns_before_cursor(), 3);
  EXPECT_EQ(screen.ForegroundAt(1, 1), 15);
  EXPECT_EQ(screen.BackgroundAt(1, 2), 1);
  EXPECT_EQ(screen.BackgroundAt(1, 3), Display::kDefaultColour);
}

TEST(ScreenModelTest, EraseBackTakesBackTheLastCharacter) {
  ScreenModel screen;
  screen.Print("12");
  screen.EraseBack();
  EXPECT_EQ(screen.RowText(1), "1");
  EXPECT_EQ(screen.columns_before_cursor(), 1);
}

TEST(ScreenModelTest, WideCharactersTakeTwoCellsAndOverwritingHalfBlanksTheOther) {
  const Utf8CharacterLocale utf8;
  ScreenModel screen;
  screen.Print("\u6F22\u5B57\u6F22");
  EXPECT_EQ(screen.columns_before_cursor(), 6);
  screen.MoveCursor(1, 2);
  screen.Print("x");
  screen.MoveCursor(1, 5);
  screen.Print("y");
  EXPECT_EQ(screen.RowText(1), " x\u5B57y ");
}

TEST(ScreenModelTest, ErasingAtTheStartOfAWrappedRowGoesBackToTheRowAbove) {
  ScreenModel screen;
  screen.Print(std::string(81, 'x'));
  ASSERT_TRUE(screen.EraseBack());
  EXPECT_EQ(screen.row(), 1);
  EXPECT_TRUE(screen.pending_wrap());
  ASSERT_TRUE(screen.EraseBack());
  EXPECT_EQ(screen.Text(), Rows({std::string(79, 'x')}));
  // A row begun by a line end is not gone back from.
  screen.NewLine();
  EXPECT_FALSE(screen.EraseBack());
  EXPECT_EQ(screen.row(), 2);
}

// Plain text written in one go over wide characters breaks only those it
// covers half of, at both its ends.
TEST(ScreenModelTest, AnAsciiRunOverWideCharactersBlanksTheHalvesItLeaves) {
  const Utf8CharacterLocale utf8;
  ScreenModel screen;
  screen.Print("\u6F22\u5B57\u6F22");
  screen.MoveCursor(1, 2);
  screen.Print("xy");
  EXPECT_EQ(screen.RowText(1), " xy \u6F22");
  screen.Print("\u5B57z");
  EXPECT_EQ(screen.RowText(1), " xy\u5B57z");
}

// A row keeps what it knows of its wrap as it scrolls up with the window.
TEST(ScreenModelTest, AWrappedRowThatScrolledIsStillGoneBackTo) {
  ScreenModel screen;
  screen.SetTextWindow(14, 25);
  for (int line = 0; line < 11; ++line) screen.NewLine();
  screen.Print(std::string(80, 'x') + "y");
  EXPECT_EQ(screen.row(), 25);
  EXPECT_EQ(screen.RowText(24), std::string(80, 'x'));
  ASSERT_TRUE(screen.EraseBack());
  ASSERT_TRUE(screen.EraseBack());
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.RowText(24), std::string(79, 'x'));
}

TEST(ScreenModelTest, PositionsOffTheScreenAreIllegal) {
  ScreenModel screen;
  for (const auto& [row, column] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    try {
      screen.MoveCursor(row, column);
      ADD_FAILURE() << row << "," << column;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), kIllegalFunctionCall);
    }
  }
  EXPECT_THROW(screen.SetTextWindow(10, 5), PlatformError);
}

}  // namespace
}  // namespace carvelin
