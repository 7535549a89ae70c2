// libFuzzer target: any bytes either read and draw as an SVG page, or get
// one message (a ReadError or a PictureError), with work and memory in
// proportion to the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "companion/cairo_picture.h"
#include "companion/picture.h"
#include "readers/job_reader.h"
#include "readers/read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const carvelin::Job job = carvelin::ReadJob(std::string_view(reinterpret_cast<const char*>(data), size));
    carvelin::RenderPage(carvelin::PictureOf(job), carvelin::PictureFormat::kSvg);
  } catch (const carvelin::ReadError&) {
  } catch (const carvelin::PictureError&) {
  }
  return 0;
}
