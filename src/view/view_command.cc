#include "view/view_command.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/error.h"
#include "platform/interrupt.h"
#include "platform/posix_kept_file.h"
#include "platform/posix_watched_file.h"
#include "platform/random_text.h"
#include "readers/attributes_file.h"
#include "fit/points_file.h"
#include "view/attribute_store.h"
#include "view/calibration_store.h"
#include "view/feature_observers.h"
#include "view/feature_service.h"
#include "view/job_placement.h"
#include "platform/start_program.h"
#include "view/job_follower.h"
#include "view/live_drawing.h"
#include "view/live_findings.h"
#include "view/page_files.h"
#include "view/view_server.h"

namespace carvelin {
namespace {

constexpr std::string_view kName = "carvelin-view";

constexpr std::string_view kUsage =
    "Usage: carvelin-view [FILE] [--listen HOST:PORT] [--open]\n"
    "Serves a web page that draws a job's output file of the carvelin digitizer\n"
    "(ASCII graphics, HPGL or DMPL) while the digitizer writes it: every feature\n"
    "appears on the page the moment it is in the file. FILE is Carvelin.asc in\n"
    "the current directory when not given. The page's address is the first line\n"
    "of the output; the page is served until Ctrl-C.\n"
    "\n"
    "  --listen HOST:PORT  where to serve the page (default 127.0.0.1:8765);\n"
    "                      port 0 picks a free one. On an address other than\n"
    "                      this computer's own, that network sees the job.\n"
    "  --open              also open the page in the desktop's browser (xdg-open)\n"
    "  -h, --help          show this text and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 stopped by Ctrl-C (or another stop signal), or the help or\n"
    "version shown; 1 the file's directory cannot be watched or the address\n"
    "cannot be had; 2 a bad command line.\n";

// What --listen names: HOST:PORT, the host of an IPv6 address in brackets;
// or, for any other text, what is wrong with it.
struct ListenAddress {
  std::string host;
  int port = 0;
  std::string fault;
};

ListenAddress Refused(const std::string& fault) { return {"", 0, fault}; }

constexpr const char* kNotAnAddress = "not HOST:PORT, as in 127.0.0.1:8765";

ListenAddress ReadListenAddress(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return Refused(kNotAnAddress);
  std::string host = text.substr(0, colon);
  if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty() || host.find_first_of("[]") != std::string::npos) return Refused(kNotAnAddress);
  const std::string_view digits = std::string_view(text).substr(colon + 1);
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  const bool too_large = error == std::errc::result_out_of_range || (error == std::errc() && port > 65535);
  if (end != digits.data() + digits.size() || digits.front() == '-' || (error != std::errc() && !too_large)) {
    return Refused(kNotAnAddress);
  }
  if (too_large) return Refused("the port is out of range (0 to 65535)");
  return {host, port, ""};
}

// What the user can do about a port that another program holds.
std::string HintFor(const ServeError& error) {
  return error.error_number() == EADDRINUSE ? " (--listen 127.0.0.1:0 picks a free port)" : "";
}

int Serve(const ViewRequest& request, std::ostream& out, std::ostream& err) {
  std::optional<PosixWatchedFile> file;
  // The job's points file, which places it for the features service.
  std::optional<PosixWatchedFile> watched_points;
  const std::string points_name = PointsFileName(request.file);
  try {
    file.emplace(request.file);
    watched_points.emplace(points_name);
  } catch (const PlatformError& error) {
    err << kName << ": cannot watch " << error.detail() << "\n";
    return 1;
  }
  JobGeometry geometry;
  LiveDrawing drawing;
  const std::string attributes_name = AttributesFileName(request.file);
  PosixKeptFile attributes_file(attributes_name);
  LiveFindings findings(drawing, geometry, attributes_name);
  AttributeStore attributes(
      attributes_file, attributes_name, request.file, geometry, drawing,
      [&err](const std::string& line) { err << kName << ": " << line << "\n" << std::flush; },
      [&findings](const std::vector<AttributeRow>& rows) { findings.SetRows(rows); });
  attributes.Open();
  PosixKeptFile kept_points(points_name);
  CalibrationStore calibration(kept_points, points_name, request.file, drawing,
                               [&err](const std::string& line) { err << kName << ": " << line << "\n" << std::flush; });
  calibration.Open();
  // The job as an OGC API - Features service, placed by the points file
  // that the calibration writes.
  JobPlacement placement(*watched_points, points_name);
  FeatureService features(request.file, geometry, placement, attributes);
  FeatureObservers observers({&attributes, &calibration, &features});
  JobFollower follower(*file, request.file, geometry, drawing, &observers, &findings);
  // The page's secret: whoever has the address may change the attributes.
  constexpr std::size_t kTokenBytes = 32;
  const std::string token = RandomHex(kTokenBytes);
  ViewServer server(drawing, ViewPageFiles(), token, &attributes, &features);
  server.ServeCalibration(calibration);
  if (!IsLoopbackHost(request.host)) {
    err << kName << ": warning: serving on " << request.host
        << ", not on this computer alone: that network sees the job\n";
  }
  int port = 0;
  try {
    port = server.Bind(request.host, request.port);
  } catch (const ServeError& error) {
    err << kName << ": " << error.what() << HintFor(error) << "\n";
    return 1;
  }
  // The job as it stands is read before the address is out: a script that
  // writes attributes as soon as it has the address finds its features.
  follower.Look();
  // Ctrl-C is taken from the moment the address is out: a user, or a
  // script, may stop the program as soon as it has read it.
  const StopSignals stop_signals;
  const std::string address = PageAddress(request, port, token);
  out << address << "\n"
      << kName << ": showing " << request.file << " as it grows; Ctrl-C stops\n"
      << std::flush;
  std::thread serving = StartThreadWithoutStopSignals([&server] { server.Serve(); });
  // A large job's check takes a while: the pages have its findings as they
  // come, and the job's reading never waits for them.
  std::thread checking = StartThreadWithoutStopSignals([&findings] { findings.Serve(); });
  if (request.open) {
    if (const int failure = StartProgram({"xdg-open", address}); failure != 0) {
      err << kName << ": cannot start xdg-open: " << std::strerror(failure) << "\n";
    }
  }
  int status = 0;
  try {
    for (bool directory_present = true;;) {
      follower.Look();
      if (follower.directory_present() != directory_present) {
        directory_present = follower.directory_present();
        err << kName << ": the directory of " << request.file
            << (directory_present ? " is back; following the file again\n"
                                  : " has gone (removed or renamed); waiting for it to come back\n")
            << std::flush;
      }
      file->WaitForChange();
    }
  } catch (const Interrupted&) {
  } catch (const std::exception& error) {
    err << kName << ": " << error.what() << "\n";
    status = 1;
  }
  findings.Stop();
  checking.join();
  server.Stop();
  serving.join();
  return status;
}

}  // namespace

std::variant<ViewRequest, CommandLineAnswer> ParseViewCommandLine(const std::vector<std::string>& arguments) {
  ViewRequest request;
  const CommandLineSyntax syntax{
      kName,
      kUsage,
      {{"listen", '\0', "HOST:PORT, as in 127.0.0.1:8765",
        [&request](const std::string& value) -> std::string {
          const ListenAddress address = ReadListenAddress(value);
          if (address.fault.empty()) {
            request.host = address.host;
            request.port = address.port;
          }
          return address.fault;
        }},
       {"open", '\0', "", [&request](const std::string&) {
          request.open = true;
          return std::string();
        }}},
      1};
  const CommandLineReading reading = ReadCommandLine(syntax, arguments);
  if (reading.answer) return *reading.answer;
  if (!reading.operands.empty()) request.file = reading.operands.front();
  return request;
}

std::string PageAddress(const ViewRequest& request, int port, const std::string& token) {
  // A server on every address of the computer is reached on its loopback
  // one from here.
  std::string host = request.host;
  if (host == "0.0.0.0") host = "127.0.0.1";
  if (host == "::") host = "::1";
  return "http://" + InUrlForm(host) + ":" + std::to_string(port) + "/?token=" + token;
}

int RunView(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const auto command_line = ParseViewCommandLine(arguments);
  if (const auto* answer = std::get_if<CommandLineAnswer>(&command_line)) return Give(*answer, out, err);
  return Serve(std::get<ViewRequest>(command_line), out, err);
}

}  // namespace carvelin
