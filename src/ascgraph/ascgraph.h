#pragma once

#include <array>
#include <string_view>

#include "ascgraph/symbol_blocks.h"
#include "text/line_writer.h"

namespace carvelin {

// ASCGRAPH: the definition blocks that draw the well symbols of ASCII
// graphics files. Each block goes into a file at most once, ahead of the
// first symbol record that names it; the flags that remember which blocks
// the current file has live until the next job resets them.
class Ascgraph {
 public:
  explicit Ascgraph(TextOutput& out) : out_(out) {}

  // The block of well-symbol kind `kind` ("1" to "6") and size `size` ("1"
  // to "4"), unless the file has it already. Other codes name no block and
  // write nothing.
  void WriteSymbolDefinition(std::string_view kind, std::string_view size);
  // A new output file: every block is to be written again.
  void ResetSymbolDefinitions();

 private:
  TextOutput& out_;
  std::array<std::array<int, kSymbolSizes>, kWellSymbolKinds> written_{};
};

}  // namespace carvelin
