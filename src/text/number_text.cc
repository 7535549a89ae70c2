#include "text/number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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
// unit, so only a fraction that close to one half needs the exact rule. The
// scaled magnitude is taken in fixed point, 32 bits of fraction, where the
// test of its fraction and the rounding are integer sums.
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
  constexpr int kFraction = 32;
  constexpr double kUnit = std::uint64_t{1} << kFraction;
  constexpr std::uint32_t kHalf = std::uint32_t{1} << (kFraction - 1);
  constexpr std::uint32_t kNearHalf = 430;  // just over 1e-7 of a unit
  // Below 2^56: the signed conversion is the one instruction.
  const auto fixed = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled * kUnit));
  const auto fraction = static_cast<std::uint32_t>(fixed);
  if (fraction - (kHalf - kNearHalf) < 2 * kNearHalf) return RoundExactly(magnitude);
  return Carry(static_cast<std::uint32_t>((fixed + kHalf) >> kFraction), -k);
}

// "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

std::uint64_t DigitPair(std::uint64_t pair) {
  std::uint16_t chars;
  std::memcpy(&chars, &kDigitPairs[2 * pair], sizeof chars);
  return chars;
}

// Up to eight characters held in a word, the first in its lowest byte, and
// how many of them are meant. The text is made in registers and stored a
// word at a time: a copy that read back what small stores had just written
// would wait for them.
struct Chars {
  std::uint64_t word;
  int count;
};

constexpr std::uint64_t CharAt(char c, int place) {
  return std::uint64_t{static_cast<unsigned char>(c)} << (8 * place);
}

// Every byte '0'.
constexpr std::uint64_t kZeros = 0x3030303030303030;

// The seven digits of 1000000 <= number <= 9999999, the first and then
// three pairs, with a zero byte above them. The number over a million is
// kept in fixed point, 64 bits of fraction: each step brings the next pair
// into the whole part by one product, the high word of which it is, where
// dividing by ten takes one for every digit. The scale is rounded up; its
// excess, under 5e6 of the 2^64 parts of a unit, grows a hundredfold at
// each step and stays below the fraction's own steps (1e-6 of a unit, then
// 1e-4, 1e-2), so no digit comes out one too small or too large.
std::uint64_t SevenDigits(std::uint32_t number) {
  using Wide = unsigned __int128;
  constexpr int kFraction = 64;
  constexpr std::uint64_t kPerMillion = ~std::uint64_t{0} / 1'000'000 + 1;
  Wide fixed = Wide{number} * kPerMillion;
  std::uint64_t digits = '0' + static_cast<std::uint64_t>(fixed >> kFraction);
  for (int place = 1; place < kSignificantDigits; place += 2) {
    fixed = Wide{static_cast<std::uint64_t>(fixed)} * 100;
    digits |= DigitPair(static_cast<std::uint64_t>(fixed >> kFraction)) << (8 * place);
  }
  return digits;
}

// How many digits are left when the trailing zeros are dropped: the first
// digit is never zero, and the byte above the seventh is.
int SignificantCount(std::uint64_t digits) {
  const std::uint64_t values = digits - (kZeros >> 8);
  return static_cast<int>((static_cast<unsigned>(std::bit_width(values)) + 7) / 8);
}

char* Put(Chars chars, char* out) {
  std::memcpy(out, &chars.word, sizeof chars.word);
  return out + chars.count;
}

// `before_point` digits stand before the point; where they are all the
// digits there are, the rest of them up to it are zeros (the digits' own).
Chars Fixed(std::uint64_t digits, int count, int before_point) {
  if (before_point >= count) return {digits, before_point};
  if (before_point > 0) {
    const int shift = 8 * before_point;
    const std::uint64_t whole = digits & ((std::uint64_t{1} << shift) - 1);
    return {whole | CharAt('.', before_point) | (digits >> shift) << (shift + 8), count + 1};
  }
  const int zeros = -before_point;
  return {digits << (8 * (zeros + 1)) | (kZeros & ~std::uint64_t{0xFF}) | CharAt('.', 0),
          zeros + 1 + count};
}

// `decade` is the exponent of the first digit, -45 to 38 for binary32.
char* WriteExponent(std::uint64_t digits, int count, int decade, char* out) {
  if (count > 1) {
    out = Put({(digits & 0xFF) | CharAt('.', 1) | (digits >> 8) << 16, count + 1}, out);
  } else {
    out = Put({digits, 1}, out);
  }
  // Four characters, stored as four: a word would reach past the string's room.
  const auto exponent = static_cast<std::uint32_t>(
      CharAt('E', 0) | CharAt(decade >= 0 ? '+' : '-', 1) |
      DigitPair(static_cast<std::uint64_t>(std::abs(decade))) << 16);
  std::memcpy(out, &exponent, sizeof exponent);
  return out + sizeof exponent;
}

char* WriteNonZero(float value, char* out) {
  const Decimal rounded = RoundToSevenDigits(value);
  const std::uint64_t digits = SevenDigits(rounded.digits);
  const int count = SignificantCount(digits);
  // The last significant digit's exponent, and the count of digits before
  // the point.
  const int last_exponent = rounded.exponent + (kSignificantDigits - count);
  const int before_point = rounded.exponent + kSignificantDigits;
  if (last_exponent >= -kSignificantDigits && before_point <= kSignificantDigits) {
    return Put(Fixed(digits, count, before_point), out);
  }
  return WriteExponent(digits, count, before_point - 1, out);
}

// One test in place of three: without the sign bit, zero is the lowest
// pattern and the infinities and NaNs the highest.
bool IsFiniteNonZero(float value) {
  constexpr std::uint32_t kInfinity = 0xFF00'0000;  // its exponent, shifted one place
  const std::uint32_t unsigned_bits = std::bit_cast<std::uint32_t>(value) << 1;
  return unsigned_bits - 1 < kInfinity - 1;
}

// The number without its sign position; returns its end.
char* WriteMagnitude(float value, char* out) {
  if (IsFiniteNonZero(value)) return WriteNonZero(value, out);
  if (std::isnan(value)) return Put({CharAt('N', 0) | CharAt('a', 1) | CharAt('N', 2), 3}, out);
  if (std::isinf(value)) return Put({CharAt('I', 0) | CharAt('n', 1) | CharAt('f', 2), 3}, out);
  return Put({CharAt('0', 0), 1}, out);
}

char* WritePlain(float value, char* out) {
  *out = value < 0 ? '-' : ' ';
  return WriteMagnitude(value, out + 1);
}

// The print form is 14 characters at most, and no store reaches past them:
// the word of digits after the sign ends by the ninth, an exponent's four
// by the thirteenth. A string keeps that many in itself.
constexpr std::size_t kTextRoom = 14;

// The text that `write` puts at a place and ends, made in the string's own
// buffer so that nothing is copied after it.
template <typename Write>
std::string TextOf(Write write) {
  std::string text(kTextRoom, ' ');
  char* begin = text.data();
  text.erase(static_cast<std::size_t>(write(begin) - begin));
  return text;
}

}  // namespace

std::string NumberText::Plain(float value) {
  return TextOf([value](char* out) { return WritePlain(value, out); });
}

std::string NumberText::Print(float value) {
  return TextOf([value](char* out) {
    char* end = WritePlain(value, out);
    *end = ' ';
    return end + 1;
  });
}

std::string NumberText::Trimmed(float value) {
  // The minus stays before a negative value and is written over otherwise.
  return TextOf([value](char* out) {
    *out = '-';
    return WriteMagnitude(value, out + (value < 0 ? 1 : 0));
  });
}

}  // namespace carvelin
