#pragma once

#include <string_view>

#include "readers/job.h"

namespace carvelin {

// The language of a file, told from its first bytes: the HPGL header's
// "DF;", the DMPL header's ";:", or a letter that starts an ASCII graphics
// record keyword. Throws ReadError when it is none of them (NotAJobFile),
// or the file is empty.
Language DetectLanguage(std::string_view bytes);

// Every feature of a whole file in whichever of the digitizer's languages,
// read through JobStream: a file cut short gives the features it completed.
// Throws ReadError (line or byte, and the reason) when it is not well
// formed. Takes the bytes alone, so that it can be fed anything.
Job ReadJob(std::string_view bytes);

}  // namespace carvelin
