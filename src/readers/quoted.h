#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace carvelin {

// Quoted shows this many characters of a text and marks more with "...".
inline constexpr std::size_t kQuotedLength = 16;

// `text` as an error message shows what it found: in double quotes, cut
// after a few characters, control and 8-bit bytes as \xNN; an empty text
// as `at_end`.
std::string Quoted(std::string_view text, std::string_view at_end = "the end of the file");

}  // namespace carvelin
