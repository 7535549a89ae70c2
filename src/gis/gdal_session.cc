#include "gis/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <mutex>

namespace carvelin {

GdalSession::GdalSession() {
  CPLPushErrorHandler(CPLQuietErrorHandler);
  static std::once_flag registered;
  std::call_once(registered, [] {
    GDALAllRegister();
    // Whatever PROJ_NETWORK says: a coordinate system or a transformation
    // into another never fetches grids from the web.
    OSRSetPROJEnableNetwork(FALSE);
  });
  CPLErrorReset();
}

GdalSession::~GdalSession() { CPLPopErrorHandler(); }

std::string GdalSession::Failure(const std::string& what) {
  const std::string reason = CPLGetLastErrorMsg();
  return reason.empty() ? what : what + ": " + reason;
}

}  // namespace carvelin
