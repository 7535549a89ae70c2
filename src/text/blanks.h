#pragma once

#include <cctype>
#include <string_view>

namespace carvelin {

// What a text typed or edited by a person may have around its words: the
// C locale's white space, tabs and carriage returns included.
inline bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// `text` without the blanks at its two ends.
inline std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace carvelin
