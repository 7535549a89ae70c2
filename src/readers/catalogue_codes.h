#pragma once

#include <optional>
#include <string_view>

namespace carvelin {

// The catalogue's codes of a symbol as the operator chose them.
struct SymbolCodes {
  std::string_view kind;
  std::string_view size;
};

// The other way round from the catalogue's lookups: the well symbol and
// size an ASCII definition name stands for ("dry10.sym": kind "1", size
// "2"), the point-marker kind of an ASCII marker code ("2": kind "10"), and
// the size code of a marker size text ("0.22": size "4").
std::optional<SymbolCodes> WellSymbolOfDefinitionName(std::string_view name);
std::optional<std::string_view> PointMarkerOfMarkerCode(std::string_view code);
std::optional<std::string_view> SizeOfMarkerSize(std::string_view text);

}  // namespace carvelin
