#include "modes/contour_digitizing.h"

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
        if (!HasNewPoints()) return;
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
  // Points of this contour beyond the one carried from a full table.
  bool HasNewPoints() const { return number_ - 1 > carried_; }

  void StartContour() {
    number_ = 0;
    carried_ = 0;
  }

  // Rows 1 to `count` of the table.
  void Write(int count) { tools_.writer.Contour(std::span<const MapPoint>(table_.data() + 1, count)); }

  // A contour that is only the point carried over from a full table was
  // written with that table already.
  void FinishContour() {
    if (HasNewPoints()) Write(number_ - 1);
    StartContour();
  }

  void Store(MapPoint point, int button) {
    table_[number_] = point;
    ShowPoint(tools_.display, point, button, number_);
    if (number_ < static_cast<int>(kContourCapacity)) return;
    Write(number_);
    table_[1] = point;
    number_ = 1;
    carried_ = 1;
  }

  const DigitizingTools& tools_;
  ContourTable& table_;
  // The number of the report being handled: n - 1 points are stored.
  int number_ = 0;
  int carried_ = 0;
};

}  // namespace

void DigitizeContours(const DigitizingTools& tools, ContourTable& table) {
  ContourDigitizing(tools, table).Run();
}

}  // namespace carvelin
