#pragma once

#include <optional>
#include <string>

#include "platform/kept_file.h"

namespace carvelin {

// Claims the job's file `file`, named `name`, for this view; when another
// view keeps it, the line that says this one only shows it.
inline std::optional<std::string> ReadOnlyUnlessClaimed(KeptFile& file, const std::string& name) {
  if (file.Claim()) return std::nullopt;
  return "another carvelin-view keeps " + name + ": this one only shows it";
}

}  // namespace carvelin
