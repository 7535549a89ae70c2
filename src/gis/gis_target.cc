#include "gis/gis_target.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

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

// Where GDAL writes, in memory: the files it makes are handed to the
// platform's files afterwards, as every other output is.
class MemoryDirectory {
 public:
  MemoryDirectory() : path_("/vsimem/carvelin-" + std::to_string(++made_)) { VSIMkdir(path_.c_str(), 0755); }
  ~MemoryDirectory() { VSIRmdirRecursive(path_.c_str()); }
  MemoryDirectory(const MemoryDirectory&) = delete;
  MemoryDirectory& operator=(const MemoryDirectory&) = delete;

  const std::string& path() const { return path_; }

  // Every file GDAL left, to be written beside `output` under its own name;
  // the bytes live as long as the directory.
  std::vector<FileBytes> Files(const std::string& output) const {
    const std::size_t slash = output.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    std::vector<FileBytes> files;
    char** names = VSIReadDir(path_.c_str());
    for (char** name = names; name && *name; ++name) {
      const std::string file = path_ + "/" + *name;
      vsi_l_offset length = 0;
      const GByte* bytes = VSIGetMemFileBuffer(file.c_str(), &length, FALSE);
      if (bytes) files.push_back({directory + *name, {reinterpret_cast<const char*>(bytes), length}});
    }
    CSLDestroy(names);
    return files;
  }

 private:
  static inline int made_ = 0;
  std::string path_;
};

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

void PlaceOnMap(std::vector<GisFeature>& features, const Georeference& fit) {
  for (std::size_t i = 0; i < features.size(); ++i) {
    for (Position& point : features[i].points) {
      point = fit.Apply(point);
      if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        throw RequestError("the control points place " + FeatureName(features[i], i + 1) +
                           " beyond finite numbers");
      }
    }
  }
}

using Transformation = std::unique_ptr<OGRCoordinateTransformation>;

// Longitude and latitude: on WGS 84 for KML, which holds nothing else, and
// in the system's own geographic system for the rest; none for a system
// that is not on a globe.
std::unique_ptr<OGRSpatialReference> GlobeOf(const OGRSpatialReference& system, bool kml) {
  std::unique_ptr<OGRSpatialReference> globe(kml ? new OGRSpatialReference : system.CloneGeogCS());
  if (!globe || (kml && globe->importFromEPSG(4326) != OGRERR_NONE)) return nullptr;
  globe->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return globe;
}

Transformation TransformationBetween(const OGRSpatialReference& from, const OGRSpatialReference& to) {
  Transformation transformation(OGRCreateCoordinateTransformation(&from, &to));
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

// Every point must have one place on the globe, where a reader of the file
// looks for it.
void RefuseOutsideTheDomain(const std::vector<GisFeature>& features, const OGRSpatialReference& system,
                            bool kml) {
  const std::unique_ptr<OGRSpatialReference> globe = GlobeOf(system, kml);
  if (!globe) return;
  const Transformation to_globe = TransformationBetween(system, *globe);
  const Transformation from_globe = TransformationBetween(*globe, system);
  for (std::size_t i = 0; i < features.size(); ++i) {
    for (const Position& point : features[i].points) {
      Position place = point;
      int placed = FALSE;
      to_globe->Transform(1, &place.x, &place.y, nullptr, &placed);
      Position back = place;
      int returned = FALSE;
      if (placed) from_globe->Transform(1, &back.x, &back.y, nullptr, &returned);
      const std::string outside =
          FeatureName(features[i], i + 1) + " lies outside the coordinate system's domain: ";
      if (!placed || !returned || !std::isfinite(place.x) || !std::isfinite(place.y) || !ComesBack(point, back)) {
        throw GisError(outside + "it has no place on the globe");
      }
      if (std::fabs(place.y) > 90) {
        throw GisError(outside + "latitude " + NumberText::Trimmed(static_cast<float>(place.y)) +
                       " is beyond the pole");
      }
    }
  }
}

}  // namespace

std::string GisTarget::RefuseRequest() const {
  std::string refusal = RefuseGisRequest(request_);
  if (refusal.empty() && layout_ == Layout::kKml && !request_.control_points.empty() &&
      request_.coordinate_system.empty()) {
    refusal = "KML needs --crs to place the map on the globe";
  }
  return refusal;
}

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

Provenance ProvenanceOf(const GisRequest& request) {
  return {request.sheet.empty() ? Stem(request.source) : request.sheet, BaseName(request.source)};
}

std::vector<GisFeature> PlacedFeatures(const Job& job, const GisRequest& request, std::ostream& report) {
  std::vector<GisFeature> features = FeaturesOf(job);
  if (request.merge) report << Merge(features, *request.merge);
  if (request.simplify) report << Simplify(features, *request.simplify);
  if (!request.control_points.empty()) {
    const Georeference fit = Georeference::Fit(request.control_points);
    report << ResidualReport(fit);
    PlaceOnMap(features, fit);
  }
  return features;
}

std::shared_ptr<OGRSpatialReference> MapSystem(const GisRequest& request, const std::vector<GisFeature>& features,
                                               bool kml) {
  if (request.coordinate_system.empty()) return nullptr;
  std::shared_ptr<OGRSpatialReference> system = CoordinateSystem(request.coordinate_system);
  RefuseOutsideTheDomain(features, *system, kml);
  return system;
}

std::string RefuseLayerOptions(const GisRequest& request, LayerAbilities abilities) {
  if (request.append && !abilities.appends) {
    return "--append adds to a GeoPackage (.gpkg) or a PostGIS database (PG:...) only";
  }
  if (!request.layer_prefix.empty() && !abilities.names_layers) {
    return "--layer-prefix names the layers of a GeoPackage, KML or PostGIS output only";
  }
  if (!request.sheet.empty() && !abilities.has_attributes) {
    return "--sheet is an attribute of the GIS formats' features (.gpkg, .shp, .geojson, .kml, PG:...) only";
  }
  return "";
}

LayerAbilities GisTarget::abilities() const {
  return {layout_ == Layout::kLinesAndPoints, layout_ == Layout::kLinesAndPoints || layout_ == Layout::kKml,
          layout_ != Layout::kCadLayers};
}

void GisTarget::Write(const Job& job, const std::string& name, WholeFiles& files,
                      std::ostream& report) const {
  const std::vector<GisFeature> features = PlacedFeatures(job, request_, report);
  std::shared_ptr<OGRSpatialReference> system = MapSystem(request_, features, layout_ == Layout::kKml);
  if (!system && request_.control_points.empty() && layout_ != Layout::kKml) system = TabletInches();

  const GdalSession session;
  if (request_.append && FileExists(name)) {
    AppendToGeoPackage(name, LinesAndPoints(request_.layer_prefix), features, system.get(),
                       ProvenanceOf(request_));
    return;
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_);
  if (!driver) throw GisError("GDAL has no " + std::string(driver_) + " driver");
  const MemoryDirectory directory;
  // Shapefiles are a directory of them, one for each layer.
  const std::string path =
      layout_ == Layout::kShapefiles ? directory.path() : directory.path() + "/" + BaseName(name);
  Dataset dataset(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!dataset) throw GisError(GdalSession::Failure("cannot create " + name));
  const bool in_transaction = dataset->StartTransaction() == OGRERR_NONE;
  WriteLayers(*dataset, features, system.get(), Stem(name));
  if (in_transaction && dataset->CommitTransaction() != OGRERR_NONE) {
    throw GisError(GdalSession::Failure("cannot write " + name));
  }
  Close(dataset, name);
  files.WriteAll(directory.Files(name));
}

void GisTarget::WriteLayers(GDALDataset& dataset, const std::vector<GisFeature>& features,
                            OGRSpatialReference* system, const std::string& stem) const {
  const Provenance provenance = ProvenanceOf(request_);
  if (layout_ == Layout::kCadLayers) {
    // A CAD file has no attributes: each kind of feature is a layer of its own.
    GisLayer entities(dataset, {"entities", wkbUnknown, false, false}, nullptr, provenance);
    for (std::size_t i = 0; i < features.size(); ++i) {
      entities.Add(features[i], i + 1, std::string(KindName(features[i].kind)).c_str());
    }
  } else if (layout_ == Layout::kOneLayer) {
    GisLayer all(dataset, {stem, wkbUnknown, true, true}, system, provenance);
    for (std::size_t i = 0; i < features.size(); ++i) all.Add(features[i], i + 1);
  } else {
    const std::array<LayerSchema, 2> layers = layout_ == Layout::kShapefiles
                                                  ? LinesAndPoints(stem, stem + "_points")
                                                  : LinesAndPoints(request_.layer_prefix);
    WriteLinesAndPoints(dataset, layers, {}, features, system, provenance);
  }
}

std::vector<GisTarget> GisTargets(const GisRequest& request) {
  return {{"gpkg", "GPKG", GisTarget::Layout::kLinesAndPoints, request},
          {"shp", "ESRI Shapefile", GisTarget::Layout::kShapefiles, request},
          {"geojson", "GeoJSON", GisTarget::Layout::kOneLayer, request},
          {"dxf", "DXF", GisTarget::Layout::kCadLayers, request},
          {"kml", "KML", GisTarget::Layout::kKml, request}};
}

}  // namespace carvelin
