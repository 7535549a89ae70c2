// Random scripts for tablet-sim: every one is read or refused with a line
// number, and what is read keeps to the script's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tablet/tablet_script.h"

namespace {

void RequireInRange(const carvelin::ScriptPoint& point) {
  if (point.x < 0 || point.x > carvelin::kMaxScriptCoordinate || point.y < 0 ||
      point.y > carvelin::kMaxScriptCoordinate || point.button < 0 ||
      point.button > carvelin::kMaxScriptButton) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const carvelin::TabletScript script = carvelin::ParseTabletScript(text);
    for (const auto& click : script.clicks) RequireInRange(click);
    for (const auto& stroke : script.strokes) {
      for (const auto& point : stroke) RequireInRange(point);
    }
  } catch (const carvelin::ScriptError& error) {
    if (!std::string_view(error.what()).starts_with("line ")) std::abort();
  }
  return 0;
}
