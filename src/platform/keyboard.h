#pragma once

#include <string>

namespace carvelin {

class Display;

// Raw key presses, one byte each as the terminal sends them. Enter arrives
// as '\r' or '\n', erasing as 8 or 127.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key and returns it. Throws PlatformError when the
  // keyboard is gone (code 57).
  virtual char ReadKey() = 0;
};

// The operator's keyboard as the program uses it.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Reads one answer line: keys are echoed where the cursor stands, erasing
  // keys take back the last typed character, Enter ends the line and moves
  // the cursor to the start of the next row. Returns the line without its
  // leading and trailing blanks. Throws as KeySource::ReadKey does.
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
