#pragma once

#include <ostream>
#include <string>

#include "gis/gis_target.h"
#include "readers/job_source.h"

namespace carvelin {

// A database adds to its tables, names them and keeps the sheet.
inline constexpr LayerAbilities kPostGisAbilities{true, true, true};

// The layers of a GeoPackage as tables of a PostGIS database, through
// GDAL's PostgreSQL driver: the output "PG:" and a libpq connection
// string, whose password libpq takes from PGPASSWORD or ~/.pgpass.
class PostGisTarget {
 public:
  explicit PostGisTarget(const GisRequest& request) : request_(request) {}

  // Writes the job as it is read, cleaned and placed as asked, in one
  // transaction: tables of the job's names must be carvelin's, in the job's
  // coordinate system, and are added to with --append only. Throws
  // GisError, the connection string shown with its password masked.
  OutputSummary Write(JobSource& job, const std::string& output, std::ostream& report) const;

 private:
  const GisRequest& request_;
};

}  // namespace carvelin
