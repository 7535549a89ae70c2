#pragma once

#include <string>

namespace carvelin {

// The symbol menu's current choice, kept for the whole run. The codes are
// the texts the operator typed; the ASCII texts are those of the last choice
// that had them, as the writers expect.
struct SymbolSelection {
  std::string size;             // SymbolSize answer, "1" to "4"
  std::string kind;             // SymbolKind answer, "1" to "11"
  std::string definition_name;  // ASCII definition name of the last well symbol chosen
  std::string marker_code;      // ASCII marker code of the last point marker chosen
  std::string marker_size;      // ASCII marker size text of the size
};

}  // namespace carvelin
