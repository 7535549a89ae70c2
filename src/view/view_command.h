#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace carvelin {

// What carvelin-view is asked to do.
struct ViewRequest {
  std::string file = "Carvelin.asc";
  std::string host = "127.0.0.1";
  int port = 8765;
  bool open = false;
};

// The command line read: a request, or the text to print with its exit
// status (0 for --help and --version, 2 for a bad command line).
struct ViewCommandLine {
  std::optional<ViewRequest> request;
  std::string message;
  int status = 0;
};

ViewCommandLine ParseViewCommandLine(const std::vector<std::string>& arguments);

// The page's address for `request` on port `port`, as a browser on this
// computer opens it, with the token that every request carries.
std::string PageAddress(const ViewRequest& request, int port, const std::string& token);

// carvelin-view: serves the live page of the file until a stop signal.
// Exit status 0 after a stop signal, 1 when the file's directory cannot be
// watched or the address cannot be had, 2 for a bad command line.
int RunView(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace carvelin
