#include "readers/number_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace carvelin {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Scan {
 public:
  explicit Scan(std::string_view text) : text_(text) {}

  bool Take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::size_t Digits() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    return pos_ - start;
  }
  std::size_t pos() const { return pos_; }
  void Rewind(std::size_t pos) { pos_ = pos; }

  // digits, then a point and at least one digit, with at least one digit in
  // all; whole digits are required when `whole_required`.
  bool Mantissa(bool whole_required) {
    const std::size_t whole = Digits();
    if (whole_required && whole == 0) return false;
    const std::size_t before_point = pos_;
    if (Take('.') && Digits() == 0) Rewind(before_point);
    return pos_ > before_point || whole > 0;
  }
  // The letter, a sign and `min` to `max` digits; nothing is taken unless
  // all of it stands there.
  void Exponent(char letter, std::size_t min, std::size_t max) {
    const std::size_t start = pos_;
    if (!Take(letter) || !(Take('+') || Take('-'))) return Rewind(start);
    const std::size_t digits = Digits();
    if (digits < min || digits > max) Rewind(start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::size_t NumberTextLength(std::string_view text, bool signed_text) {
  Scan scan(text);
  if (signed_text) scan.Take('-');
  if (!scan.Mantissa(false)) return 0;
  scan.Exponent('E', 2, 3);
  return scan.pos();
}

std::size_t BlockNumberLength(std::string_view text) {
  Scan scan(text);
  scan.Take('-');
  if (!scan.Mantissa(true)) return 0;
  scan.Exponent('e', 3, 3);
  return scan.pos();
}

namespace {

// A whole number of up to seven digits, which a float holds exactly: the
// plotter files' counts are mostly these, and they are read much faster
// than through from_chars. Not -0, whose sign an int would lose.
std::optional<float> WholeNumberValue(std::string_view text) {
  const bool negative = text.starts_with('-');
  const std::string_view digits = text.substr(negative ? 1 : 0);
  constexpr std::size_t kExactDigits = 7;
  if (digits.empty() || digits.size() > kExactDigits) return std::nullopt;
  std::int32_t whole = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    whole = whole * 10 + (c - '0');
  }
  if (negative && whole == 0) return std::nullopt;
  return static_cast<float>(negative ? -whole : whole);
}

}  // namespace

std::optional<float> NumberValue(std::string_view text) {
  if (const std::optional<float> whole = WholeNumberValue(text)) return whole;
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace carvelin
