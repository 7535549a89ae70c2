#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "companion/attributes_choice.h"
#include "companion/conversion.h"
#include "companion/convert_command.h"
#include "gis/append.h"
#include "companion/gis_features.h"
#include "gis/gis_layer.h"
#include "gis/layer_styles.h"
#include "fit/points_file.h"

class GDALDataset;
class OGRCoordinateTransformation;
class OGRSpatialReference;

namespace carvelin {

// The coordinate systems a request names, looked up, and the fit of its
// control points: what its map is placed by.
struct MapBasis {
  std::optional<Fit> fit;
  std::shared_ptr<OGRSpatialReference> system;  // the map's own; null for none
  std::shared_ptr<OGRSpatialReference> target;  // what it is reprojected into; null for none
  std::shared_ptr<OGRCoordinateTransformation> reprojection;  // from system into target
};

// What the command line asks of a GIS output besides its name.
struct GisRequest {
  std::vector<ControlPoint> control_points;
  std::optional<FitKind> fit;  // how the control points place the map; none: affine
  std::string coordinate_system;  // empty: none
  std::string target_system;      // what to reproject into; empty: none
  std::optional<double> simplify;  // inches
  std::optional<double> merge;     // inches
  std::string sheet;         // empty: the job file's name without its ending
  std::string layer_prefix;  // empty: none
  bool append = false;       // add to the layers there, not replace the output
  bool replace_sheet = false;  // with append: in place of the sheet's features there
  std::string source;        // the job's file, as the command line names it
  // Made by RefuseGisRequest, so that a run looks the systems up and fits
  // the control points once; null before.
  std::shared_ptr<const MapBasis> basis;
  AttributesChoice attributes;  // --attributes, --no-attributes
  // The rows of the job's attributes file, read before anything is
  // written; none without a file.
  std::shared_ptr<const std::vector<AttributeRow>> attribute_rows;
  bool three_d = false;  // lines with their elevation as z
  // A GeoPackage's index contours: those whose elevation is a multiple of
  // it; none: five contour intervals of the contours' elevations.
  std::optional<double> index_interval;
};

// Why --index-interval will not do for an output other than a GeoPackage,
// which alone holds styles.
inline constexpr std::string_view kIndexIntervalRefusal =
    "--index-interval styles the index contours of a GeoPackage (.gpkg) only";

// Reads the attributes file of `request`'s job, named by its source, into
// it; throws FileError as ReadAttributeRows does.
void ReadAttributes(GisRequest& request, WholeFiles& files);

// Why `request` will not do (too few or badly placed control points, an
// unknown coordinate system, one without control points, a system to
// reproject into without the map's own or that the map's cannot be
// reprojected into); empty when it will, and then its basis is made.
std::string RefuseGisRequest(GisRequest& request);

// The layer prefix's rule: a small letter, then small letters, digits and
// _, short enough for a PostgreSQL table name; says why `prefix` breaks it.
std::string RefuseLayerPrefix(const std::string& prefix);

// Which of the options of the sheet and the layers `request` gives.
LayerOptions LayerOptionsOf(const GisRequest& request);

// What becomes of the layers of `request`'s output that are there already.
ExistingLayers ExistingLayersOf(const GisRequest& request);

// The sheet and the source that the features of `request`'s job carry.
Provenance ProvenanceOf(const GisRequest& request);

// Where `request` puts a job's features, one at a time as the job is
// read: by the fit of its control points (without them, they stay in
// inches) into its coordinate system, whose domain every feature must lie
// in, then reprojected into the system it asks for (--to-crs) and checked
// there.
class Placement {
 public:
  // By the basis RefuseGisRequest made, or for a request it has not
  // checked, by one made here. With `kml`, the domain is that of longitude
  // and latitude on WGS 84, which KML holds.
  Placement(const GisRequest& request, bool kml);
  ~Placement();
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;

  // The system the features are written in: the one the request
  // reprojects into, else its own; null when it names none.
  OGRSpatialReference* system() const { return (basis_->target ? basis_->target : basis_->system).get(); }
  const std::optional<Fit>& fit() const { return basis_->fit; }
  // What the placed coordinates are, for the summary line: "in tablet
  // inches", "in EPSG:32614 (WGS 84 / UTM zone 14N)".
  std::string Description() const;

  // Places feature `number` (counted from 1, for messages);
  // throws RequestError when the fit sends it beyond finite numbers,
  // GisError when it lies outside a system's domain or has no place in
  // the system it is reprojected into.
  void Place(GisFeature& feature, std::size_t number) const;

 private:
  class DomainCheck;

  bool kml_;
  std::shared_ptr<const MapBasis> basis_;
  // The map's own system, then the one it is reprojected into.
  std::vector<DomainCheck> checks_;
};

// What was written of a job, and the lines that say what became of its
// attributes (OutputSummary's remarks).
struct WrittenJob {
  FeatureCount features;
  std::vector<std::string> remarks;
  StyledFeatures styled;  // what its styles draw
};

// Writes the job into `layers` of `dataset` as it is read: each feature
// given its attributes (a withdrawn one left out), placed as `placement`
// says, the lines that cleaning works on held, cleaned and written at the
// end of theirs. A format that takes one layer at a time reads the job
// once for each. Prints what cleaning did and the fit's residuals, and
// gives what was written; throws what placing and GDAL throw, and
// RequestError for a line without an elevation with --3d.
WrittenJob WriteFeatures(JobSource& job, GDALDataset& dataset, GisLayers& layers, const Placement& placement,
                           const GisRequest& request, std::ostream& report);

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
  // Why a request that RefuseGisRequest takes will not do for this format
  // (KML and GeoJSON, which every reader takes for longitude and latitude,
  // from control points in no coordinate system or not placed at all);
  // empty when it will.
  std::string RefuseRequest() const;
  LayerAbilities abilities() const;
  // Writes the features as the job is read, into a new file, or with
  // --append into the GeoPackage there in one transaction. Throws
  // RequestError when the control points place a feature beyond finite
  // numbers, GisError for a feature outside the coordinate system's domain
  // and when GDAL cannot write.
  OutputSummary Write(JobSource& job, const std::string& name, WholeFiles& files,
                      std::ostream& report) const override;

 private:
  std::vector<LayerSchema> Schemas(const std::string& stem) const;

  std::string_view extension_[1];
  const char* driver_;
  std::string_view format_;
  Layout layout_;
  const GisRequest& request_;
};

// .gpkg, .shp, .geojson, .dxf and .kml, each writing what `request` asks.
std::vector<GisTarget> GisTargets(const GisRequest& request);

}  // namespace carvelin
