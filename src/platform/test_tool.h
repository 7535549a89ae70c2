#pragma once

// Test support: runs an outside tool that a test reads its results from.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace carvelin {

// Runs `arguments` (the tool first) to its end and expects it to succeed;
// false, with a test failure naming the Debian package `package`, when the
// tool cannot be run at all.
inline bool RunTestTool(std::vector<std::string> arguments, const std::string& package) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    ADD_FAILURE() << arguments[0] << " could not be run (" << std::strerror(spawned)
                  << "); these tests need it: apt-get install " << package;
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments[0] << " status " << status;
  return true;
}

}  // namespace carvelin
