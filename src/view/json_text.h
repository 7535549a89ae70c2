#pragma once

#include <string>
#include <string_view>

namespace carvelin {

// Pieces of the JSON texts the page is sent. Every value the view sends is
// a finite number, a text, a flag or a list of them.

// The shortest text that reads back as the same single-precision value.
void AppendJsonNumber(std::string& json, float value);
// The shortest text that reads back as the same double: map coordinates.
void AppendJsonDouble(std::string& json, double value);
void AppendJsonInteger(std::string& json, long long value);
// `text` in double quotes, with quotes, backslashes and control
// characters escaped; other bytes as they are.
void AppendJsonString(std::string& json, std::string_view text);

}  // namespace carvelin
