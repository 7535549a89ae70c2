#include "gis/gis_target.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "companion/companion_program.h"
#include "gis/cleaning.h"
#include "gis/crs.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

const char* const kLinesLayer = "lines";
const char* const kPointsLayer = "points";

bool IsPoint(const GisFeature& feature) { return feature.points.size() == 1; }

// "feature 3 (a contour)".
std::string FeatureName(const GisFeature& feature, std::size_t number) {
  return "feature " + std::to_string(number) + " (a " + std::string(KindName(feature.kind)) + ")";
}

std::unique_ptr<OGRGeometry> GeometryOf(const GisFeature& feature) {
  if (IsPoint(feature)) return std::make_unique<OGRPoint>(feature.points[0].x, feature.points[0].y);
  auto line = std::make_unique<OGRLineString>();
  for (const Position& point : feature.points) line->addPoint(point.x, point.y);
  return line;
}

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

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

// One layer of the output and the fields its features carry.
class Layer {
 public:
  Layer(GDALDataset& dataset, const std::string& name, OGRwkbGeometryType type,
        OGRSpatialReference* system, bool symbols, bool attributes)
      : layer_(dataset.CreateLayer(name.c_str(), system, type, nullptr)), symbols_(symbols) {
    if (!layer_) throw GisError(GdalSession::Failure("cannot make the layer " + name));
    if (!attributes) return;
    AddField("feature", OFTString);
    if (!symbols_) return;
    AddField("kind", OFTString);
    AddField("size", OFTReal);
  }

  // `number` counts the features of the output from 1, for messages.
  void Add(const GisFeature& feature, std::size_t number, const char* cad_layer) {
    OGRFeature record(layer_->GetLayerDefn());
    if (cad_layer) {
      record.SetField("Layer", cad_layer);
    } else {
      record.SetField("feature", std::string(KindName(feature.kind)).c_str());
      if (symbols_ && !feature.symbol.empty()) {
        record.SetField("kind", feature.symbol.c_str());
        record.SetField("size", feature.size);
      }
    }
    record.SetGeometryDirectly(GeometryOf(feature).release());
    // Some drivers report a failure and write on (KML's latitudes beyond
    // the pole): what they report counts as much as what they return.
    CPLErrorReset();
    if (layer_->CreateFeature(&record) != OGRERR_NONE || CPLGetLastErrorType() == CE_Failure) {
      throw GisError(GdalSession::Failure("cannot write " + FeatureName(feature, number)));
    }
  }

 private:
  void AddField(const char* name, OGRFieldType type) {
    OGRFieldDefn field(name, type);
    if (layer_->CreateField(&field) != OGRERR_NONE) {
      throw GisError(GdalSession::Failure("cannot make the field " + std::string(name)));
    }
  }

  OGRLayer* layer_;
  bool symbols_;
};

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
    const auto outside = [&](const std::string& why) {
      return GisError(FeatureName(features[i], i + 1) + " lies outside the coordinate system's domain: " + why);
    };
    for (const Position& point : features[i].points) {
      Position place = point;
      int placed = FALSE;
      to_globe->Transform(1, &place.x, &place.y, nullptr, &placed);
      Position back = place;
      int returned = FALSE;
      if (placed) from_globe->Transform(1, &back.x, &back.y, nullptr, &returned);
      if (!placed || !returned || !std::isfinite(place.x) || !std::isfinite(place.y) || !ComesBack(point, back)) {
        throw outside("it has no place on the globe");
      }
      if (std::fabs(place.y) > 90) {
        throw outside("latitude " + NumberText::Trimmed(static_cast<float>(place.y)) + " is beyond the pole");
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

void GisTarget::Write(const Job& job, const std::string& name, WholeFiles& files,
                      std::ostream& report) const {
  std::vector<GisFeature> features = FeaturesOf(job);
  if (request_.merge) report << Merge(features, *request_.merge);
  if (request_.simplify) report << Simplify(features, *request_.simplify);
  std::shared_ptr<OGRSpatialReference> system;
  if (!request_.control_points.empty()) {
    const Georeference fit = Georeference::Fit(request_.control_points);
    report << ResidualReport(fit);
    PlaceOnMap(features, fit);
  }
  if (!request_.coordinate_system.empty()) {
    system = CoordinateSystem(request_.coordinate_system);
    RefuseOutsideTheDomain(features, *system, layout_ == Layout::kKml);
  } else if (request_.control_points.empty() && layout_ != Layout::kKml) {
    system = TabletInches();
  }

  const GdalSession session;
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
  CPLErrorReset();
  dataset.reset();
  if (CPLGetLastErrorType() == CE_Failure) throw GisError(GdalSession::Failure("cannot write " + name));
  files.WriteAll(directory.Files(name));
}

void GisTarget::WriteLayers(GDALDataset& dataset, const std::vector<GisFeature>& features,
                            OGRSpatialReference* system, const std::string& stem) const {
  if (layout_ == Layout::kCadLayers) {
    // A CAD file has no attributes: each kind of feature is a layer of its own.
    Layer entities(dataset, "entities", wkbUnknown, nullptr, false, false);
    for (std::size_t i = 0; i < features.size(); ++i) {
      entities.Add(features[i], i + 1, std::string(KindName(features[i].kind)).c_str());
    }
  } else if (layout_ == Layout::kOneLayer) {
    Layer all(dataset, stem, wkbUnknown, system, true, true);
    for (std::size_t i = 0; i < features.size(); ++i) all.Add(features[i], i + 1, nullptr);
  } else {
    const bool shapefiles = layout_ == Layout::kShapefiles;
    // Some formats take one layer's features at a time, so each is written whole.
    Layer lines(dataset, shapefiles ? stem : kLinesLayer, wkbLineString, system, false, true);
    for (std::size_t i = 0; i < features.size(); ++i) {
      if (!IsPoint(features[i])) lines.Add(features[i], i + 1, nullptr);
    }
    Layer points(dataset, shapefiles ? stem + "_points" : kPointsLayer, wkbPoint, system, true, true);
    for (std::size_t i = 0; i < features.size(); ++i) {
      if (IsPoint(features[i])) points.Add(features[i], i + 1, nullptr);
    }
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
