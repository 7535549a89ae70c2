// libFuzzer target: any file given to --gcp-file gives control points or
// one GisError that names its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "gis/georeference.h"
#include "gis/gis_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    carvelin::ParseControlPointFile(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const carvelin::GisError& error) {
    if (std::string_view(error.what()).substr(0, 5) != "line ") std::abort();
  }
  return 0;
}
