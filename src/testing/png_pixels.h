#pragma once

// Test support: a PNG picture read back as its pixels, as the tests of
// carvelin-plot's pictures and of QGIS's drawings of a GeoPackage look at
// them.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace carvelin {

// A picture as its pixels: how dark each one is, over a white page.
class Pixels {
 public:
  explicit Pixels(const std::string& png)
      : surface_(cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy) {
    EXPECT_EQ(cairo_surface_status(surface_.get()), CAIRO_STATUS_SUCCESS) << png;
    cairo_surface_flush(surface_.get());
  }

  int width() const { return cairo_image_surface_get_width(surface_.get()); }
  int height() const { return cairo_image_surface_get_height(surface_.get()); }

  // 0 for black to 255 for white: the green of the pixel laid on white.
  int Lightness(int x, int y) const { return Colour(x, y)[1]; }

  // The pixel's red, green and blue laid on white, each from 0 to 255.
  std::array<int, 3> Colour(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return {255, 255, 255};
    const std::uint32_t pixel = Pixel(x, y);
    const int alpha = has_alpha() ? static_cast<int>(pixel >> 24) : 255;
    return {std::min(255, static_cast<int>(pixel >> 16 & 0xff) + 255 - alpha),
            std::min(255, static_cast<int>(pixel >> 8 & 0xff) + 255 - alpha),
            std::min(255, static_cast<int>(pixel & 0xff) + 255 - alpha)};
  }

  // The darkest pixel within `reach` pixels of (x, y) either way.
  int DarkestAround(double x, double y, int reach) const {
    int darkest = 255;
    const int cx = static_cast<int>(std::floor(x));
    const int cy = static_cast<int>(std::floor(y));
    for (int dy = -reach; dy <= reach; ++dy) {
      for (int dx = -reach; dx <= reach; ++dx) darkest = std::min(darkest, Lightness(cx + dx, cy + dy));
    }
    return darkest;
  }

 private:
  bool has_alpha() const { return cairo_image_surface_get_format(surface_.get()) == CAIRO_FORMAT_ARGB32; }
  std::uint32_t Pixel(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_.get()) + y * cairo_image_surface_get_stride(surface_.get());
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }

  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
};

}  // namespace carvelin
