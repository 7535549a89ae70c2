/*
 * Reads clicks two at a time, converts each to map coordinates, and shows and writes every
 * completed pair as a separate segment until the operator quits.
 */
#include "modes/line_digitizing.h"

#include "geometry/alignment.h"
#include "output/feature_writer.h"
#include "text/screen_lines.h"

namespace carvelin {
namespace {

std::optional<MapPoint> ReadEndpoint(const DigitizingTools& tools) {
  const auto click = ReadClick(tools.display, tools.tablet);
  if (!click) return std::nullopt;
  return MapTransform(tools.alignment, click->raw_x, click->raw_y);
}

void ShowSegment(Display& display, MapPoint first, MapPoint second) {
  PrintLine(display, "");
  PrintLine(display, "                  X1           Y1            X2            Y2 ");
  ScreenLines lines(display);
  lines->Text(" Line ").Zone().Number(first.x).Zone().Number(first.y).Zone();
  lines->Number(second.x).Zone().Number(second.y).End();
}

}  // namespace

void DigitizeLines(const DigitizingTools& tools) {
  ShowDigitizingHeader(tools.display);
  for (;;) {
    const auto first = ReadEndpoint(tools);
    if (!first) return;
    const auto second = ReadEndpoint(tools);
    // Quitting here drops the first endpoint: nothing has been shown or written for it yet.
    if (!second) return;
    ShowSegment(tools.display, *first, *second);
    // The next segment starts from a new click, not from this second endpoint.
    tools.writer.LineSegment(*first, *second);
  }
}

}  // namespace carvelin
