#pragma once

// Test support: runs hp2xx, an HPGL reader, over a text and hands back its
// log, so that tests can see which instructions it took and which not.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace carvelin {

// hp2xx's log after reading `hpgl`, using `dir` for its files; nothing, and
// a test failure, when hp2xx cannot be run.
inline std::optional<std::string> Hp2xxLog(const std::string& hpgl, const std::filesystem::path& dir) {
  const std::filesystem::path input = dir / "job.hpgl";
  const std::filesystem::path log = dir / "log.txt";
  std::ofstream(input, std::ios::binary) << hpgl;
  std::vector<std::string> args = {"hp2xx", "-m", "em", "-f", (dir / "job.em").string(), "-l",
                                   log.string(), "-s", (dir / "swap").string(), input.string()};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "hp2xx", nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    ADD_FAILURE() << "hp2xx could not be run (" << std::strerror(spawned)
                  << "); these tests need it on the PATH: apt-get install hp2xx";
    return std::nullopt;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "hp2xx status " << status;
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
