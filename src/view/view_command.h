#pragma once

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "text/command_line.h"

namespace carvelin {

// What carvelin-view is asked to do.
struct ViewRequest {
  std::string file = "Carvelin.asc";
  std::string host = "127.0.0.1";
  int port = 8765;
  bool open = false;
};

// The command line read: a request, or the program's answer (status 0 for
// --help and --version, 2 for a bad command line).
std::variant<ViewRequest, CommandLineAnswer> ParseViewCommandLine(const std::vector<std::string>& arguments);

// The page's address for `request` on port `port`, as a browser on this
// computer opens it, with the token that every request carries.
std::string PageAddress(const ViewRequest& request, int port, const std::string& token);

// carvelin-view: serves the live page of the file until a stop signal.
// Exit status 0 after a stop signal, 1 when the file's directory cannot be
// watched or the address cannot be had, 2 for a bad command line.
int RunView(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace carvelin
