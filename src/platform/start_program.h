#pragma once

#include <string>
#include <vector>

namespace carvelin {

// Starts `command` (a program found on the PATH and its arguments, no
// shell between) beside this one and does not wait for it. Returns 0, or
// the errno of why it could not start.
int StartProgram(const std::vector<std::string>& command);

}  // namespace carvelin
