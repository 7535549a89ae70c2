#pragma once

#include "catalogue/symbol_selection.h"
#include "modes/digitizing.h"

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
