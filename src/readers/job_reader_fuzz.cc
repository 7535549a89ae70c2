// libFuzzer target: any bytes either read or get a ReadError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "readers/job_reader.h"
#include "readers/read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    carvelin::ReadJob(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const carvelin::ReadError&) {
  }
  return 0;
}
