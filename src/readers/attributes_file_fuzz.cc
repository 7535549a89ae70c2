// libFuzzer target: any file beside a job gives its rows or one ReadError
// that names its line; rows once written read back as they were written
// (the first writing may round a number to the seven digits of the files).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "readers/attributes_file.h"
#include "readers/read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const auto read = carvelin::ParseAttributes(std::string_view(reinterpret_cast<const char*>(data), size));
    const auto written = carvelin::ParseAttributes(carvelin::AttributesText(read));
    if (carvelin::ParseAttributes(carvelin::AttributesText(written)) != written) std::abort();
  } catch (const carvelin::ReadError& error) {
    if (std::string_view(error.what()).substr(0, 5) != "line ") std::abort();
  }
  return 0;
}
