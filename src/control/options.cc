#include "control/options.h"

namespace carvelin {

std::string_view UsageText() {
  return "Usage: carvelin [--com1 DEVICE] [--com2 DEVICE] [-h|--help] [-V|--version]\n"
         "Digitizes lines, points and contours from a SummaSketch Plus tablet into\n"
         "an ASCII graphics, HPGL or DMPL file (Carvelin.asc in this directory).\n"
         "  --com1 DEVICE, --com1=DEVICE\n"
         "                 the serial device behind port 1 (default /dev/ttyS0)\n"
         "  --com2 DEVICE, --com2=DEVICE\n"
         "                 the serial device behind port 2 (default /dev/ttyS1)\n"
         "  -h, --help     show this text and exit\n"
         "  -V, --version  show the version and exit\n"
         "Standard input and output must be a terminal of at least 80x25.\n"
         "\n"
         "Exit status: 0 the operator quit; 1 a failure ended the run (its message\n"
         "says which) or the terminal is smaller than 80x25; 2 a bad command line, a\n"
         "device on it that is no serial line, or standard input or output that is\n"
         "not a terminal; 128+N ended by signal N.\n";
}

RunRequest ParseCommandLine(const std::vector<std::string>& arguments) {
  RunRequest run;
  const auto device_of = [&run](std::string& port) {
    return [&run, &port](const std::string& device) {
      port = device;
      run.named_devices.push_back(device);
      return std::string();
    };
  };
  const CommandLineSyntax syntax{"carvelin",
                                 UsageText(),
                                 {{"com1", '\0', "a device", device_of(run.devices.com1)},
                                  {"com2", '\0', "a device", device_of(run.devices.com2)}}};
  run.answer = ReadCommandLine(syntax, arguments).answer;
  return run;
}

}  // namespace carvelin
