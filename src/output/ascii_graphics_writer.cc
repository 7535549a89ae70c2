/*
 * Turns features into the text records of an ASCII graphics job: a keyword line, then data lines
 * with map coordinates divided by 1000. Records are built through a LineWriter on the shared
 * output, while a well symbol's definition block comes from the library and has to be requested
 * before the first record that names it. Each method that writes ends with a flush.
 */
#include "output/ascii_graphics_writer.h"

#include <vector>

namespace carvelin {
namespace {

// Tablet counts to inches, in single precision like every coordinate.
float Inches(float counts) { return counts / 1000.0f; }

void Keyword(LineWriter& writer, std::string_view keyword) { writer.Text(keyword).End(); }

}  // namespace

void AsciiGraphicsWriter::LineSegment(MapPoint first, MapPoint second) {
  LineWriter writer(out_);
  Keyword(writer, "line");
  writer.Text("0 1 0 ")
      .Number(Inches(first.x))
      .Number(Inches(first.y))
      .Number(Inches(second.x))
      .Number(Inches(second.y))
      .End();
  out_.Flush();
}

void AsciiGraphicsWriter::WellSymbolChosen(const SymbolSelection& selection) {
  library_.WriteSymbolDefinition(selection.kind, selection.size);
  out_.Flush();
}

void AsciiGraphicsWriter::WellSymbol(const SymbolSelection& selection, MapPoint at) {
  LineWriter writer(out_);
  Keyword(writer, "symbol");
  writer.Text(selection.definition_name).End();
  // Zones put the values in fixed columns: 1500 becomes 1.5 with its sign column at column 15.
  writer.Text("1 1 1")
      .Zone()
      .Number(Inches(at.x))
      .Zone()
      .Number(Inches(at.y))
      .Zone()
      .Text("1 1 0 0")
      .End();
  out_.Flush();
}

void AsciiGraphicsWriter::PointMarker(const SymbolSelection& selection, MapPoint at) {
  LineWriter writer(out_);
  Keyword(writer, "ptmark");
  // No blank follows the marker code, since the number's own sign column parts them: code 0 and x
  // 250 give "0 .25".
  writer.Text("1 1 ")
      .Text(selection.marker_code)
      .Number(Inches(at.x))
      .Number(Inches(at.y))
      .Text(" ")
      .Text(selection.marker_size)
      .Text(" ")
      .Text(selection.marker_size)
      .Text(" 0 0")
      .End();
  out_.Flush();
}

void AsciiGraphicsWriter::Contour(std::span<const MapPoint> points) {
  // The points are filtered first because the head line states their count before any vertex is
  // written.
  std::vector<MapPoint> usable;
  for (const MapPoint& point : points) {
    if (IsWrittenInContour(point)) usable.push_back(point);
  }
  if (usable.empty()) return;
  const auto count = static_cast<float>(usable.size());
  LineWriter writer(out_);
  Keyword(writer, "poly");
  writer.Text("3 1 0 0 0 0 1 0 ").Number(count).End();
  float number = 0;
  for (const MapPoint& point : usable) {
    // Each vertex carries its index, the next index and the count plus one: three points end in 0
    // 1 4, 1 2 4 and 2 3 4.
    writer.Number(Inches(point.x))
        .Text(" ")
        .Number(Inches(point.y))
        .Text(" ")
        .Number(number)
        .Text(" ")
        .Number(number + 1)
        .Text(" ")
        .Number(count + 1)
        .End();
    ++number;
  }
  out_.Flush();
}

void AsciiGraphicsWriter::Trailer() {
  LineWriter(out_).Text("EOF").End();
  out_.Flush();
}

}  // namespace carvelin
