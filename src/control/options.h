#pragma once

#include <string>
#include <variant>
#include <vector>

#include "control/program.h"

namespace carvelin {

// What the command line asks for.
struct RunRequest {
  PortDevices devices;
  // The devices the command line names, in its order: they are checked
  // before the run, the defaults only when the port prompt picks them.
  std::vector<std::string> named_devices;
};
struct HelpRequest {};
struct VersionRequest {};
struct UsageError {
  std::string message;
};
using CommandLine = std::variant<RunRequest, HelpRequest, VersionRequest, UsageError>;

// Reads the arguments after the program's name, the GNU way: long options
// with their value after '=' or as the next argument, short ones bundled,
// "--" ending the options. The whole line is read before anything is
// decided, so the order of the options does not change the outcome: any
// error wins (the first one is reported), then --help, then --version.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text of --help, ending with a line end.
std::string UsageText();

}  // namespace carvelin
