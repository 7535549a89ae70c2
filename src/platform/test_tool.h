#pragma once

// Test support: runs an outside tool that a test reads its results from,
// or one of the project's own programs as a user runs it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/test_directory.h"
#include "platform/test_program_path.h"

extern char** environ;

namespace carvelin {

// What a program did: its exit status (128 plus the signal when a signal
// ended it, -1 when it could not be started) and what it wrote on its
// standard output and error.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A program started beside the test: `arguments` (the program first,
// looked up in PATH unless it names a path), its standard input from the
// file `input`, what it writes kept until it ends.
class StartedProgram {
 public:
  explicit StartedProgram(std::vector<std::string> arguments, const std::string& input = "/dev/null")
      : out_(streams_.File("out")), err_(streams_.File("err")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      failure_ = arguments[0] + ": " + std::strerror(spawned);
    }
  }
  ~StartedProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // -1 when it could not be started.
  pid_t pid() const { return pid_; }

  // Waits for its end.
  ProgramRun Wait() {
    ProgramRun run;
    if (pid_ < 0) {
      run.err = failure_;
      return run;
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (auto [path, text] : {std::pair{&out_, &run.out}, std::pair{&err_, &run.err}}) {
      std::ifstream in(*path, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      *text = bytes.str();
    }
    return run;
  }

 private:
  const TemporaryDirectory streams_;
  std::string out_;
  std::string err_;
  pid_t pid_ = -1;
  std::string failure_;
};

// Runs `arguments` (the program first, looked up in PATH unless it names a
// path) to its end, its standard input empty.
inline ProgramRun RunProgram(std::vector<std::string> arguments) {
  return StartedProgram(std::move(arguments)).Wait();
}

// Runs `command_line` with /bin/sh in `directory`, as a user types it
// there, its standard input empty.
inline ProgramRun RunInShell(const std::string& command_line, const std::string& directory) {
  std::string quoted = "'";
  for (const char c : directory) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return RunProgram({"/bin/sh", "-c", "cd " + quoted + "' && " + command_line});
}


// Runs `arguments` (the tool first) to its end and expects it to succeed;
// false, with a test failure naming the Debian package `package`, when the
// tool cannot be run at all.
inline bool RunTestTool(const std::vector<std::string>& arguments, const std::string& package) {
  const ProgramRun run = RunProgram(arguments);
  if (run.status == -1) {
    ADD_FAILURE() << run.err << "; these tests need it: apt-get install " << package;
    return false;
  }
  EXPECT_EQ(run.status, 0) << arguments[0] << "\n" << run.out << run.err;
  return true;
}

}  // namespace carvelin
