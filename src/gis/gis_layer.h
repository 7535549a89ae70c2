#pragma once

#include <ogr_core.h>

#include <array>
#include <string>
#include <vector>

#include "gis/gis_features.h"

class GDALDataset;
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
};

// The layers of line strings and of points, "lines" and "points" or, with a
// prefix P, "P_lines" and "P_points".
std::array<LayerSchema, 2> LinesAndPoints(const std::string& prefix);
// The same two layers under names of their own (a shapefile set's).
std::array<LayerSchema, 2> LinesAndPoints(const std::string& lines, const std::string& points);

// Whether `feature` goes into the layer of `schema`, one of LinesAndPoints.
bool Holds(const LayerSchema& schema, const GisFeature& feature);

// One layer of an output and the fields its features carry.
class GisLayer {
 public:
  // Makes the layer and its fields; throws GisError.
  GisLayer(GDALDataset& dataset, const LayerSchema& schema, OGRSpatialReference* system,
           const Provenance& provenance);
  // A layer already there, which RefuseExistingLayer accepted.
  GisLayer(OGRLayer& layer, const LayerSchema& schema, const Provenance& provenance);

  // Writes `feature`, the job's feature `number` counted from 1 (for
  // messages), in the CAD layer `cad_layer` when the schema has no
  // attributes; throws GisError.
  void Add(const GisFeature& feature, std::size_t number, const char* cad_layer = nullptr);

 private:
  void AddField(const char* name, OGRFieldType type);

  OGRLayer* layer_;
  LayerSchema schema_;
  const Provenance& provenance_;
};

// Writes `features` into `layers` (lines, then points), one whole layer
// after the other, as some formats take one layer's features at a time:
// into the layer `there` holds for it, or one made where it holds none.
void WriteLinesAndPoints(GDALDataset& dataset, const std::array<LayerSchema, 2>& layers,
                         const std::array<OGRLayer*, 2>& there, const std::vector<GisFeature>& features,
                         OGRSpatialReference* system, const Provenance& provenance);

// Why the layer already there cannot take the features of `schema` in
// `system`: columns missing or of another type, another geometry, or
// another coordinate system (naming both); empty when it can.
std::string RefuseExistingLayer(OGRLayer& layer, const LayerSchema& schema,
                                const OGRSpatialReference* system);

// A coordinate system as messages name it: "EPSG:32614 (WGS 84 / UTM zone
// 14N)", "tablet inches".
std::string SystemName(const OGRSpatialReference& system);

}  // namespace carvelin
