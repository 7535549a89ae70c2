#ifndef CARVELIN_TESTING_SIGNAL_MASKS_H_
#define CARVELIN_TESTING_SIGNAL_MASKS_H_

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace carvelin {

// The threads of this process, the main one aside and those that are
// ending, whose signal mask lets `signal_number` through (from /proc): the
// kernel may hand a signal sent to the process to any of them instead of
// to the main thread.
inline std::vector<pid_t> OtherThreadsTaking(int signal_number) {
  std::vector<pid_t> taking;
  const std::uint64_t bit = std::uint64_t{1} << (signal_number - 1);
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const pid_t id = static_cast<pid_t>(std::stol(task.path().filename().string()));
    if (id == getpid()) continue;
    std::ifstream status(task.path() / "status");
    bool ending = false;
    for (std::string line; std::getline(status, line);) {
      // A thread that is ending has let go of its signal handling: the
      // kernel then shows no threads beside it and its mask as empty, read
      // together, and it takes no signal any more.
      if (line.starts_with("Threads:")) ending = std::stol(line.substr(8)) == 0;
      if (line.starts_with("SigBlk:") && !ending && (std::stoull(line.substr(7), nullptr, 16) & bit) == 0) {
        taking.push_back(id);
      }
    }
  }
  return taking;
}

}  // namespace carvelin

#endif  // CARVELIN_TESTING_SIGNAL_MASKS_H_
