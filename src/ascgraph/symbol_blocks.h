#pragma once

#include <string>
#include <vector>

namespace carvelin {

// The library holds one definition block per well symbol (kinds "1" to "6")
// and size ("1" to "4"); blocks are addressed by those positions from 0.
inline constexpr int kWellSymbolKinds = 6;
inline constexpr int kSymbolSizes = 4;

// The number form of the definition blocks, theirs alone: C's %g with six
// significant digits and a three-digit exponent (0.0430346, -0.040298,
// 9.53674e-006), zero of either sign as 0.
std::string BlockNumber(double value);

// The lines of a definition block, "symdef" to "enddef", without line ends.
// Two blocks are the library's published texts; the others are drawn from
// their figure, centre and radius.
std::vector<std::string> DefinitionBlock(int kind, int size);

// The block drawn from its figure, also for the two published ones: what the
// published digits stand for.
std::vector<std::string> DrawnDefinitionBlock(int kind, int size);

}  // namespace carvelin
