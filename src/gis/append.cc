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

std::string SheetName(const std::string& sheet) { return "the sheet \"" + sheet + "\""; }

// How many features of `sheet` the layer holds, in the transaction if one
// is open.
GIntBig FeaturesOfSheet(OGRLayer& layer, const std::string& sheet) {
  CPLErrorReset();
  GIntBig count = -1;
  if (layer.SetAttributeFilter(("sheet = " + SqlText(sheet)).c_str()) == OGRERR_NONE) {
    count = layer.GetFeatureCount(TRUE);
  }
  const std::string failure = GdalSession::Failure("cannot look for " + SheetName(sheet) + " in the layer " +
                                                   std::string(layer.GetName()));
  layer.SetAttributeFilter(nullptr);
  if (count < 0) throw GisError(failure);
  return count;
}

// The transaction's first statement writes: a GeoPackage then waits for
// another run's job to end, where one that read first would fail at once.
void DeleteSheet(GDALDataset& dataset, const std::vector<OGRLayer*>& there, const std::string& sheet) {
  for (OGRLayer* layer : there) {
    if (!layer) continue;
    const std::string name = layer->GetName();
    CPLErrorReset();
    OGRLayer* none =
        dataset.ExecuteSQL(("DELETE FROM \"" + name + "\" WHERE sheet = " + SqlText(sheet)).c_str(), nullptr, nullptr);
    if (none) dataset.ReleaseResultSet(none);
    // GDAL forgets a GeoPackage layer's feature count at a statement that
    // deletes from it, and would write none; counted again, it is written
    // and kept up to date.
    if (CPLGetLastErrorType() == CE_Failure || layer->GetFeatureCount(TRUE) < 0) {
      throw GisError(GdalSession::Failure("cannot delete " + SheetName(sheet) + " from the layer " + name));
    }
  }
}

// Looked for before the transaction: SQLite has a transaction that read
// before it writes fail at once, instead of waiting, while another run
// holds the GeoPackage's write lock.
void RefuseSheetThere(const std::vector<OGRLayer*>& there, const std::string& shown, const std::string& sheet) {
  for (OGRLayer* layer : there) {
    if (layer && FeaturesOfSheet(*layer, sheet) > 0) {
      throw GisError(shown + ": " + SheetName(sheet) + " is there already (--replace-sheet replaces it)");
    }
  }
}

// Once the job is written, holding the write lock: the layers hold no
// features of the sheet but the job's.
void RefuseSheetWrittenMeanwhile(GDALDataset& dataset, const std::vector<LayerSchema>& schemas,
                                 const std::string& sheet, std::size_t written) {
  GIntBig features = 0;
  for (const LayerSchema& schema : schemas) {
    if (OGRLayer* layer = dataset.GetLayerByName(schema.name.c_str())) features += FeaturesOfSheet(*layer, sheet);
  }
  if (features != static_cast<GIntBig>(written)) {
    throw GisError("another run wrote " + SheetName(sheet) + " meanwhile");
  }
}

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

std::string SqlText(const std::string& text) {
  std::string literal = "'";
  for (const char c : text) literal += c == '\'' ? std::string("''") : std::string(1, c);
  return literal + "'";
}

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
  if (existing == ExistingLayers::kAddTo) RefuseSheetThere(there, shown, provenance.sheet);
  CPLErrorReset();
  if (dataset.StartTransaction() != OGRERR_NONE) {
    throw GisError(GdalSession::Failure(shown + ": cannot start a transaction"));
  }
  try {
    if (existing == ExistingLayers::kReplaceSheet) DeleteSheet(dataset, there, provenance.sheet);
    GisLayers layers(dataset, schemas, std::move(there), system, provenance);
    write(layers);
    RefuseSheetWrittenMeanwhile(dataset, schemas, provenance.sheet, layers.added());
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
