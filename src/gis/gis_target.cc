#include "gis/gis_target.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "companion/companion_program.h"
#include "gis/append.h"
#include "gis/checked_writes.h"
#include "gis/cleaning.h"
#include "gis/crs.h"
#include "gis/features_ahead.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "gis/layer_styles.h"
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

// Where GDAL reads a file it is given by name, in memory: the DXF header.
class MemoryDirectory {
 public:
  MemoryDirectory() : path_("/vsimem/carvelin-" + std::to_string(++made_)) { VSIMkdir(path_.c_str(), 0755); }
  ~MemoryDirectory() { VSIRmdirRecursive(path_.c_str()); }
  MemoryDirectory(const MemoryDirectory&) = delete;
  MemoryDirectory& operator=(const MemoryDirectory&) = delete;

  const std::string& path() const { return path_; }

 private:
  static inline int made_ = 0;
  std::string path_;
};

// The coordinates of a map not yet placed: inches on the tablet, in a
// system of their own that no other can be transformed into.
std::shared_ptr<OGRSpatialReference> TabletInches() {
  auto system = std::make_shared<OGRSpatialReference>();
  system->SetLocalCS("tablet inches");
  system->SetLinearUnits(SRS_UL_INTL_INCH, CPLAtof(SRS_UL_INTL_INCH_CONV));
  return system;
}

// Map coordinates in a system nobody named: planar, in unknown units. GDAL
// knows this name for the GeoPackage's own "undefined Cartesian" system.
std::shared_ptr<OGRSpatialReference> UndefinedCartesian() {
  auto system = std::make_shared<OGRSpatialReference>();
  system->SetLocalCS("Undefined Cartesian SRS");
  return system;
}

constexpr int kDxfUnitless = 0;
constexpr int kDxfInches = 1;

// The DXF header's code ($INSUNITS) for the linear unit of `system`;
// unitless for degrees and for units DXF has no code for.
int DxfUnits(const OGRSpatialReference& system) {
  if (!system.IsProjected() && !system.IsLocal()) return kDxfUnitless;
  struct Unit {
    double metres;
    int code;
  };
  constexpr Unit kUnits[] = {{1, 6},      {0.3048, 2}, {1200.0 / 3937, 21}, {0.0254, kDxfInches},
                             {0.9144, 10}, {1000, 7},   {0.01, 5},           {0.001, 4},
                             {1609.344, 3}, {0.1, 14}};
  const double metres = system.GetLinearUnits();
  for (const Unit& unit : kUnits) {
    if (std::fabs(metres - unit.metres) <= 1e-9 * unit.metres) return unit.code;
  }
  return kDxfUnitless;
}

bool IsMetric(int dxf_units) {
  for (const int code : {4, 5, 6, 7, 14}) {
    if (dxf_units == code) return true;
  }
  return false;
}

// The lines of `text`, each without its line end (LF or CR LF).
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Sets the value of one variable of a DXF header: the variable's name
// stands on a line of its own, then its value's group code, then the
// value, right-aligned as it was.
void SetHeaderVariable(std::string& header, std::string_view variable, int value) {
  const std::vector<std::string_view> lines = LinesOf(header);
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (lines[i] != variable) continue;
    const std::string_view old_value = lines[i + 2];
    const std::string text = std::to_string(value);
    const std::size_t at = static_cast<std::size_t>(old_value.data() - header.data());
    header.replace(at, old_value.size(), std::string(old_value.size() - std::min(old_value.size(), text.size()), ' ') + text);
    return;
  }
  throw GisError("GDAL's DXF header template has no " + std::string(variable));
}

// GDAL's own header of DXF drawings, with the drawing's unit set.
std::string DxfHeader(int units) {
  const char* path = CPLFindFile("GDAL", "header.dxf");
  GByte* bytes = nullptr;
  vsi_l_offset length = 0;
  if (!path || !VSIIngestFile(nullptr, path, &bytes, &length, -1)) {
    throw GisError("cannot read GDAL's DXF header template header.dxf");
  }
  std::string header(reinterpret_cast<const char*>(bytes), length);
  VSIFree(bytes);
  SetHeaderVariable(header, "$INSUNITS", units);
  SetHeaderVariable(header, "$MEASUREMENT", IsMetric(units) ? 1 : 0);
  return header;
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

// GDAL's way from one system into the other; throws GisError, after
// `what`, when it has none.
Transformation TransformationBetween(const OGRSpatialReference& from, const OGRSpatialReference& to,
                                     const std::string& what = "cannot place the map on the globe") {
  Transformation transformation(OGRCreateCoordinateTransformation(&from, &to));
  if (!transformation) throw GisError(GdalSession::Failure(what));
  return transformation;
}

std::string NoWayBetween(const OGRSpatialReference& from, const OGRSpatialReference& to) {
  return "GDAL knows no way from " + SystemName(from) + " into " + SystemName(to);
}

// Transforms `points` in one call of GDAL's; says of each whether it has a
// place in the other system.
std::vector<int> TransformAll(OGRCoordinateTransformation& transformation, std::span<Position> points) {
  std::vector<double> xs(points.size()), ys(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    xs[i] = points[i].x;
    ys[i] = points[i].y;
  }
  std::vector<int> placed(points.size(), FALSE);
  transformation.Transform(static_cast<int>(points.size()), xs.data(), ys.data(), nullptr, placed.data());
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = {xs[i], ys[i]};
  return placed;
}

// The system's coordinates back from the globe land where they were, or
// the projection has folded a point from outside its domain onto the globe
// (a northing of 2E+7 in a UTM zone).
bool ComesBack(Position point, Position back) {
  const double near = 1e-6 * std::max({1.0, std::fabs(point.x), std::fabs(point.y)});
  return std::fabs(back.x - point.x) <= near && std::fabs(back.y - point.y) <= near;
}

// A shapefile's DBF holds 254 bytes in a text field, and GDAL would cut a
// longer value without a word.
constexpr std::size_t kLongestDbfText = 254;

// Why a shapefile cannot hold the sheet and the source of `request`'s
// features whole; empty when it can.
std::string RefuseDbfTexts(const GisRequest& request) {
  const Provenance provenance = ProvenanceOf(request);
  const auto refusal = [](const std::string& what, const std::string& value) {
    return "a shapefile's text field holds " + std::to_string(kLongestDbfText) + " bytes at most: " + what +
           " has " + std::to_string(value.size());
  };
  if (provenance.sheet.size() > kLongestDbfText) {
    if (!request.sheet.empty()) return refusal("the sheet (--sheet)", provenance.sheet);
    return refusal("the sheet, the job file's name without its ending,", provenance.sheet) +
           "; give a shorter one with --sheet";
  }
  if (provenance.source.size() > kLongestDbfText) return refusal("the source, the job file's name,", provenance.source);
  return "";
}

// Makes the data set `path` with `driver` and has `write` fill it, in one
// transaction where the driver has them; throws GisError naming `name`.
void WriteNew(GDALDriver& driver, const std::string& path, const std::string& name, const CPLStringList& options,
              const std::function<void(GDALDataset& dataset)>& write) {
  // The files take their names only once complete, so SQLite (GeoPackage)
  // need not keep a journal nor wait for the disk while it writes them.
  const CPLConfigOptionSetter unsynchronized("OGR_SQLITE_SYNCHRONOUS", "OFF", true);
  const CPLConfigOptionSetter unjournaled("OGR_SQLITE_JOURNAL", "OFF", true);
  Dataset dataset(driver.Create(path.c_str(), 0, 0, 0, GDT_Unknown, options.List()));
  if (!dataset) throw GisError(GdalSession::Failure("cannot create " + name));
  // Before the layers are made, which GeoPackage then makes in it at their
  // first feature, with their spatial index at the end.
  const bool in_transaction = dataset->StartTransaction() == OGRERR_NONE;
  try {
    write(*dataset);
  } catch (...) {
    // Closed in its transaction, a GeoPackage would commit what was written
    // (and GDAL's index thread, stopped half-way, say so on the terminal).
    if (in_transaction) dataset->RollbackTransaction();
    throw;
  }
  if (in_transaction && dataset->CommitTransaction() != OGRERR_NONE) {
    throw GisError(GdalSession::Failure("cannot write " + name));
  }
  Close(dataset, name);
}

// Without its elevation, a line has no z that any GIS could tell from a
// height of 0.
void RefuseLineWithoutElevation(const GisFeature& feature, std::size_t number) {
  if (feature.points.size() < 2 || feature.attributes.elevation) return;
  throw RequestError("--3d: " + FeatureName(feature, number) + " has no elevation");
}

// Whether the job is read on a thread of its own beside the writing, which
// parsing the job's numbers held up. Not into a GeoPackage: its writing
// waits for GDAL's thread that builds the lines' spatial index, and at
// 1,000,000 features reading ahead gained nothing and held 11 MB more.
bool ReadsAhead(GDALDataset& dataset) { return !EQUAL(dataset.GetDriver()->GetDescription(), "GPKG"); }

}  // namespace

namespace {

// Throws GisError, saying why `request` will not do, in the order
// RefuseGisRequest tells of it.
std::shared_ptr<const MapBasis> MakeBasis(const GisRequest& request) {
  auto basis = std::make_shared<MapBasis>();
  if (!request.coordinate_system.empty()) {
    basis->system = CoordinateSystem(request.coordinate_system);
    if (request.control_points.empty()) {
      throw GisError("a coordinate system (--crs) needs control points (--gcp) to place the map in it");
    }
    if (!request.target_system.empty()) {
      basis->target = CoordinateSystem(request.target_system);
      basis->reprojection = TransformationBetween(*basis->system, *basis->target,
                                                  NoWayBetween(*basis->system, *basis->target));
    }
  } else if (!request.target_system.empty()) {
    CoordinateSystem(request.target_system);
    throw GisError("reprojecting (--to-crs) needs the map's own coordinate system (--crs)");
  }
  if (request.fit && request.control_points.empty()) throw FitError("a fit (--fit) needs control points (--gcp) to fit");
  if (!request.control_points.empty()) basis->fit = Fit::Of(request.fit.value_or(FitKind::kAffine), request.control_points);
  return basis;
}

}  // namespace

std::string RefuseGisRequest(GisRequest& request) {
  try {
    request.basis = MakeBasis(request);
  } catch (const GisError& error) {
    return error.what();
  } catch (const FitError& error) {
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
  return {request.append, !request.layer_prefix.empty(), !request.sheet.empty(), request.replace_sheet};
}

ExistingLayers ExistingLayersOf(const GisRequest& request) {
  if (!request.append) return ExistingLayers::kRefuse;
  return request.replace_sheet ? ExistingLayers::kReplaceSheet : ExistingLayers::kAddTo;
}

Provenance ProvenanceOf(const GisRequest& request) {
  return {request.sheet.empty() ? Stem(request.source) : request.sheet, BaseName(request.source)};
}

// Every point must have one place on the globe, where a reader of the file
// looks for it.
class Placement::DomainCheck {
 public:
  DomainCheck(const OGRSpatialReference& system, bool kml) : globe_(GlobeOf(system, kml)) {
    if (!globe_) return;
    to_globe_ = TransformationBetween(system, *globe_);
    from_globe_ = TransformationBetween(*globe_, system);
  }

  // Throws GisError naming the feature, `number` in the output, when a
  // point of it lies outside the domain. A line is looked at by the
  // corners of its extent first: the domain holds the rectangle between
  // corners it holds, and so every point of the line. Only a line with a
  // corner outside is looked at point by point, for the first point
  // outside (a corner of an L-shaped line may lie outside while every
  // point of it is in).
  void Check(const GisFeature& feature, std::size_t number) const {
    if (!globe_) return;
    if (feature.points.size() > 4 && Outside(CornersOf(feature.points)).empty()) return;
    if (const std::string why = Outside(feature.points); !why.empty()) {
      throw GisError(FeatureName(feature, number) + " lies outside the coordinate system's domain: " + why);
    }
  }

 private:
  static std::vector<Position> CornersOf(std::span<const Position> points) {
    Position low = points.front(), high = points.front();
    for (const Position& point : points) {
      low = {std::min(low.x, point.x), std::min(low.y, point.y)};
      high = {std::max(high.x, point.x), std::max(high.y, point.y)};
    }
    return {low, {high.x, low.y}, high, {low.x, high.y}};
  }

  // Why the first of `points` that lies outside the domain does; empty
  // when none does.
  std::string Outside(std::span<const Position> points) const {
    std::vector<Position> places(points.begin(), points.end());
    const std::vector<int> placed = TransformAll(*to_globe_, places);
    std::vector<Position> backs = places;
    const std::vector<int> returned = TransformAll(*from_globe_, backs);
    for (std::size_t i = 0; i < places.size(); ++i) {
      const Position place = places[i];
      if (!placed[i] || !returned[i] || !std::isfinite(place.x) || !std::isfinite(place.y) ||
          !ComesBack(points[i], backs[i])) {
        return "it has no place on the globe";
      }
      if (std::fabs(place.y) > 90) {
        return "latitude " + NumberText::Trimmed(static_cast<float>(place.y)) + " is beyond the pole";
      }
    }
    return "";
  }

  std::unique_ptr<OGRSpatialReference> globe_;
  Transformation to_globe_;
  Transformation from_globe_;
};

Placement::Placement(const GisRequest& request, bool kml)
    : kml_(kml), basis_(request.basis ? request.basis : MakeBasis(request)) {
  for (const auto& system : {basis_->system, basis_->target}) {
    if (system) checks_.emplace_back(*system, kml);
  }
}

Placement::~Placement() = default;

std::string Placement::Description() const {
  if (!fit()) return "in tablet inches";
  if (!system()) return "in map units of no named system";
  if (kml_) return "in longitude and latitude (WGS 84)";
  return "in " + SystemName(*system());
}

void Placement::Place(GisFeature& feature, std::size_t number) const {
  if (!fit()) return;
  for (Position& point : feature.points) {
    point = fit()->Apply(point);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
      throw RequestError("the control points place " + FeatureName(feature, number) + " beyond finite numbers");
    }
  }
  if (checks_.empty()) return;
  checks_.front().Check(feature, number);
  if (!basis_->reprojection) return;
  const std::vector<int> placed = TransformAll(*basis_->reprojection, feature.points);
  if (std::find(placed.begin(), placed.end(), FALSE) != placed.end()) {
    throw GisError(FeatureName(feature, number) + " has no place in " + SystemName(*system()));
  }
  checks_.back().Check(feature, number);
}

namespace {

// The written coordinates' units to a tablet inch amid the control points,
// where the map is placed best: one for a map not placed.
double UnitsPerInch(const Placement& placement, const GisRequest& request) {
  if (!placement.fit()) return 1;
  Position centre{0, 0};
  for (const ControlPoint& point : request.control_points) {
    centre.x += point.tablet.x / static_cast<double>(request.control_points.size());
    centre.y += point.tablet.y / static_cast<double>(request.control_points.size());
  }
  GisFeature steps{FeatureKind::kLine, {centre, {centre.x + 1, centre.y}, {centre.x, centre.y + 1}}, "", 0};
  placement.Place(steps, 1);
  const auto length = [&](std::size_t i) {
    return std::hypot(steps.points[i].x - steps.points[0].x, steps.points[i].y - steps.points[0].y);
  };
  return (length(1) + length(2)) / 2;
}

}  // namespace

void ReadAttributes(GisRequest& request, WholeFiles& files) {
  if (std::optional<std::vector<AttributeRow>> rows = ReadAttributeRows(request.attributes, request.source, files)) {
    request.attribute_rows = std::make_shared<const std::vector<AttributeRow>>(std::move(*rows));
  }
}

WrittenJob WriteFeatures(JobSource& job, GDALDataset& dataset, GisLayers& layers, const Placement& placement,
                         const GisRequest& request, std::ostream& report) {
  Cleaning cleaning(request.merge, request.simplify);
  // Features are counted in the order they are written, for messages.
  FeatureCount written;
  StyledFeatures styled;
  std::size_t number = 0;
  const auto write = [&](GisFeature& feature) {
    placement.Place(feature, ++number);
    layers.Add(feature, number);
    written.Add(feature.kind, feature.points.size());
    styled.Note(feature);
  };
  // Each reading of the job puts the rows to its features afresh; the
  // first tells what was applied.
  std::optional<JobAttributes> applied;
  // Some formats take one layer's features at a time: the job is read
  // once for each layer. The cleaned lines go at the end of theirs.
  const bool all_at_once = layers.size() == 1 || dataset.TestCapability(ODsCRandomLayerWrite);
  if (all_at_once) layers.BeginAll();
  for (std::size_t layer = 0; layer < layers.size(); ++layer) {
    if (!all_at_once) layers.Begin(layer);
    if (!all_at_once || layer == 0) {
      JobAttributes attributes = request.attribute_rows ? JobAttributes(request.attribute_rows) : JobAttributes();
      const auto make = [&](const FeaturesAhead::Emit& emit) {
        std::size_t job_number = 0;
        job.Pass([&](const JobFeature& record) {
          const FeatureAttributes& set = attributes.Next(record);
          std::optional<GisFeature> feature = GisFeatureOf(record);
          if (!feature) return;
          ++job_number;
          if (set.withdrawn) return;
          feature->attributes = GisAttributesOf(set);
          if (request.three_d) RefuseLineWithoutElevation(*feature, job_number);
          if (!all_at_once && layers.LayerOf(*feature) != layer) return;
          emit(std::move(*feature));
        });
      };
      const auto take = [&](GisFeature& feature) {
        if (!cleaning.Take(feature)) write(feature);
      };
      if (ReadsAhead(dataset)) {
        FeaturesAhead read(make);
        read.ForEach(take);
      } else {
        make([&](GisFeature&& feature) { take(feature); });
      }
      if (!applied) applied = std::move(attributes);
    }
    if (layer == 0) {
      report << cleaning.Finish(write);
    }
  }
  layers.Complete();
  if (placement.fit()) report << ResidualReport(*placement.fit());
  WrittenJob job_written{written, {}, std::move(styled)};
  if (request.attribute_rows && applied) {
    job_written.remarks = AttributesRemarks(AttributesFileOf(request.attributes, request.source), *applied);
  }
  return job_written;
}

std::string GisTarget::RefuseRequest() const {
  if (layout_ == Layout::kKml && request_.three_d) {
    return "--3d: KML's altitudes are metres above the sea, and a map's elevations may be in any unit; "
           "write a GeoPackage (.gpkg), shapefile, GeoJSON, DXF or PostGIS output";
  }
  if (request_.index_interval && layout_ != Layout::kLinesAndPoints) return std::string(kIndexIntervalRefusal);
  if (!request_.coordinate_system.empty()) return "";
  if (layout_ == Layout::kKml && !request_.control_points.empty()) {
    return "KML needs --crs to place the map on the globe";
  }
  if (layout_ == Layout::kOneLayer) {
    return "every GIS reads GeoJSON as longitude and latitude, so it needs the map's coordinate system "
           "(--gcp and --crs); write a GeoPackage (.gpkg) for tablet inches or for map coordinates without one";
  }
  return "";
}

LayerAbilities GisTarget::abilities() const {
  return {layout_ == Layout::kLinesAndPoints, layout_ == Layout::kLinesAndPoints || layout_ == Layout::kKml,
          layout_ != Layout::kCadLayers};
}

std::vector<LayerSchema> GisTarget::Schemas(const std::string& stem) const {
  switch (layout_) {
    case Layout::kCadLayers: return {{"entities", wkbUnknown, false, false, false, request_.three_d}};
    case Layout::kOneLayer: return {{stem, wkbUnknown, true, true, false, request_.three_d}};
    case Layout::kShapefiles: return LinesAndPoints(stem, stem + "_points", request_.three_d);
    case Layout::kLinesAndPoints: break;
    case Layout::kKml: {
      // KML shows a field "Name" as the placemark's name.
      std::vector<LayerSchema> schemas = LinesAndPoints(request_.layer_prefix, false);
      for (LayerSchema& schema : schemas) schema.named = true;
      return schemas;
    }
  }
  return LinesAndPoints(request_.layer_prefix, request_.three_d);
}

OutputSummary GisTarget::Write(JobSource& job, const std::string& name, WholeFiles& files,
                               std::ostream& report) const {
  if (layout_ == Layout::kShapefiles) {
    if (const std::string refusal = RefuseDbfTexts(request_); !refusal.empty()) throw RequestError(refusal);
  }
  const GdalSession session;
  // A GeoPackage layer with its spatial index takes each feature into it
  // as it comes, instead of gathering them all in memory first, and GDAL's
  // thread that builds the lines' index beside the writing starts with the
  // first features instead of after 100,000 (see GisLayers::BeginAll).
  // Neither changes what is written, only when.
  const CPLConfigOptionSetter indexed_as_written("OGR_GPKG_DEFERRED_SPI_UPDATE_THRESHOLD", "2147483647", true);
  const CPLConfigOptionSetter indexed_at_once("OGR_GPKG_THREADED_RTREE_AT_FIRST_FEATURE", "YES", true);
  const Placement placement(request_, layout_ == Layout::kKml);
  // Where the features stand, for those who read them: a map not placed in
  // tablet inches (KML holds longitude and latitude alone: its driver would
  // reproject from any system given), one placed in no named system in
  // GeoPackage's undefined Cartesian system.
  std::shared_ptr<OGRSpatialReference> own_system;
  if (!placement.fit() && layout_ != Layout::kKml) own_system = TabletInches();
  if (placement.fit() && !placement.system()) own_system = UndefinedCartesian();
  OGRSpatialReference* system = placement.system() ? placement.system() : own_system.get();
  const OutputSummary summary{std::string(format_), placement.Description(), {}};
  // DXF keeps no coordinate system, only the unit of its drawing.
  const int dxf_units = !placement.fit()       ? kDxfInches
                        : placement.system() ? DxfUnits(*placement.system())
                                             : kDxfUnitless;
  if (layout_ == Layout::kCadLayers) system = nullptr;
  const Provenance provenance = ProvenanceOf(request_);
  const std::vector<LayerSchema> schemas = Schemas(Stem(name));
  WrittenJob written;
  // Appended, the job's features are not all the layers hold.
  const bool appended = request_.append && FileExists(name);
  const auto write = [&](GDALDataset& dataset, GisLayers& layers) {
    written = WriteFeatures(job, dataset, layers, placement, request_, report);
    // A GeoPackage opens in QGIS drawn as the map, its styles written
    // with the features they draw.
    if (layout_ == Layout::kLinesAndPoints) {
      WriteLayerStyles(dataset, schemas, UnitsPerInch(placement, request_), request_.index_interval,
                       appended ? nullptr : &written.styled);
    }
  };

  if (appended) {
    // SQLite keeps its journal and waits for the disk here: they are what
    // rolls a failed job back.
    Dataset dataset = OpenGeoPackage(name);
    if (const std::string refusal = RefuseLayerStylesTable(*dataset); !refusal.empty()) {
      throw GisError(name + ": " + refusal);
    }
    WriteInOneTransaction(*dataset, name, schemas, ExistingLayersOf(request_), system, provenance,
                          [&](GisLayers& layers) { write(*dataset, layers); });
    Close(dataset, name);
    return {summary.format, summary.system, written.features, written.remarks};
  }
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driver_);
  if (!driver) throw GisError("GDAL has no " + std::string(driver_) + " driver");
  // A DXF drawing's units stand in the header that GDAL copies into it.
  const MemoryDirectory templates;
  const std::string header = layout_ == Layout::kCadLayers ? DxfHeader(dxf_units) : "";
  CPLStringList options;
  if (!header.empty()) {
    const std::string path = templates.path() + "/header.dxf";
    VSILFILE* file = VSIFileFromMemBuffer(path.c_str(), reinterpret_cast<GByte*>(const_cast<char*>(header.data())),
                                          header.size(), FALSE);
    if (!file) throw GisError("cannot make the DXF header");
    VSIFCloseL(file);
    options.SetNameValue("HEADER", path.c_str());
  }
  const std::unique_ptr<StagingDirectory> staging = files.Stage(name);
  // Shapefiles are a directory of them, one for each layer.
  const std::string path =
      layout_ == Layout::kShapefiles ? staging->path() : staging->path() + "/" + BaseName(name);
  // A failure of the disk is told in the system's words, whatever GDAL
  // made of it.
  const CheckedWrites checked;
  try {
    WriteNew(*driver, CheckedWrites::Through(path, driver_), name, options, [&](GDALDataset& dataset) {
      GisLayers layers(dataset, schemas, {}, system, provenance);
      write(dataset, layers);
    });
  } catch (const GisError&) {
    checked.ThrowFailure(name);
    throw;
  }
  checked.ThrowFailure(name);
  if (!request_.append) {
    staging->Commit();
  } else if (!staging->CommitNew()) {
    // Another run's first job: replacing its file would lose that job.
    throw GisError(name + ": nothing of this job is written: the file was made by another run while this job "
                          "was written; run the job again to add it");
  }
  return {summary.format, summary.system, written.features, written.remarks};
}

std::vector<GisTarget> GisTargets(const GisRequest& request) {
  return {{"gpkg", "GPKG", "GeoPackage", GisTarget::Layout::kLinesAndPoints, request},
          {"shp", "ESRI Shapefile", "ESRI shapefile", GisTarget::Layout::kShapefiles, request},
          {"geojson", "GeoJSON", "GeoJSON", GisTarget::Layout::kOneLayer, request},
          {"dxf", "DXF", "DXF", GisTarget::Layout::kCadLayers, request},
          {"kml", "KML", "KML", GisTarget::Layout::kKml, request}};
}

}  // namespace carvelin
