/*
 * Takes two tablet clicks, derives an Alignment from them, prints it in a table and holds the
 * screen until a line is entered. The clicks are read in pairs inside a loop that ends only with
 * an accepted pair.
 */
#include "modes/alignment_screen.h"

#include "geometry/alignment.h"
#include "platform/keyboard.h"
#include "tablet/tablet_link.h"
#include "text/screen_lines.h"

namespace carvelin {
namespace {

constexpr float kDegreesPerRadian = 57.2958f;

void PrintInstructions(Display& display) {
  PrintLine(display, "");
  PrintLine(display, "IMPORTANT - Digitize left endpoint first, then right endpoint !");
  PrintLine(display, "Left endpoint MUST BE LOWER LEFT CORNER OF AREA TO BE DIGITIZED!");
}

void PrintAlignmentTable(Display& display, const Alignment& alignment) {
  ScreenLines lines(display);
  lines->Text("  X1").Zone().Text("  Y1").Zone().Text("  X2").Zone().Text("  Y2").Zone();
  lines->Text("  ").Text(" alpha").End();
  lines->Number(alignment.x1).Zone().Number(alignment.y1).Zone();
  lines->Number(alignment.x2).Zone().Number(alignment.y2).Zone();
  // The angle stays in radians in the returned value and is converted for display alone: 0.001
  // shows as about 0.0573 degrees.
  lines->Number(alignment.alpha * kDegreesPerRadian).Text("Degrees").Zone();
  lines->Text(" Return to continue ").End();
}

}  // namespace

Alignment TakeAlignment(Display& display, Keyboard& keyboard, TabletLink& tablet) {
  display.Clear();
  PrintLine(display, "Digitize the endpoints of a horizontal line on your map:");
  for (;;) {
    PrintInstructions(display);
    const TabletReport left = tablet.PromptedRead();
    const TabletReport right = tablet.PromptedRead();
    // Equal x is refused too, and a refused pair is dropped whole, so both endpoints are taken
    // again.
    if (right.raw_x > left.raw_x) {
      const Alignment alignment = AlignmentOf(left.raw_x, left.raw_y, right.raw_x, right.raw_y);
      PrintAlignmentTable(display, alignment);
      keyboard.ReadAnswerLine();
      return alignment;
    }
  }
}

}  // namespace carvelin
