#pragma once

#include <memory>
#include <string_view>

#include "ascgraph/ascgraph.h"
#include "catalogue/stroke_table.h"
#include "output/feature_writer.h"
#include "text/line_writer.h"

namespace carvelin {

// The writer of a job in the output language `format`, the output-type
// menu's answer: "1" ASCII graphics, "2" HPGL, "3" DMPL. The symbol
// library's flags and the drawers' scale are the run's, handed in.
std::unique_ptr<FeatureWriter> MakeJobWriter(std::string_view format, TextOutput& out,
                                             Ascgraph& library, SymbolScale& scale);

}  // namespace carvelin
