#include "gis/gis_layer.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <memory>
#include <utility>
#include <vector>

#include "gis/crs.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"

namespace carvelin {
namespace {

bool IsPoint(const GisFeature& feature) { return feature.points.size() == 1; }

// A geometry of the feature's type, which SetGeometry fills.
std::unique_ptr<OGRGeometry> EmptyGeometryOf(const GisFeature& feature) {
  if (IsPoint(feature)) return std::make_unique<OGRPoint>();
  return std::make_unique<OGRLineString>();
}

struct Field {
  const char* name;
  OGRFieldType type;
};

// Made after the others, so that a layer made before them and given them
// has its fields in the same order as a new one.
constexpr Field kElevation = {"elevation", OFTReal};
constexpr Field kName = {"name", OFTString};

// Every field of `schema` but those of the attributes.
std::vector<Field> ProvenanceFieldsOf(const LayerSchema& schema) {
  if (!schema.attributes) return {};
  std::vector<Field> fields;
  if (schema.named) fields.push_back({"Name", OFTString});
  fields.push_back({"feature", OFTString});
  if (schema.symbols) fields.insert(fields.end(), {{"kind", OFTString}, {"size", OFTReal}});
  fields.insert(fields.end(), {{"sheet", OFTString}, {"source", OFTString}});
  return fields;
}

// KML's field Name is the feature's name: GDAL takes field names in any
// case, so it has no other.
std::vector<Field> AttributeFieldsOf(const LayerSchema& schema) {
  if (!schema.attributes) return {};
  if (schema.named) return {kElevation};
  return {kElevation, kName};
}

std::vector<Field> FieldsOf(const LayerSchema& schema) {
  std::vector<Field> fields = ProvenanceFieldsOf(schema);
  for (const Field& field : AttributeFieldsOf(schema)) fields.push_back(field);
  return fields;
}

std::string GeometryDifference(OGRwkbGeometryType there, OGRwkbGeometryType wanted) {
  if (there == wanted) return "";
  if (there == wkbNone) return "it has no geometry";
  return std::string("its geometry is ") + OGRGeometryTypeToName(there) + ", not " +
         OGRGeometryTypeToName(wanted);
}

std::string FieldDifference(const OGRFeatureDefn& definition, const Field& field) {
  const int index = definition.GetFieldIndex(field.name);
  if (index < 0) return std::string("it has no column ") + field.name;
  const OGRFieldType type = definition.GetFieldDefn(index)->GetType();
  if (type == field.type) return "";
  return std::string("its column ") + field.name + " is " + OGRFieldDefn::GetFieldTypeName(type) +
         ", not " + OGRFieldDefn::GetFieldTypeName(field.type);
}

bool SameSystem(const OGRSpatialReference* a, const OGRSpatialReference* b) {
  if (!a || !b) return a == b;
  const char* const options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  return a->IsSame(b, options);
}

std::string InSystem(const OGRSpatialReference* system) {
  return system ? "is in " + SystemName(*system) : "has no coordinate system";
}

// A shapefile's DBF holds its text in the encoding its layer is made with:
// UTF-8, as the sheet and the job file's name are, and as its .cpg says.
// GDAL's default, ISO-8859-1, would turn every other character into "?".
CPLStringList CreationOptions(GDALDataset& dataset) {
  CPLStringList options;
  if (EQUAL(dataset.GetDriver()->GetDescription(), "ESRI Shapefile")) options.SetNameValue("ENCODING", "UTF-8");
  return options;
}

}  // namespace

std::vector<LayerSchema> LinesAndPoints(const std::string& lines, const std::string& points, bool three_d) {
  return {{lines, three_d ? wkbLineString25D : wkbLineString, false, true, false, three_d},
          {points, wkbPoint, true, true}};
}

std::vector<LayerSchema> LinesAndPoints(const std::string& prefix, bool three_d) {
  const std::string start = prefix.empty() ? "" : prefix + "_";
  return LinesAndPoints(start + "lines", start + "points", three_d);
}

GisLayer::GisLayer(GDALDataset& dataset, const LayerSchema& schema, OGRSpatialReference* system,
                   const Provenance& provenance)
    : layer_(dataset.CreateLayer(schema.name.c_str(), system, schema.geometry, CreationOptions(dataset).List())),
      schema_(schema),
      provenance_(provenance) {
  if (!layer_) throw GisError(GdalSession::Failure("cannot make the layer " + schema.name));
  for (const Field& field : FieldsOf(schema)) AddField(field.name, field.type);
  TakeFields();
}

GisLayer::GisLayer(OGRLayer& layer, const LayerSchema& schema, const Provenance& provenance)
    : layer_(&layer), schema_(schema), provenance_(provenance) {
  // In the transaction of the job: a failed job leaves the layer without them.
  for (const Field& field : AttributeFieldsOf(schema)) {
    if (layer.GetLayerDefn()->GetFieldIndex(field.name) < 0) AddField(field.name, field.type);
  }
  TakeFields();
}

void GisLayer::TakeFields() {
  const OGRFeatureDefn& definition = *layer_->GetLayerDefn();
  // A CAD file has no attributes: each kind of feature is a layer of its own.
  feature_field_ = definition.GetFieldIndex(schema_.attributes ? "feature" : "Layer");
  if (schema_.attributes && schema_.named) name_field_ = definition.GetFieldIndex("Name");
  if (schema_.attributes) elevation_field_ = definition.GetFieldIndex(kElevation.name);
  if (schema_.attributes && !schema_.named) attribute_name_field_ = definition.GetFieldIndex(kName.name);
  if (schema_.attributes && schema_.symbols) {
    kind_field_ = definition.GetFieldIndex("kind");
    size_field_ = definition.GetFieldIndex("size");
  }
  record_ = std::make_unique<OGRFeature>(layer_->GetLayerDefn());
  // The same for every feature of the job.
  if (schema_.attributes) {
    record_->SetField("sheet", provenance_.sheet.c_str());
    record_->SetField("source", provenance_.source.c_str());
  }
}

void GisLayer::Add(const GisFeature& feature, std::size_t number) {
  // Not before: the layers are made in the file in the order of their
  // first features.
  if (index_as_written_) {
    index_as_written_ = false;
    Complete();
  }
  const std::string_view kind = KindName(feature.kind);
  record_->SetField(feature_field_, static_cast<int>(kind.size()), kind.data());
  if (name_field_ >= 0) {
    const std::string_view named = !feature.attributes.name.empty() ? std::string_view(feature.attributes.name)
                                   : feature.symbol.empty()         ? kind
                                                                    : std::string_view(feature.symbol);
    record_->SetField(name_field_, static_cast<int>(named.size()), named.data());
  }
  SetAttributes(feature.attributes);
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

void GisLayer::SetAttributes(const GisAttributes& attributes) {
  if (elevation_field_ >= 0 && attributes.elevation) {
    record_->SetField(elevation_field_, *attributes.elevation);
  } else if (elevation_field_ >= 0) {
    record_->SetFieldNull(elevation_field_);
  }
  if (attribute_name_field_ >= 0 && !attributes.name.empty()) {
    record_->SetField(attribute_name_field_, attributes.name.c_str());
  } else if (attribute_name_field_ >= 0) {
    record_->SetFieldNull(attribute_name_field_);
  }
}

void GisLayer::Complete() {
  if (layer_->SyncToDisk() != OGRERR_NONE) {
    throw GisError(GdalSession::Failure("cannot write the layer " + schema_.name));
  }
}

void GisLayer::SetGeometry(const GisFeature& feature) {
  OGRGeometry* geometry = record_->GetGeometryRef();
  const OGRwkbGeometryType type = IsPoint(feature) ? wkbPoint : wkbLineString;
  if (!geometry || wkbFlatten(geometry->getGeometryType()) != type) {
    geometry = EmptyGeometryOf(feature).release();
    record_->SetGeometryDirectly(geometry);
  }
  if (type == wkbPoint) {
    geometry->toPoint()->setX(feature.points[0].x);
    geometry->toPoint()->setY(feature.points[0].y);
    return;
  }
  OGRLineString* line = geometry->toLineString();
  line->setNumPoints(static_cast<int>(feature.points.size()), FALSE);
  // RefuseLineWithoutElevation has seen to the elevation of every line.
  const bool three_d = schema_.three_d && feature.attributes.elevation;
  for (std::size_t i = 0; i < feature.points.size(); ++i) {
    if (three_d) {
      line->setPoint(static_cast<int>(i), feature.points[i].x, feature.points[i].y, *feature.attributes.elevation);
    } else {
      line->setPoint(static_cast<int>(i), feature.points[i].x, feature.points[i].y);
    }
  }
}

void GisLayer::AddField(const char* name, OGRFieldType type) {
  OGRFieldDefn field(name, type);
  if (layer_->CreateField(&field) != OGRERR_NONE) {
    throw GisError(GdalSession::Failure("cannot make the field " + std::string(name)));
  }
}

GisLayers::GisLayers(GDALDataset& dataset, std::vector<LayerSchema> schemas, std::vector<OGRLayer*> there,
                     OGRSpatialReference* system, const Provenance& provenance)
    : dataset_(dataset),
      schemas_(std::move(schemas)),
      there_(std::move(there)),
      system_(system),
      provenance_(provenance),
      layers_(schemas_.size()) {
  there_.resize(schemas_.size());
}

std::size_t GisLayers::LayerOf(const GisFeature& feature) const {
  for (std::size_t i = 0; i < schemas_.size(); ++i) {
    if ((schemas_[i].geometry == wkbPoint) == IsPoint(feature)) return i;
  }
  return 0;
}

void GisLayers::Begin(std::size_t layer) {
  if (there_[layer]) {
    layers_[layer].emplace(*there_[layer], schemas_[layer], provenance_);
  } else {
    layers_[layer].emplace(dataset_, schemas_[layer], system_, provenance_);
  }
  begun_.push_back(layer);
}

// GDAL builds the spatial index of the last GeoPackage layer made on a
// thread of its own while its features come. The index of any other layer
// is built when the layer is completed, from all its features at once,
// which holds them all in memory, unless it is there before they come:
// then SQLite inserts each feature into it as it comes (and, with
// OGR_GPKG_DEFERRED_SPI_UPDATE_THRESHOLD, GDAL does not gather them all
// instead). So the lines, most of a map's features, are made last, and the
// points go into their index as they come, beside the lines' thread.
void GisLayers::BeginAll() {
  for (std::size_t layer = schemas_.size(); layer-- > 0;) {
    Begin(layer);
    if (layer > 0) layers_[layer]->IndexAsWritten();
  }
}

void GisLayers::Complete() {
  for (const std::size_t layer : begun_) layers_[layer]->Complete();
}

void GisLayers::Add(const GisFeature& feature, std::size_t number) {
  layers_.at(LayerOf(feature))->Add(feature, number);
  ++added_;
}

std::string RefuseExistingLayer(OGRLayer& layer, const LayerSchema& schema,
                                const OGRSpatialReference* system) {
  std::string difference = GeometryDifference(layer.GetGeomType(), schema.geometry);
  for (const Field& field : ProvenanceFieldsOf(schema)) {
    if (difference.empty()) difference = FieldDifference(*layer.GetLayerDefn(), field);
  }
  for (const Field& field : AttributeFieldsOf(schema)) {
    if (layer.GetLayerDefn()->GetFieldIndex(field.name) < 0) continue;
    if (difference.empty()) difference = FieldDifference(*layer.GetLayerDefn(), field);
  }
  if (!difference.empty()) return "the layer " + schema.name + " is not one of carvelin's: " + difference;
  const OGRSpatialReference* there = layer.GetSpatialRef();
  if (SameSystem(there, system)) return "";
  return "the layer " + schema.name + " " + InSystem(there) + ", this job " + InSystem(system);
}

}  // namespace carvelin
