// libFuzzer target: any bytes either read or get a ReadError, and the same
// features and the same error whether they come whole or in pieces (the
// first byte sets the size of the pieces).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "readers/job_stream.h"
#include "testing/job_test_support.h"
#include "readers/read_error.h"

namespace {

std::string Outcome(std::string_view bytes, std::size_t piece) {
  carvelin::JobStream stream;
  std::string text;
  const carvelin::FeatureSink describe = [&](const carvelin::JobFeature& feature) {
    text += carvelin::job_test::Describe(feature);
  };
  try {
    for (std::size_t at = 0; at < bytes.size(); at += piece) stream.Feed(bytes.substr(at, piece), describe);
    stream.Finish(describe);
  } catch (const carvelin::ReadError& error) {
    return text + error.what();
  }
  return text + stream.EndWarning();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (Outcome(bytes, bytes.size() + 1) != Outcome(bytes, piece)) std::abort();
  return 0;
}
