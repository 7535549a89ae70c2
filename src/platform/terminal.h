#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/screen_model.h"

namespace carvelin {

// What the display needs to know of the terminal it writes to: control
// strings in terminfo's notation (taken from the terminal's terminfo entry,
// ECMA-48 ones where the entry has none), how they are padded, how many
// colours it shows, whether the locale writes UTF-8, and whether the user
// asked for no colour.
struct TerminalProfile {
  std::string clear_all;     // clear: the whole screen, cursor to the top left
  std::string erase_to_end;  // el: the rest of the cursor's row
  std::string move_to;       // cup (row, column counted from 0)
  std::string scroll_rows;   // csr (first row, last row counted from 0)
  std::string foreground;    // setaf (terminal colour)
  std::string background;    // setab (terminal colour)
  std::string bright;        // bold: the bright colours of an 8-colour terminal
  std::string plain;         // sgr0: default colours and attributes
  std::string beep;          // bel
  std::string cursor_shown;  // cnorm
  // What an expanded control string becomes on its way to the terminal:
  // the padding of its terminfo entry ("$<5>") turned into the delay the
  // terminal needs at its speed, by tputs. Empty: strings go out as they are.
  std::function<std::string(const std::string&)> padded;
  int colours = 0;           // 0 when the terminal shows none
  bool utf8 = false;
  bool colour_refused = false;  // NO_COLOR is set to a non-empty value
};

// The ECMA-48 (VT100) strings alone, without colours: the profile of a
// terminal that terminfo does not know.
TerminalProfile Ecma48Profile();

// The profile of the terminal named `terminal` (nullptr: $TERM), written
// to through `output_fd` (whose line speed sets the padding), in the locale
// and environment of the process.
TerminalProfile LoadTerminalProfile(const char* terminal, int output_fd = STDOUT_FILENO);

// Whether the locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8.
bool LocaleWritesUtf8();

// What sets the text colours to PC colours `foreground` and `background`
// (0 to 15, or Display::kDefaultColour). PC colours come in the order black,
// blue, green, cyan, red, magenta, brown, white, then their bright forms; a
// terminal of fewer than 16 colours shows a bright foreground in bold and a
// bright background as its normal form. Without colours: the defaults only.
std::string ColourSequence(const TerminalProfile& profile, int foreground, int background);

// `text` as the terminal shows it: the full block (U+2588) stays in UTF-8
// and becomes '#' in any other character set.
std::string TerminalText(std::string_view text, bool utf8);

// What leaves a terminal of `screen_rows` rows as the shell wants it: whole
// screen scrolling, default colours, a visible cursor on an empty bottom row.
std::string RestoreSequence(const TerminalProfile& profile, int screen_rows);

// The Display on a terminal: every call is mirrored into a ScreenModel,
// which says where the cursor stands, and written to `fd` as control
// strings. What is written is held until Flush(), or until a screenful has
// gathered, so that a screen update costs one write and not one for every
// item of it. The model's rules are made explicit on the terminal (a wrap after
// column 80 is written as a line end), so the two agree on a terminal wider
// or taller than 80x25 too. Write failures throw the code of their errno.
class TerminalDisplay : public Display {
 public:
  TerminalDisplay(int fd, TerminalProfile profile) : fd_(fd), profile_(std::move(profile)) {}

  void Clear() override;
  void MoveCursor(int row, int column) override;
  void SetTextWindow(int top, int bottom) override;
  void SetColours(int foreground, int background) override;
  void Print(std::string_view text) override;
  void NewLine() override;
  void EraseBack() override;
  int CursorRow() const override { return model_.row(); }
  int Column() const override { return model_.columns_before_cursor(); }
  void Beep() override;
  // Only the EGA mode is accepted, and only by a terminal with at least 8
  // colours whose user did not refuse colour: that is what gives the
  // program its colour screen.
  void RequestGraphicsMode(GraphicsMode mode) override;
  void SetTextMode() override {}
  // Writes what is held.
  void Flush();

 private:
  // Ends the row, as the model does for a line end or for text running on
  // past the last column (`wrap`).
  std::string LineEnd(bool wrap);
  std::string MoveSequence(int row, int column) const;
  std::string Control(const std::string& control) const;
  void Write(const std::string& bytes);

  int fd_;
  std::string held_;
  TerminalProfile profile_;
  ScreenModel model_;
};

// Key presses read from `fd`, as many bytes as have come at a time, and
// handed out one key press each (KeyPressLength). The terminal must be in
// non-canonical mode without echo: the keyboard echoes through the display.
// A stop signal during the wait throws Interrupted.
class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(int fd) : fd_(fd) {}
  std::string ReadKey() override;

 private:
  void ReadMore();

  int fd_;
  std::string arrived_;
};

// Runs `program` on the terminal of standard input and output and returns
// its status. Standard input and standard output must be terminals, of at
// least 80x25, or one line on standard error says why not and the status is
// 2 (no terminal) or 1 (too small). Character widths follow the locale. While the program runs, keys arrive unechoed and one by
// one, Ctrl-C still interrupts, output goes out as written (no OPOST), and
// the screen starts cleared. However the
// program ends (return, exception, SIGINT, SIGTERM, SIGHUP), the terminal is
// left as it was found; a stop signal gives the status 128 + its number.
int RunOnTerminal(const std::function<int(Display&, KeySource&)>& program);

}  // namespace carvelin
