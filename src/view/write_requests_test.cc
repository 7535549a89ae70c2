#include "view/write_requests.h"

#include <gtest/gtest.h>

#include <string>

namespace carvelin {
namespace {

TEST(WriteRequestsTest, ASetNamesEachFeatureAndWhatItIsToHave) {
  const auto read = ReadSetRequest(
      R"({"version":7,"set":[{"feature":12,"elevation":120.5},{"feature":3,"elevation":null,"name":"MW-1"},)"
      R"({"feature":4,"name":null,"withdrawn":true},{"feature":5}]})");
  ASSERT_TRUE(std::holds_alternative<SetRequest>(read)) << std::get<std::string>(read);
  const SetRequest& set = std::get<SetRequest>(read);
  EXPECT_EQ(set.version, 7u);
  EXPECT_EQ(set.edits, (std::vector<AttributeEdit>{{.feature = 12, .elevation = 120.5f},
                                                   {.feature = 3, .elevation = std::optional<float>(), .name = "MW-1"},
                                                   {.feature = 4, .name = "", .withdrawn = true},
                                                   {.feature = 5}}));
  EXPECT_EQ(ReadVersionRequest(R"({"version":3})"), (std::variant<std::uint64_t, std::string>(3u)));
}

TEST(WriteRequestsTest, EachFaultIsOneLine) {
  const struct {
    std::string body;
    std::string fault;
  } kCases[] = {
      {"", "the body is not JSON"},
      {"{\"version\":1,", "the body is not JSON"},
      {"[1]", "the body is not a JSON object"},
      {R"({"set":[]})", "\"version\" is not a whole number"},
      {R"({"version":"1","set":[]})", "\"version\" is not a whole number"},
      {R"({"version":1.5,"set":[]})", "\"version\" is not a whole number"},
      {R"({"version":1})", "\"set\" is not a list"},
      {R"({"version":1,"set":[3]})", "each of \"set\" is a JSON object"},
      {R"({"version":1,"set":[{"elevation":3}]})", "each of \"set\" names its \"feature\" by its number"},
      {R"({"version":1,"set":[{"feature":-2}]})", "each of \"set\" names its \"feature\" by its number"},
      {R"({"version":1,"set":[{"feature":2,"elevation":"high"}]})", "feature 2: the elevation is not a finite number"},
      {R"({"version":1,"set":[{"feature":2,"elevation":1e39}]})", "feature 2: the elevation is not a finite number"},
      // Beyond a double: nlohmann::json takes it for no number.
      {R"({"version":1,"set":[{"feature":2,"elevation":1e999}]})", "the body is not JSON"},
      {R"({"version":1,"set":[{"feature":2,"name":5}]})", "feature 2: the name is not a text"},
      {R"({"version":1,"set":[{"feature":2,"withdrawn":"yes"}]})", "feature 2: \"withdrawn\" is not true or false"},
      {R"({"version":1,"set":[{"feature":2,"path":"/etc/passwd"}]})",
       "feature 2: an attribute other than elevation, name and withdrawn"},
  };
  for (const auto& bad : kCases) {
    const auto read = ReadSetRequest(bad.body);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << bad.body;
    EXPECT_EQ(std::get<std::string>(read), bad.fault) << bad.body;
  }
}

TEST(WriteRequestsTest, AProfileIsTwoPointsInInchesWithOrWithoutItsSteps) {
  const auto read = ReadProfileRequest(R"({"version":4,"from":[3.25,6],"to":[3,2.5],"start":130,"interval":-10})");
  ASSERT_TRUE(std::holds_alternative<ProfileRequest>(read)) << std::get<std::string>(read);
  const ProfileRequest& profile = std::get<ProfileRequest>(read);
  EXPECT_EQ(profile.version, 4u);
  EXPECT_EQ(std::vector<double>({profile.from.x, profile.from.y, profile.to.x, profile.to.y}),
            std::vector<double>({3.25, 6, 3, 2.5}));
  EXPECT_EQ(profile.steps, (ProfileSteps{130, -10}));
  const auto asked = ReadProfileRequest(R"({"version":4,"from":[0,0],"to":[1,0]})");
  ASSERT_TRUE(std::holds_alternative<ProfileRequest>(asked)) << std::get<std::string>(asked);
  EXPECT_EQ(std::get<ProfileRequest>(asked).steps, std::nullopt);

  const struct {
    std::string body;
    std::string fault;
  } kCases[] = {
      {"[]", "the body is not a JSON object"},
      {R"({"from":[0,0],"to":[1,1]})", "\"version\" is not a whole number"},
      {R"({"version":1,"to":[1,1]})", "\"from\" is not a point [x,y] in inches"},
      {R"({"version":1,"from":[0,0,0],"to":[1,1]})", "\"from\" is not a point [x,y] in inches"},
      {R"({"version":1,"from":[0,"0"],"to":[1,1]})", "\"from\" is not a point [x,y] in inches"},
      {R"({"version":1,"from":[0,0],"to":{"x":1}})", "\"to\" is not a point [x,y] in inches"},
      {R"({"version":1,"from":[2,3],"to":[2,3]})", "the profile's two ends are one point"},
      {R"({"version":1,"from":[0,0],"to":[1,1],"start":100})", "a profile gives \"start\" and \"interval\" together"},
      {R"({"version":1,"from":[0,0],"to":[1,1],"interval":10})", "a profile gives \"start\" and \"interval\" together"},
      {R"({"version":1,"from":[0,0],"to":[1,1],"start":"high","interval":10})", "the start elevation is not a finite number"},
      {R"({"version":1,"from":[0,0],"to":[1,1],"start":100,"interval":null})", "the interval is not a finite number"},
      {R"({"version":1,"from":[0,0],"to":[1,1],"file":"/etc/passwd"})", "a profile has no \"file\""},
  };
  for (const auto& bad : kCases) {
    const auto refused = ReadProfileRequest(bad.body);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused)) << bad.body;
    EXPECT_EQ(std::get<std::string>(refused), bad.fault) << bad.body;
  }
}

}  // namespace
}  // namespace carvelin
