#include "text/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace carvelin {
namespace {

struct Case {
  float value;
  const char* plain;
};

TEST(NumberTextTest, FormsOfTheTableValues) {
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {-1.0f, "-1"},
      {7.0f, " 7"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {1000.0f, " 1000"},
      {1234.5678f, " 1234.568"},
      {0.001f, " .001"},
      {0.00001f, " .00001"},
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {0.00000001f, " 1E-08"},
      {0.0123f, " .0123"},
      {0.01234568f, " 1.234568E-02"},
      {-0.01234568f, "-1.234568E-02"},
      {std::nextafter(0.1f, 0.0f), " 9.999999E-02"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {1.0000001f, " 1"},
      {6.28318548f, " 6.283185"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {2999999.75f, " 3000000"},
      // Further cases: the decades at both ends of the range, half-way
      // rounding up, fixed notation's widest forms.
      {0.1f, " .1"},
      {1234567.5f, " 1234568"},
      {-9999999.0f, "-9999999"},
      {0.0000009f, " .0000009"},
      {0.00000009f, " 9E-08"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
      {std::numeric_limits<float>::min(), " 1.175494E-38"},
      {16512.0f, " 16512"},
      {-1.5f, "-1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    const std::string plain = c.plain;
    EXPECT_EQ(NumberText::Plain(c.value), plain);
    EXPECT_EQ(NumberText::Print(c.value), plain + " ");
    EXPECT_EQ(NumberText::Trimmed(c.value), plain[0] == ' ' ? plain.substr(1) : plain);
  }
}

TEST(NumberTextTest, NegativeExponentFormIsFourteenCharactersInPrintForm) {
  EXPECT_EQ(NumberText::Print(-0.01234568f).size(), 14u);
}

TEST(NumberTextTest, NotANumberAndInfinity) {
  struct Forms {
    float value;
    const char* plain;
    const char* print;
    const char* trimmed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // A NaN's sign bit is not a minus: the sign position is a blank.
  const Forms cases[] = {
      {nan, " NaN", " NaN ", "NaN"},
      {-nan, " NaN", " NaN ", "NaN"},
      {infinity, " Inf", " Inf ", "Inf"},
      {-infinity, "-Inf", "-Inf ", "-Inf"},
  };
  for (const Forms& c : cases) {
    SCOPED_TRACE(c.print);
    EXPECT_EQ(NumberText::Plain(c.value), c.plain);
    EXPECT_EQ(NumberText::Print(c.value), c.print);
    EXPECT_EQ(NumberText::Trimmed(c.value), c.trimmed);
  }
}

// The rule computed a second way: glibc's printf gives the correctly rounded
// 16-digit expansion, and the rest is done on its digit string.
std::string ReferenceText(float value) {
  std::string text(1, value < 0 ? '-' : ' ');
  if (value == 0) return text + "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15e", std::fabs(static_cast<double>(value)));
  std::string digits;
  digits += buffer[0];
  digits.append(buffer + 2, 15);
  int decade = std::atoi(buffer + 18);
  std::string seven = digits.substr(0, 7);
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && seven[i] == '9') seven[i--] = '0';
    if (i < 0) {
      seven = "1" + seven.substr(0, 6);
      ++decade;
    } else {
      ++seven[i];
    }
  }
  while (seven.size() > 1 && seven.back() == '0') seven.pop_back();
  const int n = static_cast<int>(seven.size());
  const int last_exponent = decade - (n - 1);
  const int before_point = n + last_exponent;
  if (last_exponent >= -7 && before_point <= 7) {
    if (before_point >= n) return text + seven + std::string(before_point - n, '0');
    if (before_point > 0) return text + seven.substr(0, before_point) + "." + seven.substr(before_point);
    return text + "." + std::string(-before_point, '0') + seven;
  }
  text += seven.substr(0, 1);
  if (n > 1) text += "." + seven.substr(1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", decade >= 0 ? '+' : '-', std::abs(decade));
  return text + exponent;
}

float FromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

void ExpectSame(std::uint32_t bits, const std::string& actual, const std::string& expected,
                int& mismatches) {
  if (actual != expected && ++mismatches <= 10) {
    ADD_FAILURE() << "bits 0x" << std::hex << bits << ": \"" << actual << "\" != \"" << expected
                  << "\"";
  }
}

// All three forms: each is written by code of its own.
void ExpectAgreesWithReference(std::uint32_t bits, int& mismatches) {
  const float value = FromBits(bits);
  if (!std::isfinite(value)) return;
  const std::string expected = ReferenceText(value);
  ExpectSame(bits, NumberText::Plain(value), expected, mismatches);
  ExpectSame(bits, NumberText::Print(value), expected + " ", mismatches);
  ExpectSame(bits, NumberText::Trimmed(value), expected[0] == ' ' ? expected.substr(1) : expected,
             mismatches);
}

// Every exponent, each with mantissas spread evenly over its range plus the
// mantissas at both ends, in both signs: about four million values.
TEST(NumberTextTest, AgreesWithReferenceOverEveryExponent) {
  int mismatches = 0;
  constexpr std::uint32_t kPerExponent = 8000;
  constexpr std::uint32_t kMantissas = 1u << 23;
  for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
    for (std::uint32_t sign = 0; sign < 2; ++sign) {
      const std::uint32_t base = (sign << 31) | (exponent << 23);
      for (std::uint32_t i = 0; i < kPerExponent; ++i) {
        const std::uint32_t mantissa =
            static_cast<std::uint32_t>((static_cast<std::uint64_t>(i) * 2654435761u) % kMantissas);
        ExpectAgreesWithReference(base | mantissa, mismatches);
      }
      for (std::uint32_t edge = 0; edge < 16; ++edge) {
        ExpectAgreesWithReference(base | edge, mismatches);
        ExpectAgreesWithReference(base | (kMantissas - 1 - edge), mismatches);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Every bit pattern, spread over the machine's cores.
TEST(NumberTextExhaustive, AgreesWithReferenceOnEveryBitPattern) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
  std::vector<int> mismatches(threads, 0);
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([t, threads, &mismatches] {
      const std::uint64_t begin = kPatterns * t / threads;
      const std::uint64_t end = kPatterns * (t + 1) / threads;
      for (std::uint64_t bits = begin; bits < end; ++bits) {
        ExpectAgreesWithReference(static_cast<std::uint32_t>(bits), mismatches[t]);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(std::accumulate(mismatches.begin(), mismatches.end(), 0), 0);
}

}  // namespace
}  // namespace carvelin
