#include "companion/commands.h"

#include <memory>

#include "companion/cairo_picture.h"
#include "companion/companion_program.h"
#include "companion/picture.h"

namespace carvelin {
namespace {

constexpr std::string_view kPlotUsage =
    "Usage: carvelin-plot FILE -o OUT.svg|OUT.png|OUT.pdf\n"
    "Draws a job's output file of the carvelin digitizer (ASCII graphics, HPGL or\n"
    "DMPL, told from its content) true to scale, one map inch to one inch of the\n"
    "page, with a scale bar and a north arrow along the map's y axis. PNG\n"
    "pictures have 96 pixels to the inch, 100 million pixels at most; pages are\n"
    "100000 inches a side at most. The picture replaces the file of its name\n"
    "only once it is complete.\n"
    "\n"
    "  -o OUT      the picture to write; its ending picks SVG, PNG or PDF\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "\n"
    "A job whose file did not end (cut short, or still being written) is drawn\n"
    "from its complete records, with a warning.\n"
    "\n"
    "Exit status: 0 written, 1 the file could not be read, drawn or written,\n"
    "2 a bad command line.\n";

}  // namespace

int RunPlot(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
            std::ostream& err) {
  const CompanionProgram program{
      "carvelin-plot", kPlotUsage,
      [](const std::string& output) -> std::string {
        return PictureFormatOf(output) ? "" : "the picture's name must end in .svg, .png or .pdf";
      },
      [](JobSource& job, const std::string&, const std::string& output, WholeFiles& files, std::ostream&) {
        const std::unique_ptr<FileWriter> file = files.Create(output);
        RenderPage(Picture(job), *PictureFormatOf(output),
                   [&](std::string_view bytes) { file->Write(bytes); });
        file->Commit();
      }};
  return RunCompanion(program, arguments, files, out, err);
}

}  // namespace carvelin
