#pragma once

#include <string>

namespace carvelin {

// The one conversion of a single-precision number to text, for the screen
// and every output file. At most 7 significant digits, rounded from the
// value's 16-digit decimal expansion; fixed notation while it fits in 7
// places either side of the point, exponent notation (1.234568E-02)
// otherwise; no zero before the point (.5) and no trailing zeros.
class NumberText {
 public:
  // The sign position ("-" or a blank) and the digits: " 1234.568", "-.5".
  static std::string Plain(float value);
  // Plain() and one trailing blank: a number item of a written line.
  static std::string Print(float value);
  // Plain() without its leading blank: numbers spliced into plotter commands.
  static std::string Trimmed(float value);
};

}  // namespace carvelin
