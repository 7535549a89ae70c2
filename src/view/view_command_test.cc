#include "view/view_command.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "view/view_server.h"

namespace carvelin {
namespace {

int StatusOf(const std::variant<ViewRequest, CommandLineAnswer>& parsed) {
  const auto* answer = std::get_if<CommandLineAnswer>(&parsed);
  return answer ? answer->status : 0;
}

// The request, or the first line of the answer: only one of its two
// texts is ever given.
std::string Described(const std::variant<ViewRequest, CommandLineAnswer>& parsed) {
  if (const auto* answer = std::get_if<CommandLineAnswer>(&parsed)) {
    const std::string& text = answer->out.empty() ? answer->err : answer->out;
    return text.substr(0, text.find('\n'));
  }
  const ViewRequest& r = std::get<ViewRequest>(parsed);
  return r.file + " on " + r.host + " port " + std::to_string(r.port) + (r.open ? " opened" : "");
}

TEST(ViewCommandLineTest, TakesTheFileTheAddressAndTheOpening) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string described;
  };
  const std::vector<Case> cases = {
      {{}, 0, "Carvelin.asc on 127.0.0.1 port 8765"},
      {{"job.plt"}, 0, "job.plt on 127.0.0.1 port 8765"},
      {{"--listen", "127.0.0.1:0", "maps/job.asc", "--open"}, 0, "maps/job.asc on 127.0.0.1 port 0 opened"},
      {{"--listen=localhost:9000"}, 0, "Carvelin.asc on localhost port 9000"},
      {{"--listen", "[::1]:8765"}, 0, "Carvelin.asc on ::1 port 8765"},
      {{"--listen", "0.0.0.0:65535"}, 0, "Carvelin.asc on 0.0.0.0 port 65535"},
      {{"--version"}, 0, "carvelin-view 1.1"},
      {{"-V"}, 0, "carvelin-view 1.1"},
      {{"--", "-job.asc"}, 0, "-job.asc on 127.0.0.1 port 8765"},
      {{"--open=yes"}, 2, "carvelin-view: --open takes no value"},
      {{"--version", "--bogus"}, 2, "carvelin-view: unknown option --bogus"},
      {{"x.asc", "-h"}, 0, "Usage: carvelin-view [FILE] [--listen HOST:PORT] [--open]"},
      {{"--listen"}, 2, "carvelin-view: --listen needs HOST:PORT, as in 127.0.0.1:8765"},
      {{"--listen", "8765"}, 2, "carvelin-view: --listen 8765: not HOST:PORT, as in 127.0.0.1:8765"},
      {{"--listen", "127.0.0.1:"}, 2, "carvelin-view: --listen 127.0.0.1:: not HOST:PORT, as in 127.0.0.1:8765"},
      {{"--listen", ":8765"}, 2, "carvelin-view: --listen :8765: not HOST:PORT, as in 127.0.0.1:8765"},
      {{"--listen", "127.0.0.1:65536"}, 2, "carvelin-view: --listen 127.0.0.1:65536: the port is out of range (0 to 65535)"},
      {{"--listen", "127.0.0.1:-1"}, 2, "carvelin-view: --listen 127.0.0.1:-1: not HOST:PORT, as in 127.0.0.1:8765"},
      {{"--listen", "127.0.0.1:80x"}, 2, "carvelin-view: --listen 127.0.0.1:80x: not HOST:PORT, as in 127.0.0.1:8765"},
      {{"--listen", "[::1:8765"}, 2, "carvelin-view: --listen [::1:8765: not HOST:PORT, as in 127.0.0.1:8765"},
      {{"--port", "80"}, 2, "carvelin-view: unknown option --port"},
      {{"a.asc", "b.asc"}, 2, "carvelin-view: unexpected argument b.asc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto parsed = ParseViewCommandLine(c.arguments);
    EXPECT_EQ(StatusOf(parsed), c.status);
    EXPECT_EQ(Described(parsed), c.described);
  }
  // A refusal shows the usage after the reason, on standard error; the
  // help and the version go to standard output.
  const auto refused = std::get<CommandLineAnswer>(ParseViewCommandLine({"--port"}));
  const auto help = std::get<CommandLineAnswer>(ParseViewCommandLine({"--help"}));
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "carvelin-view: unknown option --port\n" + help.out);
  EXPECT_EQ(help.err, "");
}

TEST(ViewCommandLineTest, ThePagesAddressAsABrowserHereOpensIt) {
  const auto address = [](const std::string& host, int port) {
    ViewRequest request;
    request.host = host;
    return PageAddress(request, port, "5ec7e7");
  };
  EXPECT_EQ(address("127.0.0.1", 8765), "http://127.0.0.1:8765/?token=5ec7e7");
  EXPECT_EQ(address("localhost", 40001), "http://localhost:40001/?token=5ec7e7");
  EXPECT_EQ(address("::1", 8765), "http://[::1]:8765/?token=5ec7e7");
  EXPECT_EQ(address("0.0.0.0", 8765), "http://127.0.0.1:8765/?token=5ec7e7");
  EXPECT_EQ(address("::", 8765), "http://[::1]:8765/?token=5ec7e7");
  EXPECT_EQ(address("192.168.1.20", 8765), "http://192.168.1.20:8765/?token=5ec7e7");
}

TEST(ViewCommandLineTest, OnlyTheComputersOwnAddressesAreLoopback) {
  for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1"}) EXPECT_TRUE(IsLoopbackHost(host)) << host;
  for (const char* host : {"0.0.0.0", "::", "192.168.1.20", "128.0.0.1", "example.org", "::ffff:127.0.0.1x", ""}) {
    EXPECT_FALSE(IsLoopbackHost(host)) << host;
  }
}

}  // namespace
}  // namespace carvelin
