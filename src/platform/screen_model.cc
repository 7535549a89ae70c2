#include "platform/screen_model.h"

#include <algorithm>
#include <stdexcept>

#include "platform/error.h"
#include "platform/utf8.h"

namespace carvelin {
namespace {

bool IsAscii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

int GlyphWidth(std::string_view glyph) {
  if (glyph.size() == 1 && IsAscii(glyph.front())) return 1;
  const auto character = DecodeUtf8Character(glyph);
  return character ? CellWidth(*character) : 1;
}

void Require(bool valid) {
  if (!valid) throw PlatformError(kIllegalFunctionCall);
}

}  // namespace

ScreenModel::Glyph::Glyph(std::string_view bytes) : size_(static_cast<std::uint8_t>(bytes.size())) {
  if (bytes.size() > bytes_.size()) throw std::length_error("a glyph is one UTF-8 character");
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

ScreenModel::ScreenModel() {
  for (auto& row : rows_) Blank(row);
  for (std::size_t r = 0; r < order_.size(); ++r) order_[r] = static_cast<std::uint8_t>(r);
}

// Blanks `row` in place, in the colours in force.
void ScreenModel::Blank(ScreenRow& row) const {
  for (auto& cell : row.cells) cell = {Glyph(), false, foreground_, background_};
  row.continued = false;
}

void ScreenModel::Clear() {
  for (int r = top_; r <= bottom_; ++r) Blank(At(r));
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
    if (const std::size_t plain = PrintAsciiRun(text); plain > 0) {
      text.remove_prefix(plain);
      continue;
    }
    const std::size_t length =
        std::min(Utf8SequenceLength(static_cast<unsigned char>(text.front())), text.size());
    PutGlyph(text.substr(0, length));
    text.remove_prefix(length);
  }
}

bool ScreenModel::WrapsBefore(std::string_view glyph) const {
  return pending_wrap_ || column_ + GlyphWidth(glyph) - 1 > Display::kColumns;
}

std::size_t ScreenModel::PrintAsciiRun(std::string_view text) {
  if (pending_wrap_) return 0;
  const std::size_t room = static_cast<std::size_t>(Display::kColumns - column_ + 1);
  std::size_t count = 0;
  while (count < text.size() && count < room && IsAscii(text[count])) ++count;
  Row& cells = At(row_).cells;
  for (std::size_t i = 0; i < count; ++i) {
    BreakWideGlyphAt(column_);
    SetCell(cells[column_ - 1], text.substr(i, 1), false);
    if (column_ == Display::kColumns) {
      pending_wrap_ = true;
    } else {
      ++column_;
    }
  }
  return count;
}

void ScreenModel::SetCell(Cell& cell, std::string_view glyph, bool right_half) const {
  cell.glyph = Glyph(glyph);
  cell.right_half = right_half;
  cell.foreground = foreground_;
  cell.background = background_;
}

void ScreenModel::PutGlyph(std::string_view glyph) {
  const int width = GlyphWidth(glyph);
  if (WrapsBefore(glyph)) Wrap();
  Row& cells = At(row_).cells;
  for (int part = 0; part < width; ++part) {
    BreakWideGlyphAt(column_ + part);
    SetCell(cells[column_ + part - 1], part == 0 ? glyph : std::string_view(), part > 0);
  }
  column_ += width - 1;
  if (column_ == Display::kColumns) {
    pending_wrap_ = true;
  } else {
    ++column_;
  }
}

// A wide glyph that is partly overwritten leaves a blank in its other half,
// as a terminal shows it.
void ScreenModel::BreakWideGlyphAt(int column) {
  Row& cells = At(row_).cells;
  if (cells[column - 1].right_half) {
    cells[column - 2].glyph = Glyph(" ");
  } else if (column < Display::kColumns && cells[column].right_half) {
    cells[column].glyph = Glyph(" ");
    cells[column].right_half = false;
  }
}

void ScreenModel::NewLine() { StartNextRow(false); }

void ScreenModel::Wrap() { StartNextRow(true); }

void ScreenModel::StartNextRow(bool wrapped) {
  if (LineFeed()) At(row_).continued = wrapped;
  column_ = 1;
  pending_wrap_ = false;
}

bool ScreenModel::LineFeed() {
  if (row_ != bottom_) {
    if (row_ == Display::kRows) return false;
    ++row_;
    return true;
  }
  std::rotate(order_.begin() + top_ - 1, order_.begin() + top_, order_.begin() + bottom_);
  // The row the top one wrapped from has scrolled away.
  At(top_).continued = false;
  Blank(At(bottom_));
  return true;
}

std::optional<ScreenModel::Position> ScreenModel::EraseBack() {
  int end = column_ - 1;
  if (pending_wrap_) {
    end = Display::kColumns;
  } else if (column_ == 1) {
    return std::nullopt;
  }
  column_ = At(row_).cells[end - 1].right_half ? end - 1 : end;
  pending_wrap_ = false;
  ClearFrom(column_);
  const Position erased{row_, column_};
  if (column_ == 1 && At(row_).continued) ReturnToWrapOrigin();
  return erased;
}

// Where the cursor stood when text ran on into the next row: after the last
// character of the row above, pending when that one fills the last column.
void ScreenModel::ReturnToWrapOrigin() {
  At(row_).continued = false;
  --row_;
  const int last = LastWrittenColumn(row_);
  pending_wrap_ = last == Display::kColumns;
  column_ = pending_wrap_ ? last : last + 1;
}

void ScreenModel::ClearFrom(int column) {
  Row& cells = At(row_).cells;
  for (int c = column; c <= Display::kColumns; ++c) {
    cells[c - 1] = Cell{};
    cells[c - 1].foreground = foreground_;
    cells[c - 1].background = background_;
  }
}

int ScreenModel::LastWrittenColumn(int row) const {
  const Row& cells = At(row).cells;
  int last = Display::kColumns;
  while (last > 0 && cells[last - 1].glyph.empty() && !cells[last - 1].right_half) --last;
  return last;
}

std::string ScreenModel::RowText(int row) const {
  const Row& cells = At(row).cells;
  const int last = LastWrittenColumn(row);
  std::string text;
  for (int c = 0; c < last; ++c) {
    if (!cells[c].right_half) text += cells[c].glyph.empty() ? " " : cells[c].glyph.view();
  }
  return text;
}

std::string ScreenModel::Text() const {
  std::string text;
  for (int r = 1; r <= Display::kRows; ++r) text += RowText(r) + "\n";
  return text;
}

int ScreenModel::ForegroundAt(int row, int column) const {
  return At(row).cells[column - 1].foreground;
}

int ScreenModel::BackgroundAt(int row, int column) const {
  return At(row).cells[column - 1].background;
}

}  // namespace carvelin
