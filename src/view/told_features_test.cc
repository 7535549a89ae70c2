#include "view/told_features.h"

#include <gtest/gtest.h>

#include <vector>

namespace carvelin {
namespace {

// The first point of each of the first `count` features of `features`.
std::vector<float> Firsts(const JobGeometry::Snapshot& features, std::size_t count) {
  std::vector<float> firsts;
  for (std::size_t index = 0; index < count; ++index) firsts.push_back(features[index].points.front().x);
  return firsts;
}

class ToldFeaturesTest : public testing::Test {
 protected:
  // A feature as the follower hands it on.
  void Tell(float x) {
    geometry_.Add(LineRecord{{x, 0}, {x, 1}});
    told_.Add();
  }

  JobGeometry geometry_;
  ToldFeatures told_{geometry_};
};

TEST_F(ToldFeaturesTest, ReadsEveryFeatureToldWhetherFlushedOrNot) {
  Tell(1);
  Tell(2);
  told_.Flush();
  Tell(3);
  EXPECT_EQ(told_.size(), 3u);
  EXPECT_EQ(Firsts(told_.Now(), told_.size()), (std::vector<float>{1, 2, 3}));
}

// Between the geometry's starting over and the observer's hearing of it,
// the observer's features are those of the start it knows.
TEST_F(ToldFeaturesTest, ReadsTheStartItKnowsUntilItIsToldTheJobStartedOver) {
  Tell(1);
  Tell(2);
  told_.Flush();
  geometry_.StartOver();
  EXPECT_EQ(told_.size(), 2u);
  EXPECT_EQ(Firsts(told_.Now(), told_.size()), (std::vector<float>{1, 2}));
  told_.StartOver();
  EXPECT_EQ(told_.size(), 0u);
  Tell(9);
  EXPECT_EQ(Firsts(told_.Now(), told_.size()), (std::vector<float>{9}));
}

}  // namespace
}  // namespace carvelin
