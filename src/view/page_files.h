#pragma once

#include <span>

#include "view/view_server.h"

namespace carvelin {

// The page's own files (page/), built into the program.
std::span<const PageFile> ViewPageFiles();

}  // namespace carvelin
