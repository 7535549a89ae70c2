#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "text/number_text.h"

namespace carvelin {
namespace {

// Finite values of every exponent, and the kind the program mostly writes:
// tablet counts with fractions and inches.
std::vector<float> SampleValues() {
  std::mt19937 random(20261220);
  std::vector<float> values;
  while (values.size() < 4096) {
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(value)) values.push_back(value);
  }
  std::uniform_real_distribution<float> counts(-1000.0f, 16512.0f);
  for (int i = 0; i < 4096; ++i) {
    const float count = counts(random);
    values.push_back(count);
    values.push_back(count / 1000);
  }
  return values;
}

const std::vector<float>& Values() {
  static const std::vector<float> values = SampleValues();
  return values;
}

void BM_NumberText(benchmark::State& state) {
  const auto& values = Values();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NumberText::Plain(values[i]));
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberText);

void BM_ToCharsShortest(benchmark::State& state) {
  const auto& values = Values();
  std::size_t i = 0;
  char buffer[32];
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(buffer, buffer + sizeof buffer, values[i]));
    benchmark::ClobberMemory();
    if (++i == values.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToCharsShortest);

}  // namespace
}  // namespace carvelin
