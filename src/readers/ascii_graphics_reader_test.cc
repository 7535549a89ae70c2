#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ascgraph/published_blocks.h"
#include "testing/job_test_support.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

using job_test::Describe;
using job_test::Place;
using job_test::WriteJob;

std::string Inches(float counts) { return NumberText::Trimmed(counts / 1000.0f); }

AsciiJob ReadAsciiGraphics(const std::string& bytes) { return std::get<AsciiJob>(ReadJob(bytes)); }

std::string ReadMessage(const std::string& bytes) {
  try {
    ReadJob(bytes);
  } catch (const ReadError& error) {
    return error.what();
  }
  return "(read without complaint)";
}

TEST(AsciiGraphicsReaderTest, ReadsBackEveryRecordTheWriterWrites) {
  const std::string file = WriteJob(Language::kAsciiGraphics, [](FeatureWriter& w) {
    w.LineSegment({1234, 5678}, {2500, 3000});
    w.LineSegment({-250, 0}, {-12.34568f, 16512});
    Place(w, "1", "1", {1500, 2000});
    // A 14-character x pushes y and the last item one zone further.
    Place(w, "6", "4", {-0.01234568f, 7000});
    Place(w, "1", "1", {1600, 2100});
    Place(w, "7", "1", {250, 4000});
    Place(w, "10", "4", {-250, 4000.5f});
    Place(w, "9", "2", {1, 2});
    w.Contour(std::vector<MapPoint>{{1500, 2250}, {0, 2300}, {1600, 2300}, {1700, 2400}});
    Place(w, "5", "3", {3000, 3000});
  });
  EXPECT_EQ(Describe(ReadAsciiGraphics(file)),
            "line 1.234,5.678 2.5,3\n"
            "line -.25,0 " + Inches(-12.34568f) + ",16.512\n"
            "symdef 1/1 dry5.sym\n"
            "symbol 1/1 1.5,2\n"
            "symdef 6/4 inject25.sym\n"
            "symbol 6/4 " + Inches(-0.01234568f) + ",7\n"
            "symbol 1/1 1.6,2.1\n"
            "ptmark 7/1 .25,4\n"
            "ptmark 10/4 -.25,4.0005\n"
            "ptmark 9/2 .001,.002\n"
            "poly 1.5,2.25 1.6,2.3 1.7,2.4\n"
            "symdef 5/3 poil15.sym\n"
            "symbol 5/3 3,3\n")
      << file;
}

std::string Repeated(const std::string& word, int count) {
  std::string text = word;
  for (int i = 1; i < count; ++i) text += " " + word;
  return text;
}

// What each well symbol's block draws, entity by entity: p is a poly (P
// when solid) with its vertex count, l a line, a an arc.
TEST(AsciiGraphicsReaderTest, ReadsEveryDefinitionBlockWithItsEntities) {
  const std::vector<std::pair<std::string, std::string>> figures = {
      {"1", "p24 l l l l"},
      {"2", Repeated("l", 30)},
      {"3", "P24"},
      {"4", Repeated("l", 31)},
      {"5", "l P24"},
      {"6", "a l l l"},
  };
  for (const auto& [kind_code, figure] : figures) {
    // Lambdas cannot capture a structured binding in every compiler.
    const std::string& kind = kind_code;
    for (const std::string size : {"1", "2", "3", "4"}) {
      SCOPED_TRACE("kind " + kind + " size " + size);
      const AsciiJob job = ReadAsciiGraphics(WriteJob(
          Language::kAsciiGraphics, [&](FeatureWriter& w) { Place(w, kind, size, {1000, 1000}); }));
      ASSERT_EQ(job.records.size(), 2u);
      const auto& block = std::get<SymbolDefinition>(job.records[0]);
      std::string drawn;
      for (const BlockEntity& entity : block.entities) {
        if (!drawn.empty()) drawn += " ";
        if (entity.shape == BlockEntity::Shape::kPoly) {
          drawn += (entity.filled ? "P" : "p") + std::to_string(entity.points.size());
        }
        if (entity.shape == BlockEntity::Shape::kLine) drawn += "l";
        if (entity.shape == BlockEntity::Shape::kArc) drawn += "a";
      }
      EXPECT_EQ(drawn, figure);
    }
  }
}

TEST(AsciiGraphicsReaderTest, ReadsThePublishedBlocksDigitForDigit) {
  const AsciiJob job =
      ReadAsciiGraphics(std::string(published_blocks::kDry10) + published_blocks::kInject10 + "EOF\r\n");
  ASSERT_EQ(job.records.size(), 2u);
  const auto& dry = std::get<SymbolDefinition>(job.records[0]);
  EXPECT_EQ(job_test::Text(dry.box_min) + " " + job_test::Text(dry.box_max),
            "-.0819645,-.0839303 .0860028,.0827348");
  const MapPoint first_vertex = dry.entities[0].points[0];
  EXPECT_EQ(first_vertex.x, 0.0430346f);
  EXPECT_EQ(first_vertex.y, -0.000597715f);
  const MapPoint lower_tick_end = dry.entities[4].points[1];
  EXPECT_EQ(lower_tick_end.x, 0.00136805f);
  EXPECT_EQ(lower_tick_end.y, -0.042264f);
  const BlockEntity& arc = std::get<SymbolDefinition>(job.records[1]).entities[0];
  EXPECT_EQ(arc.points[0].x, 0.0f);
  EXPECT_EQ(arc.points[0].y, -0.00201607f);
  EXPECT_EQ(arc.radius, 0.0501558f);
  EXPECT_EQ(arc.start_angle, 0.0f);
  EXPECT_EQ(arc.end_angle, 6.28318548f);
}

struct Malformed {
  std::string bytes;
  std::string message;
};

TEST(AsciiGraphicsReaderTest, NamesTheLineAndTheReasonOfEveryFault) {
  const std::string dry5 = WriteJob(Language::kAsciiGraphics, [](FeatureWriter& w) {
    w.WellSymbolChosen(job_test::Selection("1", "1"));
  });
  const std::string blocks = dry5.substr(0, dry5.size() - 5);  // without its EOF
  const std::vector<Malformed> cases = {
      {"EOF\rx", "line 1: a CR that is not followed by LF"},
      {"EOF\r\nline\r\n", "line 2: nothing may follow the end record \"EOF\""},
      {"EOF\r\nlines\r\n",
       "line 2: nothing may follow the end record \"EOF\""},
      {"line\r\n0 1 0  1  2  3  4 \r\nlines\r\nEOF\r\n",
       "line 3: expected a record keyword (line, symbol, ptmark, poly, symdef or EOF), found "
       "\"lines\""},
      {"line\r\n0 1 0  1  2  3  4 \r\n\r\nEOF\r\n",
       "line 3: expected a record keyword (line, symbol, ptmark, poly, symdef or EOF), found an "
       "empty line"},
      {"line\r\n0 1 0 1  2  3  4 \r\nEOF\r\n",
       "line 2: expected a number (its sign position, a blank or -) at column 7, found \"1  2  3  4 \""},
      {"line\r\n0 1 0  1  2  3  4\r\nEOF\r\n",
       "line 2: expected \" \" at column 18, found the end of the line"},
      {"line\r\n0 1 0  1  2  3  4  5 \r\nEOF\r\n",
       "line 2: unexpected \" 5 \" at column 19 after the record's data"},
      {"line\r\n0 1 0  1  2  x  4 \r\nEOF\r\n",
       "line 2: expected the digits of a number at column 14, found \"x  4 \""},
      {"line\r\n0 1 0  1  2  3E+99  4 \r\nEOF\r\n",
       "line 2: the number at column 13 lies beyond single precision"},
      {"line\r\n0 1 0  1  2  - 4 \r\nEOF\r\n",
       "line 2: expected the digits of a number at column 14, found \"- 4 \""},
      {"symbol\r\ndry5.sym\r\n1 1 1          1.5           2            1 1 0 0\r\nEOF\r\n",
       "line 2: the symbol dry5.sym has no definition block before it"},
      {"symbol\r\ndry6.sym\r\n", "line 2: \"dry6.sym\" is not the name of a well symbol's definition"},
      {blocks + "symbol\r\ndry5.sym\r\n1 1 1         1.5           2            1 1 0 0\r\nEOF\r\n",
       "line 41: expected a number (its sign position, a blank or -) at column 15, found "
       "\"1.5           2 ...\""},
      {blocks + blocks + "EOF\r\n", "line 40: a second definition block for dry5.sym"},
      {"ptmark\r\n1 1 5 .25  4  0.042 0.042 0 0\r\nEOF\r\n",
       "line 2: expected a marker code from 0 to 4 at column 5"},
      {"ptmark\r\n1 1 0 .25  4  0.05 0.05 0 0\r\nEOF\r\n",
       "line 2: \"0.05\" at column 15 is not a marker size (0.042, 0.083, 0.125 or 0.22)"},
      {"ptmark\r\n1 1 0 .25  4  0.042 0.083 0 0\r\nEOF\r\n",
       "line 2: expected \"0.042\" at column 21, found \"0.083 0 0\""},
      {"poly\r\n3 1 0 0 0 0 1 0  1.5 \r\nEOF\r\n",
       "line 2: the vertex count at column 17 is not a whole number above 0"},
      // Beyond what single precision counts exactly, the count and the
      // vertices' count plus one would be taken for other numbers.
      {"poly\r\n3 1 0 0 0 0 1 0  999999999999 \r\n 1.5   2.25   0   1   1000000000000 \r\nEOF\r\n",
       "line 2: the vertex count at column 17 is out of range (16777215 at most)"},
      {"poly\r\n3 1 0 0 0 0 1 0  16777216 \r\n 1.5   2.25   0   1   16777217 \r\nEOF\r\n",
       "line 2: the vertex count at column 17 is out of range (16777215 at most)"},
      {"poly\r\n3 1 0 0 0 0 1 0  16777215 \r\n 1.5   2.25   0   1   16777216 \r\nEOF\r\n",
       "line 4: expected a number (its sign position, a blank or -) at column 1, found \"EOF\""},
      {"poly\r\n3 1 0 0 0 0 1 0  2 \r\n 1.5   2.25   0   1   3 \r\nEOF\r\n",
       "line 4: expected a number (its sign position, a blank or -) at column 1, found \"EOF\""},
      {"poly\r\n3 1 0 0 0 0 1 0  1 \r\n 1.5   2.25   1   1   2 \r\nEOF\r\n",
       "line 3: the vertex's number at column 14 should be 0"},
      {"poly\r\n3 1 0 0 0 0 1 0  1 \r\n 1.5   2.25   0   1   3 \r\nEOF\r\n",
       "line 3: the vertex count plus one at column 22 should be 2"},
      {"symdef\r\ndry5.sym\r\n0 0 1 1\r\ncircle\r\n",
       "line 4: expected poly, line, arc or enddef in a definition block, found \"circle\""},
      {"symdef\r\ndry5.sym\r\n0 0 1\r\n", "line 3: expected a number at column 6, found the end of the line"},
      {"symdef\r\ndry5.sym\r\n0 0 1 1\r\npoly\r\n0 1 0 2 1 0 1 0 24\r\n",
       "line 5: expected 0 (open) or 1 (solid) at column 7"},
      {"symdef\r\ndry5.sym\r\n0 0 1 1\r\nline\r\n2 1 0 0 0 1 1\r\n",
       "line 5: expected \"0 1 0\" or \"1 1 0\" at column 1"},
      {"symdef\r\ndry5.sym\r\n0 0 1 1\r\nline\r\n0 1 0 0 0 1 .5\r\n",
       "line 5: expected a number at column 13, found \".5\""},
      {"line\r\n0 1 0  1  2\xff  3  4 \r\nEOF\r\n",
       "line 2: expected \" \" at column 12, found \"\\xFF  3  4 \""},
  };
  for (const Malformed& c : cases) EXPECT_EQ(ReadMessage(c.bytes), c.message) << c.bytes;
}

// However a file is spoilt, the reader answers with a message, never a
// crash.
TEST(AsciiGraphicsReaderTest, EverySpoiltByteGetsAMessage) {
  const std::string file = WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
  for (std::size_t i = 0; i < file.size(); ++i) {
    for (const char spoilt : {'\0', '-', '9', '\n', '\xe9'}) {
      std::string bytes = file;
      bytes[i] = spoilt;
      const auto read = [&bytes] {
        try {
          ReadJob(bytes);
        } catch (const ReadError&) {
        }
      };
      EXPECT_NO_THROW(read()) << i;
    }
  }
}

}  // namespace
}  // namespace carvelin
