#include "view/map_coordinates.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "text/blanks.h"
#include "text/command_line.h"
#include "text/finite_number.h"

namespace carvelin {
namespace {

// The marks that may end degrees, minutes and seconds, in UTF-8 too.
constexpr std::string_view kDegreeMarks[] = {"\u00b0", "\u00ba", "d"};
constexpr std::string_view kMinuteMarks[] = {"'", "\u2032", "\u2019", "m"};
constexpr std::string_view kSecondMarks[] = {"\"", "\u2033", "''", "\u201d", "s"};

bool TakeMark(std::string_view& text, std::span<const std::string_view> marks) {
  for (const std::string_view mark : marks) {
    if (text.starts_with(mark)) {
      text.remove_prefix(mark.size());
      return true;
    }
  }
  return false;
}

// The digits, sign and point at the front of `text`, taken off it.
std::string_view TakeNumberText(std::string_view& text) {
  std::size_t end = 0;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                               (end == 0 && (text[end] == '-' || text[end] == '+')))) {
    ++end;
  }
  const std::string_view number = text.substr(0, end);
  text = Trimmed(text.substr(end));
  return number;
}

}  // namespace

std::variant<double, std::string> ReadMapNumber(std::string_view text, std::string_view what) {
  const std::string_view trimmed = Trimmed(text);
  if (const std::optional<double> number = FiniteNumber(trimmed)) return *number;
  return std::string(what) + " " + Abridged(trimmed) + " is not a number";
}

std::variant<double, std::string> ReadAngle(std::string_view typed, AngleAxis axis) {
  const bool longitude = axis == AngleAxis::kLongitude;
  const std::string what = longitude ? "the longitude" : "the latitude";
  const std::string_view trimmed = Trimmed(typed);
  const std::string quoted = what + " " + Abridged(trimmed);
  std::string_view text = trimmed;
  const std::string_view hemispheres = longitude ? "EWew" : "NSns";
  const std::string_view others = longitude ? "NSns" : "EWew";
  double sign = 1;
  bool hemisphere = false;
  if (!text.empty() && others.find(text.back()) != std::string_view::npos) {
    return quoted + " names a hemisphere of the " + (longitude ? "latitude (N or S)" : "longitude (E or W)");
  }
  if (!text.empty() && hemispheres.find(text.back()) != std::string_view::npos) {
    sign = (text.back() == 'W' || text.back() == 'w' || text.back() == 'S' || text.back() == 's') ? -1 : 1;
    text = Trimmed(text.substr(0, text.size() - 1));
    hemisphere = true;
  }
  const std::string not_a_number = quoted + " is not degrees (97.5, -97.5, 97.5W or 97\u00b030'15\"W)";
  std::vector<double> parts;
  for (const auto& marks : {std::span<const std::string_view>(kDegreeMarks), std::span<const std::string_view>(kMinuteMarks),
                            std::span<const std::string_view>(kSecondMarks)}) {
    if (text.empty()) break;
    const std::optional<double> part = FiniteNumber(TakeNumberText(text));
    if (!part || (!parts.empty() && *part < 0)) return not_a_number;
    parts.push_back(*part);
    TakeMark(text, marks);
    text = Trimmed(text);
  }
  if (parts.empty() || !text.empty()) return not_a_number;
  // West or south is said once: by a sign or by its letter.
  if (hemisphere && std::signbit(parts.front())) return not_a_number;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] >= 60) return quoted + " has " + (i == 1 ? "minutes" : "seconds") + " of 60 or more";
  }
  const double whole = std::fabs(parts.front());
  double degrees = whole + (parts.size() > 1 ? parts[1] / 60 : 0) + (parts.size() > 2 ? parts[2] / 3600 : 0);
  if (std::signbit(parts.front())) degrees = -degrees;
  degrees *= sign;
  const double most = longitude ? 180 : 90;
  if (std::fabs(degrees) > most) return quoted + " is beyond " + (longitude ? "180" : "90") + " degrees";
  return degrees;
}

}  // namespace carvelin
