#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/whole_files.h"

namespace carvelin {

// carvelin-plot FILE -o OUT.{svg,png,pdf}: the picture of a job's file.
int RunPlot(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
            std::ostream& err);

}  // namespace carvelin
