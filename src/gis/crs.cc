#include "gis/crs.h"

#include <ogr_spatialref.h>
#include <proj.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>

#include "companion/companion_program.h"
#include "fit/system_text.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "text/blanks.h"

namespace carvelin {
namespace {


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

OGRErr Import(OGRSpatialReference& system, SystemTextForm form, const std::string& text) {
  switch (form) {
    case SystemTextForm::kAuthorityCode: {
      const std::string wkt = DatabaseWkt(text);
      return wkt.empty() ? OGRERR_UNSUPPORTED_SRS : system.importFromWkt(wkt.c_str());
    }
    case SystemTextForm::kProjString: return system.importFromProj4(text.c_str());
    case SystemTextForm::kWkt: return system.importFromWkt(text.c_str());
    case SystemTextForm::kProjJson: {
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

std::shared_ptr<OGRSpatialReference> CoordinateSystem(const std::string& text) {
  const std::string trimmed(Trimmed(text));
  const SystemTextReading classified = ReadSystemText(trimmed);
  if (!classified.refusal.empty()) throw GisError(classified.refusal);
  const GdalSession session;
  auto system = std::make_shared<OGRSpatialReference>();
  if (Import(*system, *classified.form, trimmed) != OGRERR_NONE) {
    throw GisError("unknown coordinate reference system " + Abridged(trimmed));
  }
  if (system->IsCompound()) throw GisError(Abridged(trimmed) + " " + CompoundSystemRefusal(HorizontalName(*system)));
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
