#pragma once

// The symbol cases that the plotter writers' tests share. The tests work out
// the coordinates and texts they expect here, from the stroke table's
// offsets, rather than trusting the drawers' own arithmetic.

#include <string>
#include <utility>
#include <vector>

#include "catalogue/stroke_table.h"
#include "catalogue/symbol_selection.h"
#include "geometry/map_point.h"
#include "output/feature_writer.h"
#include "text/number_text.h"

namespace carvelin::plotter_test {

inline const std::vector<std::string> kKindCodes = {"1", "2", "3", "4",  "5", "6",
                                                    "7", "8", "9", "10", "11"};
inline const std::vector<std::string> kSizeCodes = {"1", "2", "3", "4"};

// A map point with fractions, and one so near the map's edge that every
// drawing reaches below zero.
inline constexpr MapPoint kPointWithFractions{1234.5f, 987.25f};
inline constexpr MapPoint kPointNearEdge{10.25f, 30.5f};

inline SymbolSelection Selection(std::string kind, std::string size) {
  SymbolSelection selection;
  selection.kind = std::move(kind);
  selection.size = std::move(size);
  return selection;
}

struct SymbolCase {
  std::string kind;
  std::string size;
  MapPoint at;

  // Only the oil producers have fixed drawings, for sizes "3" and "4".
  bool fixed() const { return (kind == "3" || kind == "5") && (size == "3" || size == "4"); }
  float scale() const { return size == "4" ? 5.0f : static_cast<float>(std::stoi(size)); }
  bool well_symbol() const { return std::stoi(kind) <= 6; }
  SymbolSelection selection() const { return Selection(kind, size); }
};

inline std::vector<SymbolCase> EverySymbolCase() {
  std::vector<SymbolCase> cases;
  for (const MapPoint at : {kPointWithFractions, kPointNearEdge}) {
    for (const std::string& kind : kKindCodes) {
      for (const std::string& size : kSizeCodes) cases.push_back({kind, size, at});
    }
  }
  return cases;
}

inline std::string CaseName(const SymbolCase& c) {
  return "kind " + c.kind + " size " + c.size + " at " + NumberText::Plain(c.at.x) + "," +
         NumberText::Plain(c.at.y);
}

// Well symbols and point markers reach the drawers by their own calls.
inline void PlaceSymbol(FeatureWriter& writer, const SymbolCase& c) {
  if (c.well_symbol()) {
    writer.WellSymbol(c.selection(), c.at);
  } else {
    writer.PointMarker(c.selection(), c.at);
  }
}

inline const Drawing& TableDrawing(const SymbolCase& c, PlotterLanguage language) {
  SymbolScale unused;
  return *StrokeTable::Choose(c.kind, c.size, language, unused);
}

using PlacedStrokes = std::vector<std::vector<MapPoint>>;

// `drawing` with every offset multiplied by `factor` and added to `at`.
inline PlacedStrokes PlacedByHand(const Drawing& drawing, double factor, MapPoint at) {
  PlacedStrokes strokes;
  for (const Stroke& stroke : drawing.strokes) {
    std::vector<MapPoint>& points = strokes.emplace_back();
    for (const Vertex v : stroke) {
      points.push_back(
          {static_cast<float>(v.dx * factor + at.x), static_cast<float>(v.dy * factor + at.y)});
    }
  }
  return strokes;
}

// The case's strokes as they should land around its map point.
inline PlacedStrokes ExpectedStrokes(const SymbolCase& c, PlotterLanguage language) {
  return PlacedByHand(TableDrawing(c, language), c.fixed() ? 1.0 : c.scale(), c.at);
}

inline std::string PointText(MapPoint p) {
  return NumberText::Trimmed(p.x) + "," + NumberText::Trimmed(p.y);
}

}  // namespace carvelin::plotter_test
