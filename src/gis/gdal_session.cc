#include "gis/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace carvelin {

GdalSession::GdalSession() {
  CPLPushErrorHandler(CPLQuietErrorHandler);
  static std::once_flag registered;
  std::call_once(registered, [] { GDALAllRegister(); });
  CPLErrorReset();
}

GdalSession::~GdalSession() { CPLPopErrorHandler(); }

std::string GdalSession::Failure(const std::string& what) {
  const std::string reason = CPLGetLastErrorMsg();
  return reason.empty() ? what : what + ": " + reason;
}

}  // namespace carvelin
