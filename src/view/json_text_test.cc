#include "view/json_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace carvelin {
namespace {

TEST(JsonTextTest, NumbersReadBackAsTheSameValueAndTextsAreEscaped) {
  std::string json;
  for (const float value : {0.0f, -0.0f, 3.048687f, 1e-5f, -3.4e38f, 16512.0f,
                            std::numeric_limits<float>::denorm_min()}) {
    AppendJsonNumber(json, value);
    json += ' ';
  }
  AppendJsonInteger(json, -1700000000123);
  EXPECT_EQ(json, "0 -0 3.048687 1e-05 -3.4e+38 16512 1e-45 -1700000000123");
  json.clear();
  constexpr char kText[] = "a \"b\" \\c\r\n\x01\x1f\x7f\xc3\xa9";
  AppendJsonString(json, std::string_view(kText, sizeof kText - 1));
  EXPECT_EQ(json, "\"a \\\"b\\\" \\\\c\\u000d\\u000a\\u0001\\u001f\x7f\xc3\xa9\"");
}

}  // namespace
}  // namespace carvelin
