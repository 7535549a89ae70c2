#pragma once

#include <string>
#include <string_view>

namespace carvelin {

// The ending of a file's name after its last dot, in lower case: "svg" for
// "Map.SVG"; empty when the name has no dot after its last slash.
std::string LowerCaseExtension(std::string_view name);

}  // namespace carvelin
