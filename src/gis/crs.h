#pragma once

#include <memory>
#include <string>
#include <string_view>

class OGRSpatialReference;

namespace carvelin {

// Why `text` will not do as the map's coordinate reference system; empty
// when it will. Taken are an authority code that PROJ's database holds
// (EPSG:32614, ESRI:102003), a PROJ string, WKT and PROJJSON, none of which
// may name a file, a grid or a web address: the system is made from the
// text and PROJ's database alone.
std::string RefuseCoordinateSystemText(std::string_view text);

// The coordinate reference system that `text` names, with east before
// north; throws GisError for text that RefuseCoordinateSystemText refuses
// and for a system that PROJ does not know.
std::shared_ptr<OGRSpatialReference> CoordinateSystem(const std::string& text);

// A coordinate system as messages name it: "EPSG:32614 (WGS 84 / UTM zone
// 14N)", "tablet inches".
std::string SystemName(const OGRSpatialReference& system);

}  // namespace carvelin
