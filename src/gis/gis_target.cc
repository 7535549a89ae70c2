#include "gis/gis_target.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "gis/append.h"
#include "gis/cleaning.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"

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

  // Every file GDAL left, written beside `output` under its own name.
  void CopyTo(const std::string& output, WholeFiles& files) const {
    const std::size_t slash = output.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    char** names = VSIReadDir(path_.c_str());
    for (char** name = names; name && *name; ++name) {
      const std::string file = path_ + "/" + *name;
      vsi_l_offset length = 0;
      const GByte* bytes = VSIGetMemFileBuffer(file.c_str(), &length, FALSE);
      if (bytes) files.Write(directory + *name, std::string_view(reinterpret_cast<const char*>(bytes), length));
    }
    CSLDestroy(names);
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
  for (GisFeature& feature : features) {
    for (Position& point : feature.points) point = fit.Apply(point);
  }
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

std::shared_ptr<OGRSpatialReference> MapSystem(const GisRequest& request) {
  if (request.coordinate_system.empty()) return nullptr;
  return CoordinateSystem(request.coordinate_system);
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
  std::shared_ptr<OGRSpatialReference> system = MapSystem(request_);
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
  directory.CopyTo(name, files);
}

void GisTarget::WriteLayers(GDALDataset& dataset, const std::vector<GisFeature>& features,
                            OGRSpatialReference* system, const std::string& stem) const {
  const Provenance provenance = ProvenanceOf(request_);
  if (layout_ == Layout::kCadLayers) {
    // A CAD file has no attributes: each kind of feature is a layer of its own.
    GisLayer entities(dataset, {"entities", wkbUnknown, false, false}, nullptr, provenance);
    for (const GisFeature& feature : features) {
      entities.Add(feature, std::string(KindName(feature.kind)).c_str());
    }
  } else if (layout_ == Layout::kOneLayer) {
    GisLayer all(dataset, {stem, wkbUnknown, true, true}, system, provenance);
    for (const GisFeature& feature : features) all.Add(feature);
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
