#pragma once

#include "modes/digitizing.h"

namespace carvelin {

// Line digitizing: pairs of clicks become line segments, each shown and
// written the moment its second endpoint is taken. Button 2 returns, and
// drops a first endpoint already taken.
void DigitizeLines(const DigitizingTools& tools);

}  // namespace carvelin
