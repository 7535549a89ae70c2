#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "companion/conversion.h"
#include "gis/gis_features.h"
#include "gis/gis_layer.h"
#include "gis/georeference.h"

class GDALDataset;
class OGRSpatialReference;

namespace carvelin {

// What the command line asks of a GIS output besides its name.
struct GisRequest {
  std::vector<ControlPoint> control_points;
  std::string coordinate_system;  // empty: none
  std::optional<double> simplify;  // inches
  std::optional<double> merge;     // inches
  std::string sheet;         // empty: the job file's name without its ending
  std::string layer_prefix;  // empty: none
  bool append = false;       // add to the layers there, not replace the output
  std::string source;        // the job's file, as the command line names it
};

// The layer prefix's rule: a small letter, then small letters, digits and
// _, short enough for a PostgreSQL table name; says why `prefix` breaks it.
std::string RefuseLayerPrefix(const std::string& prefix);

// What an output does with the options of the sheet and the layers.
struct LayerAbilities {
  bool appends = false;       // --append
  bool names_layers = false;  // --layer-prefix
  bool has_attributes = false;  // --sheet
};

// Why `request`'s sheet, layer prefix or --append do not fit an output of
// `abilities`; empty when they do.
std::string RefuseLayerOptions(const GisRequest& request, LayerAbilities abilities);

// The sheet and the source that the features of `request`'s job carry.
Provenance ProvenanceOf(const GisRequest& request);

// A job's features cleaned as `request` asks and placed on the map by its
// control points, whose fit's residuals go to `report`.
std::vector<GisFeature> PlacedFeatures(const Job& job, const GisRequest& request, std::ostream& report);

// The coordinate system `request` names, null when it names none; throws
// GisError for the first of `features` outside its domain (with `kml`,
// beyond the poles of the globe as well).
std::shared_ptr<OGRSpatialReference> MapSystem(const GisRequest& request, const std::vector<GisFeature>& features,
                                               bool kml);

// Why `request` will not do (too few or badly placed control points, an
// unknown coordinate system, one without control points); empty when it
// will.
std::string RefuseGisRequest(const GisRequest& request);

// A GIS or CAD format that GDAL writes.
class GisTarget : public ConversionTarget {
 public:
  // How a format holds the features: a layer "lines" of line strings and a
  // layer "points"; the same as two shapefiles, OUT.shp and OUT_points.shp;
  // one layer of both; a CAD drawing with a layer for each kind of feature
  // and no attributes; KML's layers "lines" and "points", whose coordinates
  // are longitude and latitude once the map is placed, and inches as they
  // stand before.
  enum class Layout { kLinesAndPoints, kShapefiles, kOneLayer, kCadLayers, kKml };

  GisTarget(std::string_view extension, const char* driver, Layout layout, const GisRequest& request)
      : extension_(extension), driver_(driver), layout_(layout), request_(request) {}
  std::string_view extension() const override { return extension_; }
  // Why the request will not do for this format (RefuseGisRequest, and KML
  // from control points in no coordinate system, which has no place on the
  // globe); empty when it will.
  std::string RefuseRequest() const;
  // Cleans the features as asked, georeferences them (printing the fit's
  // residuals) and writes them; throws RequestError when the control points
  // place a feature beyond finite numbers, GisError for a feature outside
  // the coordinate system's domain and when GDAL cannot write.
  void Write(const Job& job, const std::string& name, WholeFiles& files,
             std::ostream& report) const override;
  LayerAbilities abilities() const;

 private:
  void WriteLayers(GDALDataset& dataset, const std::vector<GisFeature>& features,
                   OGRSpatialReference* system, const std::string& stem) const;

  std::string_view extension_;
  const char* driver_;
  Layout layout_;
  const GisRequest& request_;
};

// .gpkg, .shp, .geojson, .dxf and .kml, each writing what `request` asks.
std::vector<GisTarget> GisTargets(const GisRequest& request);

}  // namespace carvelin
