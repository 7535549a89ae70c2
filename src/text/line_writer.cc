#include "text/line_writer.h"

#include <string>

#include "text/number_text.h"

namespace carvelin {

LineWriter& LineWriter::Text(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (width_ != kNoLimit && out_.Column() > 0 && length > RoomLeft()) out_.EndLine();
  out_.Write(text);
  return *this;
}

LineWriter& LineWriter::Number(float value) { return Text(NumberText::Print(value)); }

LineWriter& LineWriter::Zone() {
  const int blanks = kZoneWidth - out_.Column() % kZoneWidth;
  if (width_ != kNoLimit && blanks + kZoneWidth > RoomLeft()) {
    out_.EndLine();
  } else {
    out_.Write(std::string(blanks, ' '));
  }
  return *this;
}

LineWriter& LineWriter::End() {
  out_.EndLine();
  return *this;
}

}  // namespace carvelin
