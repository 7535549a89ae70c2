#include "view/view_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "view/calibration_requests.h"
#include "view/event_streams.h"
#include "view/map_coordinates.h"
#include "view/write_requests.h"

namespace carvelin {
namespace {

using Clock = std::chrono::steady_clock;

// How long a request may take to arrive, whole, from the moment its
// connection is taken: a client that sends it slowly, or not at all, holds
// no more than its own connection's thread for that long.
constexpr std::chrono::seconds kRequestLimit{10};
// How long a page may take to make room for each write of an answer.
constexpr std::chrono::seconds kWriteLimit{5};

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

bool SameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char difference = 0;
  for (std::size_t at = 0; at < secret.size(); ++at) {
    difference |= static_cast<unsigned char>(given[at] ^ secret[at]);
  }
  // Read once, at the end, so that the loop cannot stop early.
  return *static_cast<volatile unsigned char*>(&difference) == 0;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

namespace {

constexpr std::string_view kTokenPlace = "{token}";

// The page's file with the token in its places.
std::string WithToken(std::string_view bytes, const std::string& token) {
  std::string text(bytes);
  for (std::size_t at = text.find(kTokenPlace); at != std::string::npos; at = text.find(kTokenPlace, at)) {
    text.replace(at, kTokenPlace.size(), token);
    at += token.size();
  }
  return text;
}

void AnswerWrite(httplib::Response& response, const WriteAnswer& answer) {
  response.status = answer.status;
  response.set_content(answer.body, answer.status == 200 ? "application/json" : "text/plain; charset=utf-8");
}

// Whether the request being served on this thread asked for the event
// stream: its connection then goes to the streams instead of being closed.
thread_local bool stream_asked = false;

// The address of one end of a connection: getsockname or getpeername.
template <typename GetName>
void AddressOf(int socket, GetName get_name, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  char host[INET6_ADDRSTRLEN] = "";
  char service[8] = "";
  if (get_name(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return;
  }
  ip = host;
  port = std::atoi(service);
}

// One connection as cpp-httplib reads its request and writes its answer:
// the whole request is to come within kRequestLimit, and a stop of the
// server ends any wait at once.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(int socket, const Wakeup& stopping)
      : socket_(socket), stopping_(stopping), deadline_(Clock::now() + kRequestLimit) {}

  bool is_readable() const override { return Await(POLLIN, deadline_); }
  bool is_writable() const override { return Await(POLLOUT, Clock::now() + kWriteLimit); }

  ssize_t read(char* bytes, std::size_t size) override {
    if (!is_readable()) return -1;
    return Retried([&] { return recv(socket_, bytes, size, 0); });
  }
  ssize_t write(const char* bytes, std::size_t size) override {
    if (!is_writable()) return -1;
    return Retried([&] { return send(socket_, bytes, size, MSG_NOSIGNAL); });
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { AddressOf(socket_, getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { AddressOf(socket_, getsockname, ip, port); }
  socket_t socket() const override { return socket_; }

 private:
  template <typename Call>
  static ssize_t Retried(Call call) {
    ssize_t n = 0;
    do {
      n = call();
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // Whether the socket is ready for `events` before `deadline`, the
  // server not stopping.
  bool Await(short events, Clock::time_point deadline) const {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd polled[] = {{socket_, events, 0}, {stopping_.fd(), POLLIN, 0}};
      const int ready = poll(polled, 2, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0 && polled[1].revents == 0 && polled[0].revents != 0;
    }
  }

  int socket_;
  const Wakeup& stopping_;
  Clock::time_point deadline_;
};

// cpp-httplib's task queue: a thread for each connection while its request
// comes and its answer goes, however many there are, so that slow clients
// hold up only themselves. An event stream leaves its thread once its
// headers are out.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override {
    const std::lock_guard lock(mutex_);
    for (const auto ended : ended_) {
      ended->join();
      threads_.erase(ended);
    }
    ended_.clear();
    const auto thread = threads_.emplace(threads_.end());
    *thread = std::thread([this, thread, task = std::move(task)] {
      task();
      const std::lock_guard lock(mutex_);
      ended_.push_back(thread);
    });
  }

  void shutdown() override {
    std::list<std::thread> threads;
    {
      const std::lock_guard lock(mutex_);
      threads = std::move(threads_);
      ended_.clear();
    }
    for (std::thread& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::list<std::thread> threads_;
  std::vector<std::list<std::thread>::iterator> ended_;
};

}  // namespace

class ViewServer::Http : public httplib::Server {
 public:
  Http(LiveDrawing& drawing, std::span<const PageFile> files, std::string token, AttributeWrites* writes,
       ServiceAnswers* features)
      : streams_(drawing), token_(std::move(token)), writes_(writes) {
    new_task_queue = [] { return new ConnectionThreads; };
    set_default_headers(kHeaders);
    set_payload_max_length(kLongestBody);
    // cpp-httplib's own options share the port with any other server that
    // asks (SO_REUSEPORT), which would split the pages between two views of
    // two files; only a port left in TIME_WAIT may be taken again.
    set_socket_options([](socket_t socket) {
      const int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
      return Refuse(request, response) ? httplib::Server::HandlerResponse::Handled
                                       : httplib::Server::HandlerResponse::Unhandled;
    });
    for (const PageFile& file : files) {
      Get(std::string(file.path), [this, file](const httplib::Request&, httplib::Response& response) {
        if (file.content_type.starts_with("text/html")) {
          response.set_content(WithToken(file.bytes, token_), std::string(file.content_type));
        } else {
          response.set_content(file.bytes.data(), file.bytes.size(), std::string(file.content_type));
        }
      });
    }
    if (writes_ != nullptr) {
      ServeWrites();
      write_paths_ = {"/attributes", "/undo", "/redo", "/profile"};
    }
    if (features != nullptr) ServeFeatures(*features);
    // cpp-httplib writes the stream's headers; its provider then declines
    // to write the body, which the streams' thread sends.
    Get(std::string(kEventsPath), [](const httplib::Request&, httplib::Response& response) {
      stream_asked = true;
      response.set_chunked_content_provider("text/event-stream",
                                            [](std::size_t, httplib::DataSink&) { return false; });
    });
  }

  int Bind(const std::string& host, int port) {
    errno = 0;
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
      const int error_number = errno;
      const std::string reason = error_number != 0 ? std::strerror(error_number) : "the address cannot be had";
      throw ServeError("cannot serve on " + InUrlForm(host) + ":" + std::to_string(port) + ": " + reason,
                       error_number);
    }
    // cpp-httplib's queue of connections not yet taken holds five: a burst
    // of clients would have the rest wait for the kernel to try again.
    ::listen(svr_sock_, SOMAXCONN);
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
    listen_after_bind();
    served_ = true;
  }

  // A stop that comes before the server has begun to listen does nothing
  // in cpp-httplib: it is made again until the serving has ended.
  void Stop() {
    stopping_.Ring();
    streams_.Stop();
    while (!served_) {
      stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void ServeCalibration(CalibrationWrites& writes) {
    write_paths_.insert("/calibration");
    Post("/calibration", [&writes](const httplib::Request& request, httplib::Response& response) {
      const auto read = ReadCalibrationRequest(request.body);
      if (const std::string* fault = std::get_if<std::string>(&read)) return AnswerWrite(response, {400, *fault + "\n"});
      AnswerWrite(response, writes.Change(std::get<CalibrationRequest>(read)));
    });
    Get("/lonlat", [&writes](const httplib::Request& request, httplib::Response& response) {
      const auto number = [&request](const char* key) {
        const std::variant<double, std::string> read = ReadMapNumber(request.get_param_value(key), key);
        return std::holds_alternative<double>(read) ? std::optional(std::get<double>(read)) : std::nullopt;
      };
      const std::optional<double> east = number("e"), north = number("n");
      if (!east || !north) return AnswerWrite(response, {400, "/lonlat takes e and n, two numbers\n"});
      AnswerWrite(response, writes.LonLat({*east, *north}));
    });
  }

 private:
  // Each connection serves one request, read and answered on its own
  // thread; the event stream's goes on to the streams.
  bool process_and_close_socket(socket_t socket) override {
    ConnectionStream connection(socket, stopping_);
    stream_asked = false;
    bool closed = false;
    process_request(connection, true, closed, nullptr);
    if (stream_asked) {
      streams_.Add(socket);
    } else {
      shutdown(socket, SHUT_RDWR);
      close(socket);
    }
    return true;
  }

  void ServeWrites() {
    Post("/attributes", [this](const httplib::Request& request, httplib::Response& response) {
      const auto read = ReadSetRequest(request.body);
      if (const std::string* fault = std::get_if<std::string>(&read)) return AnswerWrite(response, {400, *fault + "\n"});
      const SetRequest& set = std::get<SetRequest>(read);
      AnswerWrite(response, writes_->Set(set.version, set.edits));
    });
    Post("/profile", [this](const httplib::Request& request, httplib::Response& response) {
      const auto read = ReadProfileRequest(request.body);
      if (const std::string* fault = std::get_if<std::string>(&read)) return AnswerWrite(response, {400, *fault + "\n"});
      const ProfileRequest& profile = std::get<ProfileRequest>(read);
      AnswerWrite(response, writes_->Profile(profile.version, profile.from, profile.to, profile.steps));
    });
    // Not a structured binding: clang before 16 cannot capture one.
    for (const auto& route : {std::pair{"/undo", &AttributeWrites::Undo}, std::pair{"/redo", &AttributeWrites::Redo}}) {
      Post(route.first, [this, write = route.second](const httplib::Request& request, httplib::Response& response) {
        const auto read = ReadVersionRequest(request.body);
        if (const std::string* fault = std::get_if<std::string>(&read)) return AnswerWrite(response, {400, *fault + "\n"});
        AnswerWrite(response, (writes_->*write)(std::get<std::uint64_t>(read)));
      });
    }
  }

  void ServeFeatures(ServiceAnswers& features) {
    Get(std::string(kServiceRoot) + "(/.*)?", [this, &features](const httplib::Request& request,
                                                                 httplib::Response& response) {
      ServiceRequest asked{request.matches[1], request.params, "http://" + request.get_header_value("Host") +
                                                                   std::string(kServiceRoot), {},
                           request.get_header_value("If-None-Match")};
      asked.query.erase("token");
      if (request.has_param("token")) asked.carried.emplace("token", token_);
      const ServiceAnswer answer = features.Answer(asked);
      response.status = answer.status;
      // Kept by the client alone (its links may carry the token), and asked
      // again with its ETag: an unchanged job costs a 304.
      response.headers.erase("Cache-Control");
      response.set_header("Cache-Control", "private, no-cache");
      for (const auto& [name, value] : answer.headers) response.set_header(name, value);
      if (!answer.body.empty()) response.set_content(answer.body, answer.content_type);
    });
  }

  bool CarriesTheToken(const httplib::Request& request) const {
    constexpr std::string_view kBearer = "Bearer ";
    const std::string authorization = request.get_header_value("Authorization");
    if (authorization.starts_with(kBearer)) return SameSecret(std::string_view(authorization).substr(kBearer.size()), token_);
    return SameSecret(request.get_param_value("token"), token_);
  }

  // Why a write comes from elsewhere than the page: a browser names the
  // page's origin; a script, none.
  static std::optional<WriteAnswer> WriteFault(const httplib::Request& request) {
    if (request.has_header("Origin") && request.get_header_value("Origin") != "http://" + request.get_header_value("Host")) {
      return WriteAnswer{403, "A write comes from the page's own origin.\n"};
    }
    const std::string type = request.get_header_value("Content-Type");
    if (type != "application/json" && !type.starts_with("application/json;")) {
      return WriteAnswer{415, "A write is a JSON body (Content-Type: application/json).\n"};
    }
    return std::nullopt;
  }

  // Answers a request that is not one of the page's own; false for one that
  // is.
  bool Refuse(const httplib::Request& request, httplib::Response& response) const {
    if (request.get_header_value_count("Host") > 1) {
      response.status = 400;
      response.set_content("A request names its host once.\n", "text/plain");
      return true;
    }
    if (!allowed_hosts_.empty() && !allowed_hosts_.contains(request.get_header_value("Host"))) {
      response.status = 403;
      response.set_content("This page is served only under its own address.\n", "text/plain");
      return true;
    }
    if (!CarriesTheToken(request)) {
      response.status = 401;
      response.set_content(kOpenThePrintedAddress, "text/html; charset=utf-8");
      return true;
    }
    const bool write = write_paths_.contains(request.path);
    if (request.method != (write ? "POST" : "GET")) {
      response.status = 405;
      response.set_header("Allow", write ? "POST" : "GET");
      response.set_content(write ? "Only POST is served here.\n" : "Only GET is served here.\n", "text/plain");
      return true;
    }
    if (write) {
      if (const std::optional<WriteAnswer> fault = WriteFault(request)) {
        AnswerWrite(response, *fault);
        return true;
      }
    }
    return false;
  }

  static constexpr const char* kOpenThePrintedAddress =
      "<!DOCTYPE html><title>carvelin-view</title><p>Open the address that carvelin-view printed, token and all.</p>\n";

  Wakeup stopping_;
  EventStreams streams_;
  std::string token_;
  AttributeWrites* writes_;
  std::set<std::string> write_paths_;
  std::set<std::string> allowed_hosts_;
  std::atomic<bool> served_ = false;
};

ViewServer::ViewServer(LiveDrawing& drawing, std::span<const PageFile> files, std::string token,
                       AttributeWrites* writes, ServiceAnswers* features)
    : http_(std::make_unique<Http>(drawing, files, std::move(token), writes, features)) {}

ViewServer::~ViewServer() = default;

void ViewServer::ServeCalibration(CalibrationWrites& writes) { http_->ServeCalibration(writes); }
int ViewServer::Bind(const std::string& host, int port) { return http_->Bind(host, port); }
void ViewServer::Serve() { http_->Serve(); }
void ViewServer::Stop() { http_->Stop(); }

}  // namespace carvelin
