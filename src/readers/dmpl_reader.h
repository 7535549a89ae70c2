#pragma once

#include <memory>
#include <string_view>

#include "readers/language_reader.h"

namespace carvelin {

// Reads a DMPL file in the form the digitizer writes it: its header, the
// items U and D and the points after them, separated by blanks (a letter
// may also follow a point's last digit at once), and its trailer with the
// file's only line end. Anything else throws ReadError with the byte and
// the reason.
std::unique_ptr<LanguageReader> DmplReader();

inline constexpr std::string_view kDmplHeader = ";: ETO3 U H A EC1 P1 LO ";
inline constexpr std::string_view kDmplTrailer = "U P0\r\n";

}  // namespace carvelin
