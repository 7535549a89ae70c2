#pragma once

#include <string>
#include <vector>

#include "testing/pty_session.h"

namespace carvelin {

// The real carvelin-view serving a file on a free loopback port, ended with
// the object at the latest.
class ViewProcess {
 public:
  // Runs `binary` with `arguments` (the file, options; --listen
  // 127.0.0.1:0 is added) in `directory` and waits for the page's address.
  // Throws std::runtime_error when it names none.
  ViewProcess(const std::string& binary, const std::vector<std::string>& arguments,
              const std::string& directory);

  const std::string& address() const { return address_; }  // "http://127.0.0.1:PORT/?token=TOKEN"
  int port() const;
  std::string token() const;
  pid_t pid() const { return process_.pid(); }
  // What it writes on standard output after the address.
  std::optional<std::string> ReadLine() { return process_.ReadLine(); }
  // Stops it as Ctrl-C does; its exit status.
  int Stop() { return process_.Stop(SIGINT); }

 private:
  ChildProcess process_;
  std::string address_;
};

}  // namespace carvelin
