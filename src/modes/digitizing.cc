/*
 * Prints the head shared by digitizing modes and filters tablet clicks, reading on until a button
 * no higher than 2 arrives.
 */
#include "modes/digitizing.h"

#include "text/screen_lines.h"

namespace carvelin {

void ShowDigitizingHeader(Display& display) {
  display.SetTextWindow(1, Display::kRows);
  display.Clear();
  PrintLines(display, {"                Begin Digitizing.", "",
                       "  cursor button 1 = Input Point", "",
                       "                2 = Quit digitizing, return to main menu", ""});
  display.SetTextWindow(7, Display::kRows);
}

std::optional<TabletReport> ReadClick(Display& display, TabletLink& tablet) {
  for (;;) {
    const TabletReport report = tablet.PromptedRead();
    // Tested before the range check below, which would otherwise return button 2 as a point.
    if (report.button == kQuitButton) return std::nullopt;
    if (report.button <= kQuitButton) return report;
    PrintLine(display, "WRONG BUTTON - use 1 or 2");
  }
}

}  // namespace carvelin
