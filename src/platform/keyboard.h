#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace carvelin {

class Display;

// Key presses as the terminal sends them, one press at a time: a character
// (its UTF-8 bytes), a control byte (Enter arrives as '\r' or '\n', erasing
// as 8 or 127), or the whole escape sequence of a cursor or function key.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key press and returns its bytes. Throws
  // PlatformError when the keyboard is gone (code 57).
  virtual std::string ReadKey() = 0;
};

// How many of `bytes` make up the first key press in them; 0 when they are
// the start of a key press that has not arrived whole (an escape sequence
// or a UTF-8 character cut short). Escape sequences are ESC [ ... up to its
// final byte, ESC O and one byte, the Linux console's ESC [ [ and one byte,
// and ESC before any other key press (Alt held). ESC with nothing after it
// is the Escape key. A byte that starts no UTF-8 character, or a UTF-8
// character broken off, is a key press of its own that no answer takes.
std::size_t KeyPressLength(std::string_view bytes);

// The operator's keyboard as the program uses it.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Reads one answer line: characters are echoed where the cursor stands,
  // erasing keys take back the last typed character, Enter ends the line
  // and moves the cursor to the start of the next row; cursor and function
  // keys, control keys and bytes that are not UTF-8 are refused. Returns
  // the line without its leading and trailing blanks. Throws as
  // KeySource::ReadKey does.
  virtual std::string ReadAnswerLine() = 0;
  // Waits for one key press, takes it and shows nothing.
  virtual void WaitForKey() = 0;
};

// The one Keyboard: line editing on top of any key source, echoing on the
// display, so that the screen model and the real terminal show the same.
class LineKeyboard : public Keyboard {
 public:
  LineKeyboard(KeySource& keys, Display& display) : keys_(keys), display_(display) {}
  std::string ReadAnswerLine() override;
  void WaitForKey() override;

 private:
  KeySource& keys_;
  Display& display_;
};

// `line` without its leading and trailing blanks.
std::string TrimBlanks(const std::string& line);

}  // namespace carvelin
