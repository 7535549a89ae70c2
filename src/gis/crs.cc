#include "gis/crs.h"

#include <cpl_json.h>
#include <ogr_spatialref.h>
#include <proj.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>

#include "companion/companion_program.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "text/blanks.h"

namespace carvelin {
namespace {

enum class Form { kAuthorityCode, kProjString, kWkt, kProjJson };

// What a text is, or why it will not do.
struct Classified {
  std::optional<Form> form;
  std::string refusal;
};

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
std::string RefuseJsonGrids(const CPLJSONObject& node) {
  if (node.GetType() == CPLJSONObject::Type::Array) {
    const CPLJSONArray items = node.ToArray();
    for (int i = 0; i < items.Size(); ++i) {
      std::string refusal = RefuseJsonGrids(items[i]);
      if (!refusal.empty()) return refusal;
    }
  } else if (node.GetType() == CPLJSONObject::Type::Object) {
    for (const CPLJSONObject& child : node.GetChildren()) {
      if (child.GetName() == "value" && child.GetType() == CPLJSONObject::Type::String) {
        return Names("\"value\": \"" + child.ToString() + "\"", "a grid");
      }
      std::string refusal = RefuseJsonGrids(child);
      if (!refusal.empty()) return refusal;
    }
  }
  return "";
}

std::string RefuseJson(const std::string& text) {
  const GdalSession session;
  CPLJSONDocument document;
  if (!document.LoadMemory(text)) return "is not PROJJSON: the JSON does not parse";
  return RefuseJsonGrids(document.GetRoot());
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

// The map's features have no heights, for a vertical system to hold.
std::string CompoundRefusal(std::string_view horizontal) {
  return "is a compound coordinate system, which is not supported (the map has no heights): give its "
         "horizontal system alone, " +
         std::string(horizontal);
}

bool IsWkt(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && IsWordCharacter(text[end])) ++end;
  while (end < text.size() && IsBlank(text[end])) ++end;
  return end > 0 && end < text.size() && (text[end] == '[' || text[end] == '(');
}

Classified Classify(std::string_view text) {
  if (text.empty()) return {std::nullopt, "names no coordinate system"};
  if (std::string refusal = RefuseNamedFiles(text); !refusal.empty()) return {std::nullopt, refusal};
  if (text.front() == '{') return {Form::kProjJson, RefuseJson(std::string(text))};
  if (text.front() == '+' || LowerCase(text.substr(0, 5)) == "proj=") return {Form::kProjString, ""};
  if (IsWkt(text)) return {Form::kWkt, RefuseWktGrids(text)};
  if (IsAuthorityCode(text)) return {Form::kAuthorityCode, ""};
  if (const auto horizontal = CompoundHorizontal(text)) return {std::nullopt, CompoundRefusal(*horizontal)};
  if (text.find("://") != std::string_view::npos) return {std::nullopt, Names(text, "a web address")};
  if (text.front() == '@' || text.find_first_of("/\\") != std::string_view::npos) {
    return {std::nullopt, Names(text, "a file")};
  }
  return {std::nullopt, "is neither an authority code (EPSG:32614) nor a PROJ string, WKT or PROJJSON"};
}

// A PROJ context of its own, silent and off the network.
class ProjContext {
 public:
  ProjContext() : context_(proj_context_create()) {
    proj_log_func(context_, nullptr, [](void*, int, const char*) {});
    proj_context_set_enable_network(context_, 0);
  }
  ~ProjContext() { proj_context_destroy(context_); }
  ProjContext(const ProjContext&) = delete;
  ProjContext& operator=(const ProjContext&) = delete;
  PJ_CONTEXT* get() const { return context_; }

 private:
  PJ_CONTEXT* context_;
};

// The WKT of a system in PROJ's database, looked up there alone (GDAL's
// own reading of "AUTH:CODE" knows forms that open files); empty when the
// database does not hold it.
std::string DatabaseWkt(std::string_view text) {
  const std::size_t colon = text.find(':');
  std::string authority(text.substr(0, colon));
  std::transform(authority.begin(), authority.end(), authority.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::string code(text.substr(colon + 1));
  const ProjContext context;
  PJ* system = proj_create_from_database(context.get(), authority.c_str(), code.c_str(), PJ_CATEGORY_CRS,
                                         0, nullptr);
  if (!system) return "";
  const char* wkt = proj_as_wkt(context.get(), system, PJ_WKT2_2019, nullptr);
  std::string copy = wkt ? wkt : "";
  proj_destroy(system);
  return copy;
}

OGRErr Import(OGRSpatialReference& system, Form form, const std::string& text) {
  switch (form) {
    case Form::kAuthorityCode: {
      const std::string wkt = DatabaseWkt(text);
      return wkt.empty() ? OGRERR_UNSUPPORTED_SRS : system.importFromWkt(wkt.c_str());
    }
    case Form::kProjString: return system.importFromProj4(text.c_str());
    case Form::kWkt: return system.importFromWkt(text.c_str());
    case Form::kProjJson: {
      const char* const options[] = {"ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=NO", nullptr};
      return system.SetFromUserInput(text.c_str(), options);
    }
  }
  return OGRERR_UNSUPPORTED_SRS;
}

// The horizontal part of a compound system as messages name it, by its
// code where PROJ's database finds it for certain (WKT 2 names the
// compound's code alone).
std::string HorizontalName(const OGRSpatialReference& compound) {
  OGRSpatialReference horizontal(compound);
  horizontal.StripVertical();
  int count = 0;
  int* confidence = nullptr;
  OGRSpatialReferenceH* matches = horizontal.FindMatches(nullptr, &count, &confidence);
  constexpr int kCertain = 100;
  const std::string name = count > 0 && confidence[0] == kCertain
                               ? SystemName(*OGRSpatialReference::FromHandle(matches[0]))
                               : SystemName(horizontal);
  OSRFreeSRSArray(matches);
  CPLFree(confidence);
  return name;
}

}  // namespace

std::string RefuseCoordinateSystemText(std::string_view text) { return Classify(Trimmed(text)).refusal; }

std::shared_ptr<OGRSpatialReference> CoordinateSystem(const std::string& text) {
  const std::string trimmed(Trimmed(text));
  const Classified classified = Classify(trimmed);
  if (!classified.refusal.empty()) throw GisError(classified.refusal);
  const GdalSession session;
  auto system = std::make_shared<OGRSpatialReference>();
  if (Import(*system, *classified.form, trimmed) != OGRERR_NONE) {
    throw GisError("unknown coordinate reference system " + Abridged(trimmed));
  }
  if (system->IsCompound()) throw GisError(Abridged(trimmed) + " " + CompoundRefusal(HorizontalName(*system)));
  system->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return system;
}

std::string SystemName(const OGRSpatialReference& system) {
  const char* name = system.GetName();
  const std::string named = name && *name ? name : "an unnamed coordinate system";
  const char* authority = system.GetAuthorityName(nullptr);
  const char* code = system.GetAuthorityCode(nullptr);
  if (!authority || !code) return named;
  return std::string(authority) + ":" + code + " (" + named + ")";
}

}  // namespace carvelin
