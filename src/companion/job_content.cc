#include "companion/job_content.h"

#include "readers/feature_extent.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

// "extent: 1 to 11 inches across, 1 to 9 inches up"; nothing without a vertex.
std::string ExtentLine(const FeatureExtent& extent) {
  if (!extent.min()) return "";
  const auto inches = [](float value) { return NumberText::Trimmed(value); };
  return "extent: " + inches(extent.min()->x) + " to " + inches(extent.max().x) + " inches across, " +
         inches(extent.min()->y) + " to " + inches(extent.max().y) + " inches up\n";
}

}  // namespace

std::string ContentReport(JobSource& job) {
  FeatureExtent extent;
  job.Pass([&extent](const JobFeature& feature) { extent.Add(feature); });
  const std::string warning = job.EndWarning();
  return "language: " + std::string(LanguageName(*job.language())) + "\n" + "features: " + CountText(job.count()) + "\n" +
         ExtentLine(extent) + (warning.empty() ? "ended: yes\n" : "ended: no, " + warning + "\n");
}

}  // namespace carvelin
