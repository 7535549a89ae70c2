// libFuzzer target: any bytes either read and draw as an SVG page, or get
// one message (a ReadError or a PictureError), with work and memory in
// proportion to the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "companion/cairo_picture.h"
#include "companion/picture.h"
#include "readers/job_source.h"
#include "readers/read_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  carvelin::JobSource job([bytes](const carvelin::JobSource::Pieces& piece) { piece(bytes); });
  try {
    carvelin::RenderPage(carvelin::Picture(job), carvelin::PictureFormat::kSvg, [](std::string_view) {});
  } catch (const carvelin::ReadError&) {
  } catch (const carvelin::PictureError&) {
  }
  return 0;
}
