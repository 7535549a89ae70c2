#include "control/options.h"

namespace carvelin {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  RunRequest run;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") return HelpRequest{};
    if (argument == "--version") return VersionRequest{};
    if (argument == "--com1" || argument == "--com2") {
      if (i + 1 == arguments.size()) return UsageError{argument + " needs a device"};
      (argument == "--com1" ? run.devices.com1 : run.devices.com2) = arguments[++i];
    } else {
      return UsageError{"unknown option " + argument};
    }
  }
  return run;
}

std::string UsageText() {
  return "usage: carvelin [--com1 DEVICE] [--com2 DEVICE] [--help] [--version]\n"
         "Digitizes lines, points and contours from a SummaSketch Plus tablet into\n"
         "an ASCII graphics, HPGL or DMPL file (Carvelin.asc in this directory).\n"
         "  --com1 DEVICE  the serial device behind port 1 (default /dev/ttyS0)\n"
         "  --com2 DEVICE  the serial device behind port 2 (default /dev/ttyS1)\n"
         "  --help         show this text\n"
         "  --version      show the version\n";
}

}  // namespace carvelin
