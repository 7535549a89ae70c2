#include "ascgraph/ascgraph.h"
#include "ascgraph/published_blocks.h"

#include <gtest/gtest.h>

#include <string>

#include "text/string_output.h"

namespace carvelin {
namespace {

using published_blocks::kDry10;
using published_blocks::kInject10;

class AscgraphTest : public ::testing::Test {
 protected:
  // What one call writes.
  std::string Write(const char* kind, const char* size) {
    const size_t before = out_.text().size();
    library_.WriteSymbolDefinition(kind, size);
    return out_.text().substr(before);
  }

  StringOutput out_;
  Ascgraph library_{out_};
};

TEST_F(AscgraphTest, WritesThePublishedBlocksWhole) {
  EXPECT_EQ(Write("1", "2"), kDry10);
  EXPECT_EQ(Write("6", "2"), kInject10);
}

TEST_F(AscgraphTest, WritesEachBlockOncePerFile) {
  EXPECT_EQ(Write("1", "2"), kDry10);
  EXPECT_EQ(Write("1", "2"), "");
  // Another size is another block; the first stays as written.
  const std::string dry5 = Write("1", "1");
  EXPECT_TRUE(dry5.starts_with("symdef\r\ndry5.sym\r\n")) << dry5;
  EXPECT_EQ(out_.text(), kDry10 + dry5);
  EXPECT_EQ(Write("1", "1"), "");
  EXPECT_EQ(Write("1", "2"), "");
}

TEST_F(AscgraphTest, ResetLetsTheNextFileHaveEveryBlockAgain) {
  EXPECT_EQ(Write("6", "2"), kInject10);
  const std::string gas15 = Write("2", "3");
  library_.ResetSymbolDefinitions();
  EXPECT_EQ(Write("6", "2"), kInject10);
  EXPECT_EQ(Write("2", "3"), gas15);
  EXPECT_EQ(Write("2", "3"), "");
}

TEST_F(AscgraphTest, CodesThatNameNoBlockWriteNothing) {
  const char* const codes[][2] = {
      {"7", "1"}, {"11", "4"}, {"0", "1"}, {"12", "1"}, {"1", "0"}, {"1", "5"},
      {"", ""},   {"01", "1"}, {"1", "2.0"}, {"1", "0.10"},
  };
  for (const auto& code : codes) {
    EXPECT_EQ(Write(code[0], code[1]), "") << "kind '" << code[0] << "' size '" << code[1] << "'";
  }
  // Nothing was marked as written either.
  EXPECT_EQ(Write("1", "2"), kDry10);
}

}  // namespace
}  // namespace carvelin
