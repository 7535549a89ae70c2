#include "gis/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogrsf_frmts.h>
#include <ogr_srs_api.h>
#include <sqlite3.h>

#include <mutex>
#include <sstream>
#include <vector>

namespace carvelin {

GdalSession::GdalSession() {
  CPLPushErrorHandler(CPLQuietErrorHandler);
  static std::once_flag registered;
  std::call_once(registered, [] {
    // Before SQLite's first use (GeoPackage, PROJ's database): its count of
    // the memory it holds takes a lock that every allocation of GDAL's
    // index thread and of the writing thread waits for. Too late, it would
    // fail and cost only that wait.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // The drivers of the GIS and CAD outputs and of PostGIS, and none of the
    // two hundred others: registering them all costs some 7 MB and reads
    // nothing for us.
    RegisterOGRGeoPackage();
    RegisterOGRShape();
    RegisterOGRGeoJSON();
    RegisterOGRDXF();
    RegisterOGRKML();
    RegisterOGRPG();
    // Whatever PROJ_NETWORK says: a coordinate system or a transformation
    // into another never fetches grids from the web.
    OSRSetPROJEnableNetwork(FALSE);
    // GDAL's own threads (a GeoPackage's index) take no handler pushed on
    // this one: what they report stays off the terminal too.
    CPLSetErrorHandler(CPLQuietErrorHandler);
  });
  CPLErrorReset();
}

GdalSession::~GdalSession() { CPLPopErrorHandler(); }

std::string GdalSession::Reason() { return CPLGetLastErrorMsg(); }

std::string GdalSession::Failure(const std::string& what) {
  std::istringstream reason(Reason());
  std::vector<std::string> lines;
  for (std::string line; std::getline(reason, line);) {
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start != std::string::npos) lines.push_back(line.substr(start, line.find_last_not_of(" \t\r") + 1 - start));
  }
  if (lines.empty()) return what;
  if (lines.size() == 1) return what + ": " + lines[0];
  std::string failure = what;
  for (const std::string& line : lines) failure += "\n  " + line;
  return failure;
}

}  // namespace carvelin
