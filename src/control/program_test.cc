#include "control/program.h"

#include <gtest/gtest.h>

#include <string>

#include "ascgraph/ascgraph.h"
#include "platform/error.h"
#include "testing/fake_platform.h"
#include "testing/scripted_tablet_port.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

// The reference line of most runs: level, from (1000, 1000) to (9000, 1000).
constexpr const char* kLevelLine = "click 1000 1000 1\nclick 9000 1000 1\n";

std::string WithBlocks(std::string row) {
  std::string text;
  for (const char c : row) text += c == '#' ? "\u2588" : std::string(1, c);
  return text;
}

// The screen's 25 rows from the given ones, the rest empty.
std::string Screen(std::initializer_list<std::string> rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  for (std::size_t i = rows.size(); i < Display::kRows; ++i) text += "\n";
  return text;
}

class ProgramTest : public ::testing::Test {
 protected:
  explicit ProgramTest(std::string script = kLevelLine) : port_(script) {}

  // Runs the program until it quits or the keys run out (the operator
  // stops typing at the screen under test).
  void Run() {
    try {
      program_.Run();
      quit_ = true;
    } catch (const ScriptEnded&) {
    }
  }
  // The answers that lead from the title screen to the output-type menu.
  void TypeUpToOutputTypeMenu() { keys_.Answer({"", "1", "", ""}); }
  std::string Text() const { return display_.Text(); }

  FakeDisplay display_;
  ScriptedKeys keys_;
  LineKeyboard keyboard_{keys_, display_};
  ScriptedTabletPort port_;
  FakeFileSystem files_;
  Program program_{{display_, keyboard_, port_, files_}, {"/dev/ttyUSB0", "/dev/ttyUSB1"}};
  bool quit_ = false;
};

TEST_F(ProgramTest, TitleScreen) {
  Run();
  EXPECT_EQ(Text(),
            Screen({"", "",
                    WithBlocks("          #####     ###    ######   ##   ##  #######  ##       ###  ##   ##"),
                    WithBlocks("         ##   ##   ## ##   ##   ##  ##   ##  ##       ##        #   ###  ##"),
                    WithBlocks("         ##       ##   ##  ######   ##   ##  #####    ##        #   #### ##"),
                    WithBlocks("         ##       #######  ## ##     ## ##   ##       ##        #   ## ####"),
                    WithBlocks("         ##   ##  ##   ##  ##  ##     ###    ##       ##        #   ##  ###"),
                    WithBlocks("          #####   ##   ##  ##   ##     #     #######  #######  ###  ##   ##"),
                    "", "            Welcome to Carvelin 1.1 for the SummaSketch Plus", "",
                    "  Carvelin digitizes lines, points, and contours and outputs an ASCII, HPGL,",
                    "  or DMPL File which can be imported into many CAD, Contouring and other",
                    "  graphics programs.", "", "                       PRESS RETURN TO CONTINUE"}));
  EXPECT_FALSE(port_.is_open());
}

struct ProbeCase {
  std::vector<GraphicsMode> accepted;
  int probe_count;
};

TEST_F(ProgramTest, DisplayProbe) {
  const ProbeCase cases[] = {
      {{GraphicsMode::kEga640x350, GraphicsMode::kHercules720x348}, 1},
      {{GraphicsMode::kHercules720x348, GraphicsMode::kCga640x200}, 2},
      {{GraphicsMode::kCga640x200}, 3},
      {{}, 4},
  };
  for (const auto& c : cases) {
    FakeDisplay display;
    for (const auto mode : c.accepted) display.AcceptGraphicsMode(mode);
    ScriptedKeys keys;
    LineKeyboard keyboard(keys, display);
    Program program({display, keyboard, port_, files_}, {});
    EXPECT_THROW(program.Run(), ScriptEnded);
    EXPECT_EQ(program.probe_count(), c.probe_count);
    EXPECT_FALSE(display.in_graphics_mode());
    const bool coloured = c.probe_count == 1;
    EXPECT_EQ(display.screen().ForegroundAt(1, 1), coloured ? 15 : Display::kDefaultColour);
    EXPECT_EQ(display.screen().BackgroundAt(25, 80), coloured ? 1 : Display::kDefaultColour);
  }
}

TEST_F(ProgramTest, PortPromptRepeatsItsLineUntilOneOrTwo) {
  keys_.Answer({"anything", "12", "3", "", " 2 "});
  Run();
  EXPECT_EQ(port_.device(), "/dev/ttyUSB1");
  EXPECT_EQ(port_.sent(), "j a");
}

TEST_F(ProgramTest, PortPromptScreen) {
  keys_.Answer({"", "12", "3", ""});
  Run();
  EXPECT_EQ(Text(), Screen({"      Which COM port is your digitizer using?", "",
                            "       Enter 1 for COM1 or 2 for COM2:12",
                            "       Enter 1 for COM1 or 2 for COM2:3",
                            "       Enter 1 for COM1 or 2 for COM2:",
                            "       Enter 1 for COM1 or 2 for COM2:"}));
  EXPECT_FALSE(port_.is_open());
}

TEST_F(ProgramTest, TabletCheckScreenShowsTheFirstReport) {
  keys_.Answer({"", "1"});
  Run();
  EXPECT_EQ(port_.device(), "/dev/ttyUSB0");
  EXPECT_EQ(port_.silences(), std::vector<std::chrono::milliseconds>{});
  EXPECT_EQ(Text(),
            Screen({"", "", "", "", "",
                    "     Resolution in X and Y directions : 11700            11700 ", "",
                    "     11700,  11700  mean digitizer is working properly at default 1000 LPI", "",
                    "", "", "", "", "                   PRESS RETURN TO CONTINUE"}));
}

// A tablet that does not answer the start command at once: after 3 seconds
// the bottom row says what the program waits for, and the report that
// comes then leads on to the tablet check as ever.
TEST(SilentTabletProgramTest, TheBottomRowNamesTheDeviceUntilTheTabletAnswers) {
  FakeDisplay display;
  ScriptedKeys keys;
  LineKeyboard keyboard(keys, display);
  FakeFileSystem files;
  std::string screen_when_answered;
  ScriptedSerialPort port([](std::string_view) { return std::string(); },
                          [&]() -> std::string {
                            if (port.sent() != kStartCommand || !screen_when_answered.empty())
                              return "";
                            screen_when_answered = display.Text();
                            return EncodeReport(kStartReport);
                          });
  Program program({display, keyboard, port, files}, {"/dev/ttyUSB0", "/dev/ttyUSB1"});
  keys.Answer({"", "2"});
  EXPECT_THROW(program.Run(), ScriptEnded);
  EXPECT_EQ(port.silences(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(3)});
  std::string port_prompt = Screen({"      Which COM port is your digitizer using?", "",
                                    "       Enter 1 for COM1 or 2 for COM2:2"});
  port_prompt.replace(port_prompt.size() - 1, 1,
                      "No answer on /dev/ttyUSB1: check cable, port and tablet power. Ctrl-C quits.\n");
  EXPECT_EQ(screen_when_answered, port_prompt);
  EXPECT_EQ(display.Text(),
            Screen({"", "", "", "", "",
                    "     Resolution in X and Y directions : 11700            11700 ", "",
                    "     11700,  11700  mean digitizer is working properly at default 1000 LPI", "",
                    "", "", "", "", "                   PRESS RETURN TO CONTINUE"}));
}

const char* const kOutputTypeRows[] = {
    "", "", "", "", "", "", "                   Select Output Type:", "", "",
    "              1 - ASCII Text (Graphics)", "",
    "              2 - HPGL (Hewlett-Packard Graphics Language)", "",
    "              3 - DMPL (Houston Instruments DM Plotter Language)"};

std::string OutputTypeMenu(const std::string& typed = "") {
  std::string text;
  for (const char* row : kOutputTypeRows) text += std::string(row) + "\n";
  text += typed + "\n";
  for (int row = 16; row <= Display::kRows; ++row) text += "\n";
  return text;
}

TEST_F(ProgramTest, OutputTypeMenuOpensTheFileFirst) {
  TypeUpToOutputTypeMenu();
  Run();
  EXPECT_EQ(Text(), OutputTypeMenu());
  EXPECT_EQ(files_.journal(), std::vector<std::string>{"create Carvelin.asc"});
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "");
}

TEST_F(ProgramTest, OutputTypeMenuRedrawsAfterARefusedAnswer) {
  TypeUpToOutputTypeMenu();
  keys_.Answer({"4"});
  // "REENTER 1 TO 3" is shown on a cleared screen, then the menu is drawn
  // again at once over it.
  keys_.Then([this] { EXPECT_EQ(Text(), OutputTypeMenu()); });
  keys_.Answer({""});
  Run();
  EXPECT_EQ(Text(), OutputTypeMenu());
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "");
}

const char* const kMainMenuRows[] = {"                Main Digitizing Menu.", "",
                                     "         enter  1 = Line Endpoints", "",
                                     "                2 = Points (well symbols, benchmarks,etc.)", "",
                                     "                3 = Contour Lines", "",
                                     "                4 = Quit Digitizing"};

std::string MainMenu(std::initializer_list<std::string> below = {""}) {
  std::string text;
  int rows = 0;
  for (const char* row : kMainMenuRows) text += std::string(row) + "\n", ++rows;
  for (const auto& row : below) text += row + "\n", ++rows;
  for (; rows < Display::kRows; ++rows) text += "\n";
  return text;
}

TEST_F(ProgramTest, MainMenuAsksAgainBelowARefusedAnswer) {
  TypeUpToOutputTypeMenu();
  keys_.Answer({"2", "5", "1x"});
  Run();
  EXPECT_EQ(Text(), MainMenu({"5", "REENTER 1 to 4", "1x", "REENTER 1 to 4", ""}));
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "DF;PU;SP1;VS;LT;");
}

TEST_F(ProgramTest, MainMenuFlushesTheTabletEachTimeItIsDrawn) {
  TypeUpToOutputTypeMenu();
  keys_.Answer({"3"});
  keys_.Then([this] { port_.Receive("noise"); });
  keys_.Answer({""});
  keys_.Then([this] { EXPECT_EQ(port_.BytesWaiting(), 0u); });
  keys_.Then([this] { port_.Receive("more noise"); });
  keys_.Answer({""});
  keys_.Then([this] { EXPECT_EQ(port_.BytesWaiting(), 0u); });
  Run();
  EXPECT_EQ(Text(), MainMenu());
}

const std::string kEndOfJobRows[] = {"               Choose one:", "     1- Quit Carvelin",
                                     "     2- Continue to digitize - same alignment correction ",
                                     "     3- Continue to digitize - new alignment correction "};

TEST_F(ProgramTest, EndOfJobChoiceRedrawsAfterARefusedAnswer) {
  TypeUpToOutputTypeMenu();
  keys_.Answer({"1", "4", "n", "7"});
  Run();
  EXPECT_EQ(Text(), Screen({kEndOfJobRows[0], kEndOfJobRows[1], kEndOfJobRows[2], kEndOfJobRows[3]}));
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "EOF\r\n");
}

TEST_F(ProgramTest, QuitClearsTheScreenAndClosesTheTablet) {
  TypeUpToOutputTypeMenu();
  keys_.Answer({"3", "4", "", "1"});
  Run();
  EXPECT_TRUE(quit_);
  EXPECT_EQ(Text(), Screen({}));
  EXPECT_FALSE(port_.is_open());
  EXPECT_EQ(files_.Contents("Carvelin.asc"), ";: ETO3 U H A EC1 P1 LO U P0\r\n");
  EXPECT_EQ(port_.sent(), "j aB\rB\r");
}

class ThreeJobsTest : public ProgramTest {
 protected:
  ThreeJobsTest() : ProgramTest(std::string(kLevelLine) + "click 2000 2000 0\nclick 2000 1999 3\n"
                                                         "click 3000 2500 1\nclick 8000 2500 2\n") {}
};

TEST_F(ThreeJobsTest, SameAlignmentThenANewOneThenQuit) {
  TypeUpToOutputTypeMenu();
  keys_.Answer({"2", "4", "y", "first.plt", "2"});   // job 1, renamed
  keys_.Answer({"3", "4", "n", "3"});                // job 2, same alignment
  keys_.Answer({"", "1", "4", "Y", "", "1"});        // job 3, new alignment
  Run();
  EXPECT_TRUE(quit_);
  EXPECT_EQ(files_.files(), (std::map<std::string, std::string>{
                                {"first.plt", "DF;PU;SP1;VS;LT;;SP;\r\n"},
                                {"Carvelin.asc~", ";: ETO3 U H A EC1 P1 LO U P0\r\n"},
                                {"Carvelin.asc", "EOF\r\n"}}));
  EXPECT_EQ(files_.journal(),
            (std::vector<std::string>{"create Carvelin.asc", "rename Carvelin.asc first.plt",
                                      "create Carvelin.asc", "backup Carvelin.asc Carvelin.asc~",
                                      "create Carvelin.asc"}));
  // Two prompts for the first alignment, the second reference line takes
  // three tries: (2000,2000) then (2000,1999) is not left to right.
  EXPECT_EQ(port_.sent(), "j aB\rB\rB\rB\rB\rB\r");
  EXPECT_EQ(port_.tablet().clicks_left(), 0u);
}

class EveryModeTest : public ProgramTest {
 protected:
  EveryModeTest()
      : ProgramTest(std::string(kLevelLine) +
                    "click 6000 1000 1\nclick 7000 1000 1\nclick 0 0 2\n"  // a line
                    "click 6500 1000 1\nclick 0 0 2\n"                      // a dry hole
                    "stroke\n600 100 1\n700 100 1\n700 100 0\n0 0 2\nend\n"
                    "click 3000 1000 1\nclick 0 0 2\n") {}  // the next job's dry hole

  static std::string DryHoleBlock() {
    StringOutput out;
    Ascgraph(out).WriteSymbolDefinition("1", "1");
    return out.text();
  }
};

// Each mode comes back to the main menu, every feature lands in the job's
// file, and the next job's file gets its definition block anew.
TEST_F(EveryModeTest, TwoAsciiJobsThroughEveryMode) {
  TypeUpToOutputTypeMenu();
  keys_.Answer({"1", "1"});
  keys_.Then([this] { EXPECT_EQ(Text(), MainMenu()); });
  keys_.Answer({"2", "1", "1", "12"});
  keys_.Then([this] { EXPECT_EQ(Text(), MainMenu()); });
  keys_.Answer({"3"});
  keys_.Then([this] { EXPECT_EQ(Text(), MainMenu()); });
  keys_.Answer({"4", "y", "first.asc", "2"});
  keys_.Answer({"1", "2", "1", "1", "12", "4", "n", "1"});
  Run();
  EXPECT_TRUE(quit_);
  const std::string dry_hole = "symbol\r\ndry5.sym\r\n1 1 1         ";
  EXPECT_EQ(files_.files(),
            (std::map<std::string, std::string>{
                {"first.asc", "line\r\n0 1 0  6  1  7  1 \r\n" + DryHoleBlock() + dry_hole +
                                  " 6.5           1            1 1 0 0\r\n"
                                  "poly\r\n3 1 0 0 0 0 1 0  2 \r\n 6   1   0   1   3 \r\n"
                                  " 7   1   1   2   3 \r\nEOF\r\n"},
                {"Carvelin.asc",
                 DryHoleBlock() + dry_hole + " 3             1            1 1 0 0\r\nEOF\r\n"}}));
  EXPECT_EQ(port_.sent(), "j aB\rB\rB\rB\rB\rB\rB\rd@I*\rjB\rB\rB\r");
}

// Nothing is lost yet when a port cannot be opened: its reason stands in
// one line under the answer, and the prompt asks again. A long device name
// loses its start, so that the reason stays on the row.
TEST_F(ProgramTest, APortThatCannotBeOpenedIsNamedAndAskedForAgain) {
  const std::string long_name = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  Program program({display_, keyboard_, port_, files_}, {"/dev/ttyUSB0", long_name});
  port_.RefuseDevice("/dev/ttyUSB0", kDeviceUnavailable);
  port_.RefuseDevice(long_name, kDeviceUnavailable);
  keys_.Answer({"", "1", "2"});
  keys_.Then([&] {
    EXPECT_EQ(Text(), Screen({"      Which COM port is your digitizer using?", "",
                              "       Enter 1 for COM1 or 2 for COM2:1",
                              "Device unavailable: /dev/ttyUSB0: cannot open",
                              "       Enter 1 for COM1 or 2 for COM2:2",
                              "Device unavailable: ...usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0: cannot open",
                              "       Enter 1 for COM1 or 2 for COM2:"}));
    EXPECT_EQ(display_.beeps(), 2);
    EXPECT_FALSE(port_.is_open());
    port_.AcceptDevice("/dev/ttyUSB0");
  });
  keys_.Answer({"1"});
  try {
    program.Run();
  } catch (const ScriptEnded&) {
  }
  EXPECT_EQ(port_.device(), "/dev/ttyUSB0");
  EXPECT_EQ(port_.sent(), "j a");
  EXPECT_EQ(display_.screen().RowText(6), "     Resolution in X and Y directions : 11700            11700 ");
}

}  // namespace
}  // namespace carvelin
