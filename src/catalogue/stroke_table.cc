/*
 * Turns a symbol's kind and size codes into a pen drawing, and that drawing into placed points.
 * StrokeTable::Choose first updates the caller's SymbolScale, then returns a pointer to one of the
 * shared drawings, which are built on first use and kept for the rest of the run. PlaceDrawing
 * combines such a drawing with a scale and a map point, calling PlaceVertex for each corner, and
 * PlotterPointText writes one point as text. A caller has to read the scale after Choose, not
 * before, because Choose may have just changed it.
 */
#include "catalogue/stroke_table.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "text/number_text.h"

namespace carvelin {
namespace {

using Class = Drawing::Class;

// A hatch line of the oil producers: parallel to the y axis at `dx`.
Stroke Hatch(int dx, int from_dy, int to_dy) { return {{dx, from_dy}, {dx, to_dy}}; }

// The vertex lists are laid out by hand, a stroke or a row of vertices a line.
// clang-format off

// Indexed by kind code: kind "1" is element 0.
const std::vector<Drawing>& ScaledDrawings() {
  // A row's position is its kind code minus one, and Choose and OilProducerDrawing index by it, so
  // a new kind needs a row here and a code at the same position in kKindCodes. A closed outline
  // repeats its first vertex at the end, because the pen draws only between listed vertices. The
  // order of strokes and vertices is the order of pen movement, so reordering them changes the
  // plotted output even where the picture looks the same.
  static const std::vector<Drawing> drawings = {
      // "1" dry hole: the circle, then the ticks down, up, left and right.
      {Class::kScaled,
       {{{21, 0},   {20, 5},    {18, 10},   {15, 14},   {11, 18},  {6, 20},   {0, 21},
         {-5, 20},  {-11, 18},  {-15, 14},  {-18, 10},  {-20, 5},  {-21, 0},  {-20, -6},
         {-18, -11}, {-15, -15}, {-11, -19}, {-5, -21}, {0, -22},  {6, -21},  {11, -19},
         {15, -15}, {18, -11},  {20, -6},   {21, 0}},
        {{0, -22}, {0, -43}},
        {{0, 21}, {0, 42}},
        {{-21, 0}, {-42, 0}},
        {{22, 0}, {43, 0}}}},
      // "2" gas producer: arcs joined to the ticks, and four rays.
      {Class::kScaled,
       {{{21, -2}, {20, 4}, {18, 9}, {15, 13}, {11, 17}, {5, 19}, {0, 20}},
        {{0, -23}, {5, -22}, {11, -20}, {15, -16}, {18, -12}, {20, -7}, {21, -2}},
        {{-18, -13}, {-35, -25}},
        {{17, -13}, {35, -25}},
        {{35, 22}, {17, 10}},
        {{-18, 10}, {-35, 22}},
        {{0, 20}, {0, 41}},
        {{0, 20}, {-6, 19}, {-11, 17}, {-15, 13}, {-18, 9}, {-20, 4}, {-21, -2}, {-20, -7},
         {-18, -12}, {-15, -16}, {-11, -20}, {-6, -22}, {0, -23}, {0, -44}}}},
      // "3" oil producer: the circle and three hatch lines.
      {Class::kScaled,
       {{{21, -2},  {21, 4},    {18, 9},    {15, 13},   {11, 16},   {6, 19},   {0, 19},
         {-5, 19},  {-10, 16},  {-15, 13},  {-18, 9},   {-20, 4},   {-21, -2}, {-20, -7},
         {-18, -12}, {-15, -17}, {-10, -20}, {-5, -22}, {0, -23},   {6, -22},  {11, -20},
         {15, -17}, {18, -12},  {21, -7},   {21, -2}},
        Hatch(10, -21, 17),
        Hatch(-2, -23, 19),
        Hatch(-14, -17, 13)}},
      // "4" plugged gas producer: the slash, arcs joined to the ticks, rays.
      {Class::kScaled,
       {{{-24, -45}, {26, 43}},
        {{0, -22}, {0, -43}},
        {{0, -22}, {-5, -21}, {-10, -19}, {-15, -16}, {-18, -11}, {-20, -6}, {-21, -1},
         {-20, 5}, {-18, 10}, {-15, 14}, {-10, 17}, {-5, 20}, {0, 20}, {0, 41}},
        {{-17, 11}, {-35, 22}},
        {{18, 11}, {35, 22}},
        {{35, -24}, {18, -13}},
        {{-17, -13}, {-35, -24}},
        {{21, -6}, {21, -1}},
        {{21, -6}, {18, -11}, {15, -16}, {11, -19}, {6, -21}, {0, -22}},
        {{0, 20}, {6, 20}, {11, 17}, {15, 14}, {18, 10}, {21, 5}, {21, -1}}}},
      // "5" plugged oil producer: the slash, the circle, three hatch lines.
      {Class::kScaled,
       {{{-24, -26}, {25, 25}},
        {{21, 0},   {21, 5},    {18, 10},   {15, 14},   {11, 18},   {6, 20},   {0, 21},
         {-5, 20},  {-10, 18},  {-15, 14},  {-18, 10},  {-20, 5},   {-21, 0},  {-20, -6},
         {-18, -11}, {-15, -15}, {-10, -19}, {-5, -21}, {0, -22},   {6, -21},  {11, -19},
         {15, -15}, {18, -11},  {21, -6},   {21, 0}},
        Hatch(10, -19, 18),
        Hatch(-2, -21, 20),
        Hatch(-14, -16, 15)}},
      // "6" water injection/disposal: a 9-sided circle inside a triangle.
      {Class::kScaled,
       {{{28, -3}, {22, 14}, {6, 23}, {-11, 20}, {-22, 6}, {-22, -11}, {-11, -25}, {6, -28},
         {22, -19}, {28, -3}},
        {{2, 61}, {-53, -34}, {57, -34}, {2, 61}}}},
      // "7" cross (+).
      {Class::kScaled, {{{0, 25}, {0, -26}}, {{25, 0}, {-26, 0}}}},
      // "8" cross (X).
      {Class::kScaled, {{{25, 25}, {-26, -26}}, {{-26, 25}, {25, -26}}}},
      // "9" circle, 9-sided.
      {Class::kScaled,
       {{{25, 0}, {19, 16}, {4, 25}, {-13, 21}, {-24, 8}, {-24, -9}, {-13, -22}, {4, -26},
         {19, -17}, {25, 0}}}},
      // "10" square box.
      {Class::kScaled, {{{25, 25}, {-26, 25}, {-26, -26}, {25, -26}, {25, 25}}}},
      // "11" diamond.
      {Class::kScaled, {{{0, 25}, {-26, 0}, {0, -26}, {25, 0}, {0, 25}}}},
  };
  return drawings;
}

// Ten hatch lines stand 12 plotter units apart, from 58 down to -50. Their ends are written out by
// hand rather than computed from the circle, so a change to the circle needs matching changes
// here. The arguments also fix the pen's direction: the line at 34 runs from 56 down to -53, while
// its neighbours run upwards.
const Drawing& OilProducerSize3() {
  static const Drawing drawing = {
      Class::kFixed,
      {{{65, 1},   {63, 18},   {56, 33},   {46, 46},   {33, 56},   {18, 63},   {1, 65},
        {-15, 63}, {-30, 56},  {-43, 46},  {-54, 33},  {-60, 18},  {-62, 1},   {-60, -15},
        {-54, -30}, {-43, -43}, {-30, -54}, {-15, -60}, {1, -62},  {18, -60},  {33, -54},
        {46, -43}, {56, -30},  {63, -15},  {65, 1}},
       Hatch(58, -28, 31),
       Hatch(46, -44, 47),
       Hatch(34, 56, -53),
       Hatch(22, -58, 61),
       Hatch(10, -61, 64),
       Hatch(-2, -61, 64),
       Hatch(-14, 63, -60),
       Hatch(-26, -55, 58),
       Hatch(-38, -47, 50),
       Hatch(-50, -34, 37)}};
  return drawing;
}

// The 12-unit hatch spacing is the same as at size "3"; the larger circle takes 21 lines, from 118
// to -122, which with the outline makes 22 strokes.
const Drawing& OilProducerSize4() {
  static const Drawing drawing = {
      Class::kFixed,
      {{{127, 3},    {122, 36},   {110, 67},   {90, 93},    {63, 113},   {33, 126},
        {0, 130},    {-33, 126},  {-64, 113},  {-90, 93},   {-110, 67},  {-123, 36},
        {-127, 3},   {-123, -29}, {-110, -60}, {-90, -86},  {-64, -107}, {-33, -119},
        {0, -124},   {33, -119},  {63, -107},  {90, -86},   {110, -60},  {122, -29},
        {127, 3}},
       Hatch(118, -41, 48),
       Hatch(106, -65, 72),
       Hatch(94, 88, -81),
       Hatch(82, -92, 99),
       Hatch(70, 109, -102),
       Hatch(58, -109, 116),
       Hatch(46, 121, -114),
       Hatch(34, -119, 126),
       Hatch(22, -121, 128),
       Hatch(10, 129, -122),
       Hatch(-2, -123, 130),
       Hatch(-14, 129, -122),
       Hatch(-26, -120, 127),
       Hatch(-38, -117, 124),
       Hatch(-50, 119, -112),
       Hatch(-62, -107, 114),
       Hatch(-74, -98, 105),
       Hatch(-86, 96, -89),
       Hatch(-98, -75, 82),
       Hatch(-110, -60, 66),
       Hatch(-122, 37, -31)}};
  return drawing;
}

// The slash comes first, then the circle and ten hatch lines, 12 strokes in all. The circle sits
// slightly lower than the one in OilProducerSize3 (its top is at 63, not 65), so the hatch ends of
// the two drawings can't be shared.
const Drawing& PluggedOilProducerSize3() {
  static const Drawing drawing = {
      Class::kFixed,
      {{{-72, -78}, {77, 77}},
       {{65, 0},   {63, 16},   {56, 31},   {46, 44},   {33, 54},   {18, 61},   {1, 63},
        {-15, 61}, {-30, 54},  {-43, 44},  {-54, 31},  {-60, 16},  {-62, 0},   {-60, -17},
        {-54, -32}, {-43, -45}, {-30, -55}, {-15, -62}, {1, -64},  {18, -62},  {33, -55},
        {46, -45}, {56, -32},  {63, -17},  {65, 0}},
       Hatch(58, -30, 29),
       Hatch(46, -46, 45),
       Hatch(34, 54, -55),
       Hatch(22, -60, 59),
       Hatch(10, -63, 62),
       Hatch(-2, -63, 62),
       Hatch(-14, 61, -62),
       Hatch(-26, -57, 56),
       Hatch(-38, -49, 48),
       Hatch(-50, -36, 35)}};
  return drawing;
}

// The two languages part in the slash's end and the circle's lowest vertex.
Drawing PluggedOilProducerSize4(Vertex slash_end, Vertex circle_bottom) {
  // Builds a new drawing on each call. Its callers must store the result, since Choose hands out
  // pointers that have to outlive the call.
  return {Class::kFixed,
          {{{-143, -148}, slash_end},
           {{130, 6},    {126, 39},   {113, 70},   {93, 96},    {67, 116},   {36, 129},
            {3, 133},    {-29, 129},  {-60, 116},  {-86, 96},   {-107, 70},  {-119, 39},
            {-124, 6},   {-119, -26}, {-107, -57}, {-86, -83},  {-60, -104}, {-29, -116},
            circle_bottom, {36, -116}, {67, -104}, {93, -83},   {113, -57},  {126, -26},
            {130, 6}},
           Hatch(130, -1, 14),
           Hatch(118, -47, 60),
           Hatch(106, -67, 80),
           Hatch(94, 96, -83),
           Hatch(82, -92, 105),
           Hatch(70, 114, -102),
           Hatch(58, -108, 120),
           Hatch(46, 125, -113),
           Hatch(34, -117, 129),
           Hatch(22, 131, -118),
           Hatch(10, -120, 133),
           Hatch(-2, -120, 133),
           Hatch(-14, 131, -118),
           Hatch(-26, -117, 129),
           Hatch(-38, -113, 125),
           Hatch(-50, 120, -108),
           Hatch(-62, -102, 114),
           Hatch(-74, 105, -93),
           Hatch(-86, -83, 96),
           Hatch(-98, 80, -68),
           Hatch(-110, -48, 60),
           Hatch(-122, -1, 14)}};
}

const Drawing& PluggedOilProducerSize4(PlotterLanguage language) {
  // Both versions are built on the first call, whichever language asks, and stay at fixed
  // addresses. HPGL ends the slash at x 154 and DMPL at 151; the lowest circle vertex is at x 3
  // and 4 respectively.
  static const Drawing hpgl = PluggedOilProducerSize4({154, 161}, {3, -121});
  static const Drawing dmpl = PluggedOilProducerSize4({151, 161}, {4, -121});
  return language == PlotterLanguage::kHpgl ? hpgl : dmpl;
}

// clang-format on

constexpr std::array<std::string_view, 11> kKindCodes = {"1", "2", "3", "4",  "5", "6",
                                                         "7", "8", "9", "10", "11"};

// Only the oil producers have fixed drawings, for their two largest sizes.
const Drawing* OilProducerDrawing(std::string_view kind, std::string_view size,
                                  PlotterLanguage language) {
  const bool plugged = kind == "5";
  // This is a comparison of text, not of numbers: "1.5" and "10" both sort between "1" and "2" and
  // get the scaled drawing, while "2.5" and "20" sort after "2" and fall through. Indexes 4 and 2
  // are the rows for kinds "5" and "3".
  if (size >= "1" && size <= "2") return &ScaledDrawings()[plugged ? 4 : 2];
  if (size == "3") return plugged ? &PluggedOilProducerSize3() : &OilProducerSize3();
  if (size == "4") return plugged ? &PluggedOilProducerSize4(language) : &OilProducerSize4();
  // Reached by sizes such as "", "0", "2.5" or "3.0"; the caller has to handle the null pointer.
  return nullptr;
}

}  // namespace

// Codes must match exactly, so "4.0" or " 3" changes nothing. Code "4" gives 5, not 4: a vertex 21
// design units out lands 105 plotter units from the map point.
void SymbolScale::SetFromSizeCode(std::string_view size_code) {
  if (size_code == "1") value_ = 1;
  if (size_code == "2") value_ = 2;
  if (size_code == "3") value_ = 3;
  if (size_code == "4") value_ = 5;
}

const Drawing* StrokeTable::Choose(std::string_view kind, std::string_view size,
                                   PlotterLanguage language, SymbolScale& scale) {
  // This comes before the kind is checked, so even a symbol that gets no drawing changes the scale
  // for those after it. The same holds for fixed drawings, which don't use the scale themselves
  // but still pass it on.
  scale.SetFromSizeCode(size);
  const auto found = std::find(kKindCodes.begin(), kKindCodes.end(), kind);
  if (found == kKindCodes.end()) return nullptr;
  // The oil producers have to branch off before the general lookup, which ignores the size and
  // would give them their scaled drawing at every size.
  if (kind == "3" || kind == "5") return OilProducerDrawing(kind, size, language);
  // The position in kKindCodes doubles as the row index: "10" is found at 9 and takes the tenth
  // row.
  return &ScaledDrawings()[std::distance(kKindCodes.begin(), found)];
}

// The factor is a double in both cases, so product and sum are computed in double precision and
// rounded to float once, at the cast. For example, dx 21 at scale 2 around x 1000 gives 1042. A
// scale of 0 collapses a scaled drawing onto its map point but leaves a fixed one at full size.
MapPoint PlaceVertex(Vertex vertex, Drawing::Class drawing_class, float scale, MapPoint at) {
  const double factor = drawing_class == Class::kScaled ? scale : 1.0;
  return {static_cast<float>(vertex.dx * factor + at.x),
          static_cast<float>(vertex.dy * factor + at.y)};
}

std::vector<PlacedStroke> PlaceDrawing(const Drawing& drawing, float scale, MapPoint at) {
  std::vector<PlacedStroke> placed;
  for (const Stroke& stroke : drawing.strokes) {
    // The reference is used only until the next emplace_back, which may move the vector's
    // elements.
    PlacedStroke& points = placed.emplace_back();
    for (const Vertex vertex : stroke) {
      points.push_back(PlaceVertex(vertex, drawing.drawing_class, scale, at));
    }
  }
  return placed;
}

// The result has no space after the comma and no command or terminator around it.
std::string PlotterPointText(MapPoint point) {
  return NumberText::Trimmed(point.x) + "," + NumberText::Trimmed(point.y);
}

}  // namespace carvelin
