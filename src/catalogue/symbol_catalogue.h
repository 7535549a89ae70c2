#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "catalogue/symbol_selection.h"

namespace carvelin {

// One answer of the size menu and every text that belongs to it.
struct SizeRow {
  std::string_view code;         // "1" to "4", as typed
  std::string_view menu_line;    // the size menu's line for it
  std::string_view label;        // "0.05": shown on the screen
  std::string_view marker_size;  // "0.042": written twice into ASCII point-marker records
};

enum class SymbolClass { kWellSymbol, kPointMarker };

// One answer of the symbol menu and every text that belongs to it.
struct KindRow {
  std::string_view code;       // "1" to "11", as typed
  std::string_view menu_line;  // the symbol menu's line for it
  std::string_view name;       // printed as it stands, trailing blanks and all
  SymbolClass symbol_class;
  // The ASCII definition names for sizes "1" to "4"; empty for point markers.
  std::array<std::string_view, 4> definition_names;
  // The ASCII marker code; empty for well symbols.
  std::string_view marker_code;
};

// The eleven kinds and four sizes of point feature with their texts. Codes
// are compared as texts: "07" or "2.5" name no row, so the menus keep their
// previous choice for them.
class SymbolCatalogue {
 public:
  // In menu order: sizes "1" to "4", kinds "1" to "11".
  static std::span<const SizeRow> Sizes();
  static std::span<const KindRow> Kinds();

  // The row of `code`, or nullptr when no row has that code.
  static const SizeRow* FindSize(std::string_view code);
  static const KindRow* FindKind(std::string_view code);

  // "dry5.sym" for kind "1" and size "1"; nothing unless `kind` is a well
  // symbol and `size` a size code.
  static std::optional<std::string_view> DefinitionName(std::string_view kind,
                                                        std::string_view size);
  // "2" for kind "10"; nothing unless `kind` is a point marker.
  static std::optional<std::string_view> MarkerCode(std::string_view kind);

  // The symbol menu's choice that places a symbol of kind `kind` in size
  // `size`, with the texts the writers take from it; `size` must be a size
  // code.
  static SymbolSelection ChoiceOf(std::string_view kind, std::string_view size);
};

}  // namespace carvelin
