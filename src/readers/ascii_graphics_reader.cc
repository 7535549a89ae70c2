#include "readers/ascii_graphics_reader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "readers/catalogue_codes.h"
#include "readers/number_scan.h"
#include "readers/quoted.h"
#include "readers/read_error.h"
#include "text/line_writer.h"

namespace carvelin {
namespace {

[[noreturn]] void FailAtLine(std::size_t number, const std::string& reason) {
  throw ReadError(ReadError::Place::kLine, number, reason);
}

// The file's lines, every one ended by CR LF.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : rest_(bytes) {}

  bool AtEnd() const { return rest_.empty(); }
  std::size_t number() const { return number_; }

  // The next line without its line end.
  std::string_view Next() {
    ++number_;
    const std::size_t end = rest_.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      FailAtLine(number_, "the file ends inside the line: it has no line end (CR LF)");
    }
    if (rest_[end] == '\n') FailAtLine(number_, "the line ends with LF alone instead of CR LF");
    if (end + 1 == rest_.size() || rest_[end + 1] != '\n') {
      FailAtLine(number_, "a CR that is not followed by LF");
    }
    const std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end + 2);
    return line;
  }

 private:
  std::string_view rest_;
  std::size_t number_ = 0;
};

// Reads one line item by item, as LineWriter wrote it.
class Cursor {
 public:
  Cursor(std::string_view line, std::size_t number) : line_(line), number_(number) {}

  [[noreturn]] void Fail(const std::string& reason) const { FailAtLine(number_, reason); }

  void Literal(std::string_view text) {
    if (Rest().substr(0, text.size()) != text) {
      Fail("expected " + Quoted(text) + " at column " + Column() + ", found " + Found());
    }
    pos_ += text.size();
  }

  // A number item: the sign position, the digits and one trailing blank.
  float Number() {
    const char sign = pos_ < line_.size() ? line_[pos_] : '\0';
    if (sign != ' ' && sign != '-') {
      Fail("expected a number (its sign position, a blank or -) at column " + Column() +
           ", found " + Found());
    }
    const std::size_t start = sign == '-' ? pos_ : pos_ + 1;
    const std::size_t length = NumberTextLength(line_.substr(start), sign == '-');
    if (length == 0 || (sign == '-' && length == 1)) {
      Fail("expected the digits of a number at column " + Column(pos_ + 1) + ", found " +
           Found(pos_ + 1));
    }
    const std::optional<float> value = NumberValue(line_.substr(start, length));
    if (!value) Fail("the number at column " + Column() + " lies beyond single precision");
    pos_ = start + length;
    Literal(" ");
    return *value;
  }

  // A number item that counts: a whole number that must be `expected`.
  void Count(float expected, std::string_view what) {
    const std::size_t column = pos_;
    if (Number() != expected) {
      Fail(std::string(what) + " at column " + Column(column) + " should be " +
           std::to_string(static_cast<long long>(expected)));
    }
  }

  // The zone separator: blanks up to the next multiple of 14 columns.
  void Zone() {
    const std::size_t blanks = LineWriter::kZoneWidth - pos_ % LineWriter::kZoneWidth;
    Literal(std::string(blanks, ' '));
  }

  // A number of a definition block, ended by a blank or the line's end.
  float BlockNumber() {
    const std::size_t length = BlockNumberLength(Rest());
    const std::optional<float> value =
        length == 0 ? std::nullopt : NumberValue(Rest().substr(0, length));
    if (!value) Fail("expected a number at column " + Column() + ", found " + Found());
    pos_ += length;
    if (pos_ < line_.size()) Literal(" ");
    return *value;
  }

  // The next `count` characters, fewer at the line's end.
  std::string_view Take(std::size_t count) {
    const std::string_view taken = Rest().substr(0, count);
    pos_ += taken.size();
    return taken;
  }

  // Up to the next blank or the line's end.
  std::string_view Word() {
    const std::size_t end = std::min(line_.find(' ', pos_), line_.size());
    const std::string_view word = line_.substr(pos_, end - pos_);
    pos_ = end;
    return word;
  }

  void End() const {
    if (pos_ != line_.size()) {
      Fail("unexpected " + Found() + " at column " + Column() + " after the record's data");
    }
  }

  std::string Column(std::size_t pos) const { return std::to_string(pos + 1); }
  std::string Column() const { return Column(pos_); }

 private:
  std::string_view Rest(std::size_t pos) const { return line_.substr(std::min(pos, line_.size())); }
  std::string_view Rest() const { return Rest(pos_); }
  std::string Found(std::size_t pos) const { return Quoted(Rest(pos), "the end of the line"); }
  std::string Found() const { return Found(pos_); }

  std::string_view line_;
  std::size_t number_;
  std::size_t pos_ = 0;
};

bool IsCount(float value) { return value >= 1 && value == std::floor(value); }

// The digitizer's blocks draw a few dozen points each, and every symbol
// record draws its block again: the bound keeps a picture's work in
// proportion to the file.
constexpr std::size_t kMostBlockPoints = 256;

// The digitizer's arcs are full circles, from 0 to 2 pi as a float has it.
constexpr float kOneTurn = 6.28318548f;

bool WithinOneTurn(float start, float end) {
  return std::fabs(start) <= kOneTurn && std::fabs(end) <= kOneTurn && std::fabs(end - start) <= kOneTurn;
}

class AsciiGraphicsReader {
 public:
  explicit AsciiGraphicsReader(std::string_view bytes) : lines_(bytes) {}

  AsciiJob Read() {
    AsciiJob job;
    for (;;) {
      if (lines_.AtEnd()) {
        FailAtLine(lines_.number() + 1, "the file ends without its end record \"EOF\"");
      }
      const std::string_view keyword = lines_.Next();
      if (keyword == "EOF") break;
      job.records.push_back(Record(keyword));
    }
    if (!lines_.AtEnd()) {
      FailAtLine(lines_.number() + 1, "nothing may follow the end record \"EOF\"");
    }
    return job;
  }

 private:
  AsciiRecord Record(std::string_view keyword) {
    if (keyword == "line") return ReadLineRecord();
    if (keyword == "symbol") return ReadWellSymbol();
    if (keyword == "ptmark") return ReadPointMarker();
    if (keyword == "poly") return ReadPoly();
    if (keyword == "symdef") return ReadSymbolDefinition();
    FailAtLine(lines_.number(), "expected a record keyword (line, symbol, ptmark, poly, symdef or "
                                "EOF), found " + Quoted(keyword, "an empty line"));
  }

  // The next line of the record that `keyword` began.
  Cursor Data(std::string_view keyword) {
    if (lines_.AtEnd()) {
      FailAtLine(lines_.number() + 1,
                 "the file ends inside a " + std::string(keyword) + " record");
    }
    const std::string_view line = lines_.Next();
    return Cursor(line, lines_.number());
  }

  MapPoint Point(Cursor& cursor) {
    const float x = cursor.Number();
    return {x, cursor.Number()};
  }

  LineRecord ReadLineRecord() {
    Cursor data = Data("line");
    data.Literal("0 1 0 ");
    const MapPoint first = Point(data);
    const MapPoint second = Point(data);
    data.End();
    return {first, second};
  }

  WellSymbolRecord ReadWellSymbol() {
    Cursor name_line = Data("symbol");
    const std::string name(name_line.Word());
    name_line.End();
    const std::optional<SymbolCodes> codes = WellSymbolOfDefinitionName(name);
    if (!codes) name_line.Fail(Quoted(name) + " is not the name of a well symbol's definition");
    if (!defined_.contains(name)) {
      name_line.Fail("the symbol " + name + " has no definition block before it");
    }
    Cursor data = Data("symbol");
    data.Literal("1 1 1");
    data.Zone();
    const float x = data.Number();
    data.Zone();
    const float y = data.Number();
    data.Zone();
    data.Literal("1 1 0 0");
    data.End();
    return {std::string(codes->kind), std::string(codes->size), {x, y}};
  }

  PointMarkerRecord ReadPointMarker() {
    Cursor data = Data("ptmark");
    data.Literal("1 1 ");
    const std::string code_column = data.Column();
    // One character, which the x item follows at once.
    const std::optional<std::string_view> kind = PointMarkerOfMarkerCode(data.Take(1));
    if (!kind) data.Fail("expected a marker code from 0 to 4 at column " + code_column);
    const MapPoint at = Point(data);
    data.Literal(" ");
    const std::string size_column = data.Column();
    const std::string_view size_text = data.Word();
    const std::optional<std::string_view> size = SizeOfMarkerSize(size_text);
    if (!size) {
      data.Fail(Quoted(size_text, "nothing") + " at column " + size_column +
                " is not a marker size (0.042, 0.083, 0.125 or 0.22)");
    }
    data.Literal(" ");
    data.Literal(size_text);
    data.Literal(" 0 0");
    data.End();
    return {std::string(*kind), std::string(*size), at};
  }

  PolyRecord ReadPoly() {
    Cursor header = Data("poly");
    header.Literal("3 1 0 0 0 0 1 0 ");
    const std::string column = header.Column();
    const float count = header.Number();
    header.End();
    if (!IsCount(count)) {
      header.Fail("the vertex count at column " + column + " is not a whole number above 0");
    }
    PolyRecord poly;
    for (float number = 0; number < count; ++number) {
      Cursor vertex = Data("poly");
      const float x = vertex.Number();
      vertex.Literal(" ");
      const float y = vertex.Number();
      vertex.Literal(" ");
      vertex.Count(number, "the vertex's number");
      vertex.Literal(" ");
      vertex.Count(number + 1, "the vertex's number from 1");
      vertex.Literal(" ");
      vertex.Count(count + 1, "the vertex count plus one");
      vertex.End();
      poly.points.push_back({x, y});
    }
    return poly;
  }

  SymbolDefinition ReadSymbolDefinition() {
    SymbolDefinition block;
    Cursor name_line = Data("symdef");
    block.name = name_line.Word();
    name_line.End();
    const std::optional<SymbolCodes> codes = WellSymbolOfDefinitionName(block.name);
    if (!codes) {
      name_line.Fail(Quoted(block.name, "an empty name") +
                     " is not the name of a well symbol's definition");
    }
    if (!defined_.insert(block.name).second) {
      name_line.Fail("a second definition block for " + block.name);
    }
    block.kind = codes->kind;
    block.size = codes->size;
    Cursor box = Data("symdef");
    block.box_min = BlockPoint(box);
    block.box_max = BlockPoint(box);
    box.End();
    std::size_t points = 0;
    for (;;) {
      Cursor keyword_line = Data("symdef");
      const std::string_view keyword = keyword_line.Word();
      keyword_line.End();
      if (keyword == "enddef") break;
      block.entities.push_back(ReadBlockEntity(keyword));
      points += block.entities.back().points.size();
      if (points > kMostBlockPoints) {
        FailAtLine(lines_.number(), "the definition block draws more than " +
                                        std::to_string(kMostBlockPoints) + " points");
      }
    }
    return block;
  }

  MapPoint BlockPoint(Cursor& cursor) {
    const float x = cursor.BlockNumber();
    return {x, cursor.BlockNumber()};
  }

  BlockEntity ReadBlockEntity(std::string_view keyword) {
    if (keyword == "poly") return ReadBlockPoly();
    if (keyword == "line") return ReadBlockLine();
    if (keyword == "arc") return ReadBlockArc();
    FailAtLine(lines_.number(), "expected poly, line, arc or enddef in a definition block, found " +
                                    Quoted(keyword, "an empty line"));
  }

  BlockEntity ReadBlockPoly() {
    Cursor header = Data("symdef");
    header.Literal("0 1 0 ");
    const std::string_view fill = header.Take(1);
    if (fill != "0" && fill != "1") header.Fail("expected 0 (open) or 1 (solid) at column 7");
    header.Literal(" 1 0 1 0 ");
    const std::string column = header.Column();
    const float count = header.BlockNumber();
    header.End();
    if (!IsCount(count)) {
      header.Fail("the vertex count at column " + column + " is not a whole number above 0");
    }
    BlockEntity poly{BlockEntity::Shape::kPoly, {}, fill == "1"};
    for (float i = 0; i < count; ++i) {
      Cursor vertex = Data("symdef");
      poly.points.push_back(BlockPoint(vertex));
      vertex.End();
    }
    return poly;
  }

  // The fixed fields that open a line's or an arc's data line.
  static void EntityFields(Cursor& data) {
    const std::string_view fields = data.Take(6);
    if (fields != "0 1 0 " && fields != "1 1 0 ") data.Fail("expected \"0 1 0\" or \"1 1 0\" at column 1");
  }

  BlockEntity ReadBlockLine() {
    Cursor data = Data("symdef");
    EntityFields(data);
    const MapPoint from = BlockPoint(data);
    const MapPoint to = BlockPoint(data);
    data.End();
    return {BlockEntity::Shape::kLine, {from, to}};
  }

  BlockEntity ReadBlockArc() {
    Cursor data = Data("symdef");
    EntityFields(data);
    BlockEntity arc{BlockEntity::Shape::kArc, {BlockPoint(data)}};
    arc.radius = data.BlockNumber();
    const std::string column = data.Column();
    arc.start_angle = data.BlockNumber();
    arc.end_angle = data.BlockNumber();
    data.End();
    if (!WithinOneTurn(arc.start_angle, arc.end_angle)) {
      data.Fail("the arc's angles from column " + column + " go beyond one turn (6.28318548 radians)");
    }
    return arc;
  }

  Lines lines_;
  std::set<std::string, std::less<>> defined_;
};

}  // namespace

AsciiJob ReadAsciiGraphics(std::string_view bytes) { return AsciiGraphicsReader(bytes).Read(); }

}  // namespace carvelin
