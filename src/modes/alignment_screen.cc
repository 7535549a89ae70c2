#include "geometry/alignment.h"

#include <cmath>

#include "output/screen_lines.h"
#include "platform/keyboard.h"
#include "tablet/tablet_link.h"

namespace carvelin {
namespace {

// The program has always turned points with this rounded quarter turn, not
// with pi/2, and files digitized before carry the small difference it makes.
constexpr float kQuarterTurn = 1.5708f;
constexpr float kDegreesPerRadian = 57.2958f;

// The direction of (dx, dy) seen from the origin, less alpha.
float TurnedDirection(float dx, float dy, float alpha) {
  const double a = alpha;
  if (dy > 0) return static_cast<float>(std::atan(static_cast<double>(-dx) / dy) + kQuarterTurn - a);
  if (dy < 0 && dx > 0) return static_cast<float>(std::atan(static_cast<double>(dy) / dx) - a);
  if (dy < 0) return static_cast<float>(std::atan(static_cast<double>(-dx) / dy) - kQuarterTurn - a);
  if (dx < 0) return static_cast<float>(2.0 * kQuarterTurn - a);
  return static_cast<float>(-a);
}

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
  lines->Number(alignment.alpha * kDegreesPerRadian).Text("Degrees").Zone();
  lines->Text(" Return to continue ").End();
}

}  // namespace

Alignment AlignmentOf(float x1, float y1, float x2, float y2) {
  const float alpha = static_cast<float>(std::atan(static_cast<double>(y2 - y1) / (x2 - x1)));
  return {x1, y1, x2, y2, alpha};
}

MapPoint MapTransform(const Alignment& alignment, float x, float y) {
  const float dx = x - alignment.x1;
  const float dy = y - alignment.y1;
  const float theta = TurnedDirection(dx, dy, alignment.alpha);
  const float r = static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  return {static_cast<float>(alignment.x1 + static_cast<double>(r) * std::cos(static_cast<double>(theta))),
          static_cast<float>(alignment.y1 + static_cast<double>(r) * std::sin(static_cast<double>(theta)))};
}

Alignment TakeAlignment(Display& display, Keyboard& keyboard, TabletLink& tablet) {
  display.Clear();
  PrintLine(display, "Digitize the endpoints of a horizontal line on your map:");
  for (;;) {
    PrintInstructions(display);
    const TabletReport left = tablet.PromptedRead();
    const TabletReport right = tablet.PromptedRead();
    if (right.raw_x > left.raw_x) {
      const Alignment alignment = AlignmentOf(left.raw_x, left.raw_y, right.raw_x, right.raw_y);
      PrintAlignmentTable(display, alignment);
      keyboard.ReadAnswerLine();
      return alignment;
    }
  }
}

}  // namespace carvelin
