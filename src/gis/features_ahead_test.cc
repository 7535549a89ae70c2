#include "gis/features_ahead.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace carvelin {
namespace {

GisFeature Numbered(int i) { return {FeatureKind::kLine, {{static_cast<double>(i), 0}, {0, 0}}, "", 0}; }

// Makes `count` features numbered from 0, then throws when `failure` is
// not empty.
FeaturesAhead Counting(int count, std::string failure = "") {
  return FeaturesAhead([count, failure](const FeaturesAhead::Emit& emit) {
    for (int i = 0; i < count; ++i) emit(Numbered(i));
    if (!failure.empty()) throw std::runtime_error(failure);
  });
}

std::vector<int> Taken(FeaturesAhead& features) {
  std::vector<int> taken;
  features.ForEach([&](GisFeature& feature) { taken.push_back(static_cast<int>(feature.points[0].x)); });
  return taken;
}

std::vector<int> UpTo(int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(i);
  return numbers;
}

// Many batches' worth, more than wait at once, and none at all.
TEST(FeaturesAheadTest, HandsOverEveryFeatureInOrder) {
  for (const int count : {0, 1, 511, 512, 513, 20000}) {
    SCOPED_TRACE(count);
    FeaturesAhead features = Counting(count);
    EXPECT_EQ(Taken(features), UpTo(count));
  }
}

// A fault of the reading comes after every feature read before it.
TEST(FeaturesAheadTest, ThrowsWhatTheMakingThrewAfterTheFeaturesBeforeIt) {
  FeaturesAhead features = Counting(1500, "line 7: no number");
  std::vector<int> taken;
  try {
    features.ForEach([&](GisFeature& feature) { taken.push_back(static_cast<int>(feature.points[0].x)); });
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "line 7: no number");
  }
  EXPECT_EQ(taken, UpTo(1500));
}

// A writing that fails part way leaves the making, blocked on a full queue
// or not yet, to stop.
TEST(FeaturesAheadTest, StopsTheMakingWhenTheWritingGivesUp) {
  int made = 0;
  {
    FeaturesAhead features([&made](const FeaturesAhead::Emit& emit) {
      for (;; ++made) emit(Numbered(made));
    });
    EXPECT_THROW(features.ForEach([](GisFeature&) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
  }
  EXPECT_GT(made, 0);
}

}  // namespace
}  // namespace carvelin
