#include "dmplsymb/dmplsymb.h"

#include <cstddef>
#include <vector>

namespace carvelin {
namespace {

bool IsFixed(const Drawing& drawing) { return drawing.drawing_class == Drawing::Class::kFixed; }

// The fixed drawings of the oil producer, though not those of the plugged
// one, open with a blank like the strokes after them.
std::string_view StartText(const Drawing& drawing, std::string_view kind) {
  return IsFixed(drawing) && kind == "3" ? " U " : "U ";
}

// Scaled symbols end on their last digit, so whatever follows joins it
// directly; the water injection symbol and the fixed drawings lift the pen.
std::string_view EndText(const Drawing& drawing, std::string_view kind) {
  return IsFixed(drawing) || kind == "6" ? " U " : "";
}

// The dry hole's left tick and the plugged gas producer's lower right arc
// carry one blank more before their D, in every size.
bool HasDoubleBlankBeforeDraw(std::string_view kind, std::size_t stroke_index) {
  return (kind == "1" && stroke_index == 3) || (kind == "4" && stroke_index == 8);
}

}  // namespace

void DmplSymbolDrawer::Draw(std::string_view kind, std::string_view size, MapPoint at) {
  const Drawing* drawing = StrokeTable::Choose(kind, size, PlotterLanguage::kDmpl, scale_);
  if (drawing == nullptr) return;
  LineWriter line(out_);
  const std::vector<PlacedStroke> strokes = PlaceDrawing(*drawing, scale_.value(), at);
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    const PlacedStroke& stroke = strokes[s];
    line.Text(s == 0 ? StartText(*drawing, kind) : " U ").Text(PlotterPointText(stroke[0]));
    line.Text(HasDoubleBlankBeforeDraw(kind, s) ? "  D " : " D ").Text(PlotterPointText(stroke[1]));
    for (std::size_t i = 2; i < stroke.size(); ++i) {
      line.Text(" ").Text(PlotterPointText(stroke[i]));
    }
  }
  line.Text(EndText(*drawing, kind));
}

}  // namespace carvelin
