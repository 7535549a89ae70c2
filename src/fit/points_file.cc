#include "fit/points_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "output/output_file.h"
#include "text/blanks.h"
#include "text/finite_number.h"

namespace carvelin {
namespace {

constexpr std::string_view kSystemLine = "#CRS: ";
constexpr std::string_view kFitLine = "#fit:";
constexpr std::string_view kJobLine = "#job:";
constexpr std::string_view kHeader = "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual";

// The texts between the commas of `line`, blanks around them kept.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t comma; (comma = line.find(',')) != std::string_view::npos; line.remove_prefix(comma + 1)) {
    fields.push_back(line.substr(0, comma));
  }
  fields.push_back(line);
  return fields;
}

std::vector<std::string_view> TrimmedFields(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  for (std::string_view& field : fields) field = Trimmed(field);
  return fields;
}

// Where the values of a control point stand among a row's fields: X,Y,E,N
// unless a header says otherwise.
struct Columns {
  std::size_t source_x = 0, source_y = 1, map_x = 2, map_y = 3;
  std::size_t count = 4;
  std::optional<std::size_t> enable;
};

std::optional<ControlPoint> PointOf(const std::vector<std::string_view>& fields, const Columns& columns) {
  if (fields.size() != columns.count) return std::nullopt;
  const auto source_x = FiniteNumber(fields[columns.source_x]), source_y = FiniteNumber(fields[columns.source_y]),
             map_x = FiniteNumber(fields[columns.map_x]), map_y = FiniteNumber(fields[columns.map_y]);
  if (!source_x || !source_y || !map_x || !map_y) return std::nullopt;
  return ControlPoint{{*source_x, *source_y}, {*map_x, *map_y}};
}

[[noreturn]] void FailAtLine(std::size_t number, const std::string& reason) {
  throw FitError("line " + std::to_string(number) + ": " + reason);
}

// The columns that a QGIS points file's header, line `number`, names;
// throws FitError when it names one of them twice, which would leave the
// values in doubt.
std::optional<Columns> HeaderColumns(const std::vector<std::string_view>& names, std::size_t number) {
  const auto find = [&](std::string_view name) -> std::optional<std::size_t> {
    const auto first = std::find(names.begin(), names.end(), name);
    if (first == names.end()) return std::nullopt;
    if (std::find(first + 1, names.end(), name) != names.end()) {
      FailAtLine(number, "the header names the column " + std::string(name) + " twice");
    }
    return static_cast<std::size_t>(first - names.begin());
  };
  const auto source_x = find("sourceX"), source_y = find("sourceY"), map_x = find("mapX"), map_y = find("mapY");
  const auto enable = find("enable");
  if (!source_x || !source_y || !map_x || !map_y) return std::nullopt;
  return Columns{*source_x, *source_y, *map_x, *map_y, names.size(), enable};
}

// Whether `mark` can stand among the header's comments: one word, without
// commas or control characters.
bool IsMark(std::string_view mark) {
  return std::none_of(mark.begin(), mark.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == ',';
  });
}

// Reads the comment line `line`, number `number`, into `file`: the
// system on the first line, the fit on any.
void TakeComment(std::string_view line, std::size_t number, PointsFile& file) {
  if (number == 1 && line.starts_with(kSystemLine)) {
    file.system = Trimmed(line.substr(kSystemLine.size()));
    // No system's text holds one, and written back it could end the line.
    if (std::any_of(file.system.begin(), file.system.end(), [](char c) {
          return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) {
      FailAtLine(number, "the coordinate system holds a control character");
    }
  } else if (line.starts_with(kFitLine)) {
    file.fit = FitKindNamed(line.substr(kFitLine.size()));
    if (!file.fit) FailAtLine(number, "the fit is similarity, affine, projective or polynomial");
  } else if (line.starts_with(kJobLine)) {
    file.job = line.substr(kJobLine.size());
    // What the writer could not write back on the header's line.
    if (!IsMark(file.job)) FailAtLine(number, "the job's mark is one word without commas");
  }
}

// The header line, number `number`, without the comments that follow its
// names (" #fit:KIND #job:MARK"), which go into `file`. QGIS's
// georeferencer passes over the line after "#CRS: " whatever it holds, and
// refuses the whole file for any other line that is not a row of points:
// the header is the one place for what QGIS is not to read.
std::string_view TakeHeaderComments(std::string_view line, std::size_t number, PointsFile& file) {
  const std::size_t comments = line.find('#');
  if (comments == std::string_view::npos) return line;
  for (std::string_view rest = line.substr(comments); !rest.empty();) {
    const std::size_t next = rest.find(" #", 1);
    TakeComment(Trimmed(rest.substr(0, next)), number, file);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
  }
  return Trimmed(line.substr(0, comments));
}

// A control point's coordinates as the file keeps them: every digit that
// the double holds, so that a point read back is the point written, and
// without an exponent where the digits are few (500000, not 5e+05), as a
// person and QGIS write them. (NumberText holds 7 digits, too few for a
// northing in metres.)
std::string Text(double value) {
  char text[32];
  std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (written.ec != std::errc()) written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// A residual to the millionth of the map's unit, far below any sheet's
// precision and above the fit's rounding, so that the file says 0 of a
// point that lies on the fit.
std::string ResidualText(double value) {
  char text[400];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  std::string fixed(text, end);
  fixed.erase(fixed.find_last_not_of('0') + 1);
  if (fixed.back() == '.') fixed.pop_back();
  return fixed == "-0" ? "0" : fixed;
}

}  // namespace

std::optional<ControlPoint> ParseControlPoint(std::string_view text) { return PointOf(Fields(text), Columns{}); }

std::string PointsFileName(const std::string& job) { return job + std::string(kPointsEnding); }

PointsFile ParsePointsFile(std::string_view text) {
  PointsFile file;
  std::optional<Columns> header;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.empty()) continue;
    if (line.front() == '#') {
      TakeComment(line, number, file);
      continue;
    }
    if (file.points.empty() && !header && !FiniteNumber(TrimmedFields(line).front())) {
      header = HeaderColumns(TrimmedFields(TakeHeaderComments(line, number, file)), number);
      if (!header) FailAtLine(number, "a header of control points names the columns mapX, mapY, sourceX and sourceY");
      continue;
    }
    const std::vector<std::string_view> fields = TrimmedFields(line);
    const std::optional<ControlPoint> point = PointOf(fields, header.value_or(Columns{}));
    if (!point) {
      FailAtLine(number, header ? "expected a row of " + std::to_string(header->count) +
                                      " fields with numbers in mapX, mapY, sourceX and sourceY"
                                : "a control point is X,Y,E,N: four numbers apart by commas");
    }
    const bool enabled = !(header && header->enable && FiniteNumber(fields[*header->enable]) == 0.0);
    file.points.push_back({*point, enabled});
  }
  return file;
}

std::vector<ControlPoint> ParseControlPointFile(std::string_view text) {
  std::vector<ControlPoint> points;
  for (const CalibrationPoint& point : ParsePointsFile(text).points) {
    if (point.enabled) points.push_back(point.point);
  }
  return points;
}

std::string PointsFileText(const PointsFile& file) {
  if (file.system.find_first_of("\r\n") != std::string::npos) {
    throw FitError("the coordinate system of a points file is one line of text");
  }
  if (!IsMark(file.job)) throw FitError("the job's mark in a points file is one word without commas");
  const FitKind kind = file.fit.value_or(FitKind::kAffine);
  const Calibration calibration = Calibrate(kind, file.points);
  std::string text = std::string(kSystemLine) + file.system + "\n" + std::string(kHeader) + " " +
                     std::string(kFitLine) + std::string(FitKindName(kind)) +
                     (file.job.empty() ? "" : " " + std::string(kJobLine) + file.job) + "\n";
  for (std::size_t i = 0; i < file.points.size(); ++i) {
    const CalibrationPoint& point = file.points[i];
    const Residual residual = calibration.fit ? calibration.rows[i].residual : Residual{};
    text += Text(point.point.map.x) + "," + Text(point.point.map.y) + "," + Text(point.point.tablet.x) + "," +
            Text(point.point.tablet.y) + "," + (point.enabled ? "1" : "0") + "," + ResidualText(residual.east) + "," +
            ResidualText(residual.north) + "," + ResidualText(residual.distance) + "\n";
  }
  return text;
}

void WritePointsFile(WholeFiles& files, const std::string& job, const PointsFile& file) {
  files.Write(PointsFileName(job), PointsFileText(file));
}

}  // namespace carvelin
