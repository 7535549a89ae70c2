#include "platform/random_text.h"

#include <gtest/gtest.h>

#include <set>

namespace carvelin {
namespace {

TEST(RandomHexTest, GivesTwoLowercaseHexDigitsAByteAndNeverTheSameTwice) {
  std::set<std::string> seen;
  for (int draw = 0; draw < 100; ++draw) {
    const std::string text = RandomHex(32);
    ASSERT_EQ(text.size(), 64u);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    EXPECT_TRUE(seen.insert(text).second) << text;
  }
}

}  // namespace
}  // namespace carvelin
