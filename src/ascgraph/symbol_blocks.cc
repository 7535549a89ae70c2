#include "ascgraph/symbol_blocks.h"

#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {

// A point of a figure in radii from the block's centre: (a, b) stands for
// (cx + a·r, cy + b·r).
struct Offset {
  double a;
  double b;
};

// sin(15j°) for j = 0 to 6.
double QuarterWave(int j) { return std::sin(j * std::numbers::pi / 12); }

// cos(15k°), folded onto the quarter wave so that the points on the axes
// get exact zeros and ones: the circle's top and bottom keep the centre's x,
// its left and right the centre's y, digit for digit.
double CosineOf15Degrees(int k) {
  k = (k % 24 + 24) % 24;
  if (k > 12) k = 24 - k;
  return k <= 6 ? QuarterWave(6 - k) : -QuarterWave(k - 6);
}

// Pk: the circle point at 15k° counterclockwise from the rightmost.
Offset CirclePoint(int k) { return {CosineOf15Degrees(k), CosineOf15Degrees(6 - k)}; }

// One entity of a block. A "poly" is always the 24-point circle and an "arc"
// the full circle; only a "line" has ends of its own.
struct Stroke {
  std::string_view keyword;
  std::string_view fields;  // the poly's header; the line's or arc's fixed fields
  Offset from{};
  Offset to{};
};

constexpr std::string_view kOpenCircle = "0 1 0 0 1 0 1 0 24";
constexpr std::string_view kSolidDisc = "0 1 0 1 1 0 1 0 24";

// The entities of one symbol, in the order they are written.
class Figure {
 public:
  explicit Figure(std::string_view line_fields) : line_fields_(line_fields) {}

  Figure& Circle(std::string_view header) {
    strokes_.push_back({"poly", header});
    return *this;
  }
  Figure& Arc() {
    strokes_.push_back({"arc", line_fields_});
    return *this;
  }
  Figure& Line(Offset from, Offset to) {
    strokes_.push_back({"line", line_fields_, from, to});
    return *this;
  }
  Figure& Chord(int k) { return Line(CirclePoint(k), CirclePoint(k + 1)); }
  // Pk to Pk+1 for k = first, ..., last, counting up or down.
  Figure& Chords(int first, int last) {
    const int step = first <= last ? 1 : -1;
    for (int k = first; k != last + step; k += step) Chord(k);
    return *this;
  }
  std::vector<Stroke> strokes() const { return strokes_; }

 private:
  std::string_view line_fields_;
  std::vector<Stroke> strokes_;
};

// The gas producer's four rays, from just inside the circle outwards along
// the directions (±3, ±2).
constexpr Offset kRayUpLeft[] = {{-0.82676, 0.55117}, {-1.65352, 1.10234}};
constexpr Offset kRayUpRight[] = {{0.82676, 0.55117}, {1.65352, 1.10234}};
constexpr Offset kRayDownRight[] = {{1.65352, -1.10234}, {0.82676, -0.55117}};
constexpr Offset kRayDownLeft[] = {{-1.65352, -1.10234}, {-0.82676, -0.55117}};

// The water-injection triangle, apex up, about the circle's centre.
constexpr Offset kTriangleRight = {2.15789, -1.24586};
constexpr Offset kTriangleApex = {0, 2.49172};
constexpr Offset kTriangleLeft = {-2.15789, -1.24586};

std::vector<Stroke> DryHole() {
  // The right tick stands r/32 higher and further out than the circle.
  return Figure("0 1 0")
      .Circle(kOpenCircle)
      .Line({1.03125, 0.03125}, {2.03125, 0.03125})
      .Line({-2, 0}, {-1, 0})
      .Line({0, 1}, {0, 2})
      .Line({0, -2}, {0, -1})
      .strokes();
}

std::vector<Stroke> GasProducer() {
  return Figure("0 1 0")
      .Chord(0)
      .Line({0, -2}, CirclePoint(18))
      .Chords(17, 6)
      .Line(CirclePoint(6), {0, 2})
      .Line(kRayUpLeft[0], kRayUpLeft[1])
      .Line(kRayUpRight[0], kRayUpRight[1])
      .Line(kRayDownRight[0], kRayDownRight[1])
      .Line(kRayDownLeft[0], kRayDownLeft[1])
      .Chords(23, 18)
      .Chords(5, 1)
      .strokes();
}

std::vector<Stroke> OilProducer() { return Figure("0 1 0").Circle(kSolidDisc).strokes(); }

std::vector<Stroke> PluggedGasProducer() {
  return Figure("0 1 0")
      .Line({-1.15625, -2.0625}, {1.21875, 2.0625})
      .Chords(0, 5)
      .Chords(18, 23)
      .Line(kRayDownLeft[0], kRayDownLeft[1])
      .Line(kRayDownRight[0], kRayDownRight[1])
      .Line(kRayUpRight[0], kRayUpRight[1])
      .Line(kRayUpLeft[0], kRayUpLeft[1])
      .Line(CirclePoint(6), {0, 2})
      .Chords(6, 17)
      .Line({0, -2}, CirclePoint(18))
      .strokes();
}

std::vector<Stroke> PluggedOilProducer() {
  return Figure("0 1 0")
      .Line({1.1875, 1.21875}, {-1.15625, -1.21875})
      .Circle(kSolidDisc)
      .strokes();
}

std::vector<Stroke> WaterInjection() {
  return Figure("1 1 0")
      .Arc()
      .Line(kTriangleRight, kTriangleApex)
      .Line(kTriangleLeft, kTriangleRight)
      .Line(kTriangleApex, kTriangleLeft)
      .strokes();
}

const std::vector<Stroke>& FigureOf(int kind) {
  static const std::array<std::vector<Stroke>, kWellSymbolKinds> figures = {
      DryHole(),
      GasProducer(),
      OilProducer(),
      PluggedGasProducer(),
      PluggedOilProducer(),
      WaterInjection(),
  };
  return figures[kind];
}

// Where a block's figure stands and how large it is, in inches, with the
// bounding box line as the library gives it. Every drawn coordinate is
// cx + a·r or cy + b·r, in double precision, written in the block number
// form.
struct Placement {
  std::string_view bounding_box;
  double cx;
  double cy;
  double r;
};

constexpr Placement kPlacements[kWellSymbolKinds][kSymbolSizes] = {
    {
        {"-0.0410872 -0.0416155 0.0428133 0.0416346", 0.000537872, 0.00000953674, 0.0208125},
        {"-0.0819645 -0.0839303 0.0860028 0.0827348", 0.00136805, -0.000597715, 0.0416665},
        {"-0.121094 -0.123047 0.130859 0.126953", 0.00390625, 0.00195313, 0.0625001},
        {"-0.249596 -0.252861 0.254311 0.247139", 0.000404358, -0.00286102, 0.125},
    },
    {
        {"-0.0339823 -0.0426772 0.0349078 0.0406477", 0.000462532, -0.00101471, 0.0208316},
        {"-0.0662918 -0.0833325 0.0714998 0.0833325", 0.00260401, 0, 0.0416665},
        {"-0.0994387 -0.125 0.107251 0.125", 0.00390625, 0, 0.0625001},
        {"-0.204432 -0.247742 0.208948 0.252258", 0.0022583, 0.0022583, 0.125},
    },
    {
        {"-0.0201802 -0.0222096 0.021482 0.0194528", 0.000650883, -0.00137854, 0.0208311},
        {"-0.0403643 -0.0426226 0.0429683 0.04071", 0.00130224, -0.000956297, 0.0416661},
        {"-0.0605469 -0.0605469 0.0644531 0.0644531", 0.00195313, 0.00195313, 0.0625},
        {"-0.124802 -0.121094 0.125198 0.128906", 0.000198364, 0.00390625, 0.125},
    },
    {
        {"-0.0337939 -0.0433283 0.0350957 0.0426006", 0.000650883, -0.000363827, 0.0208311},
        {"-0.0657401 -0.0846345 0.072052 0.0872388", 0.00315619, 0.001302, 0.041666},
        {"-0.101392 -0.126953 0.105298 0.130859", 0.00195313, 0.00195313, 0.0625},
        {"-0.208338 -0.258415 0.205042 0.25721", -0.00164795, -0.000602722, 0.125},
    },
    {
        {"-0.0234351 -0.025388 0.0253882 0.025388", 0.000650883, 0, 0.0208311},
        {"-0.0468745 -0.0507808 0.0507808 0.0507808", 0.00130224, 0, 0.0416661},
        {"-0.0703125 -0.0761719 0.0761719 0.0761719", 0.00195313, 0, 0.0625},
        {"-0.140625 -0.145576 0.152344 0.159111", 0.00390625, 0.00676727, 0.125},
    },
    {
        {"-0.0516329 -0.0332594 0.0565977 0.0604711", 0.00248241, -0.00201607, 0.0250779},
        {"-0.108231 -0.0645032 0.108231 0.122958", 0, -0.00201607, 0.0501558},
        {"-0.159864 -0.0997782 0.164828 0.181413", 0.00248194, -0.0060482, 0.0752337},
        {"-0.278635 -0.165533 0.284165 0.321865", 0.00276518, -0.00306797, 0.130405},
    },
};

// The entities of dry10.sym and inject10.sym as the library publishes them.
// Their digits stray from the exact figure by up to half a millionth of an
// inch, in ways no single centre and radius reproduce: the circle reaches
// 0.04166655 right of its centre, 0.04166605 left of it and 0.0416663 up and
// down, and the triangle's two lower corners differ in y (-0.0645027 and
// -0.0645032). Files carry these texts as they stand.
constexpr std::string_view kPublishedDry10 = R"(poly
0 1 0 0 1 0 1 0 24
0.0430346 -0.000597715
0.0416145 0.0101864
0.0374522 0.0202355
0.0308309 0.0288649
0.0222015 0.0354865
0.0121522 0.0396488
0.00136805 0.0410686
-0.00941563 0.0396488
-0.019465 0.0354865
-0.0280943 0.0288649
-0.0347157 0.0202355
-0.0388784 0.0101864
-0.040298 -0.000597715
-0.0388784 -0.0113816
-0.0347157 -0.0214307
-0.0280943 -0.0300601
-0.019465 -0.0366817
-0.00941563 -0.0408442
0.00136805 -0.042264
0.0121522 -0.0408442
0.0222015 -0.0366817
0.0308309 -0.0300601
0.0374522 -0.0214307
0.0416145 -0.0113816
line
0 1 0 0.0443363 0.000704527 0.0860028 0.000704527
line
0 1 0 -0.0819645 -0.000597715 -0.040298 -0.000597715
line
0 1 0 0.00136805 0.0410686 0.00136805 0.0827348
line
0 1 0 0.00136805 -0.0839303 0.00136805 -0.042264)";

constexpr std::string_view kPublishedInject10 = R"(arc
1 1 0 0 -0.00201607 0.0501558 0 6.28318548
line
1 1 0 0.108231 -0.0645032 0 0.122958
line
1 1 0 -0.108231 -0.0645027 0.108231 -0.0645032
line
1 1 0 0 0.122958 -0.108231 -0.0645027)";

struct PublishedBlock {
  int kind;
  int size;
  std::string_view strokes;
};

constexpr PublishedBlock kPublished[] = {
    {0, 1, kPublishedDry10},     // dry hole, 0.10 inch
    {5, 1, kPublishedInject10},  // water injection, 0.10 inch
};

std::optional<std::string_view> PublishedStrokes(int kind, int size) {
  for (const PublishedBlock& block : kPublished) {
    if (block.kind == kind && block.size == size) return block.strokes;
  }
  return std::nullopt;
}

// The arc's angles in radians: the full circle, the end in nine digits.
constexpr std::string_view kFullCircleAngles = "0 6.28318548";

class BlockDrawing {
 public:
  explicit BlockDrawing(const Placement& placement) : at_(placement) {}

  void Add(const Stroke& stroke, std::vector<std::string>& lines) const {
    lines.emplace_back(stroke.keyword);
    if (stroke.keyword == "poly") {
      lines.emplace_back(stroke.fields);
      for (int k = 0; k < 24; ++k) lines.push_back(Point(CirclePoint(k)));
    } else if (stroke.keyword == "line") {
      lines.push_back(Join({stroke.fields, Point(stroke.from), Point(stroke.to)}));
    } else {  // the arc: centre, radius and the full circle's angles
      lines.push_back(Join({stroke.fields, Point({0, 0}), BlockNumber(at_.r), kFullCircleAngles}));
    }
  }

 private:
  std::string Point(Offset offset) const {
    return BlockNumber(at_.cx + offset.a * at_.r) + " " + BlockNumber(at_.cy + offset.b * at_.r);
  }
  static std::string Join(std::initializer_list<std::string_view> items) {
    std::string line;
    for (std::string_view item : items) {
      if (!line.empty()) line += ' ';
      line += item;
    }
    return line;
  }

  const Placement& at_;
};

std::vector<std::string> BlockHead(int kind, int size) {
  const KindRow& row = SymbolCatalogue::Kinds()[kind];
  return {"symdef", std::string(row.definition_names[size]),
          std::string(kPlacements[kind][size].bounding_box)};
}

void AddLinesOf(std::string_view text, std::vector<std::string>& lines) {
  while (true) {
    const size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::string BlockNumber(double value) {
  if (value == 0) return "0";
  char digits[32];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
  std::string text(digits, result.ptr);
  const size_t e = text.find('e');
  if (e != std::string::npos) {
    // The exponent in three digits after its sign: e-06 becomes e-006.
    const size_t exponent_digits = text.size() - (e + 2);
    if (exponent_digits < 3) text.insert(e + 2, 3 - exponent_digits, '0');
  }
  return text;
}

std::vector<std::string> DefinitionBlock(int kind, int size) {
  const auto published = PublishedStrokes(kind, size);
  if (!published) return DrawnDefinitionBlock(kind, size);
  std::vector<std::string> lines = BlockHead(kind, size);
  AddLinesOf(*published, lines);
  lines.emplace_back("enddef");
  return lines;
}

std::vector<std::string> DrawnDefinitionBlock(int kind, int size) {
  std::vector<std::string> lines = BlockHead(kind, size);
  const BlockDrawing drawing(kPlacements[kind][size]);
  for (const Stroke& stroke : FigureOf(kind)) drawing.Add(stroke, lines);
  lines.emplace_back("enddef");
  return lines;
}

}  // namespace carvelin
