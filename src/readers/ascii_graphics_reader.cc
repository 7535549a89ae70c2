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

  // The whole line.
  std::string_view Whole() const { return line_; }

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

// Each vertex line of a poly carries the count plus one, which single
// precision holds exactly up to 2 to the 24th.
constexpr float kMostPolyVertices = 16777215;

// The digitizer's blocks draw a few dozen points each, and every symbol
// record draws its block again: the bound keeps a picture's work in
// proportion to the file.
constexpr std::size_t kMostBlockPoints = 256;

// The digitizer's arcs are full circles, from 0 to 2 pi as a float has it.
constexpr float kOneTurn = 6.28318548f;

bool WithinOneTurn(float start, float end) {
  return std::fabs(start) <= kOneTurn && std::fabs(end) <= kOneTurn && std::fabs(end - start) <= kOneTurn;
}

// No line the digitizer writes comes near this length: a longer one is
// refused before it is held whole.
constexpr std::size_t kLongestLine = 1000;

// Where the line at the start of `text` ends (its CR, or an LF that stands
// alone), looked for within the longest line and a line end more.
std::size_t LineEndIn(std::string_view text) {
  const std::size_t scanned = std::min(text.size(), kLongestLine + 2);
  for (std::size_t i = 0; i < scanned; ++i) {
    if (text[i] == '\r' || text[i] == '\n') return i;
  }
  return std::string_view::npos;
}

// Each line is taken once it is complete and moves the reader to the step
// that the next line belongs to.
class AsciiGraphicsLines final : public LanguageReader {
 public:
  std::size_t Read(std::string_view bytes, bool at_end, const FeatureSink& sink) override {
    std::size_t taken = 0;
    while (taken < bytes.size()) {
      if (step_ == Step::kEnded) {
        FailAtLine(lines_ + 1, "nothing may follow the end record \"EOF\"");
      }
      const std::string_view rest = bytes.substr(taken);
      const std::size_t end = LineEndIn(rest);
      const std::size_t length = std::min(end, rest.size());
      RefuseBeginning(rest.substr(0, length), at_end || end != std::string_view::npos);
      if (length > kLongestLine) {
        FailAtLine(lines_ + 1, "the line is longer than any the digitizer writes (" +
                                   std::to_string(kLongestLine) + " characters)");
      }
      if (end == std::string_view::npos || (rest[end] == '\r' && end + 1 == rest.size())) break;
      // The digitizer ends its lines with CR LF; a copy through git, mail or
      // a Unix editor may have made it LF alone.
      const std::size_t line_end = rest[end] == '\n' ? 1 : 2;
      if (line_end == 2 && rest[end + 1] != '\n') FailAtLine(lines_ + 1, "a CR that is not followed by LF");
      ++lines_;
      step_ = Take(Cursor(rest.substr(0, end), lines_), sink);
      taken += end + line_end;
    }
    return taken;
  }

  bool ended() const override { return step_ == Step::kEnded; }
  bool inside_record() const override { return step_ != Step::kKeyword && step_ != Step::kEnded; }

 private:
  enum class Step {
    kKeyword,
    kLineData,
    kSymbolName,
    kSymbolData,
    kMarkerData,
    kPolyHeader,
    kPolyVertex,
    kBlockName,
    kBlockBox,
    kBlockKeyword,
    kBlockPolyHeader,
    kBlockPolyVertex,
    kBlockLine,
    kBlockArc,
    kEnded,
  };

 public:
  // Each record keyword and the step its record's next line is read in, in
  // the order messages list them.
  static constexpr std::pair<std::string_view, Step> kRecordSteps[] = {
      {"line", Step::kLineData},   {"symbol", Step::kSymbolName}, {"ptmark", Step::kMarkerData},
      {"poly", Step::kPolyHeader}, {"symdef", Step::kBlockName},  {"EOF", Step::kEnded},
  };

 private:

  // A line that should be a record keyword is refused as soon as it cannot
  // become one and what the message shows of it is there (`whole`: all of
  // it is), even before its line end: a file of another kind is not taken
  // for a job cut short.
  void RefuseBeginning(std::string_view beginning, bool whole) const {
    if (step_ != Step::kKeyword || (!whole && beginning.size() <= kQuotedLength)) return;
    for (const auto& [keyword, step] : kRecordSteps) {
      if (keyword.starts_with(beginning)) return;
    }
    // A file whose first line is no record keyword is no job at all.
    if (lines_ == 0) throw NotAJobFile(beginning);
    Keyword(Cursor(beginning, lines_ + 1));
  }

  // The line `line`, in the step the reader is at; the step of the next line.
  Step Take(Cursor line, const FeatureSink& sink) {
    switch (step_) {
      case Step::kKeyword: return Keyword(line);
      case Step::kLineData: return Hand(ReadLineRecord(line), sink);
      case Step::kSymbolName: return ReadSymbolName(line);
      case Step::kSymbolData: return Hand(ReadSymbolPosition(line), sink);
      case Step::kMarkerData: return Hand(ReadPointMarker(line), sink);
      case Step::kPolyHeader: return ReadPolyHeader(line);
      case Step::kPolyVertex: return ReadPolyVertex(line, sink);
      case Step::kBlockName: return ReadBlockName(line);
      case Step::kBlockBox: return ReadBlockBox(line);
      case Step::kBlockKeyword: return ReadBlockKeyword(line, sink);
      case Step::kBlockPolyHeader: return ReadBlockPolyHeader(line);
      case Step::kBlockPolyVertex: return ReadBlockPolyVertex(line);
      case Step::kBlockLine: return ReadBlockLine(line);
      case Step::kBlockArc: return ReadBlockArc(line);
      case Step::kEnded: break;
    }
    return Step::kEnded;
  }

  static Step Hand(JobFeature feature, const FeatureSink& sink) {
    sink(feature);
    return Step::kKeyword;
  }

  static Step Keyword(const Cursor& line) {
    const std::string_view keyword = line.Whole();
    for (const auto& [record_keyword, step] : kRecordSteps) {
      if (keyword == record_keyword) return step;
    }
    line.Fail("expected a record keyword (" + AsciiRecordKeywordList() + "), found " +
              Quoted(keyword, "an empty line"));
  }

  static MapPoint Point(Cursor& cursor) {
    const float x = cursor.Number();
    return {x, cursor.Number()};
  }

  static LineRecord ReadLineRecord(Cursor& data) {
    data.Literal("0 1 0 ");
    const MapPoint first = Point(data);
    const MapPoint second = Point(data);
    data.End();
    return {first, second};
  }

  Step ReadSymbolName(Cursor& name_line) {
    const std::string name(name_line.Word());
    name_line.End();
    const std::optional<SymbolCodes> codes = WellSymbolOfDefinitionName(name);
    if (!codes) name_line.Fail(Quoted(name) + " is not the name of a well symbol's definition");
    if (!defined_.contains(name)) {
      name_line.Fail("the symbol " + name + " has no definition block before it");
    }
    symbol_ = {std::string(codes->kind), std::string(codes->size), {}};
    return Step::kSymbolData;
  }

  WellSymbolRecord ReadSymbolPosition(Cursor& data) {
    data.Literal("1 1 1");
    data.Zone();
    const float x = data.Number();
    data.Zone();
    const float y = data.Number();
    data.Zone();
    data.Literal("1 1 0 0");
    data.End();
    symbol_.at = {x, y};
    return std::move(symbol_);
  }

  static PointMarkerRecord ReadPointMarker(Cursor& data) {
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

  Step ReadPolyHeader(Cursor& header) {
    header.Literal("3 1 0 0 0 0 1 0 ");
    const std::string column = header.Column();
    poly_count_ = header.Number();
    header.End();
    if (!IsCount(poly_count_)) {
      header.Fail("the vertex count at column " + column + " is not a whole number above 0");
    }
    if (poly_count_ > kMostPolyVertices) {
      header.Fail("the vertex count at column " + column + " is out of range (" +
                  std::to_string(static_cast<long>(kMostPolyVertices)) + " at most)");
    }
    poly_ = {};
    return Step::kPolyVertex;
  }

  Step ReadPolyVertex(Cursor& vertex, const FeatureSink& sink) {
    const float number = static_cast<float>(poly_.points.size());
    const float x = vertex.Number();
    vertex.Literal(" ");
    const float y = vertex.Number();
    vertex.Literal(" ");
    vertex.Count(number, "the vertex's number");
    vertex.Literal(" ");
    vertex.Count(number + 1, "the vertex's number from 1");
    vertex.Literal(" ");
    vertex.Count(poly_count_ + 1, "the vertex count plus one");
    vertex.End();
    poly_.points.push_back({x, y});
    if (number + 1 < poly_count_) return Step::kPolyVertex;
    return Hand(std::move(poly_), sink);
  }

  Step ReadBlockName(Cursor& name_line) {
    block_ = {};
    block_points_ = 0;
    block_.name = name_line.Word();
    name_line.End();
    const std::optional<SymbolCodes> codes = WellSymbolOfDefinitionName(block_.name);
    if (!codes) {
      name_line.Fail(Quoted(block_.name, "an empty name") +
                     " is not the name of a well symbol's definition");
    }
    if (!defined_.insert(block_.name).second) {
      name_line.Fail("a second definition block for " + block_.name);
    }
    block_.kind = codes->kind;
    block_.size = codes->size;
    return Step::kBlockBox;
  }

  static MapPoint BlockPoint(Cursor& cursor) {
    const float x = cursor.BlockNumber();
    return {x, cursor.BlockNumber()};
  }

  Step ReadBlockBox(Cursor& box) {
    block_.box_min = BlockPoint(box);
    block_.box_max = BlockPoint(box);
    box.End();
    return Step::kBlockKeyword;
  }

  Step ReadBlockKeyword(Cursor& keyword_line, const FeatureSink& sink) {
    const std::string_view keyword = keyword_line.Word();
    keyword_line.End();
    if (keyword == "enddef") return Hand(std::move(block_), sink);
    if (keyword == "poly") return Step::kBlockPolyHeader;
    if (keyword == "line") return Step::kBlockLine;
    if (keyword == "arc") return Step::kBlockArc;
    keyword_line.Fail("expected poly, line, arc or enddef in a definition block, found " +
                      Quoted(keyword, "an empty line"));
  }

  Step ReadBlockPolyHeader(Cursor& header) {
    header.Literal("0 1 0 ");
    const std::string_view fill = header.Take(1);
    if (fill != "0" && fill != "1") header.Fail("expected 0 (open) or 1 (solid) at column 7");
    header.Literal(" 1 0 1 0 ");
    const std::string column = header.Column();
    entity_count_ = header.BlockNumber();
    header.End();
    if (!IsCount(entity_count_)) {
      header.Fail("the vertex count at column " + column + " is not a whole number above 0");
    }
    block_.entities.push_back({BlockEntity::Shape::kPoly, {}, fill == "1"});
    return Step::kBlockPolyVertex;
  }

  Step ReadBlockPolyVertex(Cursor& vertex) {
    std::vector<MapPoint>& points = block_.entities.back().points;
    points.push_back(BlockPoint(vertex));
    vertex.End();
    CountBlockPoints(vertex, 1);
    return static_cast<float>(points.size()) < entity_count_ ? Step::kBlockPolyVertex
                                                               : Step::kBlockKeyword;
  }

  // The fixed fields that open a line's or an arc's data line.
  static void EntityFields(Cursor& data) {
    const std::string_view fields = data.Take(6);
    if (fields != "0 1 0 " && fields != "1 1 0 ") data.Fail("expected \"0 1 0\" or \"1 1 0\" at column 1");
  }

  Step ReadBlockLine(Cursor& data) {
    EntityFields(data);
    const MapPoint from = BlockPoint(data);
    const MapPoint to = BlockPoint(data);
    data.End();
    CountBlockPoints(data, 2);
    block_.entities.push_back({BlockEntity::Shape::kLine, {from, to}});
    return Step::kBlockKeyword;
  }

  Step ReadBlockArc(Cursor& data) {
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
    CountBlockPoints(data, 1);
    block_.entities.push_back(std::move(arc));
    return Step::kBlockKeyword;
  }

  // The points that a block's entity read on `line` brings its block to.
  void CountBlockPoints(const Cursor& line, std::size_t points) {
    block_points_ += points;
    if (block_points_ > kMostBlockPoints) {
      line.Fail("the definition block draws more than " + std::to_string(kMostBlockPoints) + " points");
    }
  }

  Step step_ = Step::kKeyword;
  std::size_t lines_ = 0;
  std::set<std::string, std::less<>> defined_;
  // The record being read, while its lines come.
  WellSymbolRecord symbol_;
  PolyRecord poly_;
  float poly_count_ = 0;
  SymbolDefinition block_;
  std::size_t block_points_ = 0;
  float entity_count_ = 0;
};

}  // namespace

std::unique_ptr<LanguageReader> AsciiGraphicsReader() { return std::make_unique<AsciiGraphicsLines>(); }

std::string AsciiRecordKeywordList() {
  std::string list;
  const auto& steps = AsciiGraphicsLines::kRecordSteps;
  for (std::size_t at = 0; at < std::size(steps); ++at) {
    list += (at == 0 ? "" : at + 1 == std::size(steps) ? " or " : ", ") + std::string(steps[at].first);
  }
  return list;
}

}  // namespace carvelin
