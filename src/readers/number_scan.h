#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace carvelin {

// How many characters at the start of `text` form a number in the digit
// text of NumberText (1234.568, .5, 1E+07, 1.234568E-02), preceded by a
// minus sign when `signed_text` says so and one stands there; 0 when none.
std::size_t NumberTextLength(std::string_view text, bool signed_text);

// The same for the number form of the symbol definition blocks: an
// optional minus, digits, an optional fraction and an optional exponent
// with a small e (-0.040298, 9.53674e-006).
std::size_t BlockNumberLength(std::string_view text);

// The single-precision value of a number text that one of the two scans
// above matched whole; nothing when it lies beyond single precision.
std::optional<float> NumberValue(std::string_view text);

}  // namespace carvelin
