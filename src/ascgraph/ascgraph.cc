#include "ascgraph/ascgraph.h"

#include <iterator>
#include <span>
#include <string>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {

template <typename Row>
int RowIndex(std::span<const Row> rows, const Row* row) {
  return static_cast<int>(std::distance(rows.data(), row));
}

}  // namespace

void Ascgraph::WriteSymbolDefinition(std::string_view kind, std::string_view size) {
  const KindRow* kind_row = SymbolCatalogue::FindKind(kind);
  const SizeRow* size_row = SymbolCatalogue::FindSize(size);
  if (kind_row == nullptr || size_row == nullptr ||
      kind_row->symbol_class != SymbolClass::kWellSymbol) {
    return;
  }
  // The well symbols are the catalogue's first kinds, in block order.
  const int kind_index = RowIndex(SymbolCatalogue::Kinds(), kind_row);
  const int size_index = RowIndex(SymbolCatalogue::Sizes(), size_row);
  int& written = written_[kind_index][size_index];
  if (written > 0) return;
  ++written;
  LineWriter writer(out_);
  for (const std::string& line : DefinitionBlock(kind_index, size_index)) writer.Text(line).End();
}

void Ascgraph::ResetSymbolDefinitions() { written_ = {}; }

}  // namespace carvelin
