#include "gis/gis_target.h"

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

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

std::string BaseName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string Stem(const std::string& name) {
  const std::string base = BaseName(name);
  return base.substr(0, base.rfind('.'));
}

// One layer of the output and the fields its features carry. One record
// serves every feature written, its geometry filled again in place, so
// that writing allocates nothing for a feature.
class Layer {
 public:
  Layer(GDALDataset& dataset, const std::string& name, OGRwkbGeometryType type,
        OGRSpatialReference* system, bool symbols, bool attributes)
      : layer_(dataset.CreateLayer(name.c_str(), system, type, nullptr)) {
    if (!layer_) throw GisError(GdalSession::Failure("cannot make the layer " + name));
    if (attributes) feature_field_ = AddField("feature", OFTString);
    if (attributes && symbols) {
      kind_field_ = AddField("kind", OFTString);
      size_field_ = AddField("size", OFTReal);
    }
    record_.reset(new OGRFeature(layer_->GetLayerDefn()));
  }

  // `number` counts the features of the output from 1, for messages.
  void Add(const GisFeature& feature, std::size_t number, const char* cad_layer) {
    const std::string_view kind = KindName(feature.kind);
    if (cad_layer) {
      record_->SetField("Layer", cad_layer);
    } else {
      record_->SetField(feature_field_, kind.size(), kind.data());
    }
    if (kind_field_ >= 0 && !feature.symbol.empty()) {
      record_->SetField(kind_field_, feature.symbol.c_str());
      record_->SetField(size_field_, feature.size);
    } else if (kind_field_ >= 0) {
      record_->SetFieldNull(kind_field_);
      record_->SetFieldNull(size_field_);
    }
    SetGeometry(feature);
    record_->SetFID(OGRNullFID);
    // Some drivers report a failure and write on (KML's latitudes beyond
    // the pole): what they report counts as much as what they return.
    CPLErrorReset();
    if (layer_->CreateFeature(record_.get()) != OGRERR_NONE || CPLGetLastErrorType() == CE_Failure) {
      throw GisError(GdalSession::Failure("cannot write " + FeatureName(feature, number)));
    }
  }

 private:
  int AddField(const char* name, OGRFieldType type) {
    OGRFieldDefn field(name, type);
    if (layer_->CreateField(&field) != OGRERR_NONE) {
      throw GisError(GdalSession::Failure("cannot make the field " + std::string(name)));
    }
    return layer_->GetLayerDefn()->GetFieldIndex(name);
  }

  void SetGeometry(const GisFeature& feature) {
    OGRGeometry* geometry = record_->GetGeometryRef();
    const OGRwkbGeometryType type = IsPoint(feature) ? wkbPoint : wkbLineString;
    if (!geometry || wkbFlatten(geometry->getGeometryType()) != type) {
      record_->SetGeometryDirectly(GeometryOf(feature).release());
      return;
    }
    if (type == wkbPoint) {
      geometry->toPoint()->setX(feature.points[0].x);
      geometry->toPoint()->setY(feature.points[0].y);
      return;
    }
    OGRLineString* line = geometry->toLineString();
    line->setNumPoints(static_cast<int>(feature.points.size()), FALSE);
    for (std::size_t i = 0; i < feature.points.size(); ++i) {
      line->setPoint(static_cast<int>(i), feature.points[i].x, feature.points[i].y);
    }
  }

  OGRLayer* layer_;
  int feature_field_ = -1;
  int kind_field_ = -1;
  int size_field_ = -1;
  std::unique_ptr<OGRFeature> record_;
};

// The coordinates of a map not yet placed: inches on the tablet, in a
// system of their own that no other can be transformed into.
std::shared_ptr<OGRSpatialReference> TabletInches() {
  auto system = std::make_shared<OGRSpatialReference>();
  system->SetLocalCS("tablet inches");
  system->SetLinearUnits(SRS_UL_INTL_INCH, CPLAtof(SRS_UL_INTL_INCH_CONV));
  return system;
}

void PlaceOnMap(GisFeature& feature, std::size_t number, const Georeference& fit) {
  for (Position& point : feature.points) {
    point = fit.Apply(point);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      throw RequestError("the control points place " + FeatureName(feature, number) + " beyond finite numbers");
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
class Domain {
 public:
  Domain(const OGRSpatialReference& system, bool kml) : globe_(GlobeOf(system, kml)) {
    if (!globe_) return;
    to_globe_ = TransformationBetween(system, *globe_);
    from_globe_ = TransformationBetween(*globe_, system);
  }

  void RefuseOutside(const GisFeature& feature, std::size_t number) const {
    if (!globe_) return;
    const auto outside = [&](const std::string& why) {
      return GisError(FeatureName(feature, number) + " lies outside the coordinate system's domain: " + why);
    };
    for (const Position& point : feature.points) {
      Position place = point;
      int placed = FALSE;
      to_globe_->Transform(1, &place.x, &place.y, nullptr, &placed);
      Position back = place;
      int returned = FALSE;
      if (placed) from_globe_->Transform(1, &back.x, &back.y, nullptr, &returned);
      if (!placed || !returned || !std::isfinite(place.x) || !std::isfinite(place.y) || !ComesBack(point, back)) {
        throw outside("it has no place on the globe");
      }
      if (std::fabs(place.y) > 90) {
        throw outside("latitude " + NumberText::Trimmed(static_cast<float>(place.y)) + " is beyond the pole");
      }
    }
  }

 private:
  std::unique_ptr<OGRSpatialReference> globe_;
  Transformation to_globe_;
  Transformation from_globe_;
};

// The layers of a dataset, as a GIS target lays its features out: each is
// made when it is begun, for a format that takes one layer after another.
class Layers {
 public:
  Layers(GDALDataset& dataset, GisTarget::Layout layout, OGRSpatialReference* system,
         const std::string& stem)
      : dataset_(dataset), layout_(layout), system_(system), stem_(stem) {}

  std::size_t size() const { return layout_ == GisTarget::Layout::kCadLayers || layout_ == GisTarget::Layout::kOneLayer ? 1 : 2; }

  // Which of them a feature goes to: lines first, points second.
  std::size_t LayerOf(const GisFeature& feature) const { return size() > 1 && IsPoint(feature) ? 1 : 0; }

  void Begin(std::size_t layer) {
    if (layout_ == GisTarget::Layout::kCadLayers) {
      layers_.emplace_back(dataset_, "entities", wkbUnknown, nullptr, false, false);
    } else if (layout_ == GisTarget::Layout::kOneLayer) {
      layers_.emplace_back(dataset_, stem_, wkbUnknown, system_, true, true);
    } else if (layer == 0) {
      layers_.emplace_back(dataset_, shapefiles() ? stem_ : kLinesLayer, wkbLineString, system_, false, true);
    } else {
      layers_.emplace_back(dataset_, shapefiles() ? stem_ + "_points" : kPointsLayer, wkbPoint, system_, true,
                           true);
    }
  }

  void Add(const GisFeature& feature, std::size_t number) {
    // A CAD file has no attributes: each kind of feature is a layer of its own.
    const std::string cad_layer(layout_ == GisTarget::Layout::kCadLayers ? KindName(feature.kind) : "");
    layers_.at(LayerOf(feature)).Add(feature, number, cad_layer.empty() ? nullptr : cad_layer.c_str());
  }

 private:
  bool shapefiles() const { return layout_ == GisTarget::Layout::kShapefiles; }

  GDALDataset& dataset_;
  GisTarget::Layout layout_;
  OGRSpatialReference* system_;
  std::string stem_;
  std::vector<Layer> layers_;
};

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

void GisTarget::Write(JobSource& job, const std::string& name, WholeFiles& files,
                      std::ostream& report) const {
  std::optional<Georeference> fit;
  if (!request_.control_points.empty()) fit = Georeference::Fit(request_.control_points);
  std::shared_ptr<OGRSpatialReference> system;
  std::optional<Domain> domain;
  if (!request_.coordinate_system.empty()) {
    system = CoordinateSystem(request_.coordinate_system);
    domain.emplace(*system, layout_ == Layout::kKml);
  } else if (!fit && layout_ != Layout::kKml) {
    system = TabletInches();
  }

  const GdalSession session;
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
  Layers layers(*dataset, layout_, system.get(), Stem(name));
  Cleaning cleaning(request_.merge, request_.simplify);
  // Features are counted in the order they are written, for messages.
  std::size_t written = 0;
  const auto write = [&](GisFeature& feature) {
    ++written;
    if (fit) PlaceOnMap(feature, written, *fit);
    if (domain) domain->RefuseOutside(feature, written);
    layers.Add(feature, written);
  };
  // Some formats take one layer's features at a time: the job is read
  // once for each layer. The cleaned lines go at the end of theirs.
  const bool all_at_once = layers.size() == 1 || dataset->TestCapability(ODsCRandomLayerWrite);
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
  if (fit) report << ResidualReport(*fit);
  if (in_transaction && dataset->CommitTransaction() != OGRERR_NONE) {
    throw GisError(GdalSession::Failure("cannot write " + name));
  }
  CPLErrorReset();
  dataset.reset();
  if (CPLGetLastErrorType() == CE_Failure) throw GisError(GdalSession::Failure("cannot write " + name));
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
