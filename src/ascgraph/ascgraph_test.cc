#include "ascgraph/ascgraph.h"

#include <gtest/gtest.h>

#include <string>

#include "output/string_output.h"

namespace carvelin {
namespace {

constexpr const char* kDry10 =
    "symdef\r\n"
    "dry10.sym\r\n"
    "-0.0819645 -0.0839303 0.0860028 0.0827348\r\n"
    "poly\r\n"
    "0 1 0 0 1 0 1 0 24\r\n"
    "0.0430346 -0.000597715\r\n"
    "0.0416145 0.0101864\r\n"
    "0.0374522 0.0202355\r\n"
    "0.0308309 0.0288649\r\n"
    "0.0222015 0.0354865\r\n"
    "0.0121522 0.0396488\r\n"
    "0.00136805 0.0410686\r\n"
    "-0.00941563 0.0396488\r\n"
    "-0.019465 0.0354865\r\n"
    "-0.0280943 0.0288649\r\n"
    "-0.0347157 0.0202355\r\n"
    "-0.0388784 0.0101864\r\n"
    "-0.040298 -0.000597715\r\n"
    "-0.0388784 -0.0113816\r\n"
    "-0.0347157 -0.0214307\r\n"
    "-0.0280943 -0.0300601\r\n"
    "-0.019465 -0.0366817\r\n"
    "-0.00941563 -0.0408442\r\n"
    "0.00136805 -0.042264\r\n"
    "0.0121522 -0.0408442\r\n"
    "0.0222015 -0.0366817\r\n"
    "0.0308309 -0.0300601\r\n"
    "0.0374522 -0.0214307\r\n"
    "0.0416145 -0.0113816\r\n"
    "line\r\n"
    "0 1 0 0.0443363 0.000704527 0.0860028 0.000704527\r\n"
    "line\r\n"
    "0 1 0 -0.0819645 -0.000597715 -0.040298 -0.000597715\r\n"
    "line\r\n"
    "0 1 0 0.00136805 0.0410686 0.00136805 0.0827348\r\n"
    "line\r\n"
    "0 1 0 0.00136805 -0.0839303 0.00136805 -0.042264\r\n"
    "enddef\r\n";

constexpr const char* kInject10 =
    "symdef\r\n"
    "inject10.sym\r\n"
    "-0.108231 -0.0645032 0.108231 0.122958\r\n"
    "arc\r\n"
    "1 1 0 0 -0.00201607 0.0501558 0 6.28318548\r\n"
    "line\r\n"
    "1 1 0 0.108231 -0.0645032 0 0.122958\r\n"
    "line\r\n"
    "1 1 0 -0.108231 -0.0645027 0.108231 -0.0645032\r\n"
    "line\r\n"
    "1 1 0 0 0.122958 -0.108231 -0.0645027\r\n"
    "enddef\r\n";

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
