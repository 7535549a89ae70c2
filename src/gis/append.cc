#include "gis/append.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include "gis/gdal_session.h"
#include "gis/gis_error.h"

namespace carvelin {
namespace {

// The layers of `layers` that `dataset` holds already, each checked to be
// carvelin's and in `system`; null for those it does not hold.
std::array<OGRLayer*, 2> LayersThere(GDALDataset& dataset, const std::string& shown,
                                     const std::array<LayerSchema, 2>& layers, ExistingLayers existing,
                                     const OGRSpatialReference* system) {
  std::array<OGRLayer*, 2> there{};
  for (std::size_t i = 0; i < layers.size(); ++i) {
    there[i] = dataset.GetLayerByName(layers[i].name.c_str());
    if (!there[i]) continue;
    if (existing == ExistingLayers::kRefuse) {
      throw GisError(shown + ": the layer " + layers[i].name + " is there already (--append adds to it)");
    }
    const std::string refusal = RefuseExistingLayer(*there[i], layers[i], system);
    if (!refusal.empty()) throw GisError(shown + ": " + refusal);
  }
  return there;
}

}  // namespace

void DatasetCloser::operator()(GDALDataset* dataset) const { GDALClose(dataset); }

void Close(Dataset& dataset, const std::string& shown) {
  CPLErrorReset();
  dataset.reset();
  if (CPLGetLastErrorType() == CE_Failure) throw GisError(GdalSession::Failure("cannot write " + shown));
}

void WriteInOneTransaction(GDALDataset& dataset, const std::string& shown,
                           const std::array<LayerSchema, 2>& layers, ExistingLayers existing,
                           const std::vector<GisFeature>& features, OGRSpatialReference* system,
                           const Provenance& provenance) {
  const std::array<OGRLayer*, 2> there = LayersThere(dataset, shown, layers, existing, system);
  CPLErrorReset();
  if (dataset.StartTransaction() != OGRERR_NONE) {
    throw GisError(GdalSession::Failure(shown + ": cannot start a transaction"));
  }
  try {
    WriteLinesAndPoints(dataset, layers, there, features, system, provenance);
  } catch (const GisError& error) {
    dataset.RollbackTransaction();
    throw GisError(shown + ": nothing of this job is written: " + error.what());
  } catch (...) {
    dataset.RollbackTransaction();
    throw;
  }
  if (dataset.CommitTransaction() != OGRERR_NONE) {
    const std::string failure = GdalSession::Failure(shown + ": cannot commit this job");
    dataset.RollbackTransaction();
    throw GisError(failure);
  }
}

void AppendToGeoPackage(const std::string& name, const std::array<LayerSchema, 2>& layers,
                        const std::vector<GisFeature>& features, OGRSpatialReference* system,
                        const Provenance& provenance) {
  const char* const drivers[] = {"GPKG", nullptr};
  CPLErrorReset();
  Dataset dataset(GDALDataset::Open(name.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers, nullptr, nullptr));
  if (!dataset && GdalSession::Reason().empty()) throw GisError(name + " is not a GeoPackage to add to");
  if (!dataset) throw GisError(GdalSession::Failure("cannot open " + name + " as a GeoPackage to add to"));
  WriteInOneTransaction(*dataset, name, layers, ExistingLayers::kAddTo, features, system, provenance);
  Close(dataset, name);
}

bool FileExists(const std::string& name) {
  VSIStatBufL status;
  return VSIStatExL(name.c_str(), &status, VSI_STAT_EXISTS_FLAG) == 0;
}

}  // namespace carvelin
