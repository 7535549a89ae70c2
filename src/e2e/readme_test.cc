// The README step by step: every command of its ```sh blocks, in the
// README's order, run as written in a fresh copy of the source tree, the
// interactive demo through the keys its walk-through gives, a program that
// serves until Ctrl-C stopped with Ctrl-C, the database's commands on a
// throwaway PostgreSQL server. ctest runs it in a network namespace of its
// own (scripts/own-network.sh), so that the README's port 8765 and the
// server's are its own whatever else runs on the machine.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pty_session.h"
#include "testing/test_tool.h"

namespace carvelin {
namespace {

namespace fs = std::filesystem;

// A command of the README, the line it starts on and its ```sh block
// (counted from 0).
struct ReadmeCommand {
  std::string text;
  int line;
  int block;
};

// The README's ```sh blocks: their commands in order (a line ending in a
// backslash goes on on the next), and for each block followed by a
// ```text block, what that shows its commands print.
struct FencedCommands {
  explicit FencedCommands(const std::string& readme) {
    std::istringstream lines(readme);
    std::string line, fence;
    bool continued = false;
    bool after_sh_block = false;
    int block = -1;
    for (int number = 1; std::getline(lines, line); ++number) {
      if (fence.empty()) {
        if (line.starts_with("```")) {
          fence = line.substr(3);
          if (fence == "sh") ++block;
        } else if (!line.empty()) {
          after_sh_block = false;
        }
        continue;
      }
      if (line.starts_with("```")) {
        after_sh_block = fence == "sh";
        fence.clear();
        continue;
      }
      if (fence == "text" && after_sh_block) shown[block] += line + "\n";
      if (fence != "sh" || line.empty()) continue;
      if (continued) {
        commands.back().text += "\n" + line;
      } else {
        commands.push_back({line, number, block});
      }
      continued = line.ends_with("\\");
    }
  }

  std::vector<ReadmeCommand> commands;
  std::map<int, std::string> shown;
};

std::string WithoutTrailingBlanks(std::string line) {
  while (line.ends_with(' ')) line.pop_back();
  return line;
}

// Whether every line of `shown` stands in `printed`, in its order, blanks
// at the ends of lines aside: the README shows what matters of a program's
// output (psql's row count after a table is left out).
bool ShowsInOrder(const std::string& printed, const std::string& shown) {
  std::istringstream wanted(shown), got(printed);
  std::string want, line;
  while (std::getline(wanted, want)) {
    bool found = false;
    while (!found && std::getline(got, line)) found = WithoutTrailingBlanks(line) == WithoutTrailingBlanks(want);
    if (!found) return false;
  }
  return true;
}

// A program of the README that serves until Ctrl-C, in the foreground or
// in the background ("&").
bool Serves(const std::string& command) { return command.starts_with("build/carvelin-view"); }

// Whether the test runs in a network namespace of its own
// (scripts/own-network.sh), where the README's port is free for it.
bool HasItsOwnNetwork() {
  const char* own = std::getenv("CARVELIN_OWN_NETWORK");
  return own && std::string(own) == "1";
}

// `command` on a free port where the machine's ports are shared and the
// command would take the README's own, which another program may hold.
std::string OnAPortOfItsOwn(const std::string& command) {
  if (HasItsOwnNetwork() || command.find("--listen") != std::string::npos) return command;
  std::cout << "The machine's ports are shared: " << command << " runs with --listen 127.0.0.1:0\n";
  return command + " --listen 127.0.0.1:0";
}

// Starts `command` as a reader does, waits for the first line it prints
// (the page's address), and types Ctrl-C: it must end with status 0. It
// finds a desktop's xdg-open that does nothing.
void RunUntilCtrlC(const std::string& command, const std::string& clone) {
  const TemporaryDirectory desktop;
  WriteWholeFile(desktop.File("xdg-open"), "#!/bin/sh\nexit 0\n");
  fs::permissions(desktop.File("xdg-open"), fs::perms::owner_all);
  std::string foreground = command.substr(0, command.find(" #"));
  while (foreground.ends_with(' ') || foreground.ends_with('&')) foreground.pop_back();
  foreground = OnAPortOfItsOwn(foreground);
  ChildProcess serving({"/bin/sh", "-c", "PATH=" + desktop.path() + ":$PATH exec " + foreground}, clone);
  const std::optional<std::string> address = serving.ReadLine();
  ASSERT_TRUE(address && address->starts_with("http://127.0.0.1:")) << address.value_or("(nothing)");
  EXPECT_EQ(serving.Stop(SIGINT), 0);
}

// The commands of a PostgreSQL database: they go to one throwaway server.
bool NeedsTheDatabase(const std::string& command) {
  return command.starts_with("createdb ") || command.starts_with("psql ") || command.find(" PG:") != std::string::npos;
}

// Runs `commands` one after the other on a throwaway PostgreSQL cluster
// that pg_virtualenv (postgresql-common) makes for them, as the README
// says a reader without a server does, made as the PostGIS tests make
// theirs (scripts/throwaway-postgres.sh); what each printed and its status.
std::vector<ProgramRun> RunOnAThrowawayServer(const std::vector<std::string>& commands, const std::string& clone) {
  const TemporaryDirectory results;
  std::string script;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string at = results.File(std::to_string(i));
    script += "(\n" + commands[i] + "\n) >" + at + ".out 2>" + at + ".err; echo $? >" + at + ".status\n";
  }
  WriteWholeFile(results.File("script"), script);
  const ProgramRun server = RunInShell("scripts/throwaway-postgres.sh sh " + results.File("script"), clone);
  EXPECT_EQ(server.status, 0) << server.out << server.err;
  std::vector<ProgramRun> runs;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const std::string at = results.File(std::to_string(i));
    if (!fs::exists(at + ".status")) {
      runs.push_back({-1, "", "the server's shell did not run it"});
      continue;
    }
    runs.push_back({std::stoi(ReadWholeFile(at + ".status")), ReadWholeFile(at + ".out"), ReadWholeFile(at + ".err")});
  }
  return runs;
}

// Far beyond what any command of the README takes, the builds under load
// included: a command that waits for what never comes is ended.
constexpr int kCommandSeconds = 900;

// Commands that cannot run inside the test run, with the reason; the make
// targets among them must still be there, as `make -n` finds them.
struct Skipped {
  std::string start;
  std::string reason;
};
const Skipped kSkipped[] = {
    {"make test", "this test is one of its tests"},
    {"make package", "the test DebianPackage builds and checks the package"},
    {"apt install", "it installs into the system"},
    {"make bench", "a build and a run of minutes of its own"},
    {"build/release/carvelin_bench", "it runs what make bench builds"},
    {"make test-exhaustive", "a run of minutes of its own"},
    {"make fuzz", "a clang build and a run of minutes of its own"},
    {"make test-sanitize", "a build and a run of minutes of its own"},
};

const Skipped* SkippedAs(const std::string& command) {
  for (const Skipped& skipped : kSkipped) {
    if (command.starts_with(skipped.start)) return &skipped;
  }
  return nullptr;
}

// The files git tracks, as they stand in the working tree: what a fresh
// clone of the work holds.
void CopySourceTree(const std::string& to) {
  const ProgramRun listed = RunProgram({"git", "-C", CARVELIN_SOURCE_DIR, "ls-files", "-z"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::istringstream names(listed.out);
  for (std::string name; std::getline(names, name, '\0');) {
    const fs::path from = fs::path(CARVELIN_SOURCE_DIR) / name;
    if (!fs::exists(from)) continue;  // deleted and not yet committed
    fs::create_directories((fs::path(to) / name).parent_path());
    // In the middle of a merge git names a file once for each side.
    fs::copy_file(from, fs::path(to) / name, fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
  }
}

bool Shows(const ScreenRows& screen, const std::string& text) {
  return std::any_of(screen.begin(), screen.end(),
                     [&text](const std::string& row) { return row.find(text) != std::string::npos; });
}

// Waits for `text` on the screen of `session` while the command goes on,
// at most `deadlines` times the session's deadline: a command that ends
// has nothing more to show.
ScreenRows AwaitText(const PtySession& session, const std::string& text, int deadlines) {
  const auto shows_it = [&text](const ScreenRows& screen) { return Shows(screen, text); };
  ScreenRows screen = session.Screen();
  for (int wait = 0; wait < deadlines && !shows_it(screen) && !session.Ended(); ++wait) {
    screen = session.WaitForScreen(shows_it);
  }
  return screen;
}

// The address of the live view that `make demo` names, on the README's
// port where the test has the machine's ports to itself.
void ExpectTheViewsAddress(const ScreenRows& screen, const std::string& before) {
  const std::string address = HasItsOwnNetwork() ? "http://127.0.0.1:8765/" : "http://127.0.0.1:";
  EXPECT_TRUE(Shows(screen, before + address)) << ::testing::PrintToString(screen);
}

// `make demo` on an 80x25 terminal, answered as the walk-through's steps
// say: the build takes its minutes, then the demo names the tablet and the
// view and waits for Enter, every answer is typed with Enter, and at the
// end the view's address is named again until Enter ends the demo.
void RunTheWalkThrough(const std::string& command, const std::string& clone) {
  PtySession session({"/bin/sh", "-c", command}, clone);
  ScreenRows screen = AwaitText(session, "Press Enter to start carvelin.", 60);
  ASSERT_TRUE(Shows(screen, "Press Enter to start carvelin.")) << ::testing::PrintToString(screen);
  ExpectTheViewsAddress(screen, "Watch the job grow in a browser: ");
  session.PressEnter();
  screen = AwaitText(session, "PRESS RETURN TO CONTINUE", 1);
  ASSERT_TRUE(Shows(screen, "PRESS RETURN TO CONTINUE")) << ::testing::PrintToString(screen);
  session.PressEnter();  // 1. the title screen
  for (const char* answer : {"1",                     // 2. the port prompt
                             "", "",                  //    the tablet check screen; 3. the alignment
                             "2",                     // 4. HPGL
                             "1",                     // 5. line endpoints
                             "2", "2", "3", "10", "12",  // 6. points: size, oil producer, square box, back
                             "3", "3",                // 7. contours, twice
                             "4", "y", "demo.plt",    // 8. the end of the job, renamed
                             "1"}) {                  // 9. quit
    session.Answer(answer);
  }
  // The tablet keeps a pace to watch: the walk-through takes its seconds.
  screen = AwaitText(session, "Press Enter to end the demo and its view.", 6);
  ASSERT_TRUE(Shows(screen, "Press Enter to end the demo and its view.")) << ::testing::PrintToString(screen);
  ExpectTheViewsAddress(screen, "The job stays in view at ");
  session.PressEnter();
  EXPECT_EQ(session.WaitForExit(), 0) << ::testing::PrintToString(session.Screen());
  EXPECT_EQ(session.TerminalLeftovers(), std::vector<std::string>{});
}

// `make install` as written, into a staging directory of the test's own.
void RunTheInstall(const std::string& command, const std::string& clone) {
  const TemporaryDirectory staged;
  const ProgramRun run = RunInShell("DESTDIR=" + staged.path() + " " + command, clone);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> installed;
  for (const auto& entry : fs::recursive_directory_iterator(staged.path())) {
    if (entry.is_regular_file()) installed.push_back(fs::relative(entry.path(), staged.path()).string());
  }
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, (std::vector<std::string>{
                           "usr/local/bin/carvelin",
                           "usr/local/bin/carvelin-convert",
                           "usr/local/bin/carvelin-plot",
                           "usr/local/bin/carvelin-view",
                           "usr/local/bin/tablet-sim",
                           "usr/local/libexec/carvelin/carvelin-convert-gis",
                           "usr/local/share/doc/carvelin/examples/demo.asc",
                           "usr/local/share/doc/carvelin/examples/demo.tablet",
                           "usr/local/share/man/man1/carvelin-convert.1",
                           "usr/local/share/man/man1/carvelin-plot.1",
                           "usr/local/share/man/man1/carvelin-view.1",
                           "usr/local/share/man/man1/carvelin.1",
                           "usr/local/share/man/man1/tablet-sim.1",
                       }));
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadmeTest, EveryFencedCommandRunsAsWrittenInTheReadmesOrder) {
  // The machine is shared: the builds the commands start take few cores.
  setenv("JOBS", "4", 1);
  const TemporaryDirectory clone;
  ASSERT_NO_FATAL_FAILURE(CopySourceTree(clone.path()));
  const FencedCommands readme(ReadWholeFile(clone.File("README.md")));
  const std::vector<ReadmeCommand>& commands = readme.commands;
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front().text.substr(0, 9), "make demo");
  // What the commands of each block printed, for its ```text block.
  std::map<int, std::string> printed;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const ReadmeCommand& command = commands[i];
    SCOPED_TRACE("README.md:" + std::to_string(command.line) + ": " + command.text);
    // Said as it starts: a run that its time limit ends shows where it was.
    std::cout << "README.md:" << command.line << ": " << command.text << std::endl;
    if (const Skipped* skipped = SkippedAs(command.text)) {
      if (command.text.starts_with("make ")) {
        const std::string target = command.text.substr(5, command.text.find_first_of(" #", 5) - 5);
        const ProgramRun dry = RunProgram({"make", "-n", "-C", clone.path(), target});
        EXPECT_EQ(dry.status, 0) << "make has no target " << target << " (" << skipped->reason << ")\n" << dry.err;
      }
      continue;
    }
    if (command.text.starts_with("make demo")) {
      ASSERT_NO_FATAL_FAILURE(RunTheWalkThrough(command.text, clone.path()));
      // Only what the demo runs is built.
      EXPECT_FALSE(fs::exists(clone.File("build/carvelin_tests")));
      EXPECT_FALSE(fs::exists(clone.File("build/carvelin-convert")));
      EXPECT_EQ(NamesIn(clone.File("demo-output")), (std::vector<std::string>{"demo.plt", "demo.plt.svg"}));
      continue;
    }
    if (command.text.starts_with("make install")) {
      RunTheInstall(command.text, clone.path());
      continue;
    }
    if (Serves(command.text)) {
      ASSERT_NO_FATAL_FAILURE(RunUntilCtrlC(command.text, clone.path()));
      continue;
    }
    if (NeedsTheDatabase(command.text)) {
      // The database's commands that follow this one share its server.
      std::vector<std::string> group;
      std::size_t end = i;
      for (; end < commands.size() && NeedsTheDatabase(commands[end].text); ++end) group.push_back(commands[end].text);
      const std::vector<ProgramRun> runs = RunOnAThrowawayServer(group, clone.path());
      for (std::size_t j = 0; j < runs.size(); ++j) {
        SCOPED_TRACE("README.md:" + std::to_string(commands[i + j].line) + ": " + commands[i + j].text);
        EXPECT_EQ(runs[j].status, 0) << runs[j].out << runs[j].err;
        printed[commands[i + j].block] += runs[j].out + runs[j].err;
      }
      i = end - 1;
      continue;
    }
    const ProgramRun run = RunInShell(command.text, clone.path(), kCommandSeconds);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    printed[command.block] += run.out + run.err;
  }
  for (const auto& [block, shown] : readme.shown) {
    SCOPED_TRACE("the ```text block after ```sh block " + std::to_string(block));
    EXPECT_TRUE(ShowsInOrder(printed[block], shown)) << "printed:\n" << printed[block] << "shown:\n" << shown;
  }
  // What the README says the walk-through and its commands leave.
  EXPECT_EQ(NamesIn(clone.File("demo-output")),
            (std::vector<std::string>{"demo-3d.gpkg", "demo-surface.tif", "demo.dmp", "demo.geojson", "demo.gpkg",
                                      "demo.plt", "demo.plt.svg", "demo.png", "series.gpkg", "styled.gpkg"}));
}

}  // namespace
}  // namespace carvelin
