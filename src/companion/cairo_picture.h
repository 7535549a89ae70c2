#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <span>
#include <string_view>

#include "companion/page.h"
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

// Where a page's bytes go as cairo makes them.
using PageBytes = std::function<void(std::string_view bytes)>;

// Enough that a part's document costs nothing beside its shapes; few
// enough that each of the parts drawn at once holds a megabyte or two.
inline constexpr std::size_t kSvgPointsPerPart = 25'000;

// SVG readers built on libxml2 (rsvg-convert, and the programs that draw
// with it) refuse a file of some ten megabytes whose elements' path data
// run to tens of kilobytes each ("Huge input lookup"). A few hundred
// points to a stroke keep each element to a few kilobytes.
inline constexpr std::size_t kSvgPointsPerStroke = 512;

// How RenderPage draws. The defaults draw fastest; the same page drawn
// the other ways looks the same.
struct PageDrawing {
  // SVG and PDF: as for DrawMap; SVG at most kSvgPointsPerStroke.
  std::size_t points_per_stroke = kPointsPerStroke;
  // PNG: bands of the page's rows drawn at once, each on a thread of its
  // own while the job is read; 0: one for each processor, up to 16.
  unsigned png_bands = 0;
  // SVG: the points of the shapes that cairo holds in memory at most, as
  // one document of a part of the map.
  std::size_t svg_points_per_part = kSvgPointsPerPart;
  // SVG: parts drawn at once, each on a thread of its own while the job is
  // read; 0: one for each processor, up to 4.
  unsigned svg_threads = 0;
};

// The whole page of `picture` in `format`, drawn with cairo: the picture
// is read once for its extent and once to draw it, and the bytes go to
// `out` as they are made.
void RenderPage(const Picture& picture, PictureFormat format, const PageBytes& out,
                const PageDrawing& drawing = {});

// A colour of ink, each part from 0 to 1.
struct Ink {
  double red = 0;
  double green = 0;
  double blue = 0;
};

// An SVG document of `shapes` drawn about the map's origin as a page draws
// them, in `ink` on nothing, `half_width` inches each way from it: a
// symbol's drawing, for a GIS to place at each of its points.
std::string SymbolSvg(std::span<const Shape> shapes, double half_width, Ink ink);

}  // namespace carvelin
