#include "gis/append.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <string_view>
#include <utility>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"

namespace carvelin {
namespace {

// The layers of `schemas` that `dataset` holds already, each checked to be
// carvelin's and in `system`; null for those it does not hold.
std::vector<OGRLayer*> LayersThere(GDALDataset& dataset, const std::string& shown,
                                   const std::vector<LayerSchema>& schemas, ExistingLayers existing,
                                   const OGRSpatialReference* system) {
  std::vector<OGRLayer*> there;
  for (const LayerSchema& schema : schemas) {
    OGRLayer* layer = dataset.GetLayerByName(schema.name.c_str());
    there.push_back(layer);
    if (!layer) continue;
    if (existing == ExistingLayers::kRefuse) {
      throw GisError(shown + ": the layer " + schema.name + " is there already (--append adds to it)");
    }
    const std::string refusal = RefuseExistingLayer(*layer, schema, system);
    if (!refusal.empty()) throw GisError(shown + ": " + refusal);
  }
  return there;
}

bool IsGeoPackage(GDALDataset& dataset) {
  const GDALDriver* driver = dataset.GetDriver();
  return driver && std::string_view(driver->GetDescription()) == "GPKG";
}

// A write that fails on a full disk or with an I/O error has SQLite roll
// the whole transaction back at once, and GDAL's own rollback would then
// write the layers' feature counts and extents, grown by the features that
// never went in, outside any transaction. A GeoPackage's connection is
// made read-only first, so that nothing more is written; the dialect DEBUG
// has GDAL run the statement without writing out its layers first, as it
// does before any other.
void RollBack(GDALDataset& dataset) {
  if (IsGeoPackage(dataset)) {
    OGRLayer* none = dataset.ExecuteSQL("PRAGMA query_only = 1", nullptr, "DEBUG");
    if (none) dataset.ReleaseResultSet(none);
  }
  dataset.RollbackTransaction();
}

}  // namespace

void DatasetCloser::operator()(GDALDataset* dataset) const { GDALClose(dataset); }

void Close(Dataset& dataset, const std::string& shown) {
  CPLErrorReset();
  dataset.reset();
  if (CPLGetLastErrorType() == CE_Failure) throw GisError(GdalSession::Failure("cannot write " + shown));
}

void WriteInOneTransaction(GDALDataset& dataset, const std::string& shown, const std::vector<LayerSchema>& schemas,
                           ExistingLayers existing, OGRSpatialReference* system, const Provenance& provenance,
                           const std::function<void(GisLayers& layers)>& write) {
  std::vector<OGRLayer*> there = LayersThere(dataset, shown, schemas, existing, system);
  CPLErrorReset();
  if (dataset.StartTransaction() != OGRERR_NONE) {
    throw GisError(GdalSession::Failure(shown + ": cannot start a transaction"));
  }
  try {
    GisLayers layers(dataset, schemas, std::move(there), system, provenance);
    write(layers);
  } catch (const GisError& error) {
    RollBack(dataset);
    throw GisError(shown + ": nothing of this job is written: " + error.what());
  } catch (...) {
    RollBack(dataset);
    throw;
  }
  if (dataset.CommitTransaction() != OGRERR_NONE) {
    const std::string failure = GdalSession::Failure(shown + ": cannot commit this job");
    RollBack(dataset);
    throw GisError(failure);
  }
}

Dataset OpenGeoPackage(const std::string& name) {
  const char* const drivers[] = {"GPKG", nullptr};
  CPLErrorReset();
  Dataset dataset(GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
  if (!dataset && GdalSession::Reason().empty()) throw GisError(name + " is not a GeoPackage to add to");
  if (!dataset) throw GisError(GdalSession::Failure("cannot open " + name + " as a GeoPackage to add to"));
  return dataset;
}

bool FileExists(const std::string& name) {
  VSIStatBufL status;
  return VSIStatExL(name.c_str(), &status, VSI_STAT_EXISTS_FLAG) == 0;
}

}  // namespace carvelin
