#pragma once

#include <optional>

#include "tablet/tablet_link.h"

namespace carvelin {

class Display;
class FeatureWriter;
struct Alignment;

// The cursor buttons as the digitizing modes read them: 0 and 1 take a
// point (0 is also a released button while streaming), 2 leaves.
inline constexpr int kReleasedButton = 0;
inline constexpr int kInputButton = 1;
inline constexpr int kQuitButton = 2;

// What every digitizing mode works with during a job.
struct DigitizingTools {
  Display& display;
  TabletLink& tablet;
  const Alignment& alignment;
  FeatureWriter& writer;
};

// The screen head of line and symbol digitizing: six fixed rows, with the
// text window below them, so that the rows of points scroll under it.
void ShowDigitizingHeader(Display& display);

// One click for a point: a report of button 0 or 1. Other buttons above 2
// are refused on the screen and the click is asked for again; button 2
// gives nothing, the operator's way out of the mode.
std::optional<TabletReport> ReadClick(Display& display, TabletLink& tablet);

}  // namespace carvelin
