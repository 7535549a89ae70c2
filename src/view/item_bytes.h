#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace carvelin {

// The few bytes the live drawing keeps its items in: counts as base-128
// digits (seven bits a byte, the last byte's high bit clear) and numbers as
// the four bytes of their float. Taking reads from the front of `bytes`
// and moves past what it read; the bytes are the drawing's own, so they
// are always whole.

inline void AppendCount(std::string& bytes, std::size_t count) {
  for (; count >= 0x80; count >>= 7) bytes += static_cast<char>(0x80 | (count & 0x7f));
  bytes += static_cast<char>(count);
}

inline std::size_t TakeCount(std::string_view& bytes) {
  std::size_t count = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<std::uint8_t>(bytes.front());
    bytes.remove_prefix(1);
    count |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return count;
  }
}

inline void AppendFloat(std::string& bytes, float value) {
  char raw[sizeof value];
  std::memcpy(raw, &value, sizeof value);
  bytes.append(raw, sizeof raw);
}

inline float TakeFloat(std::string_view& bytes) {
  float value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  bytes.remove_prefix(sizeof value);
  return value;
}

}  // namespace carvelin
