#pragma once

#include <string>
#include <variant>
#include <vector>

#include "control/program.h"

namespace carvelin {

// What the command line asks for.
struct RunRequest {
  PortDevices devices;
};
struct HelpRequest {};
struct VersionRequest {};
struct UsageError {
  std::string message;
};
using CommandLine = std::variant<RunRequest, HelpRequest, VersionRequest, UsageError>;

// Reads the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text of --help, ending with a line end.
std::string UsageText();

}  // namespace carvelin
