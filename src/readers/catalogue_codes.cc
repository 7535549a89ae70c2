#include "readers/catalogue_codes.h"

#include "catalogue/symbol_catalogue.h"

namespace carvelin {

std::optional<SymbolCodes> WellSymbolOfDefinitionName(std::string_view name) {
  for (const KindRow& kind : SymbolCatalogue::Kinds()) {
    for (const SizeRow& size : SymbolCatalogue::Sizes()) {
      if (SymbolCatalogue::DefinitionName(kind.code, size.code) == name) {
        return SymbolCodes{kind.code, size.code};
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> PointMarkerOfMarkerCode(std::string_view code) {
  for (const KindRow& kind : SymbolCatalogue::Kinds()) {
    if (SymbolCatalogue::MarkerCode(kind.code) == code) return kind.code;
  }
  return std::nullopt;
}

std::optional<std::string_view> SizeOfMarkerSize(std::string_view text) {
  for (const SizeRow& size : SymbolCatalogue::Sizes()) {
    if (size.marker_size == text) return size.code;
  }
  return std::nullopt;
}

}  // namespace carvelin
