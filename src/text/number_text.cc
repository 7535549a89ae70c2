#include "text/number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace carvelin {
namespace {

constexpr int kSignificantDigits = 7;
constexpr std::uint32_t kSevenDigitLimit = 10'000'000;

// A magnitude rounded to seven significant digits: digits × 10^exponent,
// with 1000000 <= digits <= 9999999 (trailing zeros included).
struct Decimal {
  std::uint32_t digits;
  int exponent;
};

// The powers that scale every finite binary32 magnitude to seven whole
// digits, each the double nearest to it: 10^kSmallestScale to 10^kLargestScale.
constexpr int kSmallestScale = -32;
constexpr int kLargestScale = 51;
constexpr std::array<double, kLargestScale - kSmallestScale + 1> kScales = {
    1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20,
    1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7,
    1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25,
    1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40,
    1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50, 1e51};

// floor(log10(2^binary_exponent)), for the exponents of binary32 values.
int DecadeOfBinaryExponent(int binary_exponent) { return (binary_exponent * 1233) >> 12; }

// The exponent e of 2^e <= magnitude < 2^(e+1), for a normal double.
int BinaryExponent(double magnitude) {
  constexpr int kMantissaBits = 52;
  constexpr int kExponentBias = 1023;
  return static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> kMantissaBits) & 0x7FF) -
         kExponentBias;
}

// A rounding up of 9999999 gives the next decade.
Decimal Carry(std::uint32_t digits, int exponent) {
  if (digits == kSevenDigitLimit) return {digits / 10, exponent + 1};
  return {digits, exponent};
}

// The exact rule, from the correctly rounded 16-digit expansion: the eighth
// digit decides, half up, and the digits after it are ignored.
Decimal RoundExactly(double magnitude) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, 15);
  // buffer: d.ddddddddddddddde±XX
  std::uint32_t digits = buffer[0] - '0';
  for (int i = 2; i < 2 + kSignificantDigits - 1; ++i) digits = digits * 10 + (buffer[i] - '0');
  if (buffer[2 + kSignificantDigits - 1] >= '5') ++digits;
  int decade = 0;
  std::from_chars(buffer + 18 + (buffer[18] == '+' ? 1 : 0), result.ptr, decade);
  return Carry(digits, decade - (kSignificantDigits - 1));
}

// Scales the magnitude to seven whole digits in double precision. The
// 16-digit rounding and the scaling each move it by far less than 1e-7 of a
// unit, so only a fraction that close to one half needs the exact rule.
Decimal RoundToSevenDigits(float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  int k = (kSignificantDigits - 1) - DecadeOfBinaryExponent(BinaryExponent(magnitude));
  double scaled = magnitude * kScales[k - kSmallestScale];
  if (scaled < 1e6) {
    scaled *= 10;
    ++k;
  } else if (scaled >= 1e7) {
    scaled /= 10;
    --k;
  }
  const auto whole = static_cast<std::uint32_t>(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < 1e-7) return RoundExactly(magnitude);
  return Carry(whole + (fraction > 0.5 ? 1 : 0), -k);
}

// The writers below copy in blocks of kBlock characters and then step on by
// the count that is meant, so buffers keep kBlock characters of slack.
constexpr int kBlock = 8;

// "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The seven digits of 1000000 <= number <= 9999999, the first and then
// three pairs; the rest of the block is a zero. The number over a million
// is kept in fixed point, 48 bits of fraction: each step brings the next
// pair into the whole part by one product, where dividing by ten takes one
// for every digit. The scale is rounded up; its excess, under 3e6 of the
// 2^48 parts of a unit, grows a hundredfold at each step and stays below
// the fraction's own steps (1e-6 of a unit, then 1e-4, 1e-2), so no digit
// comes out one too small or too large.
void WriteSevenDigits(std::uint32_t number, char* out) {
  constexpr int kFraction = 48;
  constexpr std::uint64_t kPerMillion = ((std::uint64_t{1} << kFraction) + 999'999) / 1'000'000;
  constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFraction) - 1;
  std::uint64_t fixed = number * kPerMillion;
  out[0] = static_cast<char>('0' + (fixed >> kFraction));
  for (int place = 1; place < kSignificantDigits; place += 2) {
    fixed = (fixed & kFractionMask) * 100;
    std::memcpy(out + place, &kDigitPairs[2 * (fixed >> kFraction)], 2);
  }
  out[7] = '0';
}

// How many digits are left when the trailing zeros are dropped.
int SignificantCount(const char* digits) {
  int count = kSignificantDigits;
  while (digits[count - 1] == '0') --count;
  return count;
}

char* Copy(const char* block, int count, char* out) {
  std::memcpy(out, block, kBlock);
  return out + count;
}

char* Zeros(int count, char* out) {
  std::memset(out, '0', kBlock);
  return out + count;
}

// `before_point` digits stand before the point; where they are all the
// digits there are, the rest of them up to it are zeros.
char* WriteFixed(const char* digits, int count, int before_point, char* out) {
  if (before_point >= count) return Copy(digits, before_point, out);
  if (before_point > 0) {
    out = Copy(digits, before_point, out);
    *out++ = '.';
    return Copy(digits + before_point, count - before_point, out);
  }
  *out++ = '.';
  out = Zeros(-before_point, out);
  return Copy(digits, count, out);
}

// `decade` is the exponent of the first digit, -45 to 38 for binary32.
char* WriteExponent(const char* digits, int count, int decade, char* out) {
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    out = Copy(digits + 1, count - 1, out);
  }
  *out++ = 'E';
  *out++ = decade >= 0 ? '+' : '-';
  const int magnitude = std::abs(decade);
  *out++ = static_cast<char>('0' + magnitude / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

char* WriteNonZero(float value, char* out) {
  const Decimal rounded = RoundToSevenDigits(value);
  char digits[kSignificantDigits + kBlock];
  WriteSevenDigits(rounded.digits, digits);
  const int count = SignificantCount(digits);
  // The last significant digit's exponent, and the count of digits before
  // the point.
  const int last_exponent = rounded.exponent + (kSignificantDigits - count);
  const int before_point = rounded.exponent + kSignificantDigits;
  if (last_exponent >= -kSignificantDigits && before_point <= kSignificantDigits) {
    return WriteFixed(digits, count, before_point, out);
  }
  return WriteExponent(digits, count, before_point - 1, out);
}

char* WriteWord(std::string_view word, char* out) {
  std::memcpy(out, word.data(), word.size());
  return out + word.size();
}

// The plain form; returns its end.
char* WritePlain(float value, char* out) {
  *out++ = value < 0 ? '-' : ' ';
  if (std::isnan(value)) return WriteWord("NaN", out);
  if (std::isinf(value)) return WriteWord("Inf", out);
  if (value == 0) {
    *out++ = '0';
    return out;
  }
  return WriteNonZero(value, out);
}

// The print form, 14 characters at most, and the slack of the last block.
constexpr std::size_t kLongestText = 14;

// The characters from `begin` to `end` of a buffer of kTextRoom. A string
// this short keeps them in itself; copied in one fixed block and cut to
// length, they take no call to a copy of variable length.
class TextBuffer {
 public:
  char* begin() { return text_; }
  std::string Text(const char* from, const char* end) const {
    std::string text(from, kLongestText);
    text.resize(static_cast<std::size_t>(end - from));
    return text;
  }

 private:
  char text_[kLongestText + kBlock] = {};
};

}  // namespace

std::string NumberText::Plain(float value) {
  TextBuffer buffer;
  return buffer.Text(buffer.begin(), WritePlain(value, buffer.begin()));
}

std::string NumberText::Print(float value) {
  TextBuffer buffer;
  char* end = WritePlain(value, buffer.begin());
  *end++ = ' ';
  return buffer.Text(buffer.begin(), end);
}

std::string NumberText::Trimmed(float value) {
  TextBuffer buffer;
  const char* end = WritePlain(value, buffer.begin());
  const char* begin = buffer.begin()[0] == ' ' ? buffer.begin() + 1 : buffer.begin();
  return buffer.Text(begin, end);
}

}  // namespace carvelin
