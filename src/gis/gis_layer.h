#pragma once

#include <ogr_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companion/gis_features.h"

class GDALDataset;
class OGRFeature;
class OGRLayer;
class OGRSpatialReference;

namespace carvelin {

// Where a job's features come from, carried by each one: the map sheet
// they belong to and the job's file.
struct Provenance {
  std::string sheet;
  std::string source;
};

// What one of carvelin's layers holds.
struct LayerSchema {
  std::string name;
  OGRwkbGeometryType geometry;
  bool symbols;     // the fields kind and size
  bool attributes;  // none at all: a CAD layer, named by each feature's kind
  // The field Name, KML's placemark name: the feature's name, else its
  // symbol or its kind; it stands for the field name.
  bool named = false;
  bool three_d = false;  // lines with their elevation as z
};

// The layers of line strings and of points, "lines" and "points" or, with a
// prefix P, "P_lines" and "P_points".
// With `three_d`, the lines have z.
std::vector<LayerSchema> LinesAndPoints(const std::string& prefix, bool three_d);
// The same two layers under names of their own (a shapefile set's).
std::vector<LayerSchema> LinesAndPoints(const std::string& lines, const std::string& points, bool three_d);

// One layer of an output and the fields its features carry. One record
// serves every feature written, its geometry filled again in place while
// the kind of geometry stays the same, so that writing makes no record or
// geometry of its own for each feature.
class GisLayer {
 public:
  // Makes the layer and its fields; throws GisError.
  GisLayer(GDALDataset& dataset, const LayerSchema& schema, OGRSpatialReference* system,
           const Provenance& provenance);
  // A layer already there, which RefuseExistingLayer accepted, given the
  // fields of the attributes when it was made before them; throws
  // GisError.
  GisLayer(OGRLayer& layer, const LayerSchema& schema, const Provenance& provenance);

  // Writes `feature`, named in messages as feature `number`; throws
  // GisError.
  void Add(const GisFeature& feature, std::size_t number);

  // Writes out what the driver still holds of the layer (a GeoPackage
  // builds its spatial index here); throws GisError.
  void Complete();

  // Has the layer completed just before its first feature, so that a
  // GeoPackage makes the layer's spatial index then and takes each feature
  // into it as it comes.
  void IndexAsWritten() { index_as_written_ = true; }

 private:
  void AddField(const char* name, OGRFieldType type);
  // Finds the fields in the layer's definition and makes the record.
  void TakeFields();
  void SetGeometry(const GisFeature& feature);
  void SetAttributes(const GisAttributes& attributes);

  OGRLayer* layer_;
  LayerSchema schema_;
  const Provenance& provenance_;
  int feature_field_ = -1;
  int name_field_ = -1;
  int kind_field_ = -1;
  int size_field_ = -1;
  int elevation_field_ = -1;
  int attribute_name_field_ = -1;
  bool index_as_written_ = false;
  std::unique_ptr<OGRFeature> record_;
};

// The layers of a data set as an output lays a job's features out: one
// layer, or lines first and points second. Each is made when it is begun,
// for a format that takes one layer after another, unless the data set
// holds it already.
class GisLayers {
 public:
  // `there` holds, for each of `schemas`, the layer of it that the data set
  // holds already, or null; empty when it holds none.
  GisLayers(GDALDataset& dataset, std::vector<LayerSchema> schemas, std::vector<OGRLayer*> there,
            OGRSpatialReference* system, const Provenance& provenance);

  std::size_t size() const { return schemas_.size(); }
  // Which of them `feature` goes to.
  std::size_t LayerOf(const GisFeature& feature) const;
  // Makes the layer, or takes the one there; throws GisError.
  void Begin(std::size_t layer);

  // Begins every layer, for a data set that takes features into any of
  // them at any time.
  void BeginAll();
  // Writes `feature`, feature `number` for messages, into its layer, which
  // is begun.
  void Add(const GisFeature& feature, std::size_t number);

  // Completes each layer begun, in the order they were begun, once every
  // feature is written; throws GisError.
  void Complete();

  // How many features were written into them.
  std::size_t added() const { return added_; }

 private:
  GDALDataset& dataset_;
  std::vector<LayerSchema> schemas_;
  std::vector<OGRLayer*> there_;
  OGRSpatialReference* system_;
  const Provenance& provenance_;
  std::vector<std::optional<GisLayer>> layers_;
  std::vector<std::size_t> begun_;
  std::size_t added_ = 0;
};

// Why the layer already there cannot take the features of `schema` in
// `system`: columns missing or of another type, another geometry, or
// another coordinate system (naming both); empty when it can. The fields
// of the attributes (elevation, name) may be missing: a layer made before
// them is given them.
std::string RefuseExistingLayer(OGRLayer& layer, const LayerSchema& schema,
                                const OGRSpatialReference* system);

}  // namespace carvelin
