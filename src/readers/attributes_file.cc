#include "readers/attributes_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <variant>

#include "output/output_file.h"
#include "platform/utf8.h"
#include "readers/quoted.h"
#include "readers/read_error.h"
#include "text/number_text.h"
#include "text/finite_number.h"

namespace carvelin {
namespace {

constexpr std::string_view kHeader = "feature,kind,x,y,elevation,name,withdrawn";
constexpr std::size_t kFields = 7;
constexpr std::size_t kLongestName = 255;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

long Thousandths(float inches) { return std::lround(static_cast<double>(inches) * 1000); }

struct FirstPoint {
  MapPoint operator()(const LineRecord& line) const { return line.first; }
  MapPoint operator()(const WellSymbolRecord& symbol) const { return symbol.at; }
  MapPoint operator()(const PointMarkerRecord& marker) const { return marker.at; }
  MapPoint operator()(const PolyRecord& poly) const { return poly.points.front(); }
  MapPoint operator()(const SymbolDefinition&) const { return {}; }
  MapPoint operator()(const PenPath& path) const { return path.front(); }
};

// One record of the file, its fields unquoted, and the line it begins on.
struct Record {
  std::size_t line;
  std::vector<std::string> fields;
};

[[noreturn]] void Fail(std::size_t line, const std::string& reason) {
  throw ReadError(ReadError::Place::kLine, line, reason);
}

// Hands each RFC 4180 record of the text to `take`, one record at a time
// (a large file's fields are never all held at once); a field in quotes
// may hold commas, doubled quotes and line ends (which a name then
// refuses).
template <typename Take>
void ForEachRecord(std::string_view text, Take take) {
  Record record{1, {}};
  std::size_t line = 1;
  std::size_t at = 0;
  while (at < text.size()) {
    record.line = line;
    std::size_t used = 0;
    const auto next_field = [&record, &used]() -> std::string& {
      if (used == record.fields.size()) record.fields.emplace_back();
      std::string& field = record.fields[used++];
      field.clear();
      return field;
    };
    std::string* field = &next_field();
    bool quoted = false;
    bool ended = false;
    for (; at < text.size() && !ended; ++at) {
      const char c = text[at];
      if (quoted) {
        if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
          *field += '"';
          ++at;
        } else if (c == '"') {
          quoted = false;
        } else {
          if (c == '\n') ++line;
          *field += c;
        }
      } else if (c == '"' && field->empty()) {
        quoted = true;
      } else if (c == ',') {
        field = &next_field();
      } else if (c == '\n') {
        ++line;
        ended = true;
      } else if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        continue;
      } else if (c == '"') {
        Fail(record.line, "a quote inside a field that does not begin with one");
      } else {
        *field += c;
      }
    }
    if (quoted) Fail(record.line, "a quoted field that does not end");
    record.fields.resize(used);
    const bool blank = used == 1 && record.fields[0].empty();
    if (!blank) take(record);
  }
}

// "the x \"1.5x\" is not a number", or for an empty field "the x is
// empty, where a number stands".
[[noreturn]] void FailField(const Record& record, std::size_t field, std::string_view what,
                            std::string_view expected) {
  const std::string& text = record.fields[field];
  if (text.empty()) Fail(record.line, std::string(what) + " is empty, where " + std::string(expected) + " stands");
  Fail(record.line, std::string(what) + " " + Quoted(text) + " is not " + std::string(expected));
}

// A number that NumberText can write back: within single precision.
std::optional<double> Number(std::string_view text) {
  const std::optional<double> value = FiniteNumber(text);
  if (!value || std::fabs(*value) > std::numeric_limits<float>::max()) return std::nullopt;
  return value;
}

std::size_t FeatureNumber(const Record& record) {
  const std::string& text = record.fields[0];
  std::size_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end || number == 0) {
    FailField(record, 0, "the feature", "a feature's number (1, 2, ...)");
  }
  return number;
}

FeatureKind Kind(const Record& record) {
  for (std::size_t kind = 0; kind < kFeatureKinds; ++kind) {
    if (record.fields[1] == KindName(static_cast<FeatureKind>(kind))) return static_cast<FeatureKind>(kind);
  }
  Fail(record.line, "the kind " + Quoted(record.fields[1]) +
                        " is none of line, contour, well symbol, point marker, pen path");
}

long Coordinate(const Record& record, std::size_t field, std::string_view axis) {
  const std::optional<double> inches = Number(record.fields[field]);
  if (!inches) FailField(record, field, "the " + std::string(axis), "a number");
  return std::lround(*inches * 1000);
}

FeatureAttributes Attributes(const Record& record) {
  FeatureAttributes attributes;
  if (const std::string& elevation = record.fields[4]; !elevation.empty()) {
    const std::optional<double> value = Number(elevation);
    if (!value) FailField(record, 4, "the elevation", "a finite number");
    attributes.elevation = static_cast<float>(*value);
  }
  attributes.name = record.fields[5];
  if (const std::optional<std::string> fault = NameFault(attributes.name)) Fail(record.line, *fault);
  const std::string& withdrawn = record.fields[6];
  if (withdrawn != "" && withdrawn != "yes") {
    Fail(record.line, "withdrawn is " + Quoted(withdrawn) + ", not yes or empty");
  }
  attributes.withdrawn = withdrawn == "yes";
  return attributes;
}

AttributeRow Row(const Record& record) {
  if (record.fields.size() != kFields) {
    Fail(record.line, std::to_string(record.fields.size()) + " fields, where a row has " + std::to_string(kFields));
  }
  const std::size_t feature = FeatureNumber(record);
  const FeatureKind kind = Kind(record);
  return {feature, {kind, Coordinate(record, 2, "x"), Coordinate(record, 3, "y")}, Attributes(record)};
}

std::string HeaderOf(const Record& record) {
  std::string header;
  for (const std::string& field : record.fields) header += (header.empty() ? "" : ",") + field;
  return header;
}

// A field as RFC 4180 writes it: in quotes when it holds a comma or a quote.
std::string Field(std::string_view text) {
  if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) field += c == '"' ? "\"\"" : std::string(1, c);
  return field + "\"";
}

// Divided as a double: a float of the whole count would round it first.
std::string Inches(long thousandths) { return NumberText::Trimmed(static_cast<float>(thousandths / 1000.0)); }

}  // namespace

std::optional<FeatureKey> KeyOf(const JobFeature& feature) {
  const std::optional<FeatureKind> kind = KindOf(feature);
  if (!kind) return std::nullopt;
  return KeyOf(*kind, std::visit(FirstPoint(), feature));
}

FeatureKey KeyOf(FeatureKind kind, MapPoint first) {
  // Pen paths are in plotter units.
  if (kind == FeatureKind::kPenPath) first = {first.x / kCountsPerInch, first.y / kCountsPerInch};
  return {kind, Thousandths(first.x), Thousandths(first.y)};
}

std::string AttributesFileName(const std::string& job) { return job + std::string(kAttributesEnding); }

std::optional<std::string> NameFault(std::string_view name) {
  if (name.size() > kLongestName) {
    return "the name is " + std::to_string(name.size()) + " bytes long, more than " + std::to_string(kLongestName);
  }
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(name[at]));
    const std::optional<char32_t> character = DecodeUtf8Character(name.substr(at, length));
    if (!character) return std::string("the name is not UTF-8");
    if (*character < 0x20 || (*character >= 0x7F && *character < 0xA0)) {
      return std::string("the name holds a control character");
    }
    at += length;
  }
  return std::nullopt;
}

std::vector<AttributeRow> ParseAttributes(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<AttributeRow> rows;
  // A row a line, but for the header.
  rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  bool headed = false;
  std::size_t last_feature = 0;
  ForEachRecord(text, [&](const Record& record) {
    if (!headed) {
      if (HeaderOf(record) != kHeader) Fail(record.line, "the header is not \"" + std::string(kHeader) + "\"");
      headed = true;
      return;
    }
    AttributeRow row = Row(record);
    if (row.feature <= last_feature) {
      Fail(record.line, "feature " + std::to_string(row.feature) + " comes after feature " +
                            std::to_string(last_feature) + ": the rows are in feature order, one a feature");
    }
    last_feature = row.feature;
    if (!row.attributes.empty()) rows.push_back(std::move(row));
  });
  if (!headed) Fail(1, "the header is not \"" + std::string(kHeader) + "\"");
  return rows;
}

std::string AttributesText(const std::vector<AttributeRow>& rows) {
  std::string text = std::string(kHeader) + "\r\n";
  for (const AttributeRow& row : rows) {
    if (row.attributes.empty()) continue;
    const FeatureAttributes& set = row.attributes;
    text += std::to_string(row.feature) + "," + Field(KindName(row.key.kind)) + "," + Inches(row.key.x_thousandths) +
            "," + Inches(row.key.y_thousandths) + "," +
            (set.elevation ? NumberText::Trimmed(*set.elevation) : std::string()) + "," + Field(set.name) + "," +
            (set.withdrawn ? "yes" : "") + "\r\n";
  }
  return text;
}

}  // namespace carvelin
