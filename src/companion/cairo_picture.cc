#include "companion/cairo_picture.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <exception>
#include <memory>

#include "companion/file_name.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

constexpr double kPointsPerInch = 72;
constexpr double kLineWidth = 0.007;  // inches: half a point
constexpr double kTextSize = 0.14;

class CairoCanvas : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {
    cairo_set_line_width(cr_, kLineWidth);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_select_font_face(cr_, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, kTextSize);
  }

  void MoveTo(double x, double y) override { cairo_move_to(cr_, x, y); }
  void LineTo(double x, double y) override { cairo_line_to(cr_, x, y); }
  // The page's y runs down, so the map's counterclockwise is cairo's
  // negative direction.
  void Arc(double x, double y, double radius, double start, double end) override {
    cairo_arc_negative(cr_, x, y, radius, -start, -end);
  }
  void ClosePath() override { cairo_close_path(cr_); }
  void Stroke() override { cairo_stroke(cr_); }
  void Fill() override {
    cairo_fill_preserve(cr_);
    cairo_stroke(cr_);
  }
  void Text(double x, double y, const std::string& text) override {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, text.c_str(), &extents);
    cairo_move_to(cr_, x - extents.x_advance / 2, y);
    cairo_show_text(cr_, text.c_str());
  }

 private:
  cairo_t* cr_;
};

// Where cairo hands the page's bytes. A failure to take them (a full disk)
// may not pass through cairo: it is kept, cairo is told of a write error,
// and the failure is thrown again once cairo has returned.
struct Destination {
  const PageBytes& out;
  std::exception_ptr failure;

  void ThrowAnyFailure() const {
    if (failure) std::rethrow_exception(failure);
  }
};

cairo_status_t HandOn(void* closure, const unsigned char* data, unsigned int length) {
  auto* destination = static_cast<Destination*>(closure);
  try {
    destination->out(std::string_view(reinterpret_cast<const char*>(data), length));
  } catch (...) {
    destination->failure = std::current_exception();
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

std::string Inches(double length) { return NumberText::Trimmed(static_cast<float>(length)); }

void Check(cairo_status_t status, const PageLayout& layout) {
  if (status == CAIRO_STATUS_SUCCESS) return;
  throw PictureError("cannot draw a page of " + Inches(layout.width()) + " by " +
                     Inches(layout.height()) + " inches: " + cairo_status_to_string(status));
}

Surface CreateSurface(PictureFormat format, const PageLayout& layout, Destination& destination) {
  void* const closure = &destination;
  const double width = layout.width() * kPointsPerInch;
  const double height = layout.height() * kPointsPerInch;
  if (format == PictureFormat::kSvg) {
    return {cairo_svg_surface_create_for_stream(HandOn, closure, width, height), cairo_surface_destroy};
  }
  if (format == PictureFormat::kPdf) {
    return {cairo_pdf_surface_create_for_stream(HandOn, closure, width, height), cairo_surface_destroy};
  }
  const double pixels_wide = std::ceil(layout.width() * kPngPixelsPerInch);
  const double pixels_high = std::ceil(layout.height() * kPngPixelsPerInch);
  // Cairo's largest image.
  constexpr double kMostPixels = 32767;
  if (pixels_wide > kMostPixels || pixels_high > kMostPixels) {
    throw PictureError("a page of " + Inches(layout.width()) + " by " + Inches(layout.height()) +
                       " inches is too large for a PNG at 96 pixels to the inch; write SVG or PDF");
  }
  return {cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(pixels_wide),
                                     static_cast<int>(pixels_high)),
          cairo_surface_destroy};
}

}  // namespace

std::optional<PictureFormat> PictureFormatOf(std::string_view file_name) {
  const std::string extension = LowerCaseExtension(file_name);
  if (extension == "svg") return PictureFormat::kSvg;
  if (extension == "png") return PictureFormat::kPng;
  if (extension == "pdf") return PictureFormat::kPdf;
  return std::nullopt;
}

void RenderPage(const Picture& picture, PictureFormat format, const PageBytes& out,
                std::size_t points_per_stroke) {
  const PageLayout layout(ExtentOf(picture));
  Destination destination{out, nullptr};
  Surface surface = CreateSurface(format, layout, destination);
  Check(cairo_surface_status(surface.get()), layout);
  Context cr(cairo_create(surface.get()), cairo_destroy);
  const double units_per_inch = format == PictureFormat::kPng ? kPngPixelsPerInch : kPointsPerInch;
  cairo_scale(cr.get(), units_per_inch, units_per_inch);
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  CairoCanvas canvas(cr.get());
  DrawPage(canvas, picture, layout, points_per_stroke);
  Check(cairo_status(cr.get()), layout);
  if (format == PictureFormat::kPng) {
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), HandOn, &destination);
    destination.ThrowAnyFailure();
    Check(written, layout);
  }
  cairo_surface_finish(surface.get());
  destination.ThrowAnyFailure();
  Check(cairo_surface_status(surface.get()), layout);
}

}  // namespace carvelin
