#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace carvelin {

// The number that the whole of `text` is, as from_chars reads it (no
// blanks, no plus sign); nothing for any other text or for a number beyond
// finite doubles.
inline std::optional<double> FiniteNumber(std::string_view text) {
  double number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
  return number;
}

}  // namespace carvelin
