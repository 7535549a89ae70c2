#include "platform/keyboard.h"

#include "platform/display.h"

namespace carvelin {
namespace {

bool IsEnter(char key) { return key == '\r' || key == '\n'; }
bool IsErase(char key) { return key == 8 || key == 127; }
bool IsPrintable(char key) { return static_cast<unsigned char>(key) >= 32 && key != 127; }

}  // namespace

std::string TrimBlanks(const std::string& line) {
  const auto first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(' ');
  return line.substr(first, last - first + 1);
}

std::string LineKeyboard::ReadAnswerLine() {
  std::string line;
  for (;;) {
    const char key = keys_.ReadKey();
    if (IsEnter(key)) break;
    if (IsErase(key)) {
      if (!line.empty()) {
        line.pop_back();
        display_.EraseBack();
      }
    } else if (IsPrintable(key)) {
      line.push_back(key);
      display_.Print(std::string_view(&line.back(), 1));
    }
  }
  display_.NewLine();
  return TrimBlanks(line);
}

void LineKeyboard::WaitForKey() { keys_.ReadKey(); }

}  // namespace carvelin
