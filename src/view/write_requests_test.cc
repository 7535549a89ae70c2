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

}  // namespace
}  // namespace carvelin
