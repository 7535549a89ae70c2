#include "platform/program_beside.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace carvelin {

std::string RunProgramBeside(const std::string& name, const std::string& installed_directory,
                             const std::vector<std::string>& arguments) {
  std::error_code error;
  // The program's own file, not a name found through PATH, so that no other
  // program of that name can stand in for it.
  const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "cannot find the running program: " + error.message();
  const std::filesystem::path directory = running.parent_path();
  // Where neither is there, both places are named: the user looks in each.
  std::string missing;
  std::string reason;
  for (const std::filesystem::path& program :
       {directory / name, (directory / installed_directory / name).lexically_normal()}) {
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    if (errno == ENOENT) {
      missing += (missing.empty() ? "" : " or ") + program.string();
    } else {
      reason = program.string() + ": " + std::strerror(errno);
    }
  }
  return "cannot run " + (reason.empty() ? missing + ": " + std::strerror(ENOENT) : reason);
}

}  // namespace carvelin
