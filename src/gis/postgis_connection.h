#pragma once

#include <string>
#include <string_view>

#include "companion/convert_command.h"

namespace carvelin {

// The connection string of a PostGIS output, as libpq reads it (keyword =
// value pairs, or a postgresql:// address).
class PostGisConnection {
 public:
  // Throws GisError when libpq cannot read the string.
  explicit PostGisConnection(std::string_view output);

  // "PG:dbname=maps host=db" as messages show it: the value of a password
  // (any option libpq keeps secret) masked.
  const std::string& shown() const { return shown_; }
  // What GDAL opens: the same options, in libpq's own spelling.
  const std::string& opened() const { return opened_; }
  // The first secret option the string gives a value, "password"; empty
  // when it gives none.
  const std::string& secret() const { return secret_; }

 private:
  std::string shown_;
  std::string opened_;
  std::string secret_;
};

// `output` as messages show it: a PostGIS database's name with its
// password masked (not at all when libpq cannot read it), any other name
// as given.
std::string ShownOutput(const std::string& output);

// Why a PostGIS output will not do: a connection string libpq cannot read,
// or one that holds a password; empty when it will.
std::string RefusePostGisName(const std::string& output);

}  // namespace carvelin
