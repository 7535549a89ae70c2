#include "control/program.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "ascgraph/ascgraph.h"
#include "catalogue/stroke_table.h"
#include "modes/alignment_screen.h"
#include "modes/line_digitizing.h"
#include "modes/symbol_digitizing.h"
#include "output/feature_writer.h"
#include "output/job_writer.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "tablet/silent_tablet.h"
#include "text/screen_lines.h"

namespace carvelin {
namespace {

constexpr int kBrightWhite = 15;
constexpr int kBlue = 1;

// "Carvelin" in block letters: each letter six rows tall in a cell seven
// columns wide (three for the I), '#' standing for the full block.
constexpr int kBannerRows = 6;
using Glyph = std::array<std::string_view, kBannerRows>;
constexpr std::array<Glyph, 8> kBannerLetters = {{
    {" ##### ", "##   ##", "##     ", "##     ", "##   ##", " ##### "},
    {"  ###  ", " ## ## ", "##   ##", "#######", "##   ##", "##   ##"},
    {"###### ", "##   ##", "###### ", "## ##  ", "##  ## ", "##   ##"},
    {"##   ##", "##   ##", "##   ##", " ## ## ", "  ###  ", "   #   "},
    {"#######", "##     ", "#####  ", "##     ", "##     ", "#######"},
    {"##     ", "##     ", "##     ", "##     ", "##     ", "#######"},
    {"###", " # ", " # ", " # ", " # ", "###"},
    {"##   ##", "###  ##", "#### ##", "## ####", "##  ###", "##   ##"},
}};
constexpr std::string_view kBannerIndent = "         ";
constexpr std::string_view kBetweenLetters = "  ";
constexpr std::string_view kFullBlock = "\u2588";

std::string BannerRow(int row) {
  std::string text(kBannerIndent);
  for (const Glyph& letter : kBannerLetters) {
    if (&letter != &kBannerLetters.front()) text += kBetweenLetters;
    for (const char cell : letter[row]) text += cell == '#' ? kFullBlock : std::string_view(" ");
  }
  return text;
}

bool IsOneOf(const std::string& answer, std::initializer_list<std::string_view> listed) {
  for (const auto candidate : listed) {
    if (answer == candidate) return true;
  }
  return false;
}

}  // namespace

// What the run keeps for the output languages: the ASCII symbol library's
// per-file flags, the plotter drawers' scale, and the writer of the job.
struct Program::Writers {
  explicit Writers(TextOutput& output) : ascgraph(output) {}

  Ascgraph ascgraph;
  SymbolScale symbol_scale;
  std::unique_ptr<FeatureWriter> job;

  void StartJob(const std::string& format, TextOutput& output) {
    job = MakeJobWriter(format, output, ascgraph, symbol_scale);
  }
};

Program::Program(const Platform& platform, PortDevices devices)
    : platform_(platform),
      devices_(std::move(devices)),
      trap_(platform.display, platform.keyboard, platform.files, probe_count_),
      tablet_(platform.serial, trap_),
      output_(platform.files, trap_),
      writers_(std::make_unique<Writers>(output_)) {}

Program::~Program() = default;

void Program::Run() {
  DisplayProbe();
  TitleScreen();
  PortPrompt();
  TabletCheckScreen(tablet_.StreamedRead());
  alignment_ = TakeAlignment(platform_.display, platform_.keyboard, tablet_);
  for (;;) {
    Job();
    const std::string choice = EndOfJobChoice();
    if (choice == "1") break;
    writers_->ascgraph.ResetSymbolDefinitions();
    if (choice == "3") alignment_ = TakeAlignment(platform_.display, platform_.keyboard, tablet_);
  }
  platform_.display.Clear();
  tablet_.Close();
}

void Program::DisplayProbe() {
  Display& display = platform_.display;
  probe_count_ = 1;
  trap_.Run([&] { display.RequestGraphicsMode(GraphicsMode::kEga640x350); });
  if (probe_count_ != 1) {
    trap_.Run([&] { display.RequestGraphicsMode(GraphicsMode::kHercules720x348); });
    if (probe_count_ != 2) {
      trap_.Run([&] { display.RequestGraphicsMode(GraphicsMode::kCga640x200); });
    }
  }
  display.SetTextMode();
  if (probe_count_ == 1) {
    display.SetColours(kBrightWhite, kBlue);
    display.Clear();
  }
}

void Program::TitleScreen() {
  Display& display = platform_.display;
  display.Clear();
  PrintLines(display, {"", ""});
  for (int row = 0; row < kBannerRows; ++row) PrintLine(display, BannerRow(row));
  PrintLines(display,
             {"", "            Welcome to Carvelin 1.1 for the SummaSketch Plus", "",
              "  Carvelin digitizes lines, points, and contours and outputs an ASCII, HPGL,",
              "  or DMPL File which can be imported into many CAD, Contouring and other",
              "  graphics programs.",
              "", "                       PRESS RETURN TO CONTINUE"});
  platform_.keyboard.ReadAnswerLine();
}

void Program::PortPrompt() {
  Display& display = platform_.display;
  display.Clear();
  PrintLines(display, {"      Which COM port is your digitizer using?", ""});
  for (;;) {
    do {
      display.Print("       Enter 1 for COM1 or 2 for COM2:");
      port_answer_ = platform_.keyboard.ReadAnswerLine();
    } while (!IsOneOf(port_answer_, {"1", "2"}));
    const std::string& device = port_answer_ == "1" ? devices_.com1 : devices_.com2;
    try {
      trap_.RunPortOpening([&] { tablet_.Open(device); });
      AwaitTabletAnswer(platform_.serial, display, device);
      return;
    } catch (const ResumeAtPortPrompt&) {
      // The reason stands under the answer; the prompt line follows it.
    }
  }
}

void Program::TabletCheckScreen(const TabletReport& report) {
  Display& display = platform_.display;
  display.Clear();
  PrintLines(display, {"", "", "", "", ""});
  ScreenLines lines(display);
  lines->Text("     Resolution in X and Y directions :").Number(report.raw_x).Zone();
  lines->Number(report.raw_y).End();
  PrintLines(display,
             {"", "     11700,  11700  mean digitizer is working properly at default 1000 LPI", "",
              "", "", "", "", "                   PRESS RETURN TO CONTINUE"});
  platform_.keyboard.ReadAnswerLine();
  display.Clear();
}

void Program::Job() {
  output_.Open();
  output_format_ = OutputTypeMenu();
  writers_->StartJob(output_format_, output_);
  writers_->job->Header();
  MainDigitizingMenu();
  writers_->job->Trailer();
  output_.Close();
  AskToRename(platform_.display, platform_.keyboard, platform_.files, trap_);
}

std::string Program::OutputTypeMenu() {
  Display& display = platform_.display;
  for (;;) {
    display.Clear();
    display.MoveCursor(7, 20);
    PrintLine(display, "Select Output Type:");
    display.MoveCursor(10, 15);
    PrintLine(display, "1 - ASCII Text (Graphics)");
    display.MoveCursor(12, 15);
    PrintLine(display, "2 - HPGL (Hewlett-Packard Graphics Language)");
    display.MoveCursor(14, 15);
    PrintLine(display, "3 - DMPL (Houston Instruments DM Plotter Language)");
    const std::string answer = platform_.keyboard.ReadAnswerLine();
    if (IsOneOf(answer, {"1", "2", "3"})) return answer;
    if (!answer.empty()) {
      display.Clear();
      PrintLine(display, "REENTER 1 TO 3");
    }
  }
}

void Program::MainDigitizingMenu() {
  for (;;) {
    tablet_.Flush();
    Display& display = platform_.display;
    display.SetTextWindow(1, Display::kRows);
    display.Clear();
    PrintLines(display, {"                Main Digitizing Menu.", "",
                         "         enter  1 = Line Endpoints", "",
                         "                2 = Points (well symbols, benchmarks,etc.)", "",
                         "                3 = Contour Lines", "", "                4 = Quit Digitizing"});
    const std::string answer = MainMenuAnswer();
    if (answer.empty()) continue;
    display.Clear();
    if (answer == "4") return;
    Digitize(answer);
  }
}

// An answer the menu lists, or empty to draw the menu again.
std::string Program::MainMenuAnswer() {
  std::string answer = platform_.keyboard.ReadAnswerLine();
  while (!answer.empty() && !IsOneOf(answer, {"1", "2", "3", "4"})) {
    PrintLine(platform_.display, "REENTER 1 to 4");
    answer = platform_.keyboard.ReadAnswerLine();
  }
  return answer;
}

void Program::Digitize(const std::string& mode) {
  const DigitizingTools tools{platform_.display, tablet_, alignment_, *writers_->job};
  if (mode == "1") {
    DigitizeLines(tools);
  } else if (mode == "2") {
    DigitizeSymbols(tools, platform_.keyboard, symbol_selection_, output_format_ == "1");
  } else {
    DigitizeContours(tools, contour_table_);
  }
}

std::string Program::EndOfJobChoice() {
  Display& display = platform_.display;
  for (;;) {
    display.Clear();
    PrintLines(display, {"               Choose one:", "     1- Quit Carvelin",
                         "     2- Continue to digitize - same alignment correction ",
                         "     3- Continue to digitize - new alignment correction "});
    const std::string answer = platform_.keyboard.ReadAnswerLine();
    if (IsOneOf(answer, {"1", "2", "3"})) return answer;
    if (!answer.empty()) PrintLine(display, "SELECT AGAIN");
  }
}

}  // namespace carvelin
