#pragma once

#include <string_view>

#include "catalogue/stroke_table.h"
#include "geometry/map_point.h"
#include "text/line_writer.h"

namespace carvelin {

// DMPLSYMB: draws a well symbol or point marker as DMPL pen strokes around
// its map point, onto the open line of the output file.
class DmplSymbolDrawer {
 public:
  DmplSymbolDrawer(TextOutput& out, SymbolScale& scale) : out_(out), scale_(scale) {}

  // The symbol of kind code `kind` and size code `size` at `at`; nothing
  // when the codes select no drawing. Sets the shared scale either way.
  void Draw(std::string_view kind, std::string_view size, MapPoint at);

 private:
  TextOutput& out_;
  SymbolScale& scale_;
};

}  // namespace carvelin
