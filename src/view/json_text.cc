#include "view/json_text.h"

#include <charconv>
#include <cstdio>

namespace carvelin {
namespace {

template <typename Number>
void AppendShortest(std::string& json, Number value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  json.append(digits, result.ptr);
}

}  // namespace

void AppendJsonNumber(std::string& json, float value) { AppendShortest(json, value); }
void AppendJsonDouble(std::string& json, double value) {
  // Fixed notation while it is short (a northing in metres reads as one),
  // the shortest of either beyond.
  char digits[48];
  const auto fixed = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  if (fixed.ec == std::errc() && fixed.ptr - digits <= 24) {
    json.append(digits, fixed.ptr);
  } else {
    AppendShortest(json, value);
  }
}
void AppendJsonInteger(std::string& json, long long value) { AppendShortest(json, value); }

void AppendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      json += escape;
    } else {
      json += c;
    }
  }
  json += '"';
}

}  // namespace carvelin
