#pragma once

#include <string_view>

#include "readers/job.h"

namespace carvelin {

// The language of a file, told from its first bytes: the HPGL header's
// "DF;", the DMPL header's ";:", or a letter that starts an ASCII graphics
// record keyword. Throws ReadError when it is none of them.
Language DetectLanguage(std::string_view bytes);

// Any file the digitizer writes, in whichever of its languages; throws
// ReadError (line or byte, and the reason) when it is not well formed.
// Takes the bytes alone, so that it can be fed anything.
Job ReadJob(std::string_view bytes);

}  // namespace carvelin
