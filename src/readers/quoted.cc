#include "readers/quoted.h"

#include <cstdio>

namespace carvelin {
namespace {

std::string Shown(unsigned char c) {
  if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') return std::string(1, static_cast<char>(c));
  if (c == '"' || c == '\\') return std::string{'\\', static_cast<char>(c)};
  char escaped[5];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
  return escaped;
}

}  // namespace

std::string Quoted(std::string_view text, std::string_view at_end) {
  if (text.empty()) return std::string(at_end);
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size() && i < kQuotedLength; ++i) {
    quoted += Shown(static_cast<unsigned char>(text[i]));
  }
  if (text.size() > kQuotedLength) quoted += "...";
  return quoted + "\"";
}

}  // namespace carvelin
