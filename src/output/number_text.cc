#include "output/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace carvelin {
namespace {

constexpr int kSignificantDigits = 7;
constexpr std::uint32_t kSevenDigitLimit = 10'000'000;

// A rounded magnitude: digits × 10^exponent, digits without trailing zeros.
struct Decimal {
  std::uint32_t digits;
  int exponent;
};

constexpr std::array<double, 23> kPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// magnitude × 10^k, with at most a few units in the last place of error.
double ScaleByPowerOfTen(double magnitude, int k) {
  while (k > 22) {
    magnitude *= kPowersOfTen[22];
    k -= 22;
  }
  while (k < -22) {
    magnitude /= kPowersOfTen[22];
    k += 22;
  }
  return k >= 0 ? magnitude * kPowersOfTen[k] : magnitude / kPowersOfTen[-k];
}

Decimal CarryAndStrip(std::uint32_t digits, int exponent) {
  if (digits == kSevenDigitLimit) {
    digits /= 10;
    ++exponent;
  }
  while (digits % 10 == 0) {
    digits /= 10;
    ++exponent;
  }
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
  return CarryAndStrip(digits, decade - (kSignificantDigits - 1));
}

// Scales the magnitude to seven whole digits in double precision. The
// 16-digit rounding and the scaling each move it by far less than 1e-7 of a
// unit, so only a fraction that close to one half needs the exact rule.
Decimal RoundToSevenDigits(float value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  int binary_exponent = 0;
  std::frexp(magnitude, &binary_exponent);
  int k = (kSignificantDigits - 1) -
          static_cast<int>(std::floor((binary_exponent - 1) * 0.30102999566398120));
  double scaled = ScaleByPowerOfTen(magnitude, k);
  if (scaled < 1e6) {
    scaled *= 10;
    ++k;
  } else if (scaled >= 1e7) {
    scaled /= 10;
    --k;
  }
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) < 1e-7) return RoundExactly(magnitude);
  const auto digits = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1 : 0);
  return CarryAndStrip(digits, -k);
}

void AppendFixed(std::string& text, const std::string& digits, int exponent) {
  const int count = static_cast<int>(digits.size());
  const int before_point = count + exponent;
  if (before_point >= count) {
    text += digits;
    text.append(before_point - count, '0');
  } else if (before_point > 0) {
    text.append(digits, 0, before_point);
    text += '.';
    text.append(digits, before_point);
  } else {
    text += '.';
    text.append(-before_point, '0');
    text += digits;
  }
}

void AppendExponent(std::string& text, const std::string& digits, int exponent) {
  text += digits[0];
  if (digits.size() > 1) {
    text += '.';
    text.append(digits, 1);
  }
  const int decade = exponent + static_cast<int>(digits.size()) - 1;
  text += decade >= 0 ? "E+" : "E-";
  const int magnitude = std::abs(decade);
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
}

}  // namespace

std::string NumberText::Plain(float value) {
  std::string text(1, value < 0 ? '-' : ' ');
  if (std::isnan(value)) return text + "NaN";
  if (std::isinf(value)) return text + "Inf";
  if (value == 0) return text + "0";
  const Decimal rounded = RoundToSevenDigits(value);
  const std::string digits = std::to_string(rounded.digits);
  const int count = static_cast<int>(digits.size());
  if (rounded.exponent >= -kSignificantDigits && count + rounded.exponent <= kSignificantDigits) {
    AppendFixed(text, digits, rounded.exponent);
  } else {
    AppendExponent(text, digits, rounded.exponent);
  }
  return text;
}

std::string NumberText::Print(float value) { return Plain(value) + ' '; }

std::string NumberText::Trimmed(float value) {
  std::string text = Plain(value);
  return text[0] == ' ' ? text.substr(1) : text;
}

}  // namespace carvelin
