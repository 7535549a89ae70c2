#include "platform/keyboard.h"

#include "platform/display.h"
#include "platform/utf8.h"

namespace carvelin {
namespace {

constexpr char kEscape = '\033';
constexpr char kControlSequence = '[';
constexpr char kSingleShift = 'O';

bool IsEnter(std::string_view key) { return key == "\r" || key == "\n"; }
bool IsErase(std::string_view key) { return key == "\b" || key == "\x7f"; }

bool IsFinalByte(char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool IsInsideSequence(char byte) { return byte >= 0x20 && byte <= 0x3F; }

// ESC [ with parameters up to the final byte; a byte that belongs to no
// sequence ends it early, so that a broken sequence does not swallow the
// keys after it.
std::size_t ControlSequenceLength(std::string_view bytes) {
  if (bytes.size() > 2 && bytes[2] == kControlSequence) return bytes.size() > 3 ? 4 : 0;
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    if (IsFinalByte(bytes[i])) return i + 1;
    if (!IsInsideSequence(bytes[i])) return i;
  }
  return 0;
}

std::size_t EscapeSequenceLength(std::string_view bytes) {
  if (bytes.size() == 1) return 1;
  if (bytes[1] == kControlSequence) return ControlSequenceLength(bytes);
  if (bytes[1] == kSingleShift) return bytes.size() > 2 ? 3 : 0;
  const std::size_t held = KeyPressLength(bytes.substr(1));
  return held == 0 ? 0 : held + 1;
}

std::size_t Utf8KeyLength(std::string_view bytes) {
  const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(bytes.front()));
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return 0;
    if (!IsUtf8Continuation(bytes[i])) return i;
  }
  return length;
}

void DropLastCharacter(std::string& line) {
  while (IsUtf8Continuation(line.back())) line.pop_back();
  line.pop_back();
}

}  // namespace

std::size_t KeyPressLength(std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (bytes.front() == kEscape) return EscapeSequenceLength(bytes);
  return Utf8KeyLength(bytes);
}

std::string TrimBlanks(const std::string& line) {
  const auto first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(' ');
  return line.substr(first, last - first + 1);
}

std::string LineKeyboard::ReadAnswerLine() {
  std::string line;
  for (;;) {
    const std::string key = keys_.ReadKey();
    if (IsEnter(key)) break;
    if (IsErase(key)) {
      if (!line.empty()) {
        DropLastCharacter(line);
        display_.EraseBack();
      }
    } else if (IsTypeableCharacter(key)) {
      line += key;
      display_.Print(key);
    }
  }
  display_.NewLine();
  return TrimBlanks(line);
}

void LineKeyboard::WaitForKey() { keys_.ReadKey(); }

}  // namespace carvelin
