#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace carvelin {

// One report the simulated tablet sends: raw counts and a cursor button code.
struct ScriptPoint {
  int x = 0;
  int y = 0;
  int button = 0;

  friend bool operator==(const ScriptPoint&, const ScriptPoint&) = default;
};

// What an operator does at the simulated tablet, in order: the clicks that
// answer prompts, one each, and the strokes streamed after each switch to
// stream mode, one stroke for each switch.
struct TabletScript {
  std::vector<ScriptPoint> clicks;
  std::vector<std::vector<ScriptPoint>> strokes;

  friend bool operator==(const TabletScript&, const TabletScript&) = default;
};

// The largest coordinate a report can carry: two 7-bit halves.
inline constexpr int kMaxScriptCoordinate = 16383;
inline constexpr int kMaxScriptButton = 7;

// A script that cannot be read; what() is "line N: reason".
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a script. Its lines, where '#' starts a comment and blanks or tabs
// separate the words:
//   click X Y BUTTON      one prompted point, in counts (0.001 inch)
//   stroke                starts a stream block; each line up to "end" is
//   X Y BUTTON            one streamed report, in stream units (0.01 inch)
//   end
// X and Y are 0 to 16383, BUTTON 0 to 7. Throws ScriptError at the first
// line that breaks these rules.
TabletScript ParseTabletScript(std::string_view text);

}  // namespace carvelin
