#pragma once

// Test support: a companion program run as a user runs it, in a directory
// of its own, under the limits a test sets, its output and status kept.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace carvelin::program_test {

// Limits of the process, as `ulimit -d` and `ulimit -f` set them.
struct Limits {
  std::optional<rlim_t> data_bytes;
  std::optional<rlim_t> file_bytes;
};

struct Outcome {
  int status;  // the exit status, or 128 and the signal that ended it
  std::string out;
  std::string err;
};

// A program that hangs (on a FIFO, say) is ended after this long.
constexpr unsigned kLongestRunSeconds = 60;

// A directory of its own for each test, removed after it; programs run in
// it, and what they say names it "DIR".
class ProgramDirectory {
 public:
  ProgramDirectory() {
    char pattern[] = "/tmp/carvelin-run-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    path_ = pattern;
  }
  ~ProgramDirectory() { std::filesystem::remove_all(path_); }
  ProgramDirectory(const ProgramDirectory&) = delete;
  ProgramDirectory& operator=(const ProgramDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(*this / name, std::ios::binary) << bytes;
  }
  std::string Contents(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  // Every name in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs `program` of the build with `arguments` in the directory, with
  // `environment` added to the test's own.
  Outcome Run(const std::string& program, const std::vector<std::string>& arguments,
              const Limits& limits = {}, const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> argv_text = {std::string(CARVELIN_BINARY_DIR) + "/" + program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment_text(environment);
    // Under the sanitizers the list of leak suppressions used would follow
    // what the program says; the first of a name counts.
    const char* leak_options = getenv("LSAN_OPTIONS");
    environment_text.push_back(std::string("LSAN_OPTIONS=") + (leak_options ? leak_options : "") +
                               ":print_suppressions=0");
    for (char** variable = environ; *variable; ++variable) environment_text.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment_text) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string out_path = path_ + "/../" + Leaf() + ".out";
    const std::string err_path = path_ + "/../" + Leaf() + ".err";

    const pid_t child = fork();
    if (child == 0) {
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || chdir(path_.c_str()) != 0) _exit(125);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      if (limits.data_bytes) Limit(RLIMIT_DATA, *limits.data_bytes);
      if (limits.file_bytes) Limit(RLIMIT_FSIZE, *limits.file_bytes);
      alarm(kLongestRunSeconds);
      execve(argv[0], argv.data(), envp.data());
      _exit(126);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Slurp(out_path),
                    Slurp(err_path)};
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return outcome;
  }

 private:
  static void Limit(int resource, rlim_t value) {
    rlimit limit{value, value};
    setrlimit(resource, &limit);
  }

  std::string Leaf() const { return std::filesystem::path(path_).filename().string(); }

  std::string Slurp(const std::string& file) const {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    std::string text = contents.str();
    for (auto at = text.find(path_); at != std::string::npos; at = text.find(path_)) {
      text.replace(at, path_.size(), "DIR");
    }
    return text;
  }

  std::string path_;
};

}  // namespace carvelin::program_test
