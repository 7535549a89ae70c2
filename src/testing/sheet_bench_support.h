#pragma once

// The sheets the companions' benchmarks convert: jobs written by the
// digitizer's own ASCII graphics writer, each with the same features as
// CSV (WKT, in inches) for ogr2ogr.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/map_point.h"
#include "text/line_writer.h"

namespace carvelin::bench {

// Text straight into a file, so that a job of any size costs the
// benchmark no memory.
class FileText : public TextOutput {
 public:
  explicit FileText(const std::string& name);
  ~FileText() override { std::fclose(file_); }
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;

  void Write(std::string_view text) override;
  void EndLine() override;
  int Column() const override { return column_; }

 private:
  std::FILE* file_;
  int column_ = 0;
};

// The files of one sheet in a directory of their own: job.asc, and its
// features as CSV: layers/lines.csv and layers/points.csv (two layers, as
// a GeoPackage gets) and all.csv (both, for GeoJSON's one layer).
class SheetFiles {
 public:
  // Makes the directory `name` in `directory`.
  SheetFiles(const std::string& directory, const std::string& name);
  std::string File(const std::string& name) const { return directory_ + "/" + name; }

 private:
  std::string directory_;
};

// Writes CSV rows beside a job: WKT, feature, kind, size; coordinates are
// the job's tablet counts in inches, as the job's file writes them.
class CsvFeatures {
 public:
  explicit CsvFeatures(const SheetFiles& files);
  void Line(const std::vector<MapPoint>& counts, const char* feature);
  void Point(MapPoint counts, const char* feature, const std::string& kind, const std::string& size);

 private:
  void Row(FileText& layer, const std::string& row);

  FileText lines_;
  FileText points_;
  FileText all_;
};

// What a sheet holds.
struct SheetSize {
  long features = 0;
  long vertices = 0;
};

// Where a digitized sheet's features go, one by one, in counts.
class DigitizedFeatures {
 public:
  virtual ~DigitizedFeatures() = default;
  virtual void Segment(MapPoint first, MapPoint second) = 0;
  virtual void Contour(const std::vector<MapPoint>& points) = 0;
  // A well symbol (kinds 1 and 3) or a point marker (10 and 11).
  virtual void Symbol(const std::string& kind, MapPoint at) = 0;
};

// The features of a sheet as digitizers make them, into `sheet`: of
// `features`, 55 in a hundred contours (random walks of 20 to 500 points,
// 30 on average, that cross one another often), 30 line segments, 8 well
// symbols and 7 point markers, in random order over a square of `side`
// counts, always the same for the same count and side.
void DigitizeSheet(DigitizedFeatures& sheet, long features, float side);

// A sheet as digitizers make them: of `features`, 55 in a hundred contours
// (random walks of 20 to 500 points, 30 on average, that cross one
// another often), 30 line segments, 8 well symbols and 7 point markers, in
// random order, always the same for the same count. The sheet grows with
// the job, 14 inches a side for 10,000 features, so that a contour has as
// many neighbours on a large sheet as on a small one.
SheetSize WriteDigitizedSheet(const SheetFiles& files, long features);

// Contours of a smooth surface, as gdal_contour draws them from a grid of
// heights (GDAL's contour generator, one contour a level and a piece):
// none crosses another, and each has a vertex every fiftieth of an inch or
// so. The grid grows with `contours`, about as many as come out.
SheetSize WriteSmoothContourSheet(const SheetFiles& files, long contours);

}  // namespace carvelin::bench
