#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace carvelin {

// Where the features service stands among the page's paths.
inline constexpr std::string_view kServiceRoot = "/features";

// One GET of the features service, as the web server hands it on.
struct ServiceRequest {
  std::string path;  // below the service's root: "", "/conformance", "/collections/lines/items"
  std::multimap<std::string, std::string> query;  // the token taken out
  // Where the service's links lead: "http://127.0.0.1:8765/features".
  std::string root;
  // What every link carries of the request's query: the token, when the
  // request carried it there, so that a client without another way to
  // send it follows the links.
  std::multimap<std::string, std::string> carried;
  std::string if_none_match;  // the header's text; empty: none
};

struct ServiceAnswer {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// What answers the requests of the features service.
class ServiceAnswers {
 public:
  virtual ~ServiceAnswers() = default;
  // From any thread.
  virtual ServiceAnswer Answer(const ServiceRequest& request) = 0;
};

}  // namespace carvelin
