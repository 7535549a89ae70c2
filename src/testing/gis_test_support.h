#pragma once

// Test support: GIS files read back as a GIS or CAD program reads them,
// through GDAL's own readers and through ezdxf.

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_tool.h"
#include "text/number_text.h"

namespace carvelin::gis_test {

// A coordinate to eight decimals, without trailing zeros: inches, metres
// and degrees alike, as near as the formats keep them.
inline std::string Coordinate(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.8f", value);
  std::string trimmed = text;
  trimmed.erase(trimmed.find_last_not_of('0') + 1);
  if (trimmed.back() == '.') trimmed.pop_back();
  return trimmed == "-0" ? "0" : trimmed;
}

// A coordinate system by what identifies it: its authority and code, or
// for a local one its name and unit.
inline std::string SystemOf(const OGRSpatialReference* system) {
  if (system == nullptr) return "none";
  if (system->IsLocal()) {
    const char* unit = nullptr;
    const double metres = system->GetLinearUnits(&unit);
    return std::string("local \"") + system->GetName() + "\" in " + unit + " of " + Coordinate(metres) + " m";
  }
  OGRSpatialReference identified(*system);
  identified.AutoIdentifyEPSG();
  const char* authority = identified.GetAuthorityName(nullptr);
  const char* code = identified.GetAuthorityCode(nullptr);
  if (authority && code) return std::string(authority) + ":" + code;
  return std::string("unidentified \"") + system->GetName() + "\"";
}

// As WKT names it: "LINESTRING", "LINESTRING Z".
inline std::string TypeName(const OGRGeometry& geometry) {
  const std::string z = geometry.Is3D() ? " Z" : "";
  switch (wkbFlatten(geometry.getGeometryType())) {
    case wkbPoint: return "POINT" + z;
    case wkbLineString: return "LINESTRING" + z;
    default: return OGRGeometryTypeToName(geometry.getGeometryType());
  }
}

// Each point's x and y, and its z when the geometry has them.
inline std::string PointsText(const OGRGeometry& geometry) {
  std::string text;
  auto add = [&text, &geometry](double x, double y, double z) {
    text += (text.empty() ? "(" : ", ") + Coordinate(x) + " " + Coordinate(y) +
            (geometry.Is3D() ? " " + Coordinate(z) : "");
  };
  if (const auto* point = dynamic_cast<const OGRPoint*>(&geometry)) add(point->getX(), point->getY(), point->getZ());
  if (const auto* line = dynamic_cast<const OGRLineString*>(&geometry)) {
    for (int i = 0; i < line->getNumPoints(); ++i) add(line->getX(i), line->getY(i), line->getZ(i));
  }
  return text + ")";
}

// The geometry type of each layer of `file` as its reader declares it,
// one line each: "lines: 3D Line String".
inline std::string LayerGeometries(const std::string& file) {
  GDALAllRegister();
  const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!dataset) {
    ADD_FAILURE() << "GDAL cannot open " << file;
    return "";
  }
  std::string text;
  for (OGRLayer* layer : dataset->GetLayers()) {
    text += std::string(layer->GetName()) + ": " + OGRGeometryTypeToName(layer->GetGeomType()) + "\n";
  }
  return text;
}

// Everything GDAL reads from `file` (or a database, PG:...), layer by
// layer but for a GeoPackage's styles: the layer's name and coordinate
// system, then one line for each feature, its geometry with every coordinate and the attributes of
// `names` (by default those of a feature's kind, and the CAD layer of a DXF
// entity), numbers (the size, the elevation) as the digitizer writes them.
inline std::string GdalReading(const std::string& file,
                               const std::vector<std::string>& names = {"feature", "kind", "size", "Layer"}) {
  GDALAllRegister();
  // A KML file's attributes stand in its ExtendedData, which GDAL's LIBKML
  // driver reads and its KML driver does not; without naming it, the one
  // that opens the file is the one the process registered first.
  const char* const libkml[] = {"LIBKML", nullptr};
  const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY,
                                                       file.ends_with(".kml") ? libkml : nullptr));
  if (!dataset) {
    ADD_FAILURE() << "GDAL cannot open " << file << ": " << CPLGetLastErrorMsg();
    return "";
  }
  std::string text;
  for (OGRLayer* layer : dataset->GetLayers()) {
    // A GeoPackage's styles, which the tests of layer_styles read.
    if (std::string_view(layer->GetName()) == "layer_styles") continue;
    text += "layer " + std::string(layer->GetName()) + ", system " + SystemOf(layer->GetSpatialRef()) + "\n";
    for (const auto& feature : *layer) {
      const OGRGeometry* geometry = feature->GetGeometryRef();
      text += geometry ? TypeName(*geometry) + " " + PointsText(*geometry) : std::string("no geometry");
      for (const std::string& name : names) {
        const int field = feature->GetFieldIndex(name.c_str());
        if (field < 0 || !feature->IsFieldSetAndNotNull(field)) continue;
        const std::string value = feature->GetFieldAsString(field);
        if (value.empty()) continue;
        const bool real = feature->GetFieldDefnRef(field)->GetType() == OFTReal;
        text += " " + name + "=" + (real ? NumberText::Trimmed(std::stof(value)) : value);
      }
      text += "\n";
    }
  }
  return text;
}

// The lines of `reading` (of GdalReading) under the layer `layer`.
inline std::string LayerFeatures(const std::string& reading, const std::string& layer) {
  std::istringstream lines(reading);
  std::string kept, line;
  bool in_layer = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("layer ")) {
      in_layer = line.starts_with("layer " + layer + ",");
    } else if (in_layer) {
      kept += line + "\n";
    }
  }
  return kept;
}

// What the tool `arguments` prints on its standard output; fails the test
// unless it succeeds.
inline std::string ToolOutput(const std::vector<std::string>& arguments) {
  const ProgramRun run = RunProgram(arguments);
  EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.err;
  return run.out;
}

// The rows that ogrinfo reads for the query `sql` from `dataset`, one line
// each: "name=value" for every field, apart by blanks.
inline std::string OgrRows(const std::string& dataset, const std::string& sql) {
  std::istringstream report(ToolOutput({"ogrinfo", "-ro", "-q", dataset, "-sql", sql}));
  std::string rows, row, line;
  const auto end_row = [&] {
    if (!row.empty()) rows += row + "\n";
    row.clear();
  };
  while (std::getline(report, line)) {
    if (line.starts_with("OGRFeature(")) end_row();
    const std::size_t type = line.find(" (");
    const std::size_t value = line.find(") = ");
    if (!line.starts_with("  ") || type == std::string::npos || value == std::string::npos) continue;
    row += (row.empty() ? "" : " ") + line.substr(2, type - 2) + "=" + line.substr(value + 4);
  }
  end_row();
  return rows;
}

// The options that place the sample map in `system` (a UTM zone) by three
// control points.
inline std::vector<std::string> PlacedIn(const std::string& system) {
  return {"--crs", system, "--gcp", "1,1,633400,3567500", "--gcp", "11,1,639496,3567500",
          "--gcp", "11,9,639496,3572378"};
}

// `arguments` followed by `more`.
inline std::vector<std::string> With(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The bytes of the file `path`.
inline std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Every entity of a DXF file as ezdxf reads it: its type, its layer and its
// number of vertices, and with `elevations` a polyline's elevation.
inline std::string DxfEntities(const std::string& file, bool elevations = false) {
  const ProgramRun run = RunProgram(
      {"/usr/bin/python3", "-c",
       "import ezdxf, sys\n"
       "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
       "    line = e.dxftype() == 'LWPOLYLINE'\n"
       "    at = [('elevation %g' % e.dxf.elevation) if line else 'no elevation'] if sys.argv[2] else []\n"
       "    print(e.dxftype(), e.dxf.layer, len(e) if line else 1, *at, sep=', ')",
       file, elevations ? "yes" : ""});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

}  // namespace carvelin::gis_test
