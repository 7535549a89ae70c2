#include "gis/crs.h"

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <memory>
#include <string>
#include <vector>

#include "companion/companion_program.h"
#include "gis/gis_error.h"

namespace carvelin {
namespace {

std::string Wkt(const OGRSpatialReference& system, const char* format) {
  char* text = nullptr;
  const char* const options[] = {format, nullptr};
  system.exportToWkt(&text, options);
  std::string wkt = text ? text : "";
  CPLFree(text);
  return wkt;
}

std::string ProjJson(const OGRSpatialReference& system) {
  char* text = nullptr;
  system.exportToPROJJSON(&text, nullptr);
  std::string json = text ? text : "";
  CPLFree(text);
  return json;
}

// What CoordinateSystem throws for `text`; empty when it makes a system.
std::string Refusal(const std::string& text) {
  try {
    CoordinateSystem(text);
  } catch (const GisError& error) {
    return error.what();
  }
  return "";
}

TEST(CoordinateSystemTest, TakesAuthorityCodesProjStringsWktAndProjJson) {
  const std::shared_ptr<OGRSpatialReference> utm = CoordinateSystem("EPSG:32614");
  EXPECT_STREQ(utm->GetAuthorityName(nullptr), "EPSG");
  EXPECT_STREQ(utm->GetAuthorityCode(nullptr), "32614");
  EXPECT_STREQ(CoordinateSystem(" epsg:4326 ")->GetAuthorityCode(nullptr), "4326");
  EXPECT_STREQ(CoordinateSystem("ESRI:102003")->GetAuthorityName(nullptr), "ESRI");
  EXPECT_TRUE(CoordinateSystem("IGNF:LAMB93")->IsProjected());
  // East before north, whatever the authority's order.
  EXPECT_EQ(CoordinateSystem("EPSG:4326")->GetDataAxisToSRSAxisMapping(), (std::vector<int>{2, 1}));

  const std::shared_ptr<OGRSpatialReference> mercator = CoordinateSystem("EPSG:3857");
  const std::vector<std::pair<std::string, std::shared_ptr<OGRSpatialReference>>> texts = {
      {"+proj=utm +zone=14 +datum=WGS84 +units=m +no_defs", utm},
      {"proj=utm zone=14 datum=WGS84", utm},
      {Wkt(*utm, "FORMAT=WKT2_2019"), utm},
      {Wkt(*utm, "FORMAT=WKT1"), utm},
      {ProjJson(*utm), utm},
      // GDAL's WKT of web Mercator carries "+nadgrids=@null", PROJ's grid
      // of no shift, which reads nothing.
      {Wkt(*mercator, "FORMAT=WKT1_GDAL"), mercator},
  };
  for (const auto& [text, same] : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RefuseCoordinateSystemText(text), "");
    EXPECT_TRUE(CoordinateSystem(text)->IsSame(same.get()));
  }
}

TEST(CoordinateSystemTest, RefusesEveryFormThatNamesAFileAGridOrAWebAddress) {
  const std::string reads_none = ": no coordinate system is read from a file, a grid or the web";
  struct Case {
    std::string text;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"+init=/etc/proj/defs:1", "+init=/etc/proj/defs:1 names a file" + reads_none},
      {"+proj=utm +INIT=epsg:32614", "+INIT=epsg:32614 names a file" + reads_none},
      {"+proj=longlat +nadgrids = conus", "+nadgrids = conus names a grid" + reads_none},
      {"+proj=longlat;+nadgrids=@null,conus", "+nadgrids=@null,conus names a grid" + reads_none},
      {"+proj=pipeline +step +proj=hgridshift +grids=nz.gsb", "+grids=nz.gsb names a grid" + reads_none},
      {"+proj=vgridshift +geoidgrids=egm96.gtx", "+geoidgrids=egm96.gtx names a grid" + reads_none},
      {"+proj=deformation +xy_grids=a.tif +z_grids=b.tif", "+xy_grids=a.tif names a grid" + reads_none},
      {"+proj=tinshift +file=triangles.json", "+file=triangles.json names a file" + reads_none},
      {"+proj=defmodel +model=model.json", "+model=model.json names a file" + reads_none},
      {"+proj=longlat +title=maps/one", "+title=maps/one names a file" + reads_none},
      {"+proj=longlat +title=ftp://example.org", "+title=ftp://example.org names a web address" + reads_none},
      {"GEOGCS[\"x\",DATUM[\"y\",SPHEROID[\"z\",6378137,298]],EXTENSION[\"Proj4_Grids\",\"conus\"]]",
       "EXTENSION[\"PROJ4_GRIDS\"] names a grid" + reads_none},
      {"BOUNDCRS[ABRIDGEDTRANSFORMATION[\"t\",METHOD[\"NTv2\"],ParameterFile[\"f\",\"conus\"]]]",
       "PARAMETERFILE names a grid" + reads_none},
      {"GEOGCS[\"a \"\"ParameterFile\"\" b\",DATUM[\"y\",SPHEROID[\"z\",6378137,298]],"
       "EXTENSION[\"PROJ4\",\"+proj=longlat +init=x:1\"]]",
       "+init=x:1 names a file" + reads_none},
      {"{\"type\": \"BoundCRS\", \"transformation\": {\"parameters\": [{\"name\": \"f\", \"value\": \"conus\"}]}}",
       "\"value\": \"conus\" names a grid" + reads_none},
      {"{\"type\": ", "is not PROJJSON: the JSON does not parse"},
      {"DICT:../../../dev/zero,1", "DICT:../../../dev/zero,1 names a file" + reads_none},
      {"@/etc/hostname", "@/etc/hostname names a file" + reads_none},
      {"crs.prj/", "crs.prj/ names a file" + reads_none},
      {"http://www.opengis.net/def/crs/EPSG/0/4326",
       "http://www.opengis.net/def/crs/EPSG/0/4326 names a web address" + reads_none},
      {"Mercator", "is neither an authority code (EPSG:32614) nor a PROJ string, WKT or PROJJSON"},
      {"urn:ogc:def:crs:EPSG::4326", "is neither an authority code (EPSG:32614) nor a PROJ string, WKT or PROJJSON"},
      {" ", "names no coordinate system"},
      {"EPSG:32614+5703",
       "is a compound coordinate system, which is not supported (the map has no heights): give its horizontal "
       "system alone, EPSG:32614"},
      {"epsg:32614+EPSG:5703",
       "is a compound coordinate system, which is not supported (the map has no heights): give its horizontal "
       "system alone, epsg:32614"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RefuseCoordinateSystemText(c.text), c.refusal);
    EXPECT_EQ(Refusal(c.text), c.refusal);
  }
}

// A compound system that PROJ's database holds, or WKT makes, is known
// only once it is made.
TEST(CoordinateSystemTest, ACompoundSystemIsRefusedWithItsHorizontalOne) {
  const std::string compound_wkt = "COMPD_CS[\"x\"," + Wkt(*CoordinateSystem("EPSG:4326"), "FORMAT=WKT1") +
                                   ",VERT_CS[\"h\",VERT_DATUM[\"d\",2005],UNIT[\"metre\",1]]]";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"EPSG:5498", "EPSG:4269 (NAD83)"},
      {"EPSG:7405", "EPSG:27700 (OSGB36 / British National Grid)"},
      {compound_wkt, "EPSG:4326 (WGS 84)"},
  };
  for (const auto& [text, horizontal] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RefuseCoordinateSystemText(text), "");
    EXPECT_EQ(Refusal(text), Abridged(text) +
                                 " is a compound coordinate system, which is not supported (the map has no "
                                 "heights): give its horizontal system alone, " +
                                 horizontal);
  }
}

TEST(CoordinateSystemTest, ASystemThatPROJDoesNotKnowIsRefused) {
  for (const std::string unknown : {"EPSG:99999", "DICT:epsg", "+proj=nowhere", "PROJCS[\"x\"]"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(RefuseCoordinateSystemText(unknown), "");
    EXPECT_EQ(Refusal(unknown), "unknown coordinate reference system " + unknown);
  }
  const std::string long_name = "EPSG:" + std::string(100, '9');
  EXPECT_EQ(Refusal(long_name), "unknown coordinate reference system " + long_name.substr(0, 60) + "...");
}

}  // namespace
}  // namespace carvelin
