// libFuzzer target: any body a client posts to /calibration gives a change
// or one line that says what is wrong with it, never a crash; the map
// coordinates it types are read as numbers or degrees within their range,
// or refused with one line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "view/calibration_requests.h"
#include "view/map_coordinates.h"

namespace {

void CheckLine(const std::string& line) {
  if (line.empty() || line.find('\n') != std::string::npos) std::abort();
}

void CheckRead(const std::variant<double, std::string>& read, double most) {
  if (const std::string* fault = std::get_if<std::string>(&read)) return CheckLine(*fault);
  if (!std::isfinite(std::get<double>(read)) || std::fabs(std::get<double>(read)) > most) std::abort();
}

void CheckMap(const carvelin::TypedMapPoint& map) {
  using carvelin::AngleAxis;
  if (map.degrees) {
    CheckRead(carvelin::ReadAngle(map.first, AngleAxis::kLongitude), 180);
    CheckRead(carvelin::ReadAngle(map.second, AngleAxis::kLatitude), 90);
  } else {
    CheckRead(carvelin::ReadMapNumber(map.first, "the easting"), HUGE_VAL);
    CheckRead(carvelin::ReadMapNumber(map.second, "the northing"), HUGE_VAL);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto read = carvelin::ReadCalibrationRequest(body);
  if (const std::string* fault = std::get_if<std::string>(&read)) {
    CheckLine(*fault);
    return 0;
  }
  const carvelin::CalibrationChange& change = std::get<carvelin::CalibrationRequest>(read).change;
  if (const auto* add = std::get_if<carvelin::AddControlPoint>(&change)) CheckMap(add->map);
  if (const auto* set = std::get_if<carvelin::SetControlPoint>(&change); set && set->map) CheckMap(*set->map);
  // The text as it is, typed as degrees of either axis too.
  CheckMap({std::string(body), std::string(body), true});
  return 0;
}
