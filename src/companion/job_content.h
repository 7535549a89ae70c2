#pragma once

#include <string>

#include "readers/job_source.h"

namespace carvelin {

// What carvelin-convert --info tells of a job's file, line by line, from
// one pass over it: its language, its features by kind, their extent in
// inches and whether the job was ended. Throws ReadError, and whatever the
// reading throws.
std::string ContentReport(JobSource& job);

}  // namespace carvelin
