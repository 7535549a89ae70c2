#include "gis/postgis_target.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <initializer_list>
#include <memory>
#include <string_view>

#include "gis/append.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "gis/postgis_connection.h"

namespace carvelin {
namespace {

bool SaysAny(const std::string& text, std::initializer_list<std::string_view> phrases) {
  for (const std::string_view phrase : phrases) {
    if (text.find(phrase) != std::string::npos) return true;
  }
  return false;
}

// What went wrong, from libpq's reason for a connection that failed; the
// reason itself follows on the lines after.
std::string ConnectionFailure(const std::string& reason) {
  if (SaysAny(reason, {"authentication failed", "no password supplied", "pg_hba.conf", "role \""})) {
    return "the server refused the user or the password (PGPASSWORD, ~/.pgpass)";
  }
  if (SaysAny(reason, {"database \""}) && SaysAny(reason, {"does not exist"})) {
    return "the server has no database of that name";
  }
  if (SaysAny(reason, {"Connection refused", "could not translate host name", "timeout expired",
                       "No route to host", "Network is unreachable", "No such file or directory",
                       "could not connect"})) {
    return "the database server cannot be reached";
  }
  return "cannot connect to the database";
}

Dataset Connect(const PostGisConnection& connection) {
  const char* const drivers[] = {"PostgreSQL", nullptr};
  CPLErrorReset();
  Dataset dataset(GDALDataset::Open(connection.opened().c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers,
                                    nullptr, nullptr));
  if (!dataset) {
    throw GisError(GdalSession::Failure(connection.shown() + ": " + ConnectionFailure(GdalSession::Reason())));
  }
  return dataset;
}

// Without PostGIS, GDAL would keep the geometries as plain bytes that no
// GIS reads as a map.
void RequirePostGis(GDALDataset& dataset, const std::string& shown) {
  CPLErrorReset();
  OGRLayer* found = dataset.ExecuteSQL("SELECT extversion FROM pg_extension WHERE extname = 'postgis'",
                                       nullptr, nullptr);
  if (!found) throw GisError(GdalSession::Failure(shown + ": cannot ask the database for PostGIS"));
  const std::unique_ptr<OGRFeature> version(found->GetNextFeature());
  dataset.ReleaseResultSet(found);
  if (!version) {
    throw GisError(shown + ": the database has no PostGIS (its owner adds it: CREATE EXTENSION postgis)");
  }
}

}  // namespace

OutputSummary PostGisTarget::Write(JobSource& job, const std::string& output, std::ostream& report) const {
  const PostGisConnection connection(output);
  const GdalSession session;
  // A map not placed in a coordinate system goes in with PostGIS's SRID 0,
  // unknown, whether in tablet inches or in map units.
  const Placement placement(request_, false);
  Dataset dataset = Connect(connection);
  WrittenJob written;
  RequirePostGis(*dataset, connection.shown());
  WriteInOneTransaction(*dataset, connection.shown(), LinesAndPoints(request_.layer_prefix, request_.three_d),
                        ExistingLayersOf(request_), placement.system(),
                        ProvenanceOf(request_), [&](GisLayers& layers) {
                          written = WriteFeatures(job, *dataset, layers, placement, request_, report);
                        });
  Close(dataset, connection.shown());
  return {"PostGIS", placement.Description(), written.features, written.remarks};
}

}  // namespace carvelin
