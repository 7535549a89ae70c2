#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace carvelin {

// How many bytes the UTF-8 sequence started by `lead` has: 2 to 4 for a
// lead byte, 1 for any other byte.
std::size_t Utf8SequenceLength(unsigned char lead);

bool IsUtf8Continuation(char byte);

// The code point of `character` when it is exactly one well-formed UTF-8
// character (no overlong form, no surrogate, nothing past U+10FFFF).
std::optional<char32_t> DecodeUtf8Character(std::string_view character);

// The screen cells a character takes in the locale's character set (wcwidth):
// 2 for a wide one, 1 for any other, so that text the locale does not know
// still moves the cursor as a terminal moves it.
int CellWidth(char32_t character);

// Whether `key` is one character an operator may type into an answer: valid
// UTF-8, printable in the locale and at least one cell wide (no control
// character, no combining mark on its own).
bool IsTypeableCharacter(std::string_view key);

}  // namespace carvelin
