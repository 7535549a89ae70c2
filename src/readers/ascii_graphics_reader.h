#pragma once

#include <string_view>

#include "readers/job.h"

namespace carvelin {

// Reads an ASCII graphics file in the very form the digitizer writes it:
// CR LF line ends, numbers in print form, zones of 14 columns, the
// definition block of every well symbol ahead of its first symbol record,
// and "EOF" as the last line. Anything else throws ReadError with the line
// and the reason.
AsciiJob ReadAsciiGraphics(std::string_view bytes);

}  // namespace carvelin
