// libFuzzer target: any points file, or file given to --gcp-file, gives
// control points or one FitError that names its line; what it gives is
// written and read back as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fit/fit.h"
#include "fit/points_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace carvelin;
  PointsFile file;
  try {
    file = ParsePointsFile(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const FitError& error) {
    if (std::string_view(error.what()).substr(0, 5) != "line ") std::abort();
    return 0;
  }
  const PointsFile back = ParsePointsFile(PointsFileText(file));
  const auto same = [](const CalibrationPoint& a, const CalibrationPoint& b) {
    return a.enabled == b.enabled && a.point.tablet.x == b.point.tablet.x && a.point.tablet.y == b.point.tablet.y &&
           a.point.map.x == b.point.map.x && a.point.map.y == b.point.map.y;
  };
  if (back.system != file.system || back.fit != file.fit.value_or(FitKind::kAffine) ||
      !std::equal(back.points.begin(), back.points.end(), file.points.begin(), file.points.end(), same)) {
    std::abort();
  }
  return 0;
}
