#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace carvelin {

// What an 80x25 text screen holds and where its cursor stands, by the rules
// of Display. The fake display is this model; the terminal display keeps one
// to know where its cursor is without asking the terminal.
class ScreenModel {
 public:
  struct Position {
    int row;
    int column;
  };

  ScreenModel();

  void Clear();
  void MoveCursor(int row, int column);
  void SetTextWindow(int top, int bottom);
  void SetColours(int foreground, int background);
  // Writes UTF-8 text; every character takes its cells (CellWidth). A wide
  // character that does not fit in the row's last column goes to the start
  // of the next row, as terminals put it.
  void Print(std::string_view text);
  void NewLine();
  // Goes on to the start of the next row as text running past the last
  // column does, so that erasing can come back.
  void Wrap();
  // Erases the character before the cursor on its row, whatever its width,
  // with the rest of the row, and puts the cursor where it stood before the
  // character was written: when that was the start of a row that text
  // wrapped into, at the end of the row above. Returns where the erasing
  // began, or nothing (and changes nothing) when no character stands
  // before the cursor on its row.
  std::optional<Position> EraseBack();
  // Whether `glyph` (one UTF-8 character) goes to the next row when printed now.
  bool WrapsBefore(std::string_view glyph) const;
  // Prints the longest start of `text` that is plain ASCII and fits on the
  // cursor's row without wrapping; how many bytes that was. The common
  // case of Print, without looking up each character's width.
  std::size_t PrintAsciiRun(std::string_view text);

  int row() const { return row_; }
  // 1 to 80; a write into column 80 leaves the cursor pending at column 80.
  int column() const { return column_; }
  // Columns of the row before the cursor: 0 to 80 (80 when pending).
  int columns_before_cursor() const { return pending_wrap_ ? Display::kColumns : column_ - 1; }
  int window_top() const { return top_; }
  int window_bottom() const { return bottom_; }
  bool pending_wrap() const { return pending_wrap_; }

  // The text of one row up to its last written cell: blanks that were
  // written show, cells never written since the last clear do not.
  std::string RowText(int row) const;
  // Every row's text, each followed by '\n'.
  std::string Text() const;
  int ForegroundAt(int row, int column) const;
  int BackgroundAt(int row, int column) const;

 private:
  // One character's UTF-8 bytes, held in the cell itself, so that a row is
  // plain bytes to clear.
  class Glyph {
   public:
    Glyph() = default;
    Glyph(std::string_view bytes);  // at most 4 bytes: one UTF-8 character
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes_.data(), size_}; }

   private:
    std::array<char, 4> bytes_{};
    std::uint8_t size_ = 0;
  };
  struct Cell {
    Glyph glyph;  // empty: never written, or the right half of a wide glyph
    bool right_half = false;
    int foreground = Display::kDefaultColour;
    int background = Display::kDefaultColour;
  };
  using Row = std::array<Cell, Display::kColumns>;
  struct ScreenRow {
    Row cells;
    bool continued = false;  // the row holds wrapped text
  };

  void PutGlyph(std::string_view glyph);
  void BreakWideGlyphAt(int column);
  void ClearFrom(int column);
  int LastWrittenColumn(int row) const;
  void ReturnToWrapOrigin();
  void StartNextRow(bool wrapped);
  // Moves down a row or scrolls the window; false when the cursor stays on
  // the last screen row below the window.
  bool LineFeed();
  void Blank(ScreenRow& row) const;
  void SetCell(Cell& cell, std::string_view glyph, bool right_half) const;
  ScreenRow& At(int row) { return rows_[order_[row - 1]]; }
  const ScreenRow& At(int row) const { return rows_[order_[row - 1]]; }

  std::array<ScreenRow, Display::kRows> rows_;
  // Which of rows_ stands at each screen row: a scroll turns the order of
  // the window's rows and copies none of them.
  std::array<std::uint8_t, Display::kRows> order_;
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  int top_ = 1;
  int bottom_ = Display::kRows;
  int foreground_ = Display::kDefaultColour;
  int background_ = Display::kDefaultColour;
};

}  // namespace carvelin
