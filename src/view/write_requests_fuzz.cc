// libFuzzer target: any body a client posts gives a write or one line that
// says what is wrong with it, never a crash; an elevation that comes
// through is finite, and a line is one line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "view/write_requests.h"

namespace {

void CheckLine(const std::string& line) {
  if (line.empty() || line.find('\n') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto set = carvelin::ReadSetRequest(body);
  if (const std::string* fault = std::get_if<std::string>(&set)) {
    CheckLine(*fault);
  } else {
    for (const carvelin::AttributeEdit& edit : std::get<carvelin::SetRequest>(set).edits) {
      if (edit.elevation && *edit.elevation && !std::isfinite(**edit.elevation)) std::abort();
    }
  }
  const auto profile = carvelin::ReadProfileRequest(body);
  if (const std::string* fault = std::get_if<std::string>(&profile)) {
    CheckLine(*fault);
  } else {
    const auto& read = std::get<carvelin::ProfileRequest>(profile);
    for (const double value : {read.from.x, read.from.y, read.to.x, read.to.y}) {
      if (!std::isfinite(value)) std::abort();
    }
  }
  const auto version = carvelin::ReadVersionRequest(body);
  if (const std::string* fault = std::get_if<std::string>(&version)) CheckLine(*fault);
  return 0;
}
