#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gis/gis_features.h"
#include "gis/gis_layer.h"

class GDALDataset;
class OGRSpatialReference;

namespace carvelin {

struct DatasetCloser {
  void operator()(GDALDataset* dataset) const;
};
using Dataset = std::unique_ptr<GDALDataset, DatasetCloser>;

// Closes `dataset`; throws GisError, naming `shown`, when GDAL cannot
// write what it held back.
void Close(Dataset& dataset, const std::string& shown);

// What becomes of layers of the job's names that a data set holds already.
enum class ExistingLayers { kAddTo, kRefuse };

// Writes a job's features into `layers` (lines, then points) of an open
// data set in one transaction. A layer that is there already must be
// carvelin's and in `system` (with kAddTo) and takes the features after
// its own; the others are made. Any failure rolls the transaction back,
// leaving the data set as it was, and throws GisError saying what failed;
// `shown` names the data set in messages.
void WriteInOneTransaction(GDALDataset& dataset, const std::string& shown,
                           const std::array<LayerSchema, 2>& layers, ExistingLayers existing,
                           const std::vector<GisFeature>& features, OGRSpatialReference* system,
                           const Provenance& provenance);

// The same into the GeoPackage file `name`, which must be there: SQLite's
// transaction keeps the file as it was after a failure, even a crash or a
// lost power (its journal rolls back on the next open).
void AppendToGeoPackage(const std::string& name, const std::array<LayerSchema, 2>& layers,
                        const std::vector<GisFeature>& features, OGRSpatialReference* system,
                        const Provenance& provenance);

// Whether a file (or anything else) of the name `name` is there.
bool FileExists(const std::string& name);

}  // namespace carvelin
