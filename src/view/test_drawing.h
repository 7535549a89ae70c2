#pragma once

// Test support: a live drawing whose items are JSON already, so that a test
// of how the drawing is sent reads its items as it wrote them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "view/live_drawing.h"

namespace carvelin {

inline void ItemAsItIs(std::string& json, std::string_view item) { json += item; }

// A change of such a drawing.
inline LiveDrawing::Change Items(std::vector<std::string> items, std::string status, bool start_over = false) {
  return {start_over, std::move(items), std::move(status), std::nullopt};
}

}  // namespace carvelin
