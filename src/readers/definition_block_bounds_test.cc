// The bounds of a well symbol's definition block, which every symbol record
// of its kind and size draws again: arcs of one turn at most, and no more
// points than a picture can draw once for each symbol.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "testing/job_test_support.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

std::string Block(const std::string& entities) {
  return "symdef\r\ndry10.sym\r\n0 0 1 1\r\n" + entities + "enddef\r\nEOF\r\n";
}

std::string Arc(const std::string& start, const std::string& end) {
  return "arc\r\n1 1 0 0 0 0.05 " + start + " " + end + "\r\n";
}

std::string Lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "line\r\n0 1 0 0 0 1 1\r\n";
  return lines;
}

std::string Poly(int vertices) {
  std::string poly = "poly\r\n0 1 0 0 1 0 1 0 " + std::to_string(vertices) + "\r\n";
  for (int i = 0; i < vertices; ++i) poly += "0 0\r\n";
  return poly;
}

// The reader's message, or "" for a file it reads.
std::string Message(const std::string& bytes) {
  try {
    ReadJob(bytes);
  } catch (const ReadError& error) {
    return error.what();
  }
  return "";
}

TEST(DefinitionBlockBoundsTest, AnArcTurnsOnceAtMost) {
  const std::string beyond = "line 5: the arc's angles from column 16 go beyond one turn (6.28318548 radians)";
  struct Case {
    std::string start, end, message;
  };
  const std::vector<Case> cases = {
      {"0", "6.28318548", ""},         // as the digitizer writes every arc
      {"-6.28318548", "0", ""},
      {"3", "-3", ""},
      {"0", "411774.8", beyond},       // 65,536 turns
      {"0", "6.283186", beyond},
      {"-6.2", "6.2", beyond},          // each within a turn, two turns apart
      {"-100000000", "-100000000", beyond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + " to " + c.end);
    EXPECT_EQ(Message(Block(Arc(c.start, c.end))), c.message);
  }
}

TEST(DefinitionBlockBoundsTest, ABlockDrawsTwoHundredAndFiftySixPointsAtMost) {
  EXPECT_EQ(Message(Block(Lines(128))), "");
  EXPECT_EQ(Message(Block(Lines(128) + Arc("0", "1"))), "line 261: the definition block draws more than 256 points");
  EXPECT_EQ(Message(Block(Poly(256))), "");
  EXPECT_EQ(Message(Block(Poly(257))), "line 262: the definition block draws more than 256 points");
  const Job job = ReadJob(Block(Lines(128)));
  EXPECT_EQ(std::get<SymbolDefinition>(std::get<AsciiJob>(job).records[0]).entities.size(), 128u);
}

}  // namespace
}  // namespace carvelin
