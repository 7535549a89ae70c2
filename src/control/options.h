#pragma once

#include <optional>
#include <string>
#include <vector>

#include "control/program.h"
#include "text/command_line.h"

namespace carvelin {

// What the command line asks for: a run on these devices, unless it is
// answered at once (--help, --version, a fault).
struct RunRequest {
  PortDevices devices;
  // The devices the command line names, in its order: they are checked
  // before the run, the defaults only when the port prompt picks them.
  std::vector<std::string> named_devices;
  std::optional<CommandLineAnswer> answer;
};

// Reads the arguments after the program's name, as every Carvelin program
// reads its own (ReadCommandLine).
RunRequest ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help, ending with a line end.
std::string_view UsageText();

}  // namespace carvelin
