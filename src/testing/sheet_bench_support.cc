#include "testing/sheet_bench_support.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

#include "ascgraph/ascgraph.h"
#include "catalogue/symbol_catalogue.h"
#include "catalogue/symbol_selection.h"
#include "output/ascii_graphics_writer.h"
#include "text/number_text.h"

namespace carvelin::bench {
namespace {

std::string Inches(float counts) { return NumberText::Trimmed(counts / 1000.0f); }

// A job's writer and the CSV beside it, fed feature by feature.
class SheetWriter : public DigitizedFeatures {
 public:
  explicit SheetWriter(const SheetFiles& files)
      : out_(files.File("job.asc")), library_(out_), writer_(out_, library_), csv_(files) {
    for (const char* kind : {"1", "3"}) writer_.WellSymbolChosen(SymbolCatalogue::ChoiceOf(kind, "2"));
  }
  ~SheetWriter() { writer_.Trailer(); }
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;

  void Segment(MapPoint first, MapPoint second) override {
    writer_.LineSegment(first, second);
    csv_.Line({first, second}, "line");
    Count(2);
  }
  void Contour(const std::vector<MapPoint>& points) override {
    writer_.Contour(points);
    csv_.Line(points, "contour");
    Count(static_cast<long>(points.size()));
  }
  // A well symbol (kinds 1 and 3) or a point marker (10 and 11).
  void Symbol(const std::string& kind, MapPoint at) override {
    const SymbolSelection selection = SymbolCatalogue::ChoiceOf(kind, "2");
    if (SymbolCatalogue::DefinitionName(kind, "2")) {
      writer_.WellSymbol(selection, at);
      csv_.Point(at, "well symbol", kind, ".1");
    } else {
      writer_.PointMarker(selection, at);
      csv_.Point(at, "point marker", kind, ".1");
    }
    Count(1);
  }
  SheetSize size() const { return size_; }

 private:
  void Count(long vertices) {
    ++size_.features;
    size_.vertices += vertices;
  }

  FileText out_;
  Ascgraph library_;
  AsciiGraphicsWriter writer_;
  CsvFeatures csv_;
  SheetSize size_;
};

// Where the sheets begin on the tablet, in counts: clear of its edge, as a
// contour's points must be above zero.
constexpr float kMargin = 1500;

// A random walk over a square sheet, in counts, that turns a little at
// each step, as a hand follows a line, and turns back at the sheet's edge.
class Walk {
 public:
  Walk(std::mt19937_64& random, float side) : random_(random), side_(side) {}

  std::vector<MapPoint> Points(int count) {
    std::uniform_real_distribution<float> anywhere(kMargin, kMargin + side_);
    std::uniform_real_distribution<double> any_heading(0, 2 * std::numbers::pi);
    std::normal_distribution<double> turn(0, 0.35);
    std::uniform_real_distribution<double> step(30, 70);
    MapPoint at{anywhere(random_), anywhere(random_)};
    double heading = any_heading(random_);
    std::vector<MapPoint> points = {at};
    while (static_cast<int>(points.size()) < count) {
      heading += turn(random_);
      const double length = step(random_);
      MapPoint next{at.x + static_cast<float>(length * std::cos(heading)),
                    at.y + static_cast<float>(length * std::sin(heading))};
      if (!OnSheet(next)) {
        heading += std::numbers::pi;
        continue;
      }
      points.push_back(at = next);
    }
    return points;
  }

 private:
  bool OnSheet(MapPoint point) const {
    return point.x >= kMargin && point.y >= kMargin && point.x <= kMargin + side_ && point.y <= kMargin + side_;
  }

  std::mt19937_64& random_;
  float side_;
};

// 20 points or more, 30 on average, 500 at most: a Pareto law of index 3
// from 20, whose mean is 20 * 3 / 2.
int ContourPoints(std::mt19937_64& random) {
  std::uniform_real_distribution<double> uniform(0, 1);
  const double u = 1 - uniform(random);  // in (0, 1]
  return static_cast<int>(std::min(500.0, std::floor(20 / std::cbrt(u))));
}

// The side of a square sheet, in counts, that holds `features` as densely
// as 10,000 on 14 inches.
float SideFor(long features) {
  return 14000 * static_cast<float>(std::sqrt(static_cast<double>(std::max(features, 1L)) / 10000));
}

}  // namespace

FileText::FileText(const std::string& name) : file_(std::fopen(name.c_str(), "wb")) {
  if (!file_) throw std::runtime_error("cannot write " + name);
}

void FileText::Write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file_);
  column_ += static_cast<int>(text.size());
}

void FileText::EndLine() {
  std::fputs("\r\n", file_);
  column_ = 0;
}

SheetFiles::SheetFiles(const std::string& directory, const std::string& name) : directory_(directory + "/" + name) {
  std::filesystem::create_directories(directory_ + "/layers");
}

CsvFeatures::CsvFeatures(const SheetFiles& files)
    : lines_(files.File("layers/lines.csv")), points_(files.File("layers/points.csv")), all_(files.File("all.csv")) {
  for (FileText* out : {&lines_, &points_, &all_}) out->Write("WKT,feature,kind,size\n");
}

void CsvFeatures::Line(const std::vector<MapPoint>& counts, const char* feature) {
  std::string wkt = "\"LINESTRING (";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    wkt += (i ? "," : "") + Inches(counts[i].x) + " " + Inches(counts[i].y);
  }
  Row(lines_, wkt + ")\"," + feature + ",,\n");
}

void CsvFeatures::Point(MapPoint counts, const char* feature, const std::string& kind, const std::string& size) {
  Row(points_,
      "\"POINT (" + Inches(counts.x) + " " + Inches(counts.y) + ")\"," + feature + "," + kind + "," + size + "\n");
}

void CsvFeatures::Row(FileText& layer, const std::string& row) {
  layer.Write(row);
  all_.Write(row);
}

void DigitizeSheet(DigitizedFeatures& sheet, long features, float side) {
  std::mt19937_64 random(20270102);
  Walk walk(random, side);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::uniform_real_distribution<float> anywhere(kMargin, kMargin + side);
  std::uniform_real_distribution<double> segment_length(100, 1000);
  for (long i = 0; i < features; ++i) {
    const double which = uniform(random);
    if (which < 0.55) {
      sheet.Contour(walk.Points(ContourPoints(random)));
    } else if (which < 0.85) {
      const MapPoint first{anywhere(random), anywhere(random)};
      const double length = segment_length(random);
      const double heading = 2 * std::numbers::pi * uniform(random);
      sheet.Segment(first, {first.x + static_cast<float>(length * std::cos(heading)),
                            first.y + static_cast<float>(length * std::sin(heading))});
    } else {
      const bool well = which < 0.93;
      const char* const kinds[2][2] = {{"10", "11"}, {"1", "3"}};
      sheet.Symbol(kinds[well][uniform(random) < 0.5], {anywhere(random), anywhere(random)});
    }
  }
}

SheetSize WriteDigitizedSheet(const SheetFiles& files, long features) {
  SheetWriter sheet(files);
  DigitizeSheet(sheet, features, SideFor(features));
  return sheet.size();
}

namespace {

// A grid of heights, in memory: hills an inch across, a cell every
// fiftieth of an inch.
constexpr double kCellCounts = 20;

std::unique_ptr<GDALDataset> SmoothSurface(int side) {
  GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
  if (!memory) throw std::runtime_error("GDAL has no MEM driver");
  std::unique_ptr<GDALDataset> grid(memory->Create("", side, side, 1, GDT_Float32, nullptr));
  double placement[6] = {kMargin, kCellCounts, 0, kMargin, 0, kCellCounts};
  grid->SetGeoTransform(placement);
  std::vector<float> row(static_cast<std::size_t>(side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      row[static_cast<std::size_t>(x)] =
          static_cast<float>(100 * std::sin(x / 8.0) * std::cos(y / 6.0) + 50 * std::sin((x + y) / 17.0));
    }
    if (grid->GetRasterBand(1)->RasterIO(GF_Write, 0, y, side, 1, row.data(), side, 1, GDT_Float32, 0, 0,
                                         nullptr) != CE_None) {
      throw std::runtime_error("cannot fill the grid of heights");
    }
  }
  return grid;
}

}  // namespace

SheetSize WriteSmoothContourSheet(const SheetFiles& files, long contours) {
  GDALAllRegister();
  // About a contour to 30 cells at a level every 5, which puts the
  // contours a twentieth of an inch apart where the hills are steepest.
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(contours) * 30)));
  const std::unique_ptr<GDALDataset> grid = SmoothSurface(side);
  GDALDriver* vectors = GetGDALDriverManager()->GetDriverByName("Memory");
  if (!vectors) throw std::runtime_error("GDAL has no Memory driver");
  std::unique_ptr<GDALDataset> drawn(vectors->Create("", 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer* layer = drawn->CreateLayer("contours", nullptr, wkbLineString, nullptr);
  OGRFieldDefn id("ID", OFTInteger);
  OGRFieldDefn elevation("ELEV", OFTReal);
  layer->CreateField(&id);
  layer->CreateField(&elevation);
  const char* const options[] = {"LEVEL_INTERVAL=5", "ID_FIELD=0", "ELEV_FIELD=1", nullptr};
  if (GDALContourGenerateEx(grid->GetRasterBand(1), layer, options, nullptr, nullptr) != CE_None) {
    throw std::runtime_error("GDAL cannot draw the contours");
  }
  SheetWriter sheet(files);
  layer->ResetReading();
  std::vector<MapPoint> points;
  for (const auto& feature : *layer) {
    const OGRLineString* line = feature->GetGeometryRef()->toLineString();
    points.clear();
    for (const OGRPoint& point : *line) {
      points.push_back({static_cast<float>(point.getX()), static_cast<float>(point.getY())});
    }
    if (points.size() >= 2) sheet.Contour(points);
  }
  return sheet.size();
}

}  // namespace carvelin::bench
