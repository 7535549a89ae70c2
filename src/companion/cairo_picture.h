#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "companion/picture.h"

namespace carvelin {

enum class PictureFormat { kSvg, kPng, kPdf };

// The format an output file's name asks for: .svg, .png or .pdf, in any
// case; nothing for another name.
std::optional<PictureFormat> PictureFormatOf(std::string_view file_name);

// Raster pictures have this many pixels to the inch.
inline constexpr double kPngPixelsPerInch = 96;

// A picture that cairo could not make, with cairo's reason.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of the whole page of `picture` in `format`, drawn with cairo.
std::string RenderPage(const Picture& picture, PictureFormat format);

}  // namespace carvelin
