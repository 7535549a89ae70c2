#include "gis/gis_target.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "companion/companion_program.h"
#include "gis/append.h"
#include "gis/cleaning.h"
#include "gis/crs.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

// A PostgreSQL name has 63 bytes at most, and "_points" takes 7 of them.
constexpr std::size_t kLongestLayerPrefix = 56;

std::string BaseName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Stem(const std::string& name) {
  const std::string base = BaseName(name);
  return base.substr(0, base.rfind('.'));
}

// The coordinates of a map not yet placed: inches on the tablet, in a
// system of their own that no other can be transformed into.
std::shared_ptr<OGRSpatialReference> TabletInches() {
  auto system = std::make_shared<OGRSpatialReference>();
  system->SetLocalCS("tablet inches");
  system->SetLinearUnits(SRS_UL_INTL_INCH, CPLAtof(SRS_UL_INTL_INCH_CONV));
  return system;
}

// Longitude and latitude: on WGS 84 for KML, which holds nothing else, and
// in the system's own geographic system for the rest; none for a system
// that is not on a globe.
std::unique_ptr<OGRSpatialReference> GlobeOf(const OGRSpatialReference& system, bool kml) {
  std::unique_ptr<OGRSpatialReference> globe(kml ? new OGRSpatialReference : system.CloneGeogCS());
  if (!globe || (kml && globe->importFromEPSG(4326) != OGRERR_NONE)) return nullptr;
  globe->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return globe;
}

std::unique_ptr<OGRCoordinateTransformation> TransformationBetween(const OGRSpatialReference& from,
                                                                   const OGRSpatialReference& to) {
  std::unique_ptr<OGRCoordinateTransformation> transformation(OGRCreateCoordinateTransformation(&from, &to));
  if (!transformation) throw GisError(GdalSession::Failure("cannot place the map on the globe"));
  return transformation;
}

// The system's coordinates back from the globe land where they were, or
// the projection has folded a point from outside its domain onto the globe
// (a northing of 2E+7 in a UTM zone).
bool ComesBack(Position point, Position back) {
  const double near = 1e-6 * std::max({1.0, std::fabs(point.x), std::fabs(point.y)});
  return std::fabs(back.x - point.x) <= near && std::fabs(back.y - point.y) <= near;
}

}  // namespace

std::string RefuseGisRequest(const GisRequest& request) {
  try {
    if (!request.coordinate_system.empty()) {
      CoordinateSystem(request.coordinate_system);
      if (request.control_points.empty()) {
        return "a coordinate system (--crs) needs control points (--gcp) to place the map in it";
      }
    }
    if (!request.control_points.empty()) Georeference::Fit(request.control_points);
  } catch (const GisError& error) {
    return error.what();
  }
  return "";
}

std::string RefuseLayerPrefix(const std::string& prefix) {
  // GDAL's PostgreSQL driver makes table names lower case: a prefix that
  // it changed would name no table the next run could find.
  const bool fits = !prefix.empty() && prefix.size() <= kLongestLayerPrefix && std::islower(prefix[0]) &&
                    std::all_of(prefix.begin(), prefix.end(), [](unsigned char c) {
                      return std::islower(c) || std::isdigit(c) || c == '_';
                    });
  if (fits) return "";
  return "a layer prefix is a small letter, then small letters, digits or _, " +
         std::to_string(kLongestLayerPrefix) + " at most";
}

LayerOptions LayerOptionsOf(const GisRequest& request) {
  return {request.append, !request.layer_prefix.empty(), !request.sheet.empty()};
}

Provenance ProvenanceOf(const GisRequest& request) {
  return {request.sheet.empty() ? Stem(request.source) : request.sheet, BaseName(request.source)};
}

Placement::Placement(const GisRequest& request, bool kml) {
  if (!request.control_points.empty()) fit_ = Georeference::Fit(request.control_points);
  if (request.coordinate_system.empty()) return;
  system_ = CoordinateSystem(request.coordinate_system);
  globe_ = GlobeOf(*system_, kml);
  if (!globe_) return;
  to_globe_ = TransformationBetween(*system_, *globe_);
  from_globe_ = TransformationBetween(*globe_, *system_);
}

Placement::~Placement() = default;

void Placement::Place(GisFeature& feature, std::size_t number) const {
  if (!fit_) return;
  for (Position& point : feature.points) {
    point = fit_->Apply(point);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      throw RequestError("the control points place " + FeatureName(feature, number) + " beyond finite numbers");
    }
  }
  if (to_globe_) RefuseOutsideTheDomain(feature, number);
}

// Every point must have one place on the globe, where a reader of the file
// looks for it.
void Placement::RefuseOutsideTheDomain(const GisFeature& feature, std::size_t number) const {
  for (const Position& point : feature.points) {
    Position place = point;
    int placed = FALSE;
    to_globe_->Transform(1, &place.x, &place.y, nullptr, &placed);
    Position back = place;
    int returned = FALSE;
    if (placed) from_globe_->Transform(1, &back.x, &back.y, nullptr, &returned);
    const auto outside = [&](const std::string& why) {
      return GisError(FeatureName(feature, number) + " lies outside the coordinate system's domain: " + why);
    };
    if (!placed || !returned || !std::isfinite(place.x) || !std::isfinite(place.y) || !ComesBack(point, back)) {
      throw outside("it has no place on the globe");
    }
    if (std::fabs(place.y) > 90) {
      throw outside("latitude " + NumberText::Trimmed(static_cast<float>(place.y)) + " is beyond the pole");
    }
  }
}

void WriteFeatures(JobSource& job, GDALDataset& dataset, GisLayers& layers, const Placement& placement,
                   const GisRequest& request, std::ostream& report) {
  Cleaning cleaning(request.merge, request.simplify);
  // Features are counted in the order they are written, for messages.
  std::size_t written = 0;
  const auto write = [&](GisFeature& feature) {
    ++written;
    placement.Place(feature, written);
    layers.Add(feature, written);
  };
  // Some formats take one layer's features at a time: the job is read
  // once for each layer. The cleaned lines go at the end of theirs.
  const bool all_at_once = layers.size() == 1 || dataset.TestCapability(ODsCRandomLayerWrite);
  if (all_at_once) {
    for (std::size_t layer = 0; layer < layers.size(); ++layer) layers.Begin(layer);
  }
  for (std::size_t layer = 0; layer < layers.size(); ++layer) {
    if (!all_at_once) layers.Begin(layer);
    if (!all_at_once || layer == 0) {
      job.Pass([&](const JobFeature& read) {
        std::optional<GisFeature> feature = GisFeatureOf(read);
        if (!feature || (!all_at_once && layers.LayerOf(*feature) != layer)) return;
        if (!cleaning.Take(*feature)) write(*feature);
      });
    }
    if (layer == 0) {
      report << cleaning.Finish([&](const GisFeature& cleaned) {
        GisFeature feature = cleaned;
        write(feature);
      });
    }
  }
  if (placement.fit()) report << ResidualReport(*placement.fit());
}

std::string GisTarget::RefuseRequest() const {
  std::string refusal = RefuseGisRequest(request_);
  if (refusal.empty() && layout_ == Layout::kKml && !request_.control_points.empty() &&
      request_.coordinate_system.empty()) {
    refusal = "KML needs --crs to place the map on the globe";
  }
  return refusal;
}

LayerAbilities GisTarget::abilities() const {
  return {layout_ == Layout::kLinesAndPoints, layout_ == Layout::kLinesAndPoints || layout_ == Layout::kKml,
          layout_ != Layout::kCadLayers};
}

std::vector<LayerSchema> GisTarget::Schemas(const std::string& stem) const {
  switch (layout_) {
    case Layout::kCadLayers: return {{"entities", wkbUnknown, false, false}};
    case Layout::kOneLayer: return {{stem, wkbUnknown, true, true}};
    case Layout::kShapefiles: return LinesAndPoints(stem, stem + "_points");
    case Layout::kLinesAndPoints:
    case Layout::kKml: break;
  }
  return LinesAndPoints(request_.layer_prefix);
}

void GisTarget::Write(JobSource& job, const std::string& name, WholeFiles& files,
                      std::ostream& report) const {
  const GdalSession session;
  const Placement placement(request_, layout_ == Layout::kKml);
  const std::shared_ptr<OGRSpatialReference> tablet_inches = TabletInches();
  OGRSpatialReference* system = placement.system();
  if (!system && !placement.fit() && layout_ != Layout::kKml) system = tablet_inches.get();
  // DXF keeps no coordinate system.
  if (layout_ == Layout::kCadLayers) system = nullptr;
  const Provenance provenance = ProvenanceOf(request_);
  const auto write = [&](GDALDataset& dataset, GisLayers& layers) {
    WriteFeatures(job, dataset, layers, placement, request_, report);
  };

  if (request_.append && FileExists(name)) {
    // SQLite keeps its journal and waits for the disk here: they are what
    // rolls a failed job back.
    Dataset dataset = OpenGeoPackage(name);
    WriteInOneTransaction(*dataset, name, Schemas(Stem(name)), ExistingLayers::kAddTo, system, provenance,
                          [&](GisLayers& layers) { write(*dataset, layers); });
    Close(dataset, name);
    return;
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_);
  if (!driver) throw GisError("GDAL has no " + std::string(driver_) + " driver");
  const std::unique_ptr<StagingDirectory> staging = files.Stage(name);
  // The files take their names only once complete, so SQLite (GeoPackage)
  // need not keep a journal nor wait for the disk while it writes them.
  const CPLConfigOptionSetter unsynchronized("OGR_SQLITE_SYNCHRONOUS", "OFF", true);
  const CPLConfigOptionSetter unjournaled("OGR_SQLITE_JOURNAL", "OFF", true);
  // Shapefiles are a directory of them, one for each layer.
  const std::string path =
      layout_ == Layout::kShapefiles ? staging->path() : staging->path() + "/" + BaseName(name);
  Dataset dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) throw GisError(GdalSession::Failure("cannot create " + name));
  // Before the layers are made, which GeoPackage then makes in it at their
  // first feature, with their spatial index at the end.
  const bool in_transaction = dataset->StartTransaction() == OGRERR_NONE;
  GisLayers layers(*dataset, Schemas(Stem(name)), {}, system, provenance);
  write(*dataset, layers);
  if (in_transaction && dataset->CommitTransaction() != OGRERR_NONE) {
    throw GisError(GdalSession::Failure("cannot write " + name));
  }
  Close(dataset, name);
  staging->Commit();
}

std::vector<GisTarget> GisTargets(const GisRequest& request) {
  return {{"gpkg", "GPKG", GisTarget::Layout::kLinesAndPoints, request},
          {"shp", "ESRI Shapefile", GisTarget::Layout::kShapefiles, request},
          {"geojson", "GeoJSON", GisTarget::Layout::kOneLayer, request},
          {"dxf", "DXF", GisTarget::Layout::kCadLayers, request},
          {"kml", "KML", GisTarget::Layout::kKml, request}};
}

}  // namespace carvelin
