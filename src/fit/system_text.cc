#include "fit/system_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <span>

#include "text/blanks.h"
#include "text/command_line.h"

namespace carvelin {
namespace {

constexpr std::string_view kReadsNone = ": no coordinate system is read from a file, a grid or the web";

// PROJ's parameters whose value names files: definitions (+init), grids,
// a triangulation (tinshift's +file) and a deformation model.
constexpr std::string_view kGridParameters[] = {"nadgrids", "geoidgrids", "grids", "xy_grids", "z_grids"};
constexpr std::string_view kFileParameters[] = {"init", "file", "model"};

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsOneOf(std::string_view word, std::span<const std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string Names(std::string_view part, const char* what) {
  return Abridged(part) + " names " + what + std::string(kReadsNone);
}

// PROJ's built-in grid of no shift, which reads nothing.
bool IsNullGrid(std::string_view value) { return value == "null" || value == "@null"; }

// Every "key=value" anywhere in the text, as PROJ reads its parameters
// (blanks around "=" do not count), inside WKT and JSON strings too: none
// may name a file, a grid or a web address.
std::string RefuseNamedFiles(std::string_view text) {
  for (std::size_t equals = text.find('='); equals != std::string_view::npos;
       equals = text.find('=', equals + 1)) {
    std::size_t key_end = equals;
    while (key_end > 0 && IsBlank(text[key_end - 1])) --key_end;
    std::size_t key_start = key_end;
    while (key_start > 0 && IsWordCharacter(text[key_start - 1])) --key_start;
    std::size_t value_start = equals + 1;
    while (value_start < text.size() && IsBlank(text[value_start])) ++value_start;
    std::size_t value_end = value_start;
    while (value_end < text.size() && !IsBlank(text[value_end]) &&
           std::string_view("\";])").find(text[value_end]) == std::string_view::npos) {
      ++value_end;
    }
    const std::string key = LowerCase(text.substr(key_start, key_end - key_start));
    const std::string_view value = text.substr(value_start, value_end - value_start);
    const std::size_t part_start = key_start > 0 && text[key_start - 1] == '+' ? key_start - 1 : key_start;
    const std::string_view part = text.substr(part_start, value_end - part_start);
    if (IsOneOf(key, kGridParameters) && !IsNullGrid(value)) return Names(part, "a grid");
    if (IsOneOf(key, kFileParameters)) return Names(part, "a file");
    if (value.find("://") != std::string_view::npos) return Names(part, "a web address");
    if (value.find_first_of("/\\") != std::string_view::npos) return Names(part, "a file");
  }
  return "";
}

// WKT's own ways of naming grids: a transformation's PARAMETERFILE and
// GDAL's extension PROJ4_GRIDS.
std::string RefuseWktGrids(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '"') {
      // A quote inside a string is doubled.
      std::size_t end = i + 1;
      std::string content;
      while (end < text.size() && !(text[end] == '"' && (end + 1 == text.size() || text[end + 1] != '"'))) {
        content += text[end];
        end += text[end] == '"' ? 2 : 1;
      }
      if (LowerCase(content) == "proj4_grids") return Names("EXTENSION[\"PROJ4_GRIDS\"]", "a grid");
      i = end + 1;
    } else if (IsWordCharacter(text[i])) {
      std::size_t end = i;
      while (end < text.size() && IsWordCharacter(text[end])) ++end;
      if (LowerCase(text.substr(i, end - i)) == "parameterfile") return Names("PARAMETERFILE", "a grid");
      i = end;
    } else {
      ++i;
    }
  }
  return "";
}

// PROJJSON names a grid as a parameter whose value is a string.
std::string RefuseJsonGrids(const nlohmann::json& node) {
  if (node.is_array()) {
    for (const nlohmann::json& item : node) {
      std::string refusal = RefuseJsonGrids(item);
      if (!refusal.empty()) return refusal;
    }
  } else if (node.is_object()) {
    for (const auto& [key, child] : node.items()) {
      if (key == "value" && child.is_string()) {
        return Names("\"value\": \"" + child.get<std::string>() + "\"", "a grid");
      }
      std::string refusal = RefuseJsonGrids(child);
      if (!refusal.empty()) return refusal;
    }
  }
  return "";
}

std::string RefuseJson(std::string_view text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) return "is not PROJJSON: the JSON does not parse";
  return RefuseJsonGrids(document);
}

// An authority's code: letters, digits, points and dashes.
bool IsCode(std::string_view code) {
  return !code.empty() &&
         std::all_of(code.begin(), code.end(), [](char c) { return IsWordCharacter(c) || c == '.' || c == '-'; });
}

// "AUTH:CODE": a word, a colon and a code.
bool IsAuthorityCode(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  const std::string_view authority = text.substr(0, colon);
  return std::all_of(authority.begin(), authority.end(), IsWordCharacter) && IsCode(text.substr(colon + 1));
}

// "AUTH:CODE+CODE" or "AUTH:CODE+AUTH:CODE", GDAL's way of naming a
// horizontal system and a vertical one together: the horizontal one, or
// nothing for a text of another form.
std::optional<std::string_view> CompoundHorizontal(std::string_view text) {
  const std::size_t plus = text.find('+');
  if (plus == std::string_view::npos) return std::nullopt;
  const std::string_view horizontal = text.substr(0, plus);
  const std::string_view vertical = text.substr(plus + 1);
  if (!IsAuthorityCode(horizontal) || !(IsAuthorityCode(vertical) || IsCode(vertical))) return std::nullopt;
  return horizontal;
}

bool IsWkt(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && IsWordCharacter(text[end])) ++end;
  while (end < text.size() && IsBlank(text[end])) ++end;
  return end > 0 && end < text.size() && (text[end] == '[' || text[end] == '(');
}

}  // namespace

std::string CompoundSystemRefusal(std::string_view horizontal) {
  return "is a compound coordinate system, which is not supported (the map has no heights): give its "
         "horizontal system alone, " +
         std::string(horizontal);
}

SystemTextReading ReadSystemText(std::string_view text) {
  if (text.empty()) return {std::nullopt, "names no coordinate system"};
  if (std::string refusal = RefuseNamedFiles(text); !refusal.empty()) return {std::nullopt, refusal};
  if (text.front() == '{') return {SystemTextForm::kProjJson, RefuseJson(text)};
  if (text.front() == '+' || LowerCase(text.substr(0, 5)) == "proj=") return {SystemTextForm::kProjString, ""};
  if (IsWkt(text)) return {SystemTextForm::kWkt, RefuseWktGrids(text)};
  if (IsAuthorityCode(text)) return {SystemTextForm::kAuthorityCode, ""};
  if (const auto horizontal = CompoundHorizontal(text)) return {std::nullopt, CompoundSystemRefusal(*horizontal)};
  if (text.find("://") != std::string_view::npos) return {std::nullopt, Names(text, "a web address")};
  if (text.front() == '@' || text.find_first_of("/\\") != std::string_view::npos) {
    return {std::nullopt, Names(text, "a file")};
  }
  return {std::nullopt, "is neither an authority code (EPSG:32614) nor a PROJ string, WKT or PROJJSON"};
}

std::string RefuseCoordinateSystemText(std::string_view text) { return ReadSystemText(Trimmed(text)).refusal; }

}  // namespace carvelin
