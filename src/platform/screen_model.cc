#include "platform/screen_model.h"

#include <algorithm>

#include "platform/error.h"

namespace carvelin {
namespace {

// Length of the UTF-8 sequence that starts with `lead`.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

void Require(bool valid) {
  if (!valid) throw PlatformError(kIllegalFunctionCall);
}

}  // namespace

ScreenModel::ScreenModel() { cells_.fill(BlankRow()); }

ScreenModel::Row ScreenModel::BlankRow() const {
  Row row;
  for (auto& cell : row) {
    cell.foreground = foreground_;
    cell.background = background_;
  }
  return row;
}

void ScreenModel::Clear() {
  for (int r = top_; r <= bottom_; ++r) cells_[r - 1] = BlankRow();
  row_ = top_;
  column_ = 1;
  pending_wrap_ = false;
}

void ScreenModel::MoveCursor(int row, int column) {
  Require(row >= 1 && row <= Display::kRows && column >= 1 && column <= Display::kColumns);
  row_ = row;
  column_ = column;
  pending_wrap_ = false;
}

void ScreenModel::SetTextWindow(int top, int bottom) {
  Require(top >= 1 && bottom <= Display::kRows && top <= bottom);
  top_ = top;
  bottom_ = bottom;
  MoveCursor(top, 1);
}

void ScreenModel::SetColours(int foreground, int background) {
  foreground_ = foreground;
  background_ = background;
}

void ScreenModel::Print(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length =
        std::min(SequenceLength(static_cast<unsigned char>(text.front())), text.size());
    PutGlyph(text.substr(0, length));
    text.remove_prefix(length);
  }
}

void ScreenModel::PutGlyph(std::string_view glyph) {
  if (pending_wrap_) {
    LineFeed();
    column_ = 1;
    pending_wrap_ = false;
  }
  Cell& cell = cells_[row_ - 1][column_ - 1];
  cell.glyph = glyph;
  cell.foreground = foreground_;
  cell.background = background_;
  if (column_ == Display::kColumns) {
    pending_wrap_ = true;
  } else {
    ++column_;
  }
}

void ScreenModel::NewLine() {
  LineFeed();
  column_ = 1;
  pending_wrap_ = false;
}

void ScreenModel::LineFeed() {
  if (row_ != bottom_) {
    if (row_ < Display::kRows) ++row_;
    return;
  }
  for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
  cells_[bottom_ - 1] = BlankRow();
}

void ScreenModel::EraseBack() {
  if (pending_wrap_) {
    pending_wrap_ = false;
  } else if (column_ > 1) {
    --column_;
  } else {
    return;
  }
  cells_[row_ - 1][column_ - 1].glyph.clear();
}

std::string ScreenModel::RowText(int row) const {
  const Row& cells = cells_[row - 1];
  int last = Display::kColumns;
  while (last > 0 && cells[last - 1].glyph.empty()) --last;
  std::string text;
  for (int c = 0; c < last; ++c) text += cells[c].glyph.empty() ? " " : cells[c].glyph;
  return text;
}

std::string ScreenModel::Text() const {
  std::string text;
  for (int r = 1; r <= Display::kRows; ++r) text += RowText(r) + "\n";
  return text;
}

int ScreenModel::ForegroundAt(int row, int column) const {
  return cells_[row - 1][column - 1].foreground;
}

int ScreenModel::BackgroundAt(int row, int column) const {
  return cells_[row - 1][column - 1].background;
}

}  // namespace carvelin
