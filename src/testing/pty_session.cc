#include "testing/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace carvelin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPollInterval{20};

[[noreturn]] void FailWithErrno(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::vector<char*> ArgumentPointers(const std::vector<std::string>& arguments) {
  std::vector<char*> pointers;
  for (const auto& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The environment of this process without what would make tmux think it
// runs inside another tmux.
std::vector<std::string> ToolEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text = *variable;
    if (!text.starts_with("TMUX=") && !text.starts_with("TMUX_PANE=")) variables.emplace_back(text);
  }
  return variables;
}

int ExitStatus(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// The child's exit status, or -1 when it cannot be had.
int WaitForChild(pid_t pid) {
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitStatus(wait_status);
}

// Whether the child has ended, leaving it to be waited for.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

struct ToolResult {
  int status;
  std::string output;
};

// Runs a tool to its end and collects its standard output.
ToolResult RunTool(const std::vector<std::string>& arguments) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) FailWithErrno("pipe2");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  static const std::vector<std::string> environment = ToolEnvironment();
  const std::vector<char*> argv = ArgumentPointers(arguments);
  const std::vector<char*> envp = ArgumentPointers(environment);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (error != 0) {
    close(pipe_fds[0]);
    errno = error;
    FailWithErrno("cannot run " + arguments[0]);
  }
  std::string output;
  char buffer[4096];
  ssize_t count;
  while ((count = read(pipe_fds[0], buffer, sizeof buffer)) != 0) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    output.append(buffer, static_cast<std::size_t>(count));
  }
  close(pipe_fds[0]);
  return {WaitForChild(pid), output};
}

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteWholeFile(const std::string& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

void AppendToFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::app);
  file << bytes;
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

long HighWaterKilobytes(pid_t pid) {
  const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

WorkInTemporaryDirectory::WorkInTemporaryDirectory()
    : home_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(directory_.path());
}

WorkInTemporaryDirectory::~WorkInTemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(home_, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& command, const std::string& directory) {
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) FailWithErrno("pipe2");
  if (pipe2(output, O_CLOEXEC) != 0) FailWithErrno("pipe2");
  const std::vector<char*> argv = ArgumentPointers(command);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) FailWithErrno("fork");
  if (pid_ == 0) {
    // A test that dies must not leave its programs behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  stdin_ = input[1];
  stdout_ = output[0];
}

ChildProcess::~ChildProcess() { Stop(); }

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (const std::size_t end = read_.find('\n'); end != std::string::npos) {
      std::string line = read_.substr(0, end);
      read_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() < 0) return std::nullopt;
    pollfd poll_fd{stdout_, POLLIN, 0};
    if (poll(&poll_fd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    char buffer[64 * 1024];
    const ssize_t count = read(stdout_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    read_.append(buffer, static_cast<std::size_t>(count));
  }
}

void ChildProcess::WriteLine(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  if (write(stdin_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    FailWithErrno("cannot write to the program");
  }
}

int ChildProcess::Stop(int signal) {
  if (pid_ < 0) return -1;
  kill(pid_, signal);
  // A program that does not end on the signal is killed: the test sees
  // its status (128 + SIGKILL) instead of hanging on it.
  const auto deadline = std::chrono::steady_clock::now() + 3 * kRunDeadline;
  while (!HasEnded(pid_) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  const int status = WaitForChild(pid_);
  pid_ = -1;
  close(stdin_);
  close(stdout_);
  return status;
}

namespace {

// tablet-sim's command line: the log, `options`, then the script.
std::vector<std::string> TabletSimCommand(const std::string& binary, const std::string& script_path,
                                          const std::string& log_path, const std::vector<std::string>& options) {
  std::vector<std::string> command = {binary, "--log", log_path};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(script_path);
  return command;
}

}  // namespace

TabletSimProcess::TabletSimProcess(const std::string& binary, const std::string& script_path,
                                   const std::string& log_path, const std::vector<std::string>& options)
    : process_(TabletSimCommand(binary, script_path, log_path, options)) {
  const std::optional<std::string> device = process_.ReadLine();
  if (!device || device->empty()) {
    const int status = Stop();
    throw std::runtime_error(binary + " named no device (exit status " + std::to_string(status) + ")");
  }
  device_ = *device;
}

PtySession::PtySession(const std::vector<std::string>& command, const std::string& directory)
    : socket_(state_.File("tmux.socket")) {
  WriteWholeFile(state_.File("tmux.conf"),
                 "set -g status off\n"
                 "set -g default-terminal screen\n");
  std::string quoted_command;
  for (const auto& argument : command) quoted_command += " " + ShellQuoted(argument);
  const auto state_file = [&](std::string_view name) { return ShellQuoted(state_.File(name)); };
  // The shell around the program gives it a UTF-8 terminal, as tmux is;
  // notes the terminal's line settings before and after it and its exit
  // status; then keeps the terminal open so that what the program left on
  // it can still be looked at.
  const std::string script[] = {
      "export LC_ALL=C.UTF-8",
      "stty -g > " + state_file("tty-before"),
      "cd " + ShellQuoted(directory) + " &&" + quoted_command,
      "status=$?",
      "stty -g > " + state_file("tty-after"),
      "echo $status > " + state_file("status.new"),
      "mv " + state_file("status.new") + " " + state_file("status"),
      "read line",
  };
  std::string script_text;
  for (const auto& line : script) script_text += line + "\n";
  WriteWholeFile(state_.File("run.sh"), script_text);
  Tmux({"new-session", "-d", "-x", std::to_string(kColumns), "-y", std::to_string(kRows),
        "/bin/sh " + ShellQuoted(state_.File("run.sh"))});
}

PtySession::~PtySession() {
  try {
    RunTool({"tmux", "-S", socket_, "kill-server"});
  } catch (const std::runtime_error&) {
    // Nothing more can be done about a server that cannot be reached.
  }
}

void PtySession::Type(std::string_view text) {
  if (!text.empty()) Tmux({"send-keys", "-l", "--", std::string(text)});
}

void PtySession::PressEnter() { Press({"Enter"}); }

void PtySession::Press(const std::vector<std::string>& keys) {
  for (const auto& key : keys) Tmux({"send-keys", key});
}

void PtySession::Answer(std::string_view text) {
  Type(text);
  PressEnter();
}

ScreenRows PtySession::Screen() const {
  // -N keeps the blanks the program wrote at the ends of rows.
  std::istringstream text(Tmux({"capture-pane", "-p", "-N"}));
  ScreenRows rows;
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  return rows;
}

ScreenRows PtySession::WaitForScreen(const std::function<bool(const ScreenRows&)>& done) const {
  const auto deadline = Clock::now() + kRunDeadline;
  ScreenRows screen = Screen();
  while (!done(screen) && Clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
    screen = Screen();
  }
  return screen;
}

namespace {

// The processes whose parent is `parent`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // stat: pid (command) state ppid ...; the command may hold blanks.
    const std::string stat = ReadWholeFile(entry.path().string() + "/stat");
    const auto after_command = stat.rfind(')');
    if (after_command == std::string::npos) continue;
    std::istringstream fields(stat.substr(after_command + 1));
    std::string state;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

}  // namespace

void PtySession::Signal(int signal) const {
  const pid_t shell = std::stoi(Tmux({"display-message", "-p", "#{pane_pid}"}));
  const std::vector<pid_t> programs = ChildrenOf(shell);
  if (programs.size() != 1) throw std::runtime_error("the program's process was not found");
  kill(programs.front(), signal);
}

bool PtySession::Ended() const { return std::filesystem::exists(state_.File("status")); }

std::optional<int> PtySession::WaitForExit() const {
  const auto deadline = Clock::now() + kRunDeadline;
  while (!Ended()) {
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
  return std::stoi(ReadWholeFile(state_.File("status")));
}

std::vector<std::string> PtySession::TerminalLeftovers() const {
  std::vector<std::string> leftovers;
  if (ReadWholeFile(state_.File("tty-before")) != ReadWholeFile(state_.File("tty-after"))) {
    leftovers.push_back("line settings");
  }
  const std::string modes = Tmux({"display-message", "-p", "#{alternate_on}#{cursor_flag}"});
  if (modes.starts_with("1")) leftovers.push_back("alternate screen");
  if (modes.substr(1, 1) != "1") leftovers.push_back("hidden cursor");
  return leftovers;
}

std::string PtySession::Tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {"tmux", "-u", "-S", socket_, "-f", state_.File("tmux.conf")};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ToolResult result = RunTool(command);
  if (result.status != 0) throw std::runtime_error("tmux " + arguments[0] + " failed");
  return result.output;
}

}  // namespace carvelin
