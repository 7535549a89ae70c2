#pragma once

#include <memory>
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
  std::string target_system;      // what to reproject into; empty: none
  std::optional<double> simplify;  // inches
  std::optional<double> merge;     // inches
};

// Why `request` will not do (too few or badly placed control points, an
// unknown coordinate system, one without control points, a system to
// reproject into without the map's own or that the map's cannot be
// reprojected into); empty when it will.
std::string RefuseGisRequest(const GisRequest& request);

// Where a placement puts the features, for those who read them.
struct MapSystem {
  std::shared_ptr<OGRSpatialReference> system;  // null: none to record
  std::string description;                      // for the summary line
  int dxf_units = 0;                            // the DXF header's $INSUNITS
};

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

  GisTarget(std::string_view extension, const char* driver, std::string_view format, Layout layout,
            const GisRequest& request)
      : extension_{extension}, driver_(driver), format_(format), layout_(layout), request_(request) {}
  std::span<const std::string_view> extensions() const override { return extension_; }
  // Why the request will not do for this format (RefuseGisRequest; KML and
  // GeoJSON, which every reader takes for longitude and latitude, from
  // control points in no coordinate system or not placed at all); empty
  // when it will.
  std::string RefuseRequest() const;
  // Writes the features as the job is read, georeferenced and reprojected
  // when asked; the lines that cleaning works on are held, cleaned and
  // written at the end. Prints what cleaning did and the fit's residuals;
  // throws RequestError when the control points place a feature beyond
  // finite numbers, GisError for a feature outside the coordinate system's
  // domain and when GDAL cannot write.
  OutputSummary Write(JobSource& job, const std::string& name, WholeFiles& files,
                      std::ostream& report) const override;

 private:
  // The system the features are written in.
  MapSystem System() const;

  std::string_view extension_[1];
  const char* driver_;
  std::string_view format_;
  Layout layout_;
  const GisRequest& request_;
};

// .gpkg, .shp, .geojson, .dxf and .kml, each writing what `request` asks.
std::vector<GisTarget> GisTargets(const GisRequest& request);

}  // namespace carvelin
