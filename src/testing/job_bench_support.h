#pragma once

// The jobs the view's benchmarks follow: written by the digitizer's own
// writers, feature by feature, as a job grows.

#include <memory>
#include <string>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "catalogue/stroke_table.h"
#include "output/job_writer.h"
#include "testing/job_test_support.h"
#include "text/string_output.h"

namespace carvelin::bench {

// A job in `format` ("1" ASCII graphics, "2" HPGL, "3" DMPL) that grows by
// one feature at each Add: in turn a line segment, an oil producer, a
// square box and a contour of ten points, over a sheet of 12 by 10 inches.
class GrowingJob {
 public:
  explicit GrowingJob(const std::string& format)
      : library_(out_), writer_(MakeJobWriter(format, out_, library_, scale_)) {
    writer_->Header();
  }

  // The bytes the next feature adds to the file.
  std::string Add() {
    const std::size_t before = out_.text().size();
    const int i = added_++;
    const float x = 1000 + static_cast<float>(i % 300) * 40;
    const float y = 1000 + static_cast<float>(i / 300 % 300) * 30;
    switch (i % 4) {
      case 0:
        writer_->LineSegment({x, y}, {x + 30, y + 20});
        break;
      case 1:
        job_test::Place(*writer_, "3", "2", {x, y});
        break;
      case 2:
        job_test::Place(*writer_, "10", "1", {x, y});
        break;
      default: {
        std::vector<MapPoint> contour;
        for (int k = 0; k < 10; ++k) contour.push_back({x + static_cast<float>(k * 3), y + static_cast<float>(k % 3 * 4)});
        writer_->Contour(contour);
      }
    }
    return out_.text().substr(before);
  }

  // The whole file, after `features` more features.
  const std::string& Grown(int features) {
    for (int i = 0; i < features; ++i) Add();
    return out_.text();
  }

 private:
  StringOutput out_;
  Ascgraph library_;
  SymbolScale scale_;
  std::unique_ptr<FeatureWriter> writer_;
  int added_ = 0;
};

}  // namespace carvelin::bench
