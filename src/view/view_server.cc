#include "view/view_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

namespace carvelin {
namespace {

// How long an event stream waits for news before it writes a comment line,
// which shows whether the page is still there.
constexpr std::chrono::seconds kQuietLimit{10};
// How many bytes of items one event carries at most: a large drawing goes
// out in pieces, and the stream's thread holds the drawing's lock only
// while it copies one.
constexpr std::size_t kEventPiece = 256 * 1024;

// The page is the program's own: no other site's script, style, frame or
// connection, no form, and no guessing of types.
const httplib::Headers kHeaders = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
     "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

}  // namespace

std::string InUrlForm(const std::string& host) {
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

class ViewServer::Http {
 public:
  Http(LiveDrawing& drawing, std::span<const PageFile> files) : drawing_(drawing) {
    server_.set_default_headers(kHeaders);
    // cpp-httplib's own options share the port with any other server that
    // asks (SO_REUSEPORT), which would split the pages between two views of
    // two files; only a port left in TIME_WAIT may be taken again.
    server_.set_socket_options([](socket_t socket) {
      const int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      return Refuse(request, response) ? httplib::Server::HandlerResponse::Handled
                                       : httplib::Server::HandlerResponse::Unhandled;
    });
    for (const PageFile& file : files) {
      server_.Get(std::string(file.path), [file](const httplib::Request&, httplib::Response& response) {
        response.set_content(file.bytes.data(), file.bytes.size(), std::string(file.content_type));
      });
    }
    server_.Get(std::string(kEventsPath), [this](const httplib::Request&, httplib::Response& response) {
      StreamEvents(response);
    });
  }

  int Bind(const std::string& host, int port) {
    errno = 0;
    const int bound = port == 0 ? server_.bind_to_any_port(host) : (server_.bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
      const std::string reason = errno != 0 ? std::strerror(errno) : "the address cannot be had";
      throw ServeError("cannot serve on " + InUrlForm(host) + ":" + std::to_string(port) + ": " + reason);
    }
    const std::string port_text = ":" + std::to_string(bound);
    if (IsLoopbackHost(host)) {
      for (const std::string& name : {InUrlForm(host), std::string("127.0.0.1"), std::string("localhost"),
                                      std::string("[::1]")}) {
        allowed_hosts_.insert(name + port_text);
        if (bound == 80) allowed_hosts_.insert(name);
      }
    }
    return bound;
  }

  void Serve() {
    server_.listen_after_bind();
    served_ = true;
  }

  // A stop that comes before the server has begun to listen does nothing
  // in cpp-httplib: it is made again until the serving has ended.
  void Stop() {
    drawing_.Close();
    while (!served_) {
      server_.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  // Answers a request that is not one of the page's own; false for one that
  // is.
  bool Refuse(const httplib::Request& request, httplib::Response& response) const {
    if (!allowed_hosts_.empty() && !allowed_hosts_.contains(request.get_header_value("Host"))) {
      response.status = 403;
      response.set_content("This page is served only under its own address.\n", "text/plain");
      return true;
    }
    if (request.method != "GET") {
      response.status = 405;
      response.set_header("Allow", "GET");
      response.set_content("Only GET is served here.\n", "text/plain");
      return true;
    }
    return false;
  }

  void StreamEvents(httplib::Response& response) {
    auto cursor = std::make_shared<LiveDrawing::Cursor>();
    // A page that loses its stream asks again a second later.
    auto first = std::make_shared<bool>(true);
    response.set_chunked_content_provider(
        "text/event-stream", [this, cursor, first](std::size_t, httplib::DataSink& sink) {
          std::string events;
          if (*first) events = "retry: 1000\n\n";
          *first = false;
          const std::optional<std::string> next = drawing_.NextEvents(*cursor, kQuietLimit, kEventPiece);
          if (!next) {
            sink.done();
            return true;
          }
          events += *next;
          return sink.write(events.data(), events.size());
        });
  }

  LiveDrawing& drawing_;
  httplib::Server server_;
  std::set<std::string> allowed_hosts_;
  std::atomic<bool> served_ = false;
};

ViewServer::ViewServer(LiveDrawing& drawing, std::span<const PageFile> files)
    : http_(std::make_unique<Http>(drawing, files)) {}

ViewServer::~ViewServer() = default;

int ViewServer::Bind(const std::string& host, int port) { return http_->Bind(host, port); }
void ViewServer::Serve() { http_->Serve(); }
void ViewServer::Stop() { http_->Stop(); }

}  // namespace carvelin
