#pragma once

// Test support: a live drawing whose items are JSON already, so that a test
// of how the drawing is sent reads its items as it wrote them.

#include <string>
#include <string_view>

namespace carvelin {

inline void ItemAsItIs(std::string& json, std::string_view item) { json += item; }

}  // namespace carvelin
