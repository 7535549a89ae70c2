#pragma once

#include "modes/digitizing.h"
#include "modes/symbol_selection.h"

namespace carvelin {

class Keyboard;

// Symbol and point-marker digitizing: the size menu, the symbol menu, and
// one click for each placed symbol, shown and written at once. The
// selection lives for the whole run, so a later visit offers the size
// chosen before. In ASCII graphics jobs (`ascii_graphics_job`) a well
// symbol's rows show its definition name, the name its records use.
void DigitizeSymbols(const DigitizingTools& tools, Keyboard& keyboard, SymbolSelection& selection,
                     bool ascii_graphics_job);

}  // namespace carvelin
