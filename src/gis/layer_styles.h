#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "companion/cairo_picture.h"
#include "companion/gis_features.h"
#include "gis/gis_layer.h"

class GDALDataset;

namespace carvelin {

// How a GeoPackage's default styles draw its map.
struct StyleScale {
  // Units of the written coordinates to a tablet inch: a symbol of 0.1
  // inches on the tablet stands 0.1 times as many on the map.
  double units_per_inch = 1;
  // A contour whose elevation is a multiple of it is an index contour,
  // drawn heavier; none: no contour is.
  std::optional<double> index_interval;
  // The elevations of the contours that are index contours, for the SLD,
  // which has no arithmetic to tell them by.
  std::vector<double> index_elevations;
};

// One kind and size of symbol in the points layer, as its fields hold it,
// with its drawing: carvelin-plot's, in the colour of its kind.
struct SymbolDrawing {
  std::string kind;  // "Dry Hole"
  double size = 0;   // inches, as the field size holds it
  std::string svg;
  double width = 0;  // the drawing's width in tablet inches
};

// A layer's default style as QGIS reads it (QML) and as other map servers
// do (SLD 1.1).
struct LayerStyle {
  std::string qml;
  std::string sld;
};

// Lines, contours and pen paths in their colours, index contours heavier,
// and each contour's elevation along it.
LayerStyle LinesStyle(const std::string& layer, const StyleScale& scale);

// Each of `symbols` drawn as its drawing at its size on the map, by a rule
// on its kind and size, and each point's name beside it.
LayerStyle PointsStyle(const std::string& layer, const std::vector<SymbolDrawing>& symbols,
                       const StyleScale& scale);

// The drawing of the symbol whose fields are `kind` and `size`; nothing
// for a kind and size the catalogue has not.
std::optional<SymbolDrawing> DrawingOf(const std::string& kind, double size);

// The interval of index contours: five times the contour interval of
// `elevations` (the commonest difference between neighbouring ones, the
// smallest of equally common ones); nothing for fewer than two
// elevations.
std::optional<double> IndexIntervalOf(std::vector<double> elevations);

// What the styles of a job's layers draw, noted as its features are
// written: the kinds and sizes of its symbols and its contours'
// elevations.
class StyledFeatures {
 public:
  void Note(const GisFeature& feature);

  const std::set<std::pair<std::string, double>>& symbols() const { return symbols_; }
  const std::set<double>& elevations() const { return elevations_; }

 private:
  std::set<std::pair<std::string, double>> symbols_;
  std::set<double> elevations_;
};

// Why the table layer_styles of `dataset` will not take carvelin's styles:
// it has other columns than QGIS's; empty when it will, or when there is
// none.
std::string RefuseLayerStylesTable(GDALDataset& dataset);

// Writes the default style of each of `schemas`' layers into the table
// layer_styles of `dataset`, made as QGIS makes it when it is not there,
// in place of the styles carvelin wrote for them before, each the layer's
// default unless a style of the user's is; the symbols and
// the index contours are those the layers hold: `written`, when they hold
// nothing else, or as their rows say (null). `index_interval` is the one
// the command line gives; none: from the contours' elevations. Throws
// GisError.
void WriteLayerStyles(GDALDataset& dataset, const std::vector<LayerSchema>& schemas, double units_per_inch,
                      std::optional<double> index_interval, const StyledFeatures* written);

}  // namespace carvelin
