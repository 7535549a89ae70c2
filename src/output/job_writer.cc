/*
 * Turns the output-type answer into a writer; the two plotter languages take the caller's scale,
 * ASCII graphics the library.
 */
#include "output/job_writer.h"

#include "output/ascii_graphics_writer.h"
#include "output/dmpl_writer.h"
#include "output/hpgl_writer.h"

namespace carvelin {

std::unique_ptr<FeatureWriter> MakeJobWriter(std::string_view format, TextOutput& out,
                                             Ascgraph& library, SymbolScale& scale) {
  if (format == "1") return std::make_unique<AsciiGraphicsWriter>(out, library);
  if (format == "2") return std::make_unique<HpglWriter>(out, scale);
  // Any answer but "1" or "2" ends here.
  return std::make_unique<DmplWriter>(out, scale);
}

}  // namespace carvelin
