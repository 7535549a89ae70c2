#include "view/feature_service.h"
#include "text/finite_number.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <variant>

namespace carvelin {
namespace {

using Json = nlohmann::json;
using Params = std::multimap<std::string, std::string>;

constexpr const char* kJson = "application/json";
constexpr const char* kGeoJson = "application/geo+json";
constexpr const char* kOpenApi = "application/vnd.oai.openapi+json;version=3.0";
constexpr const char* kCollectionNames[] = {"lines", "points"};

const char* CollectionName(bool point) { return kCollectionNames[point ? 1 : 0]; }

// The JSON text of `json`; a byte of a request or a file's name that is
// not UTF-8 becomes U+FFFD.
std::string Text(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// An answer that a request will not do, as OGC API gives it.
ServiceAnswer Exception(int status, const char* code, const std::string& description) {
  return {status, kJson, Text({{"code", code}, {"description", description}}) + "\n", {}};
}

ServiceAnswer BadParameter(const std::string& description) {
  return Exception(400, "InvalidParameterValue", description);
}

ServiceAnswer NotFound(const std::string& description) { return Exception(404, "NotFound", description); }

// A link of the service, carrying what every link carries.
Json Link(const ServiceRequest& request, const std::string& path, const char* rel, const char* type,
          Params query = {}) {
  query.insert(request.carried.begin(), request.carried.end());
  std::string href = request.root + path;
  if (!query.empty()) href += "?" + httplib::detail::params_to_query_str(query);
  return {{"href", href}, {"rel", rel}, {"type", type}};
}

// A coordinate to a tenth of a millimetre on the ground in degrees, to a
// millionth of the map's unit in its own system: far below any sheet's
// precision.
double Rounded(double value, double scale) { return std::round(value * scale) / scale; }
constexpr double kDegrees = 1e9;
constexpr double kMapUnits = 1e6;

std::optional<std::size_t> WholeNumber(std::string_view text) {
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// The numbers of a bbox, as many as it gives.
std::vector<double> Numbers(std::string_view text) {
  std::vector<double> numbers;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::optional<double> number = FiniteNumber(text.substr(0, comma));
    if (!number) return {};
    numbers.push_back(*number);
    if (comma == std::string_view::npos) return numbers;
    text.remove_prefix(comma + 1);
  }
}

bool Overlaps(double low, double high, double box_low, double box_high) { return low <= box_high && box_low <= high; }
bool Holds(double low, double high, double box_low, double box_high) { return low <= box_low && box_high <= high; }

// Whether the request's If-None-Match names `tag`.
bool Names(std::string_view header, std::string_view tag) {
  for (std::size_t start = 0; start <= header.size();) {
    std::size_t end = header.find(',', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view one = header.substr(start, end - start);
    while (!one.empty() && one.front() == ' ') one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ') one.remove_suffix(1);
    if (one.starts_with("W/")) one.remove_prefix(2);
    if (one == "*" || one == tag) return true;
    start = end + 1;
  }
  return false;
}

// Which of `systems` the query's `key` names, if it names one: true for
// the map's own system; or the refusal.
std::variant<bool, ServiceAnswer> SystemNamed(const std::string& named, const char* key,
                                              const std::vector<std::string>& systems) {
  if (std::find(systems.begin(), systems.end(), named) == systems.end()) {
    std::string served;
    for (const std::string& one : systems) served += (served.empty() ? "" : " and ") + one;
    return BadParameter("The parameter " + std::string(key) + " names " + named +
                        ", a coordinate system this collection is not served in: it is served in " + served + ".");
  }
  return named != JobPlacement::kCrs84;
}

}  // namespace

// What a request of items asks, read from its query.
struct FeatureService::Query {
  std::size_t limit = kDefaultLimit;
  std::size_t offset = 0;
  bool on_map = false;  // crs: the map's own system
  std::optional<Box> bbox;
  bool bbox_on_map = false;
  Params kept;  // what the links to other pages carry again
};

FeatureService::FeatureService(std::string title, const JobGeometry& geometry, JobPlacement& placement,
                               const CurrentAttributes& attributes)
    : title_(std::move(title)), placement_(placement), attributes_(attributes), features_(geometry) {}

void FeatureService::StartOver() {
  const std::lock_guard lock(mutex_);
  ++generation_;
  features_.StartOver();
  blocks_[0] = {};
  blocks_[1] = {};
  misplaced_.clear();
}

void FeatureService::Add(const JobFeature& feature) {
  if (!KindOf(feature)) return;
  const std::lock_guard lock(mutex_);
  features_.Add();
  const std::size_t index = features_.size() - 1;
  if (placement_.placed() && misplaced_.empty()) Place(features_.Now()[index], index);
}

void FeatureService::Flush() {
  const std::lock_guard lock(mutex_);
  features_.Flush();
  if (placement_.Refresh()) PlaceAll();
}

void FeatureService::PlaceAll() {
  misplaced_.clear();
  blocks_[0] = {};
  blocks_[1] = {};
  if (!placement_.placed()) return;
  const JobGeometry::Snapshot features = features_.Now();
  for (std::size_t index = 0; index < features_.size() && misplaced_.empty(); ++index) {
    Place(features[index], index);
  }
}

bool FeatureService::Placed(const JobGeometry::Feature& feature, std::vector<Position>& map,
                            std::vector<Position>* globe) const {
  for (const MapPoint& kept : feature.points) {
    map.push_back(placement_.OnMap(GisPosition(feature.kind, kept)));
    if (!std::isfinite(map.back().x) || !std::isfinite(map.back().y)) return false;
    if (!globe) continue;
    globe->push_back(placement_.OnGlobe(map.back()));
    const Position at = globe->back();
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || std::fabs(at.y) > 90) return false;
  }
  return true;
}

FeatureService::Box FeatureService::BoxOf(const std::vector<Position>& points) {
  Box box = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const Position& point : points) {
    box = {std::min(box.min_x, point.x), std::min(box.min_y, point.y), std::max(box.max_x, point.x),
           std::max(box.max_y, point.y)};
  }
  return box;
}

FeatureService::Box FeatureService::Merged(const std::optional<Box>& box, const Box& more) {
  if (!box) return more;
  return {std::min(box->min_x, more.min_x), std::min(box->min_y, more.min_y), std::max(box->max_x, more.max_x),
          std::max(box->max_y, more.max_y)};
}

void FeatureService::Place(const JobGeometry::Feature& feature, std::size_t index) {
  std::vector<Position> map;
  std::vector<Position> globe;
  if (!Placed(feature, map, &globe)) {
    misplaced_ = "The job is not placed on the map: its control points place " +
                 FeatureName(GisFeature{feature.kind, {}, "", 0}, index + 1) + " off the globe.";
    return;
  }
  std::deque<Block>& blocks = blocks_[IsPoint(feature)];
  if (blocks.empty() || blocks.back().size == kBlock) {
    blocks.push_back({index, 1, BoxOf(globe), BoxOf(map)});
    return;
  }
  Block& block = blocks.back();
  ++block.size;
  block.globe = Merged(block.globe, BoxOf(globe));
  block.map = Merged(block.map, BoxOf(map));
}

std::size_t FeatureService::End(bool point, std::size_t block) const {
  const std::deque<Block>& blocks = blocks_[point];
  return block + 1 < blocks.size() ? blocks[block + 1].first : features_.size();
}

FeatureService::Box FeatureService::ExactBox(const JobGeometry::Feature& feature, bool on_map) const {
  std::vector<Position> map;
  std::vector<Position> globe;
  Placed(feature, map, on_map ? nullptr : &globe);
  return BoxOf(on_map ? map : globe);
}

std::optional<FeatureService::Box> FeatureService::Extent(
    const JobGeometry::Snapshot& features, bool point,
    const std::map<std::size_t, FeatureAttributes>& attributes) const {
  const auto withdrawn = [&](std::size_t index) {
    const auto set = attributes.find(index + 1);
    return set != attributes.end() && set->second.withdrawn;
  };
  // A block holding a withdrawn feature is told by the points of the others.
  const std::deque<Block>& blocks = blocks_[point];
  std::set<std::size_t> withdrawn_in;
  for (const auto& [number, set] : attributes) {
    if (!set.withdrawn || number < 1 || number > features_.size() || IsPoint(features[number - 1]) != point) continue;
    const auto after = std::upper_bound(blocks.begin(), blocks.end(), number - 1,
                                        [](std::size_t index, const Block& block) { return index < block.first; });
    withdrawn_in.insert(static_cast<std::size_t>(after - blocks.begin()) - 1);
  }
  std::optional<Box> extent;
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    if (!withdrawn_in.contains(block)) {
      extent = Merged(extent, blocks[block].globe);
      continue;
    }
    for (std::size_t index = blocks[block].first; index < End(point, block); ++index) {
      if (IsPoint(features[index]) == point && !withdrawn(index)) extent = Merged(extent, ExactBox(features[index], false));
    }
  }
  return extent;
}

std::string FeatureService::Geometry(const JobGeometry::Feature& feature, bool on_map) const {
  std::vector<Position> map;
  std::vector<Position> globe;
  Placed(feature, map, on_map ? nullptr : &globe);
  const double scale = on_map ? kMapUnits : kDegrees;
  const bool swapped = on_map && placement_.north_first();
  Json coordinates = Json::array();
  for (const Position& point : on_map ? map : globe) {
    const double x = Rounded(point.x, scale), y = Rounded(point.y, scale);
    coordinates.push_back(swapped ? Json::array({y, x}) : Json::array({x, y}));
  }
  if (IsPoint(feature)) return Text({{"type", "Point"}, {"coordinates", coordinates[0]}});
  return Text({{"type", "LineString"}, {"coordinates", coordinates}});
}

std::string FeatureService::Tag(const ServiceRequest& request) const {
  std::string asked = request.root + request.path;
  for (const auto& [key, value] : request.query) asked += "&" + key + "=" + value;
  // Whether the links carry the token, not the token itself.
  for (const auto& carried : request.carried) asked += "&" + carried.first;
  char hash[17];
  const auto end = std::to_chars(hash, hash + sizeof hash - 1, std::hash<std::string>()(asked), 16).ptr;
  return "\"" + std::string(hash, end) + "-" + std::to_string(generation_) + "-" + std::to_string(features_.size()) +
         "-" + std::to_string(attributes_.version()) + "-" + std::to_string(placement_.version()) + "\"";
}

ServiceAnswer FeatureService::Answer(const ServiceRequest& request) {
  const std::lock_guard lock(mutex_);
  if (placement_.Refresh()) PlaceAll();
  const std::string tag = Tag(request);
  if (!request.if_none_match.empty() && Names(request.if_none_match, tag)) {
    return {304, "", "", {{"ETag", tag}}};
  }
  ServiceAnswer answer = Route(request, features_.Now());
  if (answer.status == 200) answer.headers.emplace_back("ETag", tag);
  return answer;
}

ServiceAnswer FeatureService::Route(const ServiceRequest& request, const JobGeometry::Snapshot& features) {
  // Every query parameter that a path takes; any other is refused.
  const auto refuse_others = [&](std::set<std::string> taken) -> std::optional<ServiceAnswer> {
    taken.insert("f");
    for (const auto& [key, value] : request.query) {
      if (!taken.contains(key)) return BadParameter("There is no parameter " + key + " here.");
      if (request.query.count(key) > 1) return BadParameter("The parameter " + key + " is given more than once.");
      if (key == "f" && value != "json" && value != "geojson") {
        return BadParameter("The parameter f is json or geojson, the one format served, not " + value + ".");
      }
    }
    return std::nullopt;
  };
  std::string_view path = request.path;
  if (path.ends_with('/')) path.remove_suffix(1);
  const auto [route, rest] = [&] {
    const std::size_t slash = path.find('/', 1);
    return std::pair{path.substr(0, slash), slash == std::string_view::npos ? "" : path.substr(slash)};
  }();
  if (path.empty() || path == "/conformance" || path == "/collections" || path == "/api") {
    if (auto refusal = refuse_others({})) return *refusal;
    if (path.empty()) return Landing(request);
    if (path == "/api") return Definition(request);
    return path == "/conformance" ? Conformance(request) : Collections(request, features);
  }
  if (route != "/collections") return NotFound("There is nothing at " + std::string(kRoot) + request.path + ".");
  std::string_view id = rest.substr(1);
  std::string_view below;
  if (const std::size_t slash = id.find('/'); slash != std::string_view::npos) {
    below = id.substr(slash);
    id = id.substr(0, slash);
  }
  if (id != "lines" && id != "points") {
    return NotFound("There is no collection " + std::string(id) + ": the collections are lines and points.");
  }
  const bool point = id == "points";
  if (below.empty()) {
    if (auto refusal = refuse_others({})) return *refusal;
    return Collection(request, features, point);
  }
  if (below == "/items") {
    if (auto refusal = refuse_others({"limit", "offset", "bbox", "bbox-crs", "crs"})) return *refusal;
    return Items(request, features, point);
  }
  if (below.starts_with("/items/") && below.find('/', 7) == std::string_view::npos) {
    if (auto refusal = refuse_others({"crs"})) return *refusal;
    return Feature(request, features, point, below.substr(7));
  }
  return NotFound("There is nothing at " + std::string(kRoot) + request.path + ".");
}

ServiceAnswer FeatureService::Landing(const ServiceRequest& request) const {
  const Json landing = {
      {"title", "carvelin-view: " + title_},
      {"description", "The job " + title_ + " as the digitizer writes it: its lines and contours (lines), " +
                          "its well symbols and point markers (points)."},
      {"links", Json::array({Link(request, "", "self", kJson), Link(request, "/api", "service-desc", kOpenApi),
                             Link(request, "/conformance", "conformance", kJson),
                             Link(request, "/collections", "data", kJson)})}};
  return {200, kJson, Text(landing) + "\n", {}};
}

ServiceAnswer FeatureService::Definition(const ServiceRequest& request) const {
  const auto parameter = [](const char* name, const char* where, Json schema, const char* description) {
    return Json{{"name", name}, {"in", where}, {"required", std::string_view(where) == "path"},
                {"schema", std::move(schema)}, {"description", description}, {"style", "form"}, {"explode", false}};
  };
  const Json collection = parameter("collectionId", "path", {{"type", "string"}, {"enum", kCollectionNames}},
                                    "lines or points");
  const Json feature = parameter("featureId", "path", {{"type", "integer"}, {"minimum", 1}},
                                 "the feature's number in the job");
  const Json crs = parameter("crs", "query", {{"type", "string"}, {"format", "uri"}},
                             "the coordinate system of the answer, one of the collection's crs");
  const Json items = {
      collection,
      parameter("limit", "query",
                {{"type", "integer"}, {"minimum", 1}, {"maximum", kMostLimit}, {"default", kDefaultLimit}},
                "how many features one answer holds at most"),
      parameter("offset", "query", {{"type", "integer"}, {"minimum", 0}, {"default", 0}},
                "how many of the matching features come before the answer's first"),
      parameter("bbox", "query", {{"type", "array"}, {"minItems", 4}, {"maxItems", 6}, {"items", {{"type", "number"}}}},
                "the features that reach into the box: its lower corner's and upper corner's coordinates"),
      parameter("bbox-crs", "query", {{"type", "string"}, {"format", "uri"}}, "the coordinate system of bbox"),
      crs};
  const auto get = [](const char* summary, Json parameters, const char* type) {
    return Json{{"get",
                 {{"summary", summary},
                  {"parameters", std::move(parameters)},
                  {"responses", {{"200", {{"description", summary}, {"content", {{type, Json::object()}}}}}}}}}};
  };
  const Json definition = {
      {"openapi", "3.0.3"},
      {"info", {{"title", "carvelin-view: " + title_}, {"version", CARVELIN_VERSION}}},
      {"servers", {{{"url", request.root}}}},
      {"paths",
       {{"/", get("The landing page", Json::array(), kJson)},
        {"/api", get("This definition", Json::array(), kOpenApi)},
        {"/conformance", get("The conformance classes", Json::array(), kJson)},
        {"/collections", get("The collections", Json::array(), kJson)},
        {"/collections/{collectionId}", get("A collection", {collection}, kJson)},
        {"/collections/{collectionId}/items", get("A collection's features", items, kGeoJson)},
        {"/collections/{collectionId}/items/{featureId}", get("A feature", {collection, feature, crs}, kGeoJson)}}}};
  return {200, kOpenApi, Text(definition) + "\n", {}};
}

ServiceAnswer FeatureService::Conformance(const ServiceRequest&) const {
  const Json classes = {{"conformsTo",
                         {"http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/core",
                          "http://www.opengis.net/spec/ogcapi-features-1/1.0/conf/geojson",
                          "http://www.opengis.net/spec/ogcapi-features-2/1.0/conf/crs"}}};
  return {200, kJson, Text(classes) + "\n", {}};
}

std::optional<ServiceAnswer> FeatureService::Unplaced() const {
  const std::string& refusal = !placement_.placed() ? placement_.refusal() : misplaced_;
  if (refusal.empty()) return std::nullopt;
  return ServiceAnswer{409, "text/plain; charset=utf-8", refusal + "\n", {}};
}

std::vector<std::string> FeatureService::Systems() const {
  std::vector<std::string> systems = {JobPlacement::kCrs84};
  if (placement_.placed() && !placement_.system_uri().empty() && placement_.system_uri() != JobPlacement::kCrs84) {
    systems.push_back(placement_.system_uri());
  }
  return systems;
}

std::string FeatureService::CollectionJson(const ServiceRequest& request, const JobGeometry::Snapshot& features,
                                           bool point,
                                           const std::map<std::size_t, FeatureAttributes>& attributes) const {
  const std::string path = std::string("/collections/") + CollectionName(point);
  Json collection = {
      {"id", CollectionName(point)},
      {"title", point ? "Well symbols and point markers" : "Lines and contours"},
      {"itemType", "feature"},
      {"links", Json::array({Link(request, path, "self", kJson), Link(request, path + "/items", "items", kGeoJson)})},
      {"crs", Systems()},
      {"storageCrs", Systems().back()}};
  const std::optional<Box> extent =
      placement_.placed() && misplaced_.empty() ? Extent(features, point, attributes) : std::nullopt;
  if (extent) {
    collection["extent"] = {{"spatial",
                             {{"bbox", {{Rounded(extent->min_x, kDegrees), Rounded(extent->min_y, kDegrees),
                                        Rounded(extent->max_x, kDegrees), Rounded(extent->max_y, kDegrees)}}},
                              {"crs", JobPlacement::kCrs84}}}};
  }
  return Text(collection);
}

ServiceAnswer FeatureService::Collections(const ServiceRequest& request,
                                          const JobGeometry::Snapshot& features) const {
  const std::map<std::size_t, FeatureAttributes> attributes = attributes_.Current();
  std::string body = "{\"links\":" + Text(Json::array({Link(request, "/collections", "self", kJson)})) +
                     ",\"crs\":" + Text(Systems()) + ",\"collections\":[";
  body += CollectionJson(request, features, false, attributes) + "," +
          CollectionJson(request, features, true, attributes) + "]}\n";
  return {200, kJson, body, {}};
}

ServiceAnswer FeatureService::Collection(const ServiceRequest& request, const JobGeometry::Snapshot& features,
                                         bool point) const {
  return {200, kJson, CollectionJson(request, features, point, attributes_.Current()) + "\n", {}};
}

std::string FeatureService::FeatureJson(const JobGeometry::Snapshot& features, std::size_t index,
                                        const FeatureAttributes& attributes, bool on_map) const {
  const JobGeometry::Feature feature = features[index];
  const GisAttributes gis = GisAttributesOf(attributes);
  Json properties = {{"number", index + 1}, {"feature", KindName(feature.kind)}};
  if (IsPoint(feature)) {
    // A contour of one point is drawn as no symbol.
    const JobGeometry::Symbol* symbol = feature.symbol != 0 ? &features.symbol(feature.symbol) : nullptr;
    const std::string name = symbol ? SymbolKindName(symbol->code) : "";
    properties["kind"] = name.empty() ? Json() : Json(name);
    properties["size"] = name.empty() ? Json() : Json(SymbolSizeInches(symbol->size));
  }
  properties["elevation"] = gis.elevation ? Json(*gis.elevation) : Json();
  properties["name"] = gis.name.empty() ? Json() : Json(gis.name);
  return "{\"type\":\"Feature\",\"id\":" + std::to_string(index + 1) +
         ",\"geometry\":" + Geometry(feature, on_map) + ",\"properties\":" + Text(properties) + "}";
}

ServiceAnswer FeatureService::Items(const ServiceRequest& request, const JobGeometry::Snapshot& features,
                                    bool point) const {
  const auto value = [&](const char* key) -> const std::string* {
    const auto found = request.query.find(key);
    return found == request.query.end() ? nullptr : &found->second;
  };
  Query query;
  const std::vector<std::string> systems = Systems();
  const auto system = [&](const char* key, bool& on_map) -> std::optional<ServiceAnswer> {
    const std::string* named = value(key);
    if (!named) return std::nullopt;
    auto read = SystemNamed(*named, key, systems);
    if (ServiceAnswer* refusal = std::get_if<ServiceAnswer>(&read)) return std::move(*refusal);
    on_map = std::get<bool>(read);
    query.kept.emplace(key, *named);
    return std::nullopt;
  };
  if (auto refusal = Unplaced()) return *refusal;
  if (const std::string* limit = value("limit")) {
    const std::optional<std::size_t> number = WholeNumber(*limit);
    if (!number || *number < 1 || *number > kMostLimit) {
      return BadParameter("The parameter limit is a whole number from 1 to " + std::to_string(kMostLimit) + ", not " +
                          *limit + ".");
    }
    query.limit = *number;
    query.kept.emplace("limit", *limit);
  }
  if (const std::string* offset = value("offset")) {
    const std::optional<std::size_t> number = WholeNumber(*offset);
    if (!number) return BadParameter("The parameter offset is a whole number from 0, not " + *offset + ".");
    query.offset = *number;
  }
  if (auto refusal = system("crs", query.on_map)) return *refusal;
  if (auto refusal = system("bbox-crs", query.bbox_on_map)) return *refusal;
  if (const std::string* bbox = value("bbox")) {
    const std::vector<double> numbers = Numbers(*bbox);
    const bool heights = numbers.size() == 6;
    if (numbers.size() == 4 || heights) {
      query.bbox = Box{numbers[0], numbers[1], numbers[heights ? 3 : 2], numbers[heights ? 4 : 3]};
      if (query.bbox_on_map && placement_.north_first()) {
        query.bbox = Box{query.bbox->min_y, query.bbox->min_x, query.bbox->max_y, query.bbox->max_x};
      }
    }
    // Only longitudes may run from east to west, across the antimeridian.
    if (!query.bbox || query.bbox->min_y > query.bbox->max_y ||
        (query.bbox_on_map && query.bbox->min_x > query.bbox->max_x)) {
      return BadParameter("The parameter bbox is four numbers, the lower corner's and the upper corner's "
                          "coordinates (or six, with heights), not " + *bbox + ".");
    }
    query.kept.emplace("bbox", *bbox);
  } else {
    query.kept.erase("bbox-crs");
  }
  // Whether `test` holds of a box's ranges and the asked box's, of one of
  // the asked box's two in longitude where it runs across the antimeridian.
  const auto in_ranges = [&](const Box& box, bool (*test)(double, double, double, double)) {
    const Box& asked = *query.bbox;
    if (!test(asked.min_y, asked.max_y, box.min_y, box.max_y)) return false;
    if (asked.min_x <= asked.max_x) return test(asked.min_x, asked.max_x, box.min_x, box.max_x);
    return test(asked.min_x, 180, box.min_x, box.max_x) || test(-180, asked.max_x, box.min_x, box.max_x);
  };
  const auto meets = [&](const Box& box) { return in_ranges(box, Overlaps); };
  const auto holds = [&](const Box& box) { return in_ranges(box, Holds); };
  const std::map<std::size_t, FeatureAttributes> attributes = attributes_.Current();
  std::string body = "{\"type\":\"FeatureCollection\",\"features\":[";
  std::size_t matched = 0;
  std::size_t returned = 0;
  const std::deque<Block>& blocks = blocks_[point];
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    const Box& box = query.bbox_on_map ? blocks[block].map : blocks[block].globe;
    if (query.bbox && !meets(box)) continue;
    // Only a block at the box's edge needs each feature's points.
    const bool all_within = !query.bbox || holds(box);
    for (std::size_t index = blocks[block].first; index < End(point, block); ++index) {
      const JobGeometry::Feature feature = features[index];
      const auto set = attributes.find(index + 1);
      const bool withdrawn = set != attributes.end() && set->second.withdrawn;
      if (IsPoint(feature) != point || withdrawn) continue;
      if (!all_within && !meets(ExactBox(feature, query.bbox_on_map))) continue;
      if (matched++ < query.offset || returned == query.limit) continue;
      if (returned++ > 0) body += ',';
      body += FeatureJson(features, index, set != attributes.end() ? set->second : FeatureAttributes{}, query.on_map);
    }
  }
  const std::string path = std::string("/collections/") + CollectionName(point) + "/items";
  Params here = query.kept;
  if (query.offset > 0) here.emplace("offset", std::to_string(query.offset));
  Json links = Json::array({Link(request, path, "self", kGeoJson, here)});
  if (query.offset + returned < matched) {
    Params next = query.kept;
    next.emplace("offset", std::to_string(query.offset + returned));
    links.push_back(Link(request, path, "next", kGeoJson, next));
  }
  body += "],\"numberMatched\":" + std::to_string(matched) + ",\"numberReturned\":" + std::to_string(returned) +
          ",\"links\":" + Text(links) + "}\n";
  const std::string shown_in = query.on_map ? placement_.system_uri() : JobPlacement::kCrs84;
  return {200, kGeoJson, body, {{"Content-Crs", "<" + shown_in + ">"}}};
}

ServiceAnswer FeatureService::Feature(const ServiceRequest& request, const JobGeometry::Snapshot& features,
                                      bool point, std::string_view number) const {
  const std::string collection = CollectionName(point);
  const std::optional<std::size_t> asked = WholeNumber(number);
  const auto set_of = [&](std::size_t feature) {
    const std::map<std::size_t, FeatureAttributes> attributes = attributes_.Current();
    const auto set = attributes.find(feature);
    return set != attributes.end() ? set->second : FeatureAttributes{};
  };
  if (!asked || *asked < 1 || *asked > features_.size() || IsPoint(features[*asked - 1]) != point ||
      set_of(*asked).withdrawn) {
    return NotFound("There is no feature " + std::string(number) + " in " + collection + ".");
  }
  if (auto refusal = Unplaced()) return *refusal;
  bool on_map = false;
  if (const auto crs = request.query.find("crs"); crs != request.query.end()) {
    auto read = SystemNamed(crs->second, "crs", Systems());
    if (ServiceAnswer* refusal = std::get_if<ServiceAnswer>(&read)) return std::move(*refusal);
    on_map = std::get<bool>(read);
  }
  std::string body = FeatureJson(features, *asked - 1, set_of(*asked), on_map);
  body.pop_back();
  const std::string path = "/collections/" + collection;
  body += ",\"links\":" +
          Text(Json::array({Link(request, path + "/items/" + std::to_string(*asked), "self", kGeoJson),
                            Link(request, path, "collection", kJson)})) +
          "}\n";
  const std::string shown_in = on_map ? placement_.system_uri() : JobPlacement::kCrs84;
  return {200, kGeoJson, body, {{"Content-Crs", "<" + shown_in + ">"}}};
}

}  // namespace carvelin
