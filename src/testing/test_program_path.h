#pragma once

// Test and benchmark support: where the build put the project's programs.

#include <string>

namespace carvelin {

// Where the build put the project's program `name`.
inline std::string ProgramPath(const std::string& name) { return CARVELIN_BINARY_DIR "/" + name; }

}  // namespace carvelin
