#include "companion/job_content.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "geometry/map_point.h"
#include "text/number_text.h"

namespace carvelin {
namespace {


// The least and the greatest x and y of the vertices seen, in inches.
class Extent {
 public:
  void operator()(const LineRecord& line) { Include({line.first, line.second}); }
  void operator()(const WellSymbolRecord& symbol) { Include({symbol.at}); }
  void operator()(const PointMarkerRecord& marker) { Include({marker.at}); }
  void operator()(const PolyRecord& poly) { Include(poly.points); }
  void operator()(const SymbolDefinition&) {}
  void operator()(const PenPath& path) {
    std::vector<MapPoint> inches;
    for (const MapPoint& point : path) inches.push_back({point.x / kCountsPerInch, point.y / kCountsPerInch});
    Include(inches);
  }

  // "extent: 1 to 11 inches across, 1 to 9 inches up"; nothing without a vertex.
  std::string Line() const {
    if (!min_) return "";
    return "extent: " + Inches(min_->x) + " to " + Inches(max_.x) + " inches across, " + Inches(min_->y) +
           " to " + Inches(max_.y) + " inches up\n";
  }

 private:
  void Include(const std::vector<MapPoint>& points) {
    for (const MapPoint& point : points) {
      if (!min_) {
        min_ = point;
        max_ = point;
      }
      min_ = MapPoint{std::min(min_->x, point.x), std::min(min_->y, point.y)};
      max_ = {std::max(max_.x, point.x), std::max(max_.y, point.y)};
    }
  }

  static std::string Inches(float value) { return NumberText::Trimmed(value); }

  std::optional<MapPoint> min_;
  MapPoint max_;
};

}  // namespace

std::string ContentReport(JobSource& job) {
  Extent extent;
  job.Pass([&extent](const JobFeature& feature) { std::visit(extent, feature); });
  const std::string warning = job.EndWarning();
  return "language: " + std::string(LanguageName(*job.language())) + "\n" + "features: " + CountText(job.count()) + "\n" +
         extent.Line() + (warning.empty() ? "ended: yes\n" : "ended: no, " + warning + "\n");
}

}  // namespace carvelin
