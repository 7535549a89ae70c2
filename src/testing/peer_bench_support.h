#pragma once

// What the companions' benchmarks share: a program run side by side with
// its peer, its wall time and its own peak memory, and job files written
// straight to disk.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/test_tool.h"

namespace carvelin::bench {

struct Outcome {
  double seconds = 0;
  double peak_megabytes = 0;
  bool ran = false;  // false: the program is not installed
};

// Runs `command` to its end, its output thrown away, through the small
// launcher that measures it: a child of this process would count the
// benchmark's own memory into its peak (see apps/bench_launcher_main.cc).
inline Outcome Run(const std::vector<std::string>& command) {
  std::vector<std::string> launched = {ProgramPath("bench-launcher")};
  launched.insert(launched.end(), command.begin(), command.end());
  const ProgramRun run = RunProgram(launched);
  int status = -1;
  double seconds = 0;
  long kilobytes = 0;
  if (run.status != 0 || std::sscanf(run.out.c_str(), "%d %lf %ld", &status, &seconds, &kilobytes) != 3) {
    throw std::runtime_error("bench-launcher failed on " + command[0] + ": " + run.err);
  }
  if (status == 127) return {};
  if (status != 0) throw std::runtime_error(command[0] + " failed with status " + std::to_string(status));
  return {seconds, static_cast<double>(kilobytes) / 1024, true};
}

// Reports `ours` as the iteration's time, with its peak memory, and the
// peer's time and memory and the ratio of the times when it ran.
inline void Report(benchmark::State& state, const Outcome& ours, const Outcome& peer, const char* peer_name) {
  state.SetIterationTime(ours.seconds);
  state.counters["peak_MB"] = ours.peak_megabytes;
  if (!peer.ran) {
    state.SetLabel(std::string(peer_name) + " not installed");
    return;
  }
  state.counters["peer_s"] = peer.seconds;
  state.counters["peer_MB"] = peer.peak_megabytes;
  state.counters["x_peer"] = ours.seconds / peer.seconds;
  state.SetLabel(std::string("against ") + peer_name);
}

}  // namespace carvelin::bench
