#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "text/line_writer.h"

namespace carvelin {

// The screen as a destination of lines, for LineWriter.
class ScreenOutput : public TextOutput {
 public:
  explicit ScreenOutput(Display& display) : display_(display) {}
  void Write(std::string_view text) override { display_.Print(text); }
  void EndLine() override { display_.NewLine(); }
  int Column() const override { return display_.Column(); }

 private:
  Display& display_;
};

// A LineWriter on the screen, with the screen's line-length rule.
class ScreenLines {
 public:
  explicit ScreenLines(Display& display) : output_(display), lines_(output_, Display::kColumns) {}
  LineWriter& operator*() { return lines_; }
  LineWriter* operator->() { return &lines_; }

 private:
  ScreenOutput output_;
  LineWriter lines_;
};

// `before`, `middle` and `after` on one row of the screen: when the three
// would pass its last column, `middle` (a device's path) loses its start to
// "...", cut at a character, so that its end and the texts around it stand.
std::string RowWithMiddleCut(std::string_view before, std::string_view middle, std::string_view after);

// Prints `text` and ends the row.
inline void PrintLine(Display& display, std::string_view text) {
  display.Print(text);
  display.NewLine();
}

// Prints each of `rows` on a row of its own.
inline void PrintLines(Display& display, std::initializer_list<std::string_view> rows) {
  for (const auto row : rows) PrintLine(display, row);
}

}  // namespace carvelin
