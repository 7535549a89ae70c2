#pragma once

#include <memory>
#include <string>

#include "readers/language_reader.h"

namespace carvelin {

// Reads an ASCII graphics file line by line, in the very form the digitizer
// writes it: CR LF line ends (or LF alone, as a copy may have made them),
// numbers in print form, zones of 14 columns, the definition block of every
// well symbol ahead of its first symbol record, and "EOF" as the last line.
// Anything else throws ReadError with the line and the reason; a first line
// that is no record keyword, NotAJobFile.
std::unique_ptr<LanguageReader> AsciiGraphicsReader();

// The record keywords as messages list them: "line, symbol, ptmark, poly,
// symdef or EOF".
std::string AsciiRecordKeywordList();

}  // namespace carvelin
