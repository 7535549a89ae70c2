#include "control/options.h"

#include <optional>
#include <string_view>

namespace carvelin {
namespace {

struct Parsed {
  RunRequest run;
  bool help = false;
  bool version = false;
  std::optional<UsageError> error;

  void Fail(const std::string& message) {
    if (!error) error = UsageError{message};
  }
};

// `--name` or `--name=value` from the arguments at `next`, which moves on
// past what the option takes.
void ReadLongOption(const std::vector<std::string>& arguments, std::size_t& next, Parsed& parsed) {
  const std::string& argument = arguments[next++];
  const std::size_t equals = argument.find('=');
  const std::string name = argument.substr(0, equals);
  const bool has_value = equals != std::string::npos;
  if (name == "--help" || name == "--version") {
    if (has_value) return parsed.Fail(name + " takes no value");
    (name == "--help" ? parsed.help : parsed.version) = true;
  } else if (name == "--com1" || name == "--com2") {
    std::string device;
    if (has_value) {
      device = argument.substr(equals + 1);
    } else if (next < arguments.size()) {
      device = arguments[next++];
    }
    if (device.empty()) return parsed.Fail(name + " needs a device");
    (name == "--com1" ? parsed.run.devices.com1 : parsed.run.devices.com2) = device;
    parsed.run.named_devices.push_back(device);
  } else {
    parsed.Fail("unknown option " + name);
  }
}

void ReadShortOptions(std::string_view letters, Parsed& parsed) {
  for (const char letter : letters) {
    if (letter == 'h') {
      parsed.help = true;
    } else if (letter == 'V') {
      parsed.version = true;
    } else {
      parsed.Fail(std::string("unknown option -") + letter);
    }
  }
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  Parsed parsed;
  bool options_ended = false;
  for (std::size_t next = 0; next < arguments.size();) {
    const std::string& argument = arguments[next];
    if (!options_ended && argument == "--") {
      options_ended = true;
      ++next;
    } else if (options_ended || argument.size() < 2 || argument.front() != '-') {
      parsed.Fail("unexpected argument " + argument);
      ++next;
    } else if (argument.starts_with("--")) {
      ReadLongOption(arguments, next, parsed);
    } else {
      ReadShortOptions(std::string_view(argument).substr(1), parsed);
      ++next;
    }
  }
  if (parsed.error) return *parsed.error;
  if (parsed.help) return HelpRequest{};
  if (parsed.version) return VersionRequest{};
  return parsed.run;
}

std::string UsageText() {
  return "usage: carvelin [--com1 DEVICE] [--com2 DEVICE] [-h|--help] [-V|--version]\n"
         "Digitizes lines, points and contours from a SummaSketch Plus tablet into\n"
         "an ASCII graphics, HPGL or DMPL file (Carvelin.asc in this directory).\n"
         "  --com1 DEVICE, --com1=DEVICE\n"
         "                 the serial device behind port 1 (default /dev/ttyS0)\n"
         "  --com2 DEVICE, --com2=DEVICE\n"
         "                 the serial device behind port 2 (default /dev/ttyS1)\n"
         "  -h, --help     show this text and exit\n"
         "  -V, --version  show the version and exit\n"
         "Standard input and output must be a terminal of at least 80x25.\n";
}

}  // namespace carvelin
