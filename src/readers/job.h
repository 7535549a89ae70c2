#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geometry/map_point.h"

namespace carvelin {

// The three languages a job's file can be in.
enum class Language { kAsciiGraphics, kHpgl, kDmpl };

// The language's name as messages and summaries give it: "ASCII
// graphics", "HPGL", "DMPL".
std::string_view LanguageName(Language language);

// Plotter units and tablet counts to the inch.
inline constexpr float kCountsPerInch = 1000;

// A point of a plotter's file in inches.
inline MapPoint InInches(MapPoint plotter) { return {plotter.x / kCountsPerInch, plotter.y / kCountsPerInch}; }

// The records of an ASCII graphics file, as the digitizer wrote them.
// Coordinates are in inches, as the file has them.

struct LineRecord {
  MapPoint first;
  MapPoint second;
};

// Well symbols and point markers by their catalogue codes: the kind code
// ("1" to "11") and the size code ("1" to "4") the operator chose.
struct WellSymbolRecord {
  std::string kind;
  std::string size;
  MapPoint at;
};

struct PointMarkerRecord {
  std::string kind;
  std::string size;
  MapPoint at;
};

// A contour's vertices in capture order.
struct PolyRecord {
  std::vector<MapPoint> points;
};

// One entity of a well symbol's drawing, about the symbol's point.
struct BlockEntity {
  enum class Shape { kPoly, kLine, kArc };
  Shape shape;
  // A poly's vertices (closed, a solid disc when `filled`), a line's two
  // ends, an arc's centre.
  std::vector<MapPoint> points;
  bool filled = false;
  float radius = 0;
  float start_angle = 0;  // radians, counterclockwise from the x axis
  float end_angle = 0;
};

// The drawing of one well symbol in one size, which the symbol records of
// that kind and size draw through.
struct SymbolDefinition {
  std::string kind;
  std::string size;
  std::string name;  // "dry10.sym"
  MapPoint box_min;
  MapPoint box_max;
  std::vector<BlockEntity> entities;
};

// A stretch drawn with the pen down: where the pen went down, then every
// point it drew to, in plotter units (tablet counts, 1000 per inch).
using PenPath = std::vector<MapPoint>;

// A feature of a job as its file holds it, in file order: the records of an
// ASCII graphics file, the pen paths of a plotter file.
using JobFeature = std::variant<LineRecord, WellSymbolRecord, PointMarkerRecord, PolyRecord,
                                SymbolDefinition, PenPath>;

// Where a reader hands each feature on.
using FeatureSink = std::function<void(const JobFeature&)>;

}  // namespace carvelin
