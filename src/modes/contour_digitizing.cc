#include "modes/contour_digitizing.h"

#include <algorithm>
#include <span>

#include "geometry/alignment.h"
#include "output/feature_writer.h"
#include "text/screen_lines.h"

namespace carvelin {
namespace {

// Streamed reports count tenths of an inch; the map works in thousandths.
constexpr float kStreamUnit = 10;

void ShowContourMenu(Display& display) {
  display.SetTextWindow(1, Display::kRows);
  display.Clear();
  PrintLines(display,
             {"", "", "                  Contour Menu", "", "Cursor Button 1 -  Digitize Contour",
              "              2 -  Stop digitizing and return to main menu", "", "",
              "               Remember to move curser with button down.  The ",
              "               digitizer is in stream increment mode and the",
              "               cursor must move at least one increment (0.1 in.) ",
              "               for input to occur."});
}

void ShowPoint(Display& display, MapPoint point, int button, int number) {
  PrintLines(display, {"", "", "   xcor         ycor         cntn         n "});
  ScreenLines lines(display);
  lines->Number(point.x).Zone().Number(point.y).Zone();
  lines->Number(static_cast<float>(button)).Zone().Number(static_cast<float>(number)).End();
}

class ContourDigitizing {
 public:
  ContourDigitizing(const DigitizingTools& tools, ContourTable& table)
      : tools_(tools), table_(table) {}

  void Run() {
    ShowContourMenu(tools_.display);
    tools_.tablet.Send(kStreamCommand);
    tools_.display.SetTextWindow(14, Display::kRows);
    for (;;) {
      ++number_;
      const TabletReport report = tools_.tablet.StreamedRead();
      const MapPoint point =
          MapTransform(tools_.alignment, report.raw_x * kStreamUnit, report.raw_y * kStreamUnit);
      if (report.button > kQuitButton) {
        PrintLine(tools_.display, "PRESS BUTTON 1 OR 2");
        StartContour();
      } else if (report.button == kQuitButton) {
        tools_.tablet.Send(kStopStreamCommand);
        if (!InContour()) return;
        FinishContour();
        // The tablet stopped streaming; without this the next press
        // would send nothing and the mode could not be left.
        tools_.tablet.Send(kStreamCommand);
      } else if (report.button == kInputButton) {
        Store(point, report.button);
      } else {
        FinishContour();
      }
    }
  }

 private:
  // Whether the operator is in the middle of a contour: it has points, or
  // goes on from a full table that was written.
  bool InContour() const { return number_ > 1 || continued_; }

  // Points of this contour not yet written: all but the one carried over.
  bool HasNewPoints() const { return number_ - 1 > carried_; }

  void StartContour() {
    number_ = 0;
    carried_ = 0;
    continued_ = false;
  }

  // Rows 1 to `count` of the table.
  void Write(int count) { tools_.writer.Contour(std::span<const MapPoint>(table_.data() + 1, count)); }

  void FinishContour() {
    if (HasNewPoints()) Write(number_ - 1);
    StartContour();
  }

  void Store(MapPoint point, int button) {
    table_[number_] = point;
    ShowPoint(tools_.display, point, button, number_);
    if (number_ < static_cast<int>(kContourCapacity)) return;
    Write(number_);
    CarryLastWrittenPoint();
  }

  // A full table is written and the contour goes on in a new piece that
  // starts where the written one ends, so that the line is not broken.
  // Where no point of the table could be written there is no end to join.
  void CarryLastWrittenPoint() {
    const auto rows = std::span<const MapPoint>(table_.data() + 1, kContourCapacity);
    const auto last = std::find_if(rows.rbegin(), rows.rend(), IsWrittenInContour);
    const bool carried = last != rows.rend();
    if (carried) table_[1] = *last;
    number_ = carried ? 1 : 0;
    carried_ = carried ? 1 : 0;
    continued_ = true;
  }

  const DigitizingTools& tools_;
  ContourTable& table_;
  // The number of the report being handled: n - 1 points are stored.
  int number_ = 0;
  // 1 when row 1 holds the point carried over from a full table.
  int carried_ = 0;
  bool continued_ = false;
};

}  // namespace

void DigitizeContours(const DigitizingTools& tools, ContourTable& table) {
  ContourDigitizing(tools, table).Run();
}

}  // namespace carvelin
