#include "checks/profile_crossings.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace carvelin {

void PrintTo(const ProfileCrossing& crossing, std::ostream* out) {
  *out << "contour " << crossing.feature << " met " << crossing.times << " times";
}

namespace {

struct ProfileCase {
  std::string name;
  std::vector<std::vector<MapPoint>> contours;  // features 1, 2, ...
  Position from;
  Position to;
  std::vector<ProfileCrossing> expected;
};

std::vector<ProfileCrossing> Crossed(const ProfileCase& test) {
  std::vector<ProfileContour> contours;
  for (std::size_t i = 0; i < test.contours.size(); ++i) contours.push_back({i + 1, test.contours[i]});
  return ContoursCrossed(contours, test.from, test.to);
}

TEST(ProfileCrossingsTest, GivesTheContoursMetInTheOrderMetAndHowOften) {
  // Three level lines across a slope, the lowest first in the job.
  const std::vector<std::vector<MapPoint>> levels = {{{0, 1}, {10, 1}}, {{0, 2}, {4, 2.5}, {10, 2}}, {{0, 3}, {10, 3}}};
  const std::vector<ProfileCase> cases = {
      {"down the slope", levels, {5, 4}, {5, 0}, {{3, 1}, {2, 1}, {1, 1}}},
      {"up the slope", levels, {5, 0}, {5, 4}, {{1, 1}, {2, 1}, {3, 1}}},
      {"stops short of the last", levels, {5, 4}, {5, 1.5}, {{3, 1}, {2, 1}}},
      {"clear of them all", levels, {0, 4}, {10, 5}, {}},
      {"beside a contour's box", {{{0, 0}, {1, 1}}}, {2, 0}, {3, 1}, {}},
      {"in a contour's box, clear of its line", {{{0, 0}, {1, 1}}}, {0.6, 0.1}, {0.9, 0.4}, {}},
      // A hump the profile goes through twice: the second contour is met
      // between the hump's two crossings, the first only then once more.
      {"a contour met twice",
       {{{0, 0}, {2, 4}, {4, 0}}, {{1, 0}, {1, 5}}},
       {0, 1},
       {4, 1},
       {{1, 2}, {2, 1}}},
      {"through a vertex, once", {{{0, 0}, {2, 2}, {4, 0}}, {{3, 0}, {3, 4}}}, {2, 4}, {2, 0}, {{1, 1}}},
      {"through a vertex where the contour turns across", {{{0, 0}, {2, 2}, {4, 4}}}, {0, 4}, {4, 0}, {{1, 1}}},
      {"ending on a contour", levels, {5, 4}, {5, 3}, {{3, 1}}},
      {"along a contour for a stretch", levels, {-1, 1}, {11, 1}, {{1, 1}}},
      {"two met at one place, by number", {{{0, 0}, {4, 4}}, {{0, 4}, {4, 0}}}, {0, 2}, {4, 2}, {{1, 1}, {2, 1}}},
      {"a contour of one point is not met", {{{1, 1}}}, {0, 0}, {2, 2}, {}},
  };
  for (const ProfileCase& test : cases) EXPECT_EQ(Crossed(test), test.expected) << test.name;
}

}  // namespace
}  // namespace carvelin
