#pragma once

#include <string>
#include <vector>

namespace carvelin {

// Runs the program `name` in place of the running one, with `arguments`
// after its name: the copy beside the running program (in its directory,
// as in the build tree) or the one installed for it (`installed_directory`,
// relative to the running program's directory). Returns only when neither
// can be run, with the reason: both places when neither holds the program.
std::string RunProgramBeside(const std::string& name, const std::string& installed_directory,
                             const std::vector<std::string>& arguments);

}  // namespace carvelin
