#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "fit/system_text.h"

class OGRSpatialReference;

namespace carvelin {

// The coordinate reference system that `text` names, with east before
// north; throws GisError for text that RefuseCoordinateSystemText
// (fit/system_text.h) refuses and for a system that PROJ does not know.
std::shared_ptr<OGRSpatialReference> CoordinateSystem(const std::string& text);

// A coordinate system as messages name it: "EPSG:32614 (WGS 84 / UTM zone
// 14N)", "tablet inches".
std::string SystemName(const OGRSpatialReference& system);

}  // namespace carvelin
