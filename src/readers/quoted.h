#pragma once

#include <string>
#include <string_view>

namespace carvelin {

// `text` as an error message shows what it found: in double quotes, cut
// after a few characters, control and 8-bit bytes as \xNN; an empty text
// as `at_end`.
std::string Quoted(std::string_view text, std::string_view at_end = "the end of the file");

}  // namespace carvelin
