// libFuzzer target: simplify or merge any lines with any tolerance. A
// tolerance that is none gets a GisError; every other one cleans, without
// undefined behaviour at any coordinate a job's file can hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gis/cleaning.h"
#include "gis/gis_error.h"

namespace {

// Takes `value`'s bytes from the front of the input; false when too few are left.
template <typename Value>
bool Take(const std::uint8_t*& data, std::size_t& size, Value& value) {
  if (size < sizeof value) return false;
  std::memcpy(&value, data, sizeof value);
  data += sizeof value;
  size -= sizeof value;
  return true;
}

constexpr carvelin::FeatureKind kKinds[] = {carvelin::FeatureKind::kLine, carvelin::FeatureKind::kContour,
                                            carvelin::FeatureKind::kPenPath, carvelin::FeatureKind::kWellSymbol};

}  // namespace

// The input: a byte choosing the cleaning, the tolerance's eight bytes,
// then features, each a byte of kind and point count and its points as
// pairs of floats (the job's files hold single precision).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t cleaning = 0;
  double tolerance = 0;
  if (!Take(data, size, cleaning) || !Take(data, size, tolerance)) return 0;
  std::vector<carvelin::GisFeature> features;
  std::uint8_t shape = 0;
  while (Take(data, size, shape)) {
    carvelin::GisFeature feature{kKinds[shape % 4], {}, "", 0};
    const std::size_t points = shape % 4 == 3 ? 1 : 2 + (shape >> 2) % 16;
    for (std::size_t i = 0; i < points; ++i) {
      float x = 0, y = 0;
      if (!Take(data, size, x) || !Take(data, size, y)) break;
      if (std::isfinite(x) && std::isfinite(y)) feature.points.push_back({x, y});
    }
    if (!feature.points.empty()) features.push_back(std::move(feature));
  }
  try {
    if (cleaning % 2 == 0) {
      carvelin::Merge(features, tolerance);
    } else {
      carvelin::Simplify(features, tolerance);
    }
  } catch (const carvelin::GisError&) {
  }
  return 0;
}
