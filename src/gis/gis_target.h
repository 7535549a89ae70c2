#pragma once

#include <optional>
#include <string>
#include <vector>

#include "companion/conversion.h"
#include "gis/gis_features.h"
#include "gis/georeference.h"

class OGRSpatialReference;

namespace carvelin {

// What the command line asks of a GIS output besides its name.
struct GisRequest {
  std::vector<ControlPoint> control_points;
  std::string coordinate_system;  // empty: none
  std::optional<double> simplify;  // inches
  std::optional<double> merge;     // inches
};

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
  // Writes the features as the job is read, georeferenced; the lines that
  // cleaning works on are held, cleaned and written at the end. Prints
  // what cleaning did and the fit's residuals; throws RequestError when the
  // control points place a feature beyond finite numbers, GisError for a
  // feature outside the coordinate system's domain and when GDAL cannot
  // write.
  void Write(JobSource& job, const std::string& name, WholeFiles& files,
             std::ostream& report) const override;

  std::string_view extension_;
  const char* driver_;
  Layout layout_;
  const GisRequest& request_;
};

// .gpkg, .shp, .geojson, .dxf and .kml, each writing what `request` asks.
std::vector<GisTarget> GisTargets(const GisRequest& request);

}  // namespace carvelin
