#include "hpglsymb/hpglsymb.h"

#include <cstddef>
#include <vector>

namespace carvelin {
namespace {

// The symbol ends with a pen-up that takes no point and, except after the
// two large fixed drawings, no terminator either: the next instruction's
// letters end it.
std::string_view EndText(const Drawing& drawing, std::string_view size) {
  return drawing.drawing_class == Drawing::Class::kFixed && size == "4" ? ";PU;" : ";PU";
}

}  // namespace

void HpglSymbolDrawer::Draw(std::string_view kind, std::string_view size, MapPoint at) {
  const Drawing* drawing = StrokeTable::Choose(kind, size, PlotterLanguage::kHpgl, scale_);
  if (drawing == nullptr) return;
  LineWriter line(out_);
  const std::vector<PlacedStroke> strokes = PlaceDrawing(*drawing, scale_.value(), at);
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    const PlacedStroke& stroke = strokes[s];
    line.Text(s == 0 ? "PU" : ";PU").Text(PlotterPointText(stroke[0]));
    for (std::size_t i = 1; i < stroke.size(); ++i) {
      line.Text(";PD").Text(PlotterPointText(stroke[i]));
    }
  }
  line.Text(EndText(*drawing, size));
}

}  // namespace carvelin
