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
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_directory.h"
#include "testing/test_program_path.h"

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

// `arguments` (the program first, looked up in PATH unless it names a
// path) started beside the test, its standard input from the file `input`,
// for a test that runs several programs at once or signals one.
class StartedProgram {
 public:
  explicit StartedProgram(std::vector<std::string> arguments, const std::string& input = "/dev/null") {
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
      run_.err = arguments[0] + ": " + std::strerror(spawned);
    }
  }
  // A test that stops early leaves no program behind, even one that waits
  // for ever.
  ~StartedProgram() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Finish();
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // -1 once it has ended, or when it could not be started.
  pid_t pid() const { return pid_; }

  // Whether it has ended (or never started), without waiting.
  bool Ended() { return pid_ < 0 || Reap(WNOHANG); }

  // Waits for its end and gives what it did.
  ProgramRun Finish() {
    if (pid_ > 0) Reap(0);
    return run_;
  }

 private:
  bool Reap(int options) {
    int status = 0;
    if (waitpid(pid_, &status, options) != pid_) return false;
    pid_ = -1;
    run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (auto [path, text] : {std::pair{&out_, &run_.out}, std::pair{&err_, &run_.err}}) {
      std::ifstream in(*path, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      *text = bytes.str();
    }
    return true;
  }

  const TemporaryDirectory streams_;
  const std::string out_ = streams_.File("out");
  const std::string err_ = streams_.File("err");
  pid_t pid_ = -1;
  ProgramRun run_;
};

// Runs `arguments` (the program first, looked up in PATH unless it names a
// path) to its end, its standard input empty.
inline ProgramRun RunProgram(std::vector<std::string> arguments) {
  return StartedProgram(std::move(arguments)).Finish();
}

// Runs `command_line` with /bin/sh in `directory`, as a user types it
// there, its standard input empty. Given `seconds`, the shell and what it
// started, in the background too, are killed once they have run so long
// (timeout(1)'s status 124 or 137), so that a command that waits for
// something that never comes fails instead of holding the test.
inline ProgramRun RunInShell(const std::string& command_line, const std::string& directory,
                             std::optional<int> seconds = std::nullopt) {
  std::string quoted = "'";
  for (const char c : directory) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  std::vector<std::string> arguments = {"/bin/sh", "-c", "cd " + quoted + "' && " + command_line};
  if (seconds) arguments.insert(arguments.begin(), {"timeout", "--kill-after=10", std::to_string(*seconds)});
  return RunProgram(std::move(arguments));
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
