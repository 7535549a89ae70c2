#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "view/attribute_store.h"
#include "view/calibration_store.h"
#include "view/live_drawing.h"
#include "view/service_answers.h"

namespace carvelin {

// One file of the page, served under its path.
struct PageFile {
  std::string_view path;  // "/", "/view.js"
  std::string_view content_type;
  std::string_view bytes;
};

// Why the page cannot be served on the address asked for.
class ServeError : public std::runtime_error {
 public:
  ServeError(const std::string& what, int error_number) : std::runtime_error(what), error_number_(error_number) {}
  // The system's errno for the refusal, 0 when it gave none.
  int error_number() const { return error_number_; }

 private:
  int error_number_;
};

// The page's web server (cpp-httplib): the page's own files, under
// /events the live drawing as server-sent events, one stream for each page
// that is open, and the writes of the attributes (write_requests.h) as
// POSTs to /attributes, /undo, /redo and /profile, the calibration's to
// /calibration, and the features service under kServiceRoot
// (feature_service.h), which a client asked with the token in its query
// finds in every link it is given. Nothing else: any other path is
// 404, any other method 405, and nothing in a request names a file on the
// disk. On a loopback address it answers only requests for that address,
// so that a page of another site cannot reach it under a name of its own
// (DNS rebinding): 403 otherwise.
//
// Every request carries the token, as its query's "token" or in the header
// "Authorization: Bearer TOKEN"; without it, 401. The page is served with
// the token put in place of every "{token}" in it, so that its own files
// and events are asked for with it. A write is a JSON body of at most
// kLongestBody bytes, from the page's own origin when it names one.
class ViewServer {
 public:
  // `writes` may be null: then there are no writes; `features` too: then
  // there is no features service.
  ViewServer(LiveDrawing& drawing, std::span<const PageFile> files, std::string token,
             AttributeWrites* writes = nullptr, ServiceAnswers* features = nullptr);
  ~ViewServer();
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;

  // Serves the calibration's writes (POST /calibration, calibration_requests.h)
  // and the pointer's longitude and latitude (GET /lonlat?e=E&n=N); before
  // Bind().
  void ServeCalibration(CalibrationWrites& writes);

  // Takes the address; port 0 picks a free one. Returns the port. Throws
  // ServeError when the address cannot be had.
  int Bind(const std::string& host, int port);
  // Serves until Stop().
  void Serve();
  // Ends the event streams and the serving, and returns once Serve() has
  // returned; from another thread than Serve()'s, before or while it runs.
  void Stop();

  static constexpr std::string_view kEventsPath = "/events";
  static constexpr std::size_t kLongestBody = 64 * 1024;

 private:
  class Http;
  std::unique_ptr<Http> http_;
};

// Whether `given` is `secret`, in a time that depends on their sizes alone.
bool SameSecret(std::string_view given, std::string_view secret);

// Whether a host as --listen names it is this computer alone: "localhost",
// an address of 127.0.0.0/8 or ::1.
bool IsLoopbackHost(const std::string& host);

// The host as an address names it: an IPv6 address in brackets.
std::string InUrlForm(const std::string& host);

}  // namespace carvelin
