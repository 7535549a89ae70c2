#pragma once

#include <string_view>

namespace carvelin {

// The graphics modes the display probe asks for, in probe order.
enum class GraphicsMode { kEga640x350, kHercules720x348, kCga640x200 };

// The operator's text screen: 80 columns by 25 rows, rows and columns counted
// from 1. Text goes where the cursor stands; a line end moves the cursor to
// the start of the next row; moving past the last row of the text window
// scrolls the window's rows up by one and leaves the rows outside it alone.
// Writing into the last column leaves the cursor pending there: the next
// character goes to the start of the next row, a line end only ends the row.
// Every method that can fail throws PlatformError with its code.
class Display {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kDefaultColour = -1;

  virtual ~Display() = default;

  // Clears the text window and puts the cursor at its first row, column 1.
  virtual void Clear() = 0;
  // Puts the cursor at `row`, `column` of the whole screen, whatever the text
  // window. Out-of-range positions throw code 5.
  virtual void MoveCursor(int row, int column) = 0;
  // Restricts scrolling to rows `top` to `bottom` and puts the cursor at the
  // window's first row, column 1. A range outside 1..25 or top > bottom
  // throws code 5.
  virtual void SetTextWindow(int top, int bottom) = 0;
  // Sets the colours of text written from now on (PC colour numbers 0 to 15,
  // or kDefaultColour for the terminal's own).
  virtual void SetColours(int foreground, int background) = 0;
  // Writes `text` at the cursor. The text holds no line end; the full-block
  // character is written as U+2588 in UTF-8 and shown as the display can.
  virtual void Print(std::string_view text) = 0;
  // Ends the current row.
  virtual void NewLine() = 0;
  // Line editing: erases the character before the cursor, whatever its
  // width, with the rest of its row, and puts the cursor where it stood. At
  // the start of a row that is the last character of the row above, the row
  // the line wrapped from.
  virtual void EraseBack() = 0;
  // The cursor's row, 1 to 25.
  virtual int CursorRow() const = 0;
  // How many columns of the cursor's row lie before it: 0 at the start of a
  // row, 80 when the cursor is pending after the last column.
  virtual int Column() const = 0;
  // The display's standard short beep.
  virtual void Beep() = 0;
  // Asks for a graphics mode. A display that refuses it throws code 5 and
  // stays as it was.
  virtual void RequestGraphicsMode(GraphicsMode mode) = 0;
  // Sets the 80-column text mode; never fails.
  virtual void SetTextMode() = 0;
};

}  // namespace carvelin
