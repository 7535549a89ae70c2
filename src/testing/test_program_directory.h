#pragma once

// Test support: carvelin-plot and carvelin-convert run as a user runs them,
// in a directory of their own.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_directory.h"
#include "testing/test_program_path.h"
#include "testing/test_tool.h"

namespace carvelin {

// Limits of the process, as ulimit sets them: memory in KiB, the file size
// in blocks of 512 bytes.
struct Limits {
  std::optional<int> data_kib;
  std::optional<int> file_blocks;
};

// A directory of its own where a program runs as a user runs it: what the
// program says names the directory "DIR".
class ProgramDirectory {
 public:
  std::string operator/(const std::string& name) const { return directory_.File(name); }
  const std::string& path() const { return directory_.path(); }

  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(*this / name, std::ios::binary) << bytes;
  }
  std::string Contents(const std::string& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  // The names in the directory, or in `directory`, sorted.
  std::vector<std::string> Names() const { return NamesIn(path()); }
  static std::vector<std::string> NamesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // `program` of the build in the directory, under `limits`, with
  // `environment` ("NAME=value") added. Under the sanitizers, the list of
  // leak suppressions used is left out of what it says.
  ProgramRun Run(const std::string& program, const std::vector<std::string>& arguments,
                 const Limits& limits = {}, const std::vector<std::string>& environment = {}) const {
    return Shown(RunProgram(Command(program, arguments, limits, environment)));
  }

  // The same, started: `input` its standard input.
  std::unique_ptr<StartedProgram> Start(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& input = "/dev/null") const {
    return std::make_unique<StartedProgram>(Command(program, arguments, {}, {}), input);
  }

  // What `run` said, the directory shown as "DIR".
  ProgramRun Shown(ProgramRun run) const {
    for (std::string* text : {&run.out, &run.err}) {
      for (auto at = text->find(path()); at != std::string::npos; at = text->find(path())) {
        text->replace(at, path().size(), "DIR");
      }
    }
    return run;
  }

 private:
  std::vector<std::string> Command(const std::string& program, const std::vector<std::string>& arguments,
                                   const Limits& limits, const std::vector<std::string>& environment) const {
    std::string script = "cd \"$1\" && shift";
    if (limits.data_kib) script += " && ulimit -d " + std::to_string(*limits.data_kib);
    if (limits.file_blocks) script += " && ulimit -f " + std::to_string(*limits.file_blocks);
    script += " && export LSAN_OPTIONS=\"${LSAN_OPTIONS:-}:print_suppressions=0\" && exec env \"$@\"";
    std::vector<std::string> command = {"/bin/sh", "-c", script, "sh", path()};
    command.insert(command.end(), environment.begin(), environment.end());
    command.push_back(ProgramPath(program));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }

  const TemporaryDirectory directory_;
};

}  // namespace carvelin
