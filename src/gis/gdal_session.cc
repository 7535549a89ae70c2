#include "gis/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogrsf_frmts.h>
#include <ogr_srs_api.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <mutex>
#include <sstream>
#include <vector>

namespace carvelin {
namespace {

// The folder where PROJ's own data are installed.
constexpr const char* kProjData = CARVELIN_PROJ_DATA;

}  // namespace

GdalSession::GdalSession() {
  CPLPushErrorHandler(CPLQuietErrorHandler);
  static std::once_flag registered;
  std::call_once(registered, [] {
    // Whatever PROJ_DATA says, every PROJ context in the process, whoever
    // makes it (GDAL, SpatiaLite under the GeoPackage driver, crs.cc),
    // reads PROJ's installed data alone, from its first use on. Else PROJ
    // looks for its database in the user's PROJ folder, and for each grid
    // that a transformation may use, by its bare name, there and in the
    // working directory, and reads whatever stands there under that name:
    // a FIFO hangs the conversion, a grid of someone else's moves every
    // point.
    setenv("PROJ_DATA", kProjData, 1);
    setenv("PROJ_SKIP_READ_USER_WRITABLE_DIRECTORY", "YES", 1);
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
    // Checking the options of a new GeoPackage makes the list of those it
    // knows, and with it the tiling schemes, which GDAL first looks for as
    // files of their names (NZTM2000...) in the working directory. GDAL
    // only warns of an option it does not know, and ours it knows.
    CPLSetConfigOption("GDAL_VALIDATE_CREATION_OPTIONS", "NO");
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
