// libFuzzer target: any command line, its arguments apart at each NUL,
// read by the reader every program shares: an answer or operands, and
// every message one line that shows no control character of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  const auto take = [](const std::string& value) { return value == "no" ? std::string("will not do") : ""; };
  const carvelin::CommandLineSyntax syntax{"prog",
                                           "Usage: prog\n",
                                           {{"flag", 'f', "", take},
                                            {"value", 'v', "a value", take},
                                            {"output", 'o', "a name", take},
                                            {"long", '\0', "a value", take}},
                                           2};
  const carvelin::CommandLineReading reading = carvelin::ReadCommandLine(syntax, arguments);
  if (!reading.answer) return reading.operands.size() <= 2 ? 0 : (std::abort(), 0);
  const std::string& said = reading.answer->status == 0 ? reading.answer->out : reading.answer->err;
  // The first line is the program's own; the help follows a fault.
  const std::string first = said.substr(0, said.find('\n'));
  for (const char c : first) {
    if (static_cast<unsigned char>(c) < 0x20) std::abort();
  }
  return 0;
}
