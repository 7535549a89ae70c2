#include "ascgraph/symbol_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace carvelin {
namespace {

TEST(BlockNumberTest, FormOfTheDefinitionBlocks) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-2.0, "-2"},
      {0.125, "0.125"},
      {0.0430346, "0.0430346"},
      {-0.040298, "-0.040298"},
      {0.00136805, "0.00136805"},
      {0.1234564, "0.123456"},
      {0.1234565001, "0.123457"},
      {-0.0999999999, "-0.1"},
      {0.0001, "0.0001"},
      {0.00009999999, "0.0001"},
      {0.0000953674, "9.53674e-005"},
      {0.00000953674, "9.53674e-006"},
      {-0.00000953674, "-9.53674e-006"},
      {0.00001, "1e-005"},
      {1.5e-20, "1.5e-020"},
      {123456.4, "123456"},
      {1234567.0, "1.23457e+006"},
  };
  for (const auto& c : cases) EXPECT_EQ(BlockNumber(c.value), c.text) << c.value;
}

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  return fields;
}

// One entity of a block as read back: its keyword, its fixed fields (the
// poly's header, the first three fields of a line or arc) and its numbers.
struct Entity {
  std::string keyword;
  std::string fixed;
  std::vector<std::string> numbers;
};

// Reads the entities between the bounding box line and "enddef".
std::vector<Entity> ReadEntities(const std::vector<std::string>& block) {
  std::vector<Entity> entities;
  size_t i = 3;
  while (i + 1 < block.size()) {
    Entity entity{block[i], block[i + 1], {}};
    if (entity.keyword == "poly") {
      const int vertices = std::stoi(Fields(block[i + 1]).back());
      for (int k = 0; k < vertices; ++k) {
        const std::vector<std::string> vertex = Fields(block.at(i + 2 + k));
        entity.numbers.insert(entity.numbers.end(), vertex.begin(), vertex.end());
      }
      i += 2 + vertices;
    } else {
      const std::vector<std::string> fields = Fields(block[i + 1]);
      entity.fixed = fields.at(0) + " " + fields.at(1) + " " + fields.at(2);
      entity.numbers.assign(fields.begin() + 3, fields.end());
      i += 2;
    }
    entities.push_back(entity);
  }
  return entities;
}

struct Extent {
  double min_x = std::numeric_limits<double>::max();
  double min_y = std::numeric_limits<double>::max();
  double max_x = std::numeric_limits<double>::lowest();
  double max_y = std::numeric_limits<double>::lowest();

  void Add(double x, double y) {
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
};

// How far the block's strokes reach: every poly vertex and line end, and
// the arc's circle.
Extent StrokeExtent(const std::vector<Entity>& entities) {
  Extent extent;
  for (const Entity& entity : entities) {
    std::vector<double> n;
    for (const std::string& number : entity.numbers) n.push_back(std::stod(number));
    if (entity.keyword == "arc") {
      extent.Add(n[0] - n[2], n[1] - n[2]);
      extent.Add(n[0] + n[2], n[1] + n[2]);
    } else {
      for (size_t j = 0; j + 1 < n.size(); j += 2) extent.Add(n[j], n[j + 1]);
    }
  }
  return extent;
}

// The shape of a block: its entities' keywords with their fixed fields.
std::vector<std::string> Shape(const std::vector<Entity>& entities) {
  std::vector<std::string> shape;
  for (const Entity& entity : entities) shape.push_back(entity.keyword + ": " + entity.fixed);
  return shape;
}

std::vector<std::string> Repeated(int count, const std::string& item) {
  return std::vector<std::string>(count, item);
}

struct Kind {
  size_t lines;
  std::vector<std::string> shape;
  const char* names[kSymbolSizes];
  const char* bounding_boxes[kSymbolSizes];
};

const std::vector<Kind>& Kinds() {
  const std::string open_circle = "poly: 0 1 0 0 1 0 1 0 24";
  const std::string disc = "poly: 0 1 0 1 1 0 1 0 24";
  const std::string line = "line: 0 1 0";
  std::vector<std::string> dry = {open_circle};
  dry.insert(dry.end(), 4, line);
  static const std::vector<Kind> kinds = {
      {38,
       dry,
       {"dry5.sym", "dry10.sym", "dry15.sym", "dry25.sym"},
       {"-0.0410872 -0.0416155 0.0428133 0.0416346", "-0.0819645 -0.0839303 0.0860028 0.0827348",
        "-0.121094 -0.123047 0.130859 0.126953", "-0.249596 -0.252861 0.254311 0.247139"}},
      {64,
       Repeated(30, line),
       {"gas5.sym", "gas10.sym", "gas15.sym", "gas25.sym"},
       {"-0.0339823 -0.0426772 0.0349078 0.0406477", "-0.0662918 -0.0833325 0.0714998 0.0833325",
        "-0.0994387 -0.125 0.107251 0.125", "-0.204432 -0.247742 0.208948 0.252258"}},
      {30,
       {disc},
       {"oil5.sym", "oil10.sym", "oil15.sym", "oil25.sym"},
       {"-0.0201802 -0.0222096 0.021482 0.0194528", "-0.0403643 -0.0426226 0.0429683 0.04071",
        "-0.0605469 -0.0605469 0.0644531 0.0644531", "-0.124802 -0.121094 0.125198 0.128906"}},
      {66,
       Repeated(31, line),
       {"pgas5.sym", "pgas10.sym", "pgas15.sym", "pgas25.sym"},
       {"-0.0337939 -0.0433283 0.0350957 0.0426006", "-0.0657401 -0.0846345 0.072052 0.0872388",
        "-0.101392 -0.126953 0.105298 0.130859", "-0.208338 -0.258415 0.205042 0.25721"}},
      {32,
       {line, disc},
       {"poil5.sym", "poil10.sym", "poil15.sym", "poil25.sym"},
       {"-0.0234351 -0.025388 0.0253882 0.025388", "-0.0468745 -0.0507808 0.0507808 0.0507808",
        "-0.0703125 -0.0761719 0.0761719 0.0761719", "-0.140625 -0.145576 0.152344 0.159111"}},
      {12,
       {"arc: 1 1 0", "line: 1 1 0", "line: 1 1 0", "line: 1 1 0"},
       {"inject5.sym", "inject10.sym", "inject15.sym", "inject25.sym"},
       {"-0.0516329 -0.0332594 0.0565977 0.0604711", "-0.108231 -0.0645032 0.108231 0.122958",
        "-0.159864 -0.0997782 0.164828 0.181413", "-0.278635 -0.165533 0.284165 0.321865"}},
  };
  return kinds;
}

TEST(SymbolBlocksTest, EveryBlockHasItsNameBoxAndEntities) {
  for (int kind = 0; kind < kWellSymbolKinds; ++kind) {
    for (int size = 0; size < kSymbolSizes; ++size) {
      const Kind& want = Kinds()[kind];
      SCOPED_TRACE(want.names[size]);
      const std::vector<std::string> block = DefinitionBlock(kind, size);
      ASSERT_EQ(block.size(), want.lines);
      EXPECT_EQ(block[0], "symdef");
      EXPECT_EQ(block[1], want.names[size]);
      EXPECT_EQ(block[2], want.bounding_boxes[size]);
      EXPECT_EQ(block.back(), "enddef");
      const std::vector<Entity> entities = ReadEntities(block);
      EXPECT_EQ(Shape(entities), want.shape);
      for (const Entity& entity : entities) {
        const size_t numbers = entity.keyword == "poly" ? 48 : entity.keyword == "line" ? 4 : 5;
        ASSERT_EQ(entity.numbers.size(), numbers) << entity.keyword;
        if (entity.keyword == "arc") {
          EXPECT_EQ(entity.numbers[3] + " " + entity.numbers[4], "0 6.28318548");
        }
      }
    }
  }
}

// Every number of every block is in the blocks' own number form (the
// arc's angles aside): reading it and writing it again gives it back. And
// none is a residue of rounding where the figure has an exact zero (a
// circle point on the axis of a centre at 0).
TEST(SymbolBlocksTest, NumbersAreInTheBlockForm) {
  for (int kind = 0; kind < kWellSymbolKinds; ++kind) {
    for (int size = 0; size < kSymbolSizes; ++size) {
      const std::vector<std::string> block = DefinitionBlock(kind, size);
      std::vector<std::string> numbers = Fields(block[2]);
      for (Entity& entity : ReadEntities(block)) {
        if (entity.keyword == "arc") entity.numbers.resize(3);
        numbers.insert(numbers.end(), entity.numbers.begin(), entity.numbers.end());
      }
      for (const std::string& number : numbers) {
        const double value = std::stod(number);
        EXPECT_EQ(BlockNumber(value), number) << block[1];
        EXPECT_TRUE(value == 0 || std::abs(value) > 1e-6) << block[1] << ": " << number;
      }
    }
  }
}

// One unit in the sixth significant digit of `value`: what writing it in
// the blocks' number form may change.
double SixthDigit(double value) {
  return std::pow(10.0, std::floor(std::log10(std::abs(value))) - 5);
}

// The library's boxes were measured on its own drawings, whose digits stray
// from the exact figures by up to a millionth of an inch (gas5.sym's top is
// 0.0406477 where its centre and radius give 0.0406485); the strokes drawn
// from the centres and radii reach the boxes within that and the rounding
// of six digits.
TEST(SymbolBlocksTest, BoundingBoxIsTheExtentOfTheStrokes) {
  constexpr double kStray = 1e-6;
  for (int kind = 0; kind < kWellSymbolKinds; ++kind) {
    for (int size = 0; size < kSymbolSizes; ++size) {
      const std::vector<std::string> block = DefinitionBlock(kind, size);
      SCOPED_TRACE(block[1]);
      std::vector<double> box;
      for (const std::string& field : Fields(block[2])) box.push_back(std::stod(field));
      const Extent extent = StrokeExtent(ReadEntities(block));
      const double reached[] = {extent.min_x, extent.min_y, extent.max_x, extent.max_y};
      for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(reached[i], box[i], kStray + SixthDigit(box[i])) << "field " << i;
      }
    }
  }
}

// The published blocks are the drawn figures to within their stray digits:
// same entities, same fixed fields, every number within half a millionth of
// an inch and one unit in its sixth digit.
TEST(SymbolBlocksTest, PublishedBlocksAreTheirDrawnFigures) {
  constexpr double kStray = 5e-7;
  for (const auto& [kind, size] : {std::pair{0, 1}, std::pair{5, 1}}) {
    const std::vector<std::string> published = DefinitionBlock(kind, size);
    const std::vector<std::string> drawn = DrawnDefinitionBlock(kind, size);
    SCOPED_TRACE(published[1]);
    ASSERT_EQ(drawn.size(), published.size());
    EXPECT_EQ(std::vector(drawn.begin(), drawn.begin() + 3),
              std::vector(published.begin(), published.begin() + 3));
    const std::vector<Entity> a = ReadEntities(published);
    const std::vector<Entity> b = ReadEntities(drawn);
    ASSERT_EQ(Shape(b), Shape(a));
    for (size_t e = 0; e < a.size(); ++e) {
      ASSERT_EQ(b[e].numbers.size(), a[e].numbers.size());
      for (size_t j = 0; j < a[e].numbers.size(); ++j) {
        const double want = std::stod(a[e].numbers[j]);
        EXPECT_NEAR(std::stod(b[e].numbers[j]), want, kStray + SixthDigit(want))
            << "entity " << e << " number " << j;
      }
    }
  }
}

// The gas symbols draw their circle as 24 chords: each circle point ends two
// chords, the top and bottom points also a tick, and tick and ray ends one
// line each.
TEST(SymbolBlocksTest, GasSymbolsCloseTheirCircle) {
  for (const auto& [kind, free_ends] : {std::pair{1, 10}, std::pair{3, 12}}) {
    for (int size = 0; size < kSymbolSizes; ++size) {
      const std::vector<std::string> block = DefinitionBlock(kind, size);
      SCOPED_TRACE(block[1]);
      std::map<std::string, int> ends;
      for (const Entity& line : ReadEntities(block)) {
        ++ends[line.numbers[0] + " " + line.numbers[1]];
        ++ends[line.numbers[2] + " " + line.numbers[3]];
      }
      std::map<int, int> points_by_lines;
      for (const auto& [point, lines] : ends) ++points_by_lines[lines];
      EXPECT_EQ(points_by_lines, (std::map<int, int>{{1, free_ends}, {2, 22}, {3, 2}}));
    }
  }
}

}  // namespace
}  // namespace carvelin
