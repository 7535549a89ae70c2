#pragma once

#include <memory>
#include <string_view>

#include "readers/language_reader.h"

namespace carvelin {

// Reads an HPGL file in the form the digitizer writes it: its header, pen
// moves and draws (PU and PD with one point, each ended by ";"), the bare
// pen-ups that end symbols, and its trailer with the file's only line end.
// Anything else throws ReadError with the byte and the reason.
std::unique_ptr<LanguageReader> HpglReader();

inline constexpr std::string_view kHpglHeader = "DF;PU;SP1;VS;LT;";
inline constexpr std::string_view kHpglTrailer = ";SP;\r\n";

}  // namespace carvelin
