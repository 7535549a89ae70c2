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
    "pictures have 96 pixels to the inch, and say so in the file; 100 million\n"
    "pixels at most; pages are 100000 inches a side at most. The picture\n"
    "replaces the file of its name only once it is complete; a FIFO or a device\n"
    "of the name takes it as a stream.\n"
    "\n"
    "  -o OUT, --output=OUT  the picture to write; its ending picks SVG, PNG or PDF\n"
    "  -h, --help            show this text and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "A job whose file did not end (cut short, or still being written) is drawn\n"
    "from its complete records, with a warning.\n"
    "\n"
    "Exit status: 0 written; 1 the file could not be read, drawn or written; 2 a\n"
    "bad command line; 128+N stopped by signal N, leaving no output begun.\n";

std::string_view FormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kSvg: return "SVG";
    case PictureFormat::kPng: return "PNG";
    case PictureFormat::kPdf: return "PDF";
  }
  return "";
}

}  // namespace

int RunPlot(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
            std::ostream& err) {
  const CompanionProgram program{
      "carvelin-plot", kPlotUsage,
      [](const std::string& output) -> std::string {
        return PictureFormatOf(output) ? "" : "the picture's name must end in .svg, .png or .pdf";
      },
      [](JobSource& job, const std::string&, const std::string& output, WholeFiles& files, std::ostream&) {
        const PictureFormat format = *PictureFormatOf(output);
        const std::unique_ptr<FileWriter> file = files.Create(output);
        RenderPage(Picture(job), format, [&](std::string_view bytes) { file->Write(bytes); });
        file->Commit();
        return OutputSummary{std::string(FormatName(format)),
                             format == PictureFormat::kPng ? "at 96 pixels to the map inch"
                                                           : "at one map inch to the inch",
                             job.count()};
      }};
  return RunCompanion(program, arguments, files, out, err);
}

}  // namespace carvelin
