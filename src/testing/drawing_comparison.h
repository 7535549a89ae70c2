#pragma once

// Test support: whether two plotter files draw the same, although their
// numbers came through different roads and may round apart in the last
// digit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace carvelin::drawing_test {

// A file cut into its commands and numbers: every run of digits, points,
// exponents and signs that makes a number is one piece.
inline std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  auto starts_number = [&](std::size_t at) {
    const char c = text[at];
    return (c >= '0' && c <= '9') || c == '.' ||
           (c == '-' && at + 1 < text.size() && (std::isdigit(text[at + 1]) || text[at + 1] == '.'));
  };
  while (i < text.size()) {
    std::size_t end = i + 1;
    if (starts_number(i)) {
      while (end < text.size() && (std::isdigit(text[end]) || text[end] == '.' || text[end] == 'E' ||
                                   ((text[end] == '+' || text[end] == '-') && text[end - 1] == 'E'))) {
        ++end;
      }
    }
    pieces.push_back(text.substr(i, end - i));
    i = end;
  }
  return pieces;
}

inline bool IsNumber(const std::string& piece) {
  return !piece.empty() && (std::isdigit(piece[0]) || piece[0] == '.' || piece[0] == '-') &&
         piece != "-";
}

// Whether two number texts lie within one unit of their seventh
// significant digit.
inline bool WithinSeventhDigit(const std::string& a, const std::string& b) {
  const double x = std::strtod(a.c_str(), nullptr);
  const double y = std::strtod(b.c_str(), nullptr);
  if (x == y) return true;
  const double magnitude = std::max(std::fabs(x), std::fabs(y));
  const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6);
  return std::fabs(x - y) <= unit * 1.0000001;
}

// Same commands in the same order, numbers within one unit of their 7th digit.
inline void ExpectSameDrawing(const std::string& converted, const std::string& direct) {
  const std::vector<std::string> got = Pieces(converted);
  const std::vector<std::string> want = Pieces(direct);
  ASSERT_EQ(got.size(), want.size()) << converted << "\n---\n" << direct;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (IsNumber(want[i]) && IsNumber(got[i])) {
      EXPECT_TRUE(WithinSeventhDigit(got[i], want[i])) << "piece " << i << ": " << got[i] << " for " << want[i];
    } else {
      ASSERT_EQ(got[i], want[i]) << "piece " << i;
    }
  }
}

}  // namespace carvelin::drawing_test
