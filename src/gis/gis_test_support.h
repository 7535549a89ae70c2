#pragma once

// Test support: GIS files written on the disk and read back by GDAL's own
// ogrinfo and by ezdxf, as a GIS or CAD program would read them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/number_text.h"

namespace carvelin::gis_test {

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

// What `command` prints; fails the test unless it exits with status 0.
inline std::string Output(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  if (!pipe) return "";
  std::string text;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << text;
  return text;
}

// A directory of its own for each test, removed after it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("carvelin-gis-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" +
             std::to_string(getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

// Every feature that ogrinfo reads from `file` (or a database, PG:...), one
// line each: its layer, its geometry type with the number of vertices, and
// the attributes of `names` (by default those of a feature's kind, and the
// CAD layer of a DXF entity), numbers as the digitizer writes them.
inline std::string OgrFeatures(const std::string& file,
                               const std::vector<std::string>& names = {"feature", "kind", "size", "Layer"}) {
  std::istringstream report(Output("ogrinfo -ro -al -q '" + file + "'"));
  std::string described, layer, attributes, line;
  while (std::getline(report, line)) {
    if (StartsWith(line, "Layer name: ")) layer = line.substr(12);
    for (const std::string& name : names) {
      const std::string start = "  " + name + " (";
      if (!StartsWith(line, start)) continue;
      std::string value = line.substr(line.find(") = ") + 4);
      if (value == "(null)") continue;
      if (name == "size") value = NumberText::Trimmed(std::strtof(value.c_str(), nullptr));
      attributes += " " + name + "=" + value;
    }
    for (const std::string type : {"POINT", "LINESTRING"}) {
      if (!StartsWith(line, "  " + type + " (")) continue;
      const std::size_t vertices = 1 + std::count(line.begin(), line.end(), ',');
      described += layer + ": " + type + " " + std::to_string(vertices) + attributes + "\n";
      attributes.clear();
    }
  }
  return described;
}

// The rows that ogrinfo reads for the query `sql` from `dataset`, one line
// each: "name=value" for every field, apart by blanks.
inline std::string OgrRows(const std::string& dataset, const std::string& sql) {
  std::istringstream report(Output("ogrinfo -ro -q '" + dataset + "' -sql \"" + sql + "\""));
  std::string rows, row, line;
  const auto end_row = [&] {
    if (!row.empty()) rows += row + "\n";
    row.clear();
  };
  while (std::getline(report, line)) {
    if (StartsWith(line, "OGRFeature(")) end_row();
    const std::size_t type = line.find(" (");
    const std::size_t value = line.find(") = ");
    if (!StartsWith(line, "  ") || type == std::string::npos || value == std::string::npos) continue;
    row += (row.empty() ? "" : " ") + line.substr(2, type - 2) + "=" + line.substr(value + 4);
  }
  end_row();
  return rows;
}

// Every entity of a DXF file as ezdxf reads it: its type, its layer and its
// number of vertices.
inline std::string DxfEntities(const std::string& file) {
  return Output(
      "/usr/bin/python3 -c \"import ezdxf, sys\n"
      "for e in ezdxf.readfile(sys.argv[1]).modelspace():\n"
      "    print(e.dxftype(), e.dxf.layer, len(e) if e.dxftype() == 'LWPOLYLINE' else 1, sep=', ')\" '" +
      file + "'");
}

}  // namespace carvelin::gis_test
