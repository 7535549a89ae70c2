/*
 * Keeps the texts of the size and symbol menus in two constant tables and looks them up by code.
 * FindSize and FindKind scan a table and return a pointer into it; DefinitionName and MarkerCode
 * go through them and give an ASCII text only for the class of symbol that has one. ChoiceOf joins
 * these answers into one SymbolSelection. The tables never change, so calls may come in any order.
 */
#include "catalogue/symbol_catalogue.h"

#include <algorithm>
#include <iterator>

namespace carvelin {
namespace {

// The order of these rows matters beyond the menu: DefinitionName uses a row's position here as
// the index into a kind's definition_names.
constexpr SizeRow kSizes[] = {
    {"1", "             1- 0.05 inches", "0.05", "0.042"},
    {"2", "             2- 0.10 inches", "0.10", "0.083"},
    {"3", "             3- 0.15 inches", "0.15", "0.125"},
    // 0.22 is right, although the other three are five sixths of their size.
    {"4", "             4- 0.25 inches", "0.25", "0.22"},
};

constexpr SymbolClass kWell = SymbolClass::kWellSymbol;
constexpr SymbolClass kMarker = SymbolClass::kPointMarker;

constexpr KindRow kKinds[] = {
    {"1", "        1- Dry Hole symbol ", "Dry Hole  ", kWell,
     {"dry5.sym", "dry10.sym", "dry15.sym", "dry25.sym"}, ""},
    {"2", "        2- Gas Producer symbol", "Gas Producer ", kWell,
     {"gas5.sym", "gas10.sym", "gas15.sym", "gas25.sym"}, ""},
    {"3", "        3- Oil Producer symbol ", "Oil Producer ", kWell,
     {"oil5.sym", "oil10.sym", "oil15.sym", "oil25.sym"}, ""},
    {"4", "        4- Plugged Gas Producer symbol", "Plugged Gas Well ", kWell,
     {"pgas5.sym", "pgas10.sym", "pgas15.sym", "pgas25.sym"}, ""},
    {"5", "        5- Plugged Oil Producer symbol", "Plugged Oil Well ", kWell,
     {"poil5.sym", "poil10.sym", "poil15.sym", "poil25.sym"}, ""},
    {"6", "        6- Water Injection/Disposal symbol", "Dispos./Inj. Well", kWell,
     {"inject5.sym", "inject10.sym", "inject15.sym", "inject25.sym"}, ""},
    // The marker codes are those of the ASCII graphics format, not kind order.
    {"7", "        7- Cross (+) pointmarker", "Cross (+) ", kMarker, {}, "0"},
    {"8", "        8- Cross (X) pointmarker", "Cross (X) ", kMarker, {}, "1"},
    {"9", "        9- Circle pointmarker", "Circle ", kMarker, {}, "4"},
    {"10", "       10- Square box pointmarker", "Square Box ", kMarker, {}, "2"},
    {"11", "       11- Diamond pointmarker", "Diamond ", kMarker, {}, "3"},
};

// Serves both tables, as each row type has a `code`. The pointer leads into a constant table, so
// it stays valid for the whole run; were a code listed twice, the first row would win.
template <typename Row>
const Row* FindCode(std::span<const Row> rows, std::string_view code) {
  const auto found =
      std::find_if(rows.begin(), rows.end(), [code](const Row& row) { return row.code == code; });
  return found == rows.end() ? nullptr : &*found;
}

}  // namespace

std::span<const SizeRow> SymbolCatalogue::Sizes() { return kSizes; }

std::span<const KindRow> SymbolCatalogue::Kinds() { return kKinds; }

const SizeRow* SymbolCatalogue::FindSize(std::string_view code) { return FindCode(Sizes(), code); }

const KindRow* SymbolCatalogue::FindKind(std::string_view code) { return FindCode(Kinds(), code); }

std::optional<std::string_view> SymbolCatalogue::DefinitionName(std::string_view kind,
                                                                std::string_view size) {
  const KindRow* kind_row = FindKind(kind);
  const SizeRow* size_row = FindSize(size);
  // Without the class test a point marker would return one of its empty definition names as if it
  // were an answer.
  if (kind_row == nullptr || size_row == nullptr || kind_row->symbol_class != kWell) {
    return std::nullopt;
  }
  // The row's distance from the table's start picks the name: size "3" is row 2, so kind "2" gives
  // "gas15.sym". A fifth size would need a fifth name in every kind.
  return kind_row->definition_names[std::distance(Sizes().data(), size_row)];
}

std::optional<std::string_view> SymbolCatalogue::MarkerCode(std::string_view kind) {
  const KindRow* kind_row = FindKind(kind);
  if (kind_row == nullptr || kind_row->symbol_class != kMarker) return std::nullopt;
  return kind_row->marker_code;
}

SymbolSelection SymbolCatalogue::ChoiceOf(std::string_view kind, std::string_view size) {
  SymbolSelection choice;
  choice.kind = kind;
  choice.size = size;
  // At most one of these two texts is filled, since a kind has one class; the other becomes empty.
  choice.definition_name = DefinitionName(kind, size).value_or("");
  choice.marker_code = MarkerCode(kind).value_or("");
  // An unknown kind merely leaves both texts above empty, but the size's row is read without a
  // test, hence the demand for a valid size code.
  choice.marker_size = FindSize(size)->marker_size;
  return choice;
}

}  // namespace carvelin
