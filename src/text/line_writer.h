#pragma once

#include <string_view>

namespace carvelin {

// A destination of lines: the output file or the screen.
class TextOutput {
 public:
  virtual ~TextOutput() = default;
  // Appends `text`, which holds no line end.
  virtual void Write(std::string_view text) = 0;
  // Ends the line: CR LF in a file, the start of the next row on the screen.
  virtual void EndLine() = 0;
  // Characters written since the last line end.
  virtual int Column() const = 0;
  // Hands on everything written so far: a destination that holds text
  // back, to write a whole record at once, writes it now.
  virtual void Flush() {}
};

// Assembles lines from text and number items. Items are joined directly
// unless Zone() pads to the next multiple of 14 columns. With a width (the
// screen's), an item that does not fit in the room left on a started line
// goes to the next line; without one (a file) lines grow without limit.
class LineWriter {
 public:
  static constexpr int kZoneWidth = 14;
  static constexpr int kNoLimit = 0;

  explicit LineWriter(TextOutput& out, int width = kNoLimit) : out_(out), width_(width) {}

  LineWriter& Text(std::string_view text);
  // The print form of `value`.
  LineWriter& Number(float value);
  // The zone separator: blanks up to the next multiple of 14 columns.
  LineWriter& Zone();
  LineWriter& End();

 private:
  int RoomLeft() const { return width_ - out_.Column(); }

  TextOutput& out_;
  int width_;
};

}  // namespace carvelin
