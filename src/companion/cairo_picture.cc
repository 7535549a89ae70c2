#include "companion/cairo_picture.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "companion/file_name.h"
#include "platform/interrupt.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

constexpr double kPointsPerInch = 72;
constexpr double kLineWidth = 0.007;  // inches: half a point
constexpr double kTextSize = 0.14;
// A band of a PNG page is worth a thread of its own from this height.
constexpr int kFewestRowsInABand = 64;
// SVG parts drawn at once: each holds its shapes and its document until
// its turn to be written.
constexpr unsigned kMostSvgThreads = 4;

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

// Cairo keeps coordinates in 24.8 fixed point: beyond 8388607 points (some
// 116,500 inches) they wrap round, and a page comes out empty or folded.
constexpr double kMostPageInches = 100000;
// Cairo's widest image, and what a desktop's viewers open.
constexpr double kMostPngSide = 32767;
constexpr double kMostPngPixels = 100e6;
// A PNG's page is all one ink on white, so a pixel holds only how much
// paper shows: one byte, a quarter of a colour pixel, which cairo writes
// as a grayscale PNG.
constexpr cairo_format_t kPngPixels = CAIRO_FORMAT_A8;

void RefuseUndrawablePage(const PageLayout& layout) {
  if (!(layout.width() <= kMostPageInches && layout.height() <= kMostPageInches)) {
    throw PictureError("the map spans more than the 100000 inches a side that a page can hold");
  }
}

Surface CreateSurface(PictureFormat format, const PageLayout& layout, Destination& destination) {
  void* const closure = &destination;
  const double width = layout.width() * kPointsPerInch;
  const double height = layout.height() * kPointsPerInch;
  if (format == PictureFormat::kSvg) {
    return {cairo_svg_surface_create_for_stream(HandOn, closure, width, height), cairo_surface_destroy};
  }
  if (format == PictureFormat::kPdf) {
    Surface pdf(cairo_pdf_surface_create_for_stream(HandOn, closure, width, height), cairo_surface_destroy);
    // Cairo dates a PDF by the clock unless it is told a date; told none,
    // it leaves the date out, and the same job makes the same file.
    cairo_pdf_surface_set_metadata(pdf.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
    return pdf;
  }
  const double pixels_wide = std::ceil(layout.width() * kPngPixelsPerInch);
  const double pixels_high = std::ceil(layout.height() * kPngPixelsPerInch);
  if (pixels_wide > kMostPngSide || pixels_high > kMostPngSide ||
      pixels_wide * pixels_high > kMostPngPixels) {
    throw PictureError("a page of " + Inches(layout.width()) + " by " + Inches(layout.height()) +
                       " inches is too large for a PNG at 96 pixels to the inch (32767 pixels a "
                       "side and 100 million in all); write SVG or PDF");
  }
  return {cairo_image_surface_create(kPngPixels, static_cast<int>(pixels_wide), static_cast<int>(pixels_high)),
          cairo_surface_destroy};
}

// Draws in the page's one ink from here on. A PNG's pixels are how much
// paper shows (see kPngPixels): its ink clears them by as much as it
// covers, which leaves each pixel as black ink over white would.
void UseInk(cairo_t* cr, PictureFormat format) {
  if (format == PictureFormat::kPng) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  } else {
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
}

// A context on a page's surface, its units inches, drawing in its ink; on
// a white page when `paint`.
Context StartPage(cairo_surface_t* surface, PictureFormat format, const PageLayout& layout, bool paint) {
  Check(cairo_surface_status(surface), layout);
  Context cr(cairo_create(surface), cairo_destroy);
  const double units_per_inch = format == PictureFormat::kPng ? kPngPixelsPerInch : kPointsPerInch;
  cairo_scale(cr.get(), units_per_inch, units_per_inch);
  if (paint) {
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
  }
  UseInk(cr.get(), format);
  return cr;
}

void Finish(cairo_surface_t* surface, const Destination& destination, const PageLayout& layout) {
  cairo_surface_finish(surface);
  destination.ThrowAnyFailure();
  Check(cairo_surface_status(surface), layout);
}

// Cairo keeps the whole text of an SVG page in memory until the page is
// finished. A large map is therefore drawn as several SVG documents of the
// same page, each with a part of the shapes, and their bodies are written
// one after the other into one document: the head of the first, the body
// of each, and the end. The bodies share the page's coordinates, so the
// page draws as one document of all the shapes would.
class SvgParts {
 public:
  explicit SvgParts(const PageBytes& out) : out_(out) {}

  void Add(std::string_view document) {
    const std::size_t start_tag = document.find("<svg");
    const std::size_t body = start_tag == std::string_view::npos ? start_tag : document.find('>', start_tag);
    const std::size_t end = document.rfind("</svg>");
    if (body == std::string_view::npos || end == std::string_view::npos || end < body) {
      throw PictureError("cairo wrote an SVG document of a form not known");
    }
    if (parts_ == 0) out_(document.substr(0, body + 1));
    Body(document.substr(body + 1, end - body - 1));
  }
  void End() { out_("</svg>\n"); }

 private:
  // Cairo numbers a surface (<g id="surface34">) from a count of every
  // surface the process has made, so the number would change with what was
  // drawn before and with which part's thread made its surface first: each
  // part's surface is numbered by its place in the page instead.
  void Body(std::string_view body) {
    constexpr std::string_view kSurface = "<g id=\"surface";
    const std::size_t surface = body.find(kSurface);
    const std::size_t number = surface == std::string_view::npos ? surface : surface + kSurface.size();
    const std::size_t after = body.find('"', number);
    if (after == std::string_view::npos) throw PictureError("cairo wrote an SVG document of a form not known");
    out_(body.substr(0, number));
    out_(NumberText::Trimmed(static_cast<float>(++parts_)));
    out_(body.substr(after));
  }

  const PageBytes& out_;
  int parts_ = 0;
};

// One SVG document of a part of the map, collected in memory.
class SvgPart {
 public:
  SvgPart(const PageLayout& layout, bool first, std::size_t points_per_stroke)
      : layout_(layout),
        surface_(CreateSurface(PictureFormat::kSvg, layout, destination_)),
        cr_(StartPage(surface_.get(), PictureFormat::kSvg, layout, first)),
        canvas_(cr_.get()),
        drawing_(canvas_, layout, points_per_stroke) {}

  std::size_t points() const { return points_; }
  void Add(const Shape& shape) {
    drawing_.Add(shape);
    points_ += shape.points.size();
  }
  // The document, with the strip below the map when `last`.
  std::string Finish(bool last) {
    drawing_.Finish();
    if (last) DrawStrip(canvas_, layout_);
    Check(cairo_status(cr_.get()), layout_);
    carvelin::Finish(surface_.get(), destination_, layout_);
    return std::move(text_);
  }

 private:
  const PageLayout& layout_;
  std::string text_;
  const PageBytes collect_ = [this](std::string_view bytes) { text_ += bytes; };
  Destination destination_{collect_, nullptr};
  Surface surface_;
  Context cr_;
  CairoCanvas canvas_;
  MapDrawing drawing_;
  std::size_t points_ = 0;
};

// Shapes handed from the thread that reads the job to one that draws
// them, many at a time and in one piece of memory: a shape's points made
// and freed on different threads would keep the two waiting for each
// other's memory.
class ShapeBatch {
 public:
  // Enough that handing a batch on costs nothing beside drawing it, few
  // enough that the batches waiting in every band are nothing beside the
  // page: contours run to hundreds of points.
  static constexpr std::size_t kShapes = 256;
  static constexpr std::size_t kPoints = 2048;

  bool full() const { return shapes_.size() >= kShapes || points_.size() >= kPoints; }
  bool empty() const { return shapes_.empty(); }

  void Add(const Shape& shape) {
    shapes_.push_back({shape.kind, shape.closed, shape.filled, shape.radius, shape.start_angle,
                       shape.end_angle, points_.size(), shape.points.size()});
    points_.insert(points_.end(), shape.points.begin(), shape.points.end());
  }

  // Hands each shape to `draw`, filled again into `shape`.
  template <typename Draw>
  void Each(Shape& shape, const Draw& draw) const {
    for (const Entry& entry : shapes_) {
      shape.kind = entry.kind;
      shape.closed = entry.closed;
      shape.filled = entry.filled;
      shape.radius = entry.radius;
      shape.start_angle = entry.start_angle;
      shape.end_angle = entry.end_angle;
      shape.points.assign(points_.begin() + static_cast<std::ptrdiff_t>(entry.first),
                          points_.begin() + static_cast<std::ptrdiff_t>(entry.first + entry.count));
      draw(shape);
    }
  }

 private:
  struct Entry {
    Shape::Kind kind;
    bool closed;
    bool filled;
    float radius;
    float start_angle;
    float end_angle;
    std::size_t first;
    std::size_t count;
  };

  std::vector<Entry> shapes_;
  std::vector<MapPoint> points_;
};

// A part's document drawn on a thread of its own.
class PartOnItsThread {
 public:
  explicit PartOnItsThread(std::function<std::string()> draw)
      : thread_(StartThreadWithoutStopSignals([this, draw = std::move(draw)] { Draw(draw); })) {}
  ~PartOnItsThread() {
    if (thread_.joinable()) thread_.join();
  }
  PartOnItsThread(const PartOnItsThread&) = delete;
  PartOnItsThread& operator=(const PartOnItsThread&) = delete;

  // Waits for the document; throws what drawing it failed with.
  std::string Document() {
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return std::move(document_);
  }

 private:
  void Draw(const std::function<std::string()>& draw) {
    try {
      document_ = draw();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  std::string document_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// Draws an SVG page as documents of parts of the map (see SvgParts), each
// on a thread of its own while the job is read, `threads` at most at once
// (0: one for each processor, up to kMostSvgThreads): most of the time of
// an SVG goes to cairo's printing of each coordinate. The parts are those
// of one thread, and so is the page, byte for byte.
void DrawSvgInParts(const Picture& picture, const PageLayout& layout, const PageBytes& out,
                    const PageDrawing& drawing) {
  const unsigned threads = drawing.svg_threads != 0
                               ? drawing.svg_threads
                               : std::clamp(std::thread::hardware_concurrency(), 1u, kMostSvgThreads);
  SvgParts parts(out);
  std::deque<std::unique_ptr<PartOnItsThread>> drawn;
  ShapeBatch shapes;
  std::size_t points = 0;
  bool first = true;
  const auto draw = [&](bool last) {
    drawn.push_back(std::make_unique<PartOnItsThread>([&layout, &drawing, first, last, part_shapes = std::move(shapes)] {
      SvgPart part(layout, first, std::min(drawing.points_per_stroke, kSvgPointsPerStroke));
      Shape shape;
      part_shapes.Each(shape, [&part](const Shape& each) { part.Add(each); });
      return part.Finish(last);
    }));
    shapes = ShapeBatch();
    points = 0;
    first = false;
    while (drawn.size() > (last ? 0 : threads)) {
      parts.Add(drawn.front()->Document());
      drawn.pop_front();
    }
  };
  picture.Draw([&](const Shape& shape) {
    if (points >= drawing.svg_points_per_part) draw(false);
    shapes.Add(shape);
    points += shape.points.size();
  });
  draw(true);
  parts.End();
}

class ShapeQueue {
 public:
  void Push(ShapeBatch batch) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return batches_.size() < kMostBatches; });
    batches_.push_back(std::move(batch));
    ready_.notify_one();
  }
  // The next batch; false once the queue is closed and empty.
  bool Pop(ShapeBatch& batch) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !batches_.empty() || closed_; });
    if (batches_.empty()) return false;
    batch = std::move(batches_.front());
    batches_.pop_front();
    room_.notify_one();
    return true;
  }
  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }

 private:
  // Few enough that the shapes waiting in all the bands are nothing beside
  // the page, enough that a band seldom waits for the reader.
  static constexpr std::size_t kMostBatches = 4;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<ShapeBatch> batches_;
  bool closed_ = false;
};

// Rows of a PNG page drawn on a thread of their own, through a surface of
// their own on the page's pixels: cairo draws every pixel from the shapes
// alone, so a band draws its rows as the whole page would.
class Band {
 public:
  Band(cairo_surface_t* page, int top, int bottom, const PageLayout& layout)
      : top_(top),
        bottom_(bottom),
        surface_(cairo_image_surface_create_for_data(
                     cairo_image_surface_get_data(page) + static_cast<std::ptrdiff_t>(top) *
                                                             cairo_image_surface_get_stride(page),
                     kPngPixels, cairo_image_surface_get_width(page), bottom - top,
                     cairo_image_surface_get_stride(page)),
                 cairo_surface_destroy),
        thread_(StartThreadWithoutStopSignals([this, &layout] { Draw(layout); })) {}

  ~Band() { Finish(); }
  Band(const Band&) = delete;
  Band& operator=(const Band&) = delete;

  // Whether a shape that covers these rows of pixels reaches into the band.
  bool Meets(double first_row, double last_row) const { return last_row >= top_ && first_row < bottom_; }

  void Take(const Shape& shape) {
    pending_.Add(shape);
    if (!pending_.full()) return;
    queue_.Push(std::move(pending_));
    pending_ = ShapeBatch();
  }

  // Draws what is left and waits for the thread; throws what it failed with.
  void Finish() {
    if (!thread_.joinable()) return;
    if (!pending_.empty()) queue_.Push(std::move(pending_));
    pending_ = ShapeBatch();
    queue_.Close();
    thread_.join();
  }
  void ThrowAnyFailure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void Draw(const PageLayout& layout) {
    try {
      const Context cr(cairo_create(surface_.get()), cairo_destroy);
      cairo_translate(cr.get(), 0, -top_);
      cairo_scale(cr.get(), kPngPixelsPerInch, kPngPixelsPerInch);
      UseInk(cr.get(), PictureFormat::kPng);
      CairoCanvas canvas(cr.get());
      // A raster is drawn fastest one shape to a stroke.
      MapDrawing drawing(canvas, layout, 1);
      ShapeBatch batch;
      Shape shape{Shape::Kind::kPath, {}};
      while (queue_.Pop(batch)) batch.Each(shape, [&](const Shape& s) { drawing.Add(s); });
      drawing.Finish();
      Check(cairo_status(cr.get()), layout);
      cairo_surface_flush(surface_.get());
    } catch (...) {
      failure_ = std::current_exception();
      // The reader may wait for room in the queue.
      ShapeBatch ignored;
      while (queue_.Pop(ignored)) {
      }
    }
  }

  int top_;
  int bottom_;
  Surface surface_;
  ShapeQueue queue_;
  ShapeBatch pending_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The rows of pixels a shape covers, with room for the line's width and
// its antialiased edge.
std::pair<double, double> RowsOf(const Shape& shape, const PageLayout& layout) {
  double top = std::numeric_limits<double>::infinity();
  double bottom = -top;
  for (const MapPoint& p : shape.points) {
    top = std::min(top, layout.PageY(p.y));
    bottom = std::max(bottom, layout.PageY(p.y));
  }
  const double reach = shape.radius + kLineWidth;
  return {(top - reach) * kPngPixelsPerInch - 1, (bottom + reach) * kPngPixelsPerInch + 1};
}

// Draws the map of a PNG page in `bands` bands of its rows at once (0: one
// for each processor, up to 16), each shape in every band it reaches into.
void DrawInBands(cairo_surface_t* page, const Picture& picture, const PageLayout& layout, unsigned bands) {
  if (bands == 0) bands = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  const int height = cairo_image_surface_get_height(page);
  const int count = std::max(1, std::min(static_cast<int>(bands), height / kFewestRowsInABand));
  std::vector<std::unique_ptr<Band>> drawn;
  for (int i = 0; i < count; ++i) {
    drawn.push_back(std::make_unique<Band>(page, height * i / count, height * (i + 1) / count, layout));
  }
  picture.Draw([&](const Shape& shape) {
    const auto [first, last] = RowsOf(shape, layout);
    for (const std::unique_ptr<Band>& band : drawn) {
      if (band->Meets(first, last)) band->Take(shape);
    }
  });
  for (const std::unique_ptr<Band>& band : drawn) band->Finish();
  for (const std::unique_ptr<Band>& band : drawn) band->ThrowAnyFailure();
}


std::string BigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A PNG's bytes as cairo makes them, with the size of a pixel (the pHYs
// chunk) so that viewers and printers show it true to scale; cairo writes
// none. The chunk goes right after the header chunk, which every PNG
// begins with.
class WithResolution {
 public:
  explicit WithResolution(const PageBytes& out) : out_(out) {}

  void operator()(std::string_view bytes) {
    if (passed_) return out_(bytes);
    head_ += bytes;
    if (head_.size() < kAfterHeader) return;
    if (head_.compare(kHeaderType, 4, "IHDR") != 0) throw PictureError("cairo wrote a PNG without its header chunk");
    out_(std::string_view(head_).substr(0, kAfterHeader));
    out_(Chunk());
    out_(std::string_view(head_).substr(kAfterHeader));
    passed_ = true;
    head_.clear();
  }

 private:
  static constexpr std::size_t kHeaderType = 8 + 4;  // after the signature and the chunk's length
  static constexpr std::size_t kAfterHeader = kHeaderType + 4 + 13 + 4;

  static std::string Chunk() {
    constexpr double kMetresPerInch = 0.0254;
    const std::string per_metre =
        BigEndian(static_cast<std::uint32_t>(std::lround(kPngPixelsPerInch / kMetresPerInch)));
    constexpr char kUnitIsMetre = 1;
    const std::string chunk = "pHYs" + per_metre + per_metre + kUnitIsMetre;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    return BigEndian(static_cast<std::uint32_t>(chunk.size() - 4)) + chunk + BigEndian(static_cast<std::uint32_t>(crc));
  }

  const PageBytes& out_;
  std::string head_;
  bool passed_ = false;
};

}  // namespace

std::optional<PictureFormat> PictureFormatOf(std::string_view file_name) {
  const std::string extension = LowerCaseExtension(file_name);
  if (extension == "svg") return PictureFormat::kSvg;
  if (extension == "png") return PictureFormat::kPng;
  if (extension == "pdf") return PictureFormat::kPdf;
  return std::nullopt;
}

void RenderPage(const Picture& picture, PictureFormat format, const PageBytes& out,
                const PageDrawing& drawing) {
  const PageLayout layout(ExtentOf(picture));
  // Before the drawing: an SVG's first surface is made on a thread of its
  // own once its part's shapes are read.
  RefuseUndrawablePage(layout);
  if (format == PictureFormat::kSvg) return DrawSvgInParts(picture, layout, out, drawing);
  Destination destination{out, nullptr};
  Surface surface = CreateSurface(format, layout, destination);
  const Context cr = StartPage(surface.get(), format, layout, true);
  CairoCanvas canvas(cr.get());
  if (format == PictureFormat::kPng) {
    cairo_surface_flush(surface.get());
    DrawInBands(surface.get(), picture, layout, drawing.png_bands);
    cairo_surface_mark_dirty(surface.get());
  } else {
    DrawMap(canvas, picture, layout, drawing.points_per_stroke);
  }
  DrawStrip(canvas, layout);
  Check(cairo_status(cr.get()), layout);
  if (format == PictureFormat::kPng) {
    WithResolution png(out);
    const PageBytes png_bytes = [&png](std::string_view bytes) { png(bytes); };
    Destination png_destination{png_bytes, nullptr};
    const cairo_status_t written = cairo_surface_write_to_png_stream(surface.get(), HandOn, &png_destination);
    png_destination.ThrowAnyFailure();
    Check(written, layout);
  }
  Finish(surface.get(), destination, layout);
}

std::string SymbolSvg(std::span<const Shape> shapes, double half_width, Ink ink) {
  const PageLayout layout(Extent{{static_cast<float>(-half_width), static_cast<float>(-half_width)},
                                 {static_cast<float>(half_width), static_cast<float>(half_width)}});
  std::string text;
  const PageBytes collect = [&text](std::string_view bytes) { text += bytes; };
  Destination destination{collect, nullptr};
  const double side = 2 * half_width * kPointsPerInch;
  const Surface surface(cairo_svg_surface_create_for_stream(HandOn, &destination, side, side),
                        cairo_surface_destroy);
  const Context cr = StartPage(surface.get(), PictureFormat::kSvg, layout, false);
  // The page's corner at the margin is the drawing's.
  cairo_translate(cr.get(), -PageLayout::kMargin, -PageLayout::kMargin);
  cairo_set_source_rgb(cr.get(), ink.red, ink.green, ink.blue);
  CairoCanvas canvas(cr.get());
  MapDrawing drawing(canvas, layout, kPointsPerStroke);
  for (const Shape& shape : shapes) drawing.Add(shape);
  drawing.Finish();
  Check(cairo_status(cr.get()), layout);
  Finish(surface.get(), destination, layout);
  return text;
}

}  // namespace carvelin
