#include "platform/utf8.h"

#include <wchar.h>

namespace carvelin {
namespace {

constexpr char32_t kLargestCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
// The smallest code point each sequence length may carry; below it the
// form is overlong.
constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};

}  // namespace

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF8) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool IsUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::optional<char32_t> DecodeUtf8Character(std::string_view character) {
  if (character.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(character.front());
  const std::size_t length = Utf8SequenceLength(lead);
  if (character.size() != length || (length == 1 && lead >= 0x80)) return std::nullopt;
  char32_t code_point = lead & kLeadBits[length];
  for (const char byte : character.substr(1)) {
    if (!IsUtf8Continuation(byte)) return std::nullopt;
    code_point = (code_point << 6) | (static_cast<unsigned char>(byte) & 0x3F);
  }
  if (code_point < kSmallestOfLength[length] || code_point > kLargestCodePoint ||
      (code_point >= kFirstSurrogate && code_point <= kLastSurrogate)) {
    return std::nullopt;
  }
  return code_point;
}

int CellWidth(char32_t character) {
  return wcwidth(static_cast<wchar_t>(character)) == 2 ? 2 : 1;
}

bool IsTypeableCharacter(std::string_view key) {
  const auto character = DecodeUtf8Character(key);
  return character && wcwidth(static_cast<wchar_t>(*character)) >= 1;
}

}  // namespace carvelin
