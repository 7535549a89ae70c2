#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "geometry/map_point.h"

namespace carvelin {

// One corner of a symbol drawing: an offset from the symbol's map point
// along the map's (and the plotter's) axes.
struct Vertex {
  int dx;
  int dy;
};

// The pen travels raised to the first vertex, then draws straight lines
// through the others in order. Every stroke has at least two vertices.
using Stroke = std::vector<Vertex>;

// The strokes of one symbol, in drawing order.
struct Drawing {
  // A scaled drawing is in design units of SymbolScale plotter units; a
  // fixed one is in plotter units and keeps its size whatever the scale.
  enum class Class { kScaled, kFixed };

  Class drawing_class;
  std::vector<Stroke> strokes;
};

// The drawing scale of the HPGL and DMPL symbol drawers. There is one for
// the whole run, which the program owns and hands to both drawers: it is
// never reset, so a symbol whose size code sets no scale is drawn at the
// scale of the last symbol before it (0 before the first).
class SymbolScale {
 public:
  float value() const { return value_; }
  // "1", "2", "3" and "4" give 1, 2, 3 and 5; any other text leaves it.
  void SetFromSizeCode(std::string_view size_code);

 private:
  float value_ = 0;
};

// The plotter languages draw the same strokes, except that DMPL draws the
// largest plugged oil producer with two vertices of its own.
enum class PlotterLanguage { kHpgl, kDmpl };

// The drawings of every symbol kind and size the plotter languages draw.
class StrokeTable {
 public:
  // Sets `scale` from the size code, then picks the drawing for the kind
  // code ("1" to "11", as typed) and the size code. Null when they select
  // none: an unknown kind, or for the oil producers (kinds "3" and "5") a
  // size code that is neither from "1" to "2" in text order nor "3" or "4".
  static const Drawing* Choose(std::string_view kind, std::string_view size,
                               PlotterLanguage language, SymbolScale& scale);
};

// Where `vertex` of a drawing of `drawing_class` lands for a symbol at `at`.
MapPoint PlaceVertex(Vertex vertex, Drawing::Class drawing_class, float scale, MapPoint at);

// A drawing's strokes with every vertex placed for a symbol at `at`.
using PlacedStroke = std::vector<MapPoint>;
std::vector<PlacedStroke> PlaceDrawing(const Drawing& drawing, float scale, MapPoint at);

// A point as both plotter languages write it: "x,y" in trimmed number text.
std::string PlotterPointText(MapPoint point);

}  // namespace carvelin
