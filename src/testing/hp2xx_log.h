#pragma once

// Test support: runs hp2xx, an HPGL reader, over a text and hands back its
// log, so that tests can see which instructions it took and which not.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_tool.h"

namespace carvelin {

// hp2xx's log after reading `hpgl`, using `dir` for its files; nothing, and
// a test failure, when hp2xx cannot be run.
inline std::optional<std::string> Hp2xxLog(const std::string& hpgl, const std::filesystem::path& dir) {
  const std::filesystem::path input = dir / "job.hpgl";
  const std::filesystem::path log = dir / "log.txt";
  std::ofstream(input, std::ios::binary) << hpgl;
  if (!RunTestTool({"hp2xx", "-m", "em", "-f", (dir / "job.em").string(), "-l", log.string(), "-s",
                    (dir / "swap").string(), input.string()},
                   "hp2xx")) {
    return std::nullopt;
  }
  std::ifstream in(log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text after `label` on the log line that starts with it.
inline std::string Hp2xxLogValue(const std::string& log, const std::string& label) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(label, 0) == 0) return line.substr(label.size());
  }
  return "(no line \"" + label + "\")";
}

// hp2xx took every instruction: none ignored, no unexpected event, and no
// complaint anywhere in its log.
inline void ExpectHp2xxTookEverything(const std::string& log) {
  EXPECT_EQ(Hp2xxLogValue(log, "HPGL command(s) ignored: "), "0") << log;
  EXPECT_EQ(Hp2xxLogValue(log, "Unexpected event(s):  "), "0") << log;
  std::string lower = log;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* complaint : {": ignored", "warning", "error", "unknown", "illegal"}) {
    EXPECT_EQ(lower.find(complaint), std::string::npos) << complaint << " in\n" << log;
  }
}

}  // namespace carvelin
