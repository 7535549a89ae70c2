#include "modes/symbol_digitizing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/mode_test_fixture.h"

namespace carvelin {
namespace {

const std::vector<std::string> kSizeMenu = {"",
                                            "",
                                            "",
                                            "         Select size of symbol or pointmarker",
                                            "",
                                            "",
                                            "             1- 0.05 inches",
                                            "             2- 0.10 inches",
                                            "             3- 0.15 inches",
                                            "             4- 0.25 inches"};

std::vector<std::string> SymbolMenu(const std::string& label) {
  return {" Size selected is " + label + " inches",
          "",
          "",
          "             Select Symbol ",
          "",
          "        0- Change Symbol Size",
          "        1- Dry Hole symbol ",
          "        2- Gas Producer symbol",
          "        3- Oil Producer symbol ",
          "        4- Plugged Gas Producer symbol",
          "        5- Plugged Oil Producer symbol",
          "        6- Water Injection/Disposal symbol",
          "        7- Cross (+) pointmarker",
          "        8- Cross (X) pointmarker",
          "        9- Circle pointmarker",
          "       10- Square box pointmarker",
          "       11- Diamond pointmarker",
          "       12- Quit to Main Menu"};
}

std::vector<std::string> Rows(std::vector<std::string> rows, const std::vector<std::string>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

const std::string kColumnHeader = "name           X2            Y2            Xcor          Ycor";

class SymbolDigitizingTest : public ModeTest {
 protected:
  void Digitize(const std::string& format) {
    DigitizeSymbols(Tools(format), keyboard_, selection_, format == "1");
  }
  // The definition block the library writes for `kind` and `size`.
  static std::string Block(const std::string& kind, const std::string& size) {
    StringOutput out;
    Ascgraph(out).WriteSymbolDefinition(kind, size);
    return out.text();
  }

  SymbolSelection selection_;
};

TEST_F(SymbolDigitizingTest, SizeMenuTakesOnlyItsListedAnswers) {
  Play("");
  keys_.Answer({"2.5", "", "5"});
  EXPECT_THROW(Digitize("1"), ScriptEnded);
  // The screen is cleared after each answer and the menu drawn again under
  // the message.
  EXPECT_EQ(Text(), ScreenOf(Rows({"Enter 1 to 4", ""}, kSizeMenu)));
  EXPECT_EQ(File(), "");
}

TEST_F(SymbolDigitizingTest, SymbolMenuRefusesWhatItDoesNotList) {
  Play("");
  keys_.Answer({"4", "13"});
  keys_.Then([this] { EXPECT_EQ(Text(), ScreenOf(Rows({"", "", "", "ENTER 0 TO 12", ""},
                                                      Rows(SymbolMenu("0.25"), {""})))); });
  keys_.Answer({"-1", "07", "5.5", "word", ""});
  EXPECT_THROW(Digitize("1"), ScriptEnded);
  // An empty answer shows the menu again with no message.
  EXPECT_EQ(Text(), ScreenOf(SymbolMenu("0.25")));
  EXPECT_EQ(File(), "");
}

// An ASCII graphics job through every branch: refused click, button 2 back
// to the symbol menu, the same symbol again, a point marker, another size.
TEST_F(SymbolDigitizingTest, AsciiGraphicsJob) {
  Play("click 6000 1000 1\n"
       "click 5 5 4\n"
       "click 7000 1000 0\n"
       "click 0 0 2\n"
       "click 6500 1000 1\n"
       "click 0 0 2\n"
       "click 6000 1000 1\n"
       "click 0 0 2\n"
       "click 2500 1000 1\n"
       "click 0 0 2\n");
  keys_.Answer({"3", "2", "2", "10", "0", "4", "10", "12"});
  Digitize("1");
  const std::string gas = "symbol\r\ngas15.sym\r\n1 1 1         ";
  EXPECT_EQ(File(), Block("2", "3") +
                        gas + " 6             1            1 1 0 0\r\n" +
                        gas + " 7             1            1 1 0 0\r\n" +
                        gas + " 6.5           1            1 1 0 0\r\n" +
                        "ptmark\r\n1 1 2 6  1  0.125 0.125 0 0\r\n"
                        "ptmark\r\n1 1 2 2.5  1  0.22 0.22 0 0\r\n");
  // "12" leaves for the main menu from a cleared screen.
  EXPECT_EQ(Text(), ScreenOf({}));
  EXPECT_TRUE(keys_.finished());
}

TEST_F(SymbolDigitizingTest, AChosenWellSymbolKeepsItsBlockWithoutAClick) {
  Play("click 0 0 2\n");
  keys_.Answer({"1", "1", "12"});
  Digitize("1");
  EXPECT_EQ(File(), Block("1", "1"));
}

TEST_F(SymbolDigitizingTest, DigitizingScreen) {
  // The tablet's clicks run out while the loop waits for the next one.
  Play("click 6000 1000 1\nclick 5 5 4\nclick 7000 1000 1\n");
  keys_.Answer({"1", "6"});
  EXPECT_THROW(Digitize("1"), ScriptEnded);
  EXPECT_EQ(Text(), ScreenOf(BelowHeader({"NOW DIGITIZING Dispos./Inj. Well - 0.05 inches",
                                          kColumnHeader,
                                          "inject5.sym    6000          1000          6000          1000 ",
                                          "WRONG BUTTON - use 1 or 2",
                                          kColumnHeader,
                                          "inject5.sym    7000          1000          7000          1000 "})));
}

TEST_F(SymbolDigitizingTest, PlotterJobsShowTheKindsName) {
  Play("click 6000 1000 1\n");
  keys_.Answer({"1", "1"});
  EXPECT_THROW(Digitize("2"), ScriptEnded);
  EXPECT_EQ(Text(), ScreenOf(BelowHeader({"NOW DIGITIZING Dry Hole   - 0.05 inches", kColumnHeader,
                                          "Dry Hole       6000          1000          6000          1000 "})));
  // No definition block in a plotter job, only the drawing.
  StringOutput drawing;
  SymbolScale scale;
  HpglWriter(drawing, scale).WellSymbol(selection_, {6000, 1000});
  EXPECT_EQ(File(), drawing.text());
}

// Every kind's row in a plotter job: the values begin in columns 15, 29,
// 43 and 57 of one row, also after the long names of kinds 4 to 6, which
// are cut short in their zone.
TEST_F(SymbolDigitizingTest, EveryKindsRowKeepsItsZones) {
  const std::string values = " 6000          1000          6000          1000 ";
  const std::vector<std::string> first_columns = {
      "Dry Hole      ", "Gas Producer  ", "Oil Producer  ", "Plugged Gas W ",
      "Plugged Oil W ", "Dispos./Inj.  ", "Cross (+)     ", "Cross (X)     ",
      "Circle        ", "Square Box    ", "Diamond       "};
  for (std::size_t kind = 1; kind <= first_columns.size(); ++kind) {
    SCOPED_TRACE(kind);
    StartOver("click 6000 1000 1\n");
    keys_.Answer({"1", std::to_string(kind)});
    EXPECT_THROW(Digitize("3"), ScriptEnded);
    EXPECT_EQ(display_.screen().RowText(8), kColumnHeader);
    EXPECT_EQ(display_.screen().RowText(9), first_columns[kind - 1] + values);
    EXPECT_EQ(display_.screen().RowText(10), "");
  }
}

}  // namespace
}  // namespace carvelin
