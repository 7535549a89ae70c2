#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// What becomes of layers of the job's names that a data set holds already:
// they are refused; they take the job's features unless they hold some of
// its sheet; or their features of the job's sheet make way for the job's.
enum class ExistingLayers { kRefuse, kAddTo, kReplaceSheet };

// Writes a job into `schemas` of an open data set in one transaction:
// `write` hands its features to the layers. A layer that is there already
// must be carvelin's and in `system` (with kAddTo or kReplaceSheet) and
// takes the features after its own; the others are made. A sheet of the
// provenance's name there already is refused with kAddTo, before anything
// is written, and deleted with kReplaceSheet; one that another run writes
// meanwhile fails the job. Any failure rolls the transaction back, leaving
// the data set as it was, and throws what failed (a GisError naming the
// data set as `shown`).
void WriteInOneTransaction(GDALDataset& dataset, const std::string& shown, const std::vector<LayerSchema>& schemas,
                           ExistingLayers existing, OGRSpatialReference* system, const Provenance& provenance,
                           const std::function<void(GisLayers& layers)>& write);

// Opens the GeoPackage file `name`, which is there, to add a job to it as
// above: SQLite's transaction keeps the file as it was after a failure,
// even a crash or a lost power (its journal rolls back on the next open).
Dataset OpenGeoPackage(const std::string& name);

// `text` as a string literal of SQL, and of QGIS's expressions.
std::string SqlText(const std::string& text);

// Whether a file (or anything else) of the name `name` is there.
bool FileExists(const std::string& name);

}  // namespace carvelin
