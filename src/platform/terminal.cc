#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/interrupt.h"
#include "platform/utf8.h"

// Last: <term.h> defines macros named like ordinary words (lines, columns).
#include <term.h>

namespace carvelin {
namespace {

constexpr std::string_view kFullBlock = "\xE2\x96\x88";

// The terminal colour (ECMA-48 order: black, red, green, yellow, blue,
// magenta, cyan, white) of each of the eight PC colours.
constexpr int kTerminalColourOfPc[] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsPcColour(int colour) { return colour >= 0 && colour <= 15; }
bool IsBright(int pc_colour) { return pc_colour >= 8; }

int TerminalColour(int pc_colour, int colours) {
  const int normal = kTerminalColourOfPc[pc_colour % 8];
  return IsBright(pc_colour) && colours >= 16 ? normal + 8 : normal;
}

std::string Expand(const std::string& capability, int first, int second = 0) {
  const char* expanded = tiparm(capability.c_str(), first, second);
  return expanded != nullptr ? expanded : "";
}

// The bytes of the first character of UTF-8 `text`.
std::size_t GlyphBytes(std::string_view text) {
  std::size_t end = 1;
  while (end < text.size() && IsUtf8Continuation(text[end])) ++end;
  return end;
}

std::string Padded(const TerminalProfile& profile, const std::string& control) {
  return profile.padded ? profile.padded(control) : control;
}

// tputs hands the bytes over one by one to a function without context.
std::string* tputs_bytes = nullptr;

int CollectTputsByte(int byte) {
  tputs_bytes->push_back(static_cast<char>(byte));
  return byte;
}

std::string PaddedBy(TERMINAL* entry, const std::string& control) {
  std::string bytes;
  set_curterm(entry);
  tputs_bytes = &bytes;
  tputs(control.c_str(), 1, CollectTputsByte);
  tputs_bytes = nullptr;
  return bytes;
}

struct StringCapability {
  const char* name;
  std::string TerminalProfile::*field;
};

constexpr StringCapability kStringCapabilities[] = {
    {"clear", &TerminalProfile::clear_all},  {"el", &TerminalProfile::erase_to_end},
    {"cup", &TerminalProfile::move_to},      {"csr", &TerminalProfile::scroll_rows},
    {"setaf", &TerminalProfile::foreground}, {"setab", &TerminalProfile::background},
    {"bold", &TerminalProfile::bright},      {"sgr0", &TerminalProfile::plain},
    {"bel", &TerminalProfile::beep},         {"cnorm", &TerminalProfile::cursor_shown},
};

bool IsPresent(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

void Complain(const std::string& line) { WriteAll(STDERR_FILENO, line + "\n"); }

std::string SizeComplaint(const winsize& size) {
  return "carvelin: the terminal has " + std::to_string(size.ws_col) + " columns and " +
         std::to_string(size.ws_row) + " rows; Carvelin needs at least " +
         std::to_string(Display::kColumns) + " columns and " +
         std::to_string(Display::kRows) + " rows";
}

// What a fault in the program itself (SIGSEGV, SIGABRT, ...) needs to put
// the terminal back before the fault ends the run: kept where its handler
// can reach it, since nothing else of the program may run there.
struct CrashRestore {
  const char* sequence = nullptr;
  std::size_t length = 0;
  termios modes{};
};
CrashRestore crash_restore;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};

// Only async-signal-safe calls: the restore sequence, the modes found, then
// the fault again with its own action, so that it ends the run as before.
void RestoreAndRaise(int signal_number) {
  if (crash_restore.sequence != nullptr) {
    const ssize_t ignored = write(STDOUT_FILENO, crash_restore.sequence, crash_restore.length);
    (void)ignored;
    tcsetattr(STDIN_FILENO, TCSANOW, &crash_restore.modes);
  }
  raise(signal_number);
}

// While it lives, a fault signal puts the terminal back before it ends the
// program; the handler is spent after one use, so the raise takes the
// fault's own action.
class RestoreOnFault {
 public:
  RestoreOnFault(const std::string& sequence, const termios& modes) {
    crash_restore = {sequence.data(), sequence.size(), modes};
    struct sigaction action {};
    action.sa_handler = RestoreAndRaise;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : kFaultSignals) sigaction(signal_number, &action, nullptr);
  }
  ~RestoreOnFault() {
    for (const int signal_number : kFaultSignals) signal(signal_number, SIG_DFL);
    crash_restore = {};
  }
  RestoreOnFault(const RestoreOnFault&) = delete;
  RestoreOnFault& operator=(const RestoreOnFault&) = delete;
};

// The terminal as the program needs it for its run, and as it was found
// afterwards. Stop signals are caught before the terminal is changed and
// released only after it has been restored.
class TerminalSession {
 public:
  TerminalSession(const TerminalProfile& profile, int screen_rows)
      : restore_sequence_(RestoreSequence(profile, screen_rows)) {
    if (tcgetattr(STDIN_FILENO, &found_) != 0) ThrowErrno(errno, "terminal");
    termios keys = found_;
    keys.c_lflag &= ~(ICANON | ECHO | IEXTEN);
    // The display writes its own carriage returns: output goes out as it
    // is written, in one piece, instead of being taken apart at every line
    // end on its way through the driver.
    keys.c_oflag &= ~OPOST;
    // A suspended run would leave the shell a terminal without echo; the
    // program is not meant to be stopped half-way, so the key does nothing.
    keys.c_cc[VSUSP] = _POSIX_VDISABLE;
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0) ThrowErrno(errno, "terminal");
    restore_on_fault_.emplace(restore_sequence_, found_);
  }
  ~TerminalSession() { Restore(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  void Restore() noexcept {
    if (restored_) return;
    restored_ = true;
    // Output the operator stopped with Ctrl-S would hold the restoring
    // back; the driver lets it go when the stop key loses its meaning.
    termios flowing = found_;
    flowing.c_iflag &= ~IXON;
    tcsetattr(STDIN_FILENO, TCSANOW, &flowing);
    try {
      WriteAll(STDOUT_FILENO, restore_sequence_);
    } catch (...) {
      // A terminal that is gone needs nothing written, and a wait for a
      // full one ends at once after a stop signal: the modes are put back
      // all the same.
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &found_);
  }

 private:
  const StopSignals stop_signals_;
  const std::string restore_sequence_;
  termios found_;
  std::optional<RestoreOnFault> restore_on_fault_;
  bool restored_ = false;
};

// The display's own open description of the terminal, without blocking:
// a write that the operator has stopped with Ctrl-S then waits in the poll
// of WriteAll, which a stop signal ends, instead of in the kernel, which it
// would only interrupt for the write to start again. Standard output itself
// keeps its flags, which it shares with the shell.
class DisplayOutput {
 public:
  DisplayOutput() {
    const char* name = ttyname(STDOUT_FILENO);
    if (name != nullptr) fd_ = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }
  ~DisplayOutput() {
    if (fd_ >= 0) close(fd_);
  }
  DisplayOutput(const DisplayOutput&) = delete;
  DisplayOutput& operator=(const DisplayOutput&) = delete;

  int fd() const { return fd_ >= 0 ? fd_ : STDOUT_FILENO; }

 private:
  int fd_ = -1;
};

}  // namespace

TerminalProfile Ecma48Profile() {
  TerminalProfile profile;
  profile.clear_all = "\033[H\033[2J";
  profile.erase_to_end = "\033[K";
  profile.move_to = "\033[%i%p1%d;%p2%dH";
  profile.scroll_rows = "\033[%i%p1%d;%p2%dr";
  profile.foreground = "\033[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  profile.background = "\033[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
  profile.bright = "\033[1m";
  profile.plain = "\033[m";
  profile.beep = "\a";
  profile.cursor_shown = "\033[?25h";
  return profile;
}

TerminalProfile LoadTerminalProfile(const char* terminal, int output_fd) {
  TerminalProfile profile = Ecma48Profile();
  profile.utf8 = LocaleWritesUtf8();
  const char* no_color = std::getenv("NO_COLOR");
  profile.colour_refused = no_color != nullptr && *no_color != '\0';
  int status = 0;
  if (setupterm(terminal, output_fd, &status) != 0) return profile;
  const std::shared_ptr<TERMINAL> entry(cur_term, del_curterm);
  for (const auto& capability : kStringCapabilities) {
    const char* value = tigetstr(capability.name);
    if (IsPresent(value)) profile.*capability.field = value;
  }
  profile.colours = std::max(tigetnum("colors"), 0);
  profile.padded = [entry](const std::string& control) { return PaddedBy(entry.get(), control); };
  return profile;
}

bool LocaleWritesUtf8() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const bool utf8 = std::string_view(nl_langinfo_l(CODESET, locale)) == "UTF-8";
  freelocale(locale);
  return utf8;
}

std::string ColourSequence(const TerminalProfile& profile, int foreground, int background) {
  std::string sequence = Padded(profile, profile.plain);
  if (profile.colours < 8 || profile.colour_refused) return sequence;
  if (foreground != Display::kDefaultColour) {
    if (IsBright(foreground) && profile.colours < 16) sequence += Padded(profile, profile.bright);
    sequence += Padded(profile, Expand(profile.foreground, TerminalColour(foreground, profile.colours)));
  }
  if (background != Display::kDefaultColour) {
    sequence += Padded(profile, Expand(profile.background, TerminalColour(background, profile.colours)));
  }
  return sequence;
}

std::string TerminalText(std::string_view text, bool utf8) {
  std::string shown(text);
  if (utf8) return shown;
  for (auto at = shown.find(kFullBlock); at != std::string::npos; at = shown.find(kFullBlock, at)) {
    shown.replace(at, kFullBlock.size(), "#");
  }
  return shown;
}

std::string RestoreSequence(const TerminalProfile& profile, int screen_rows) {
  std::string sequence;
  for (const std::string& control :
       {profile.plain, Expand(profile.scroll_rows, 0, screen_rows - 1),
        Expand(profile.move_to, screen_rows - 1, 0), profile.erase_to_end, profile.cursor_shown}) {
    sequence += Padded(profile, control);
  }
  return sequence;
}

void TerminalDisplay::Clear() {
  const int top = model_.window_top();
  const int bottom = model_.window_bottom();
  std::string sequence;
  if (top == 1 && bottom == kRows) {
    sequence = Control(profile_.clear_all);
  } else {
    for (int row = top; row <= bottom; ++row)
      sequence += MoveSequence(row, 1) + Control(profile_.erase_to_end);
    sequence += MoveSequence(top, 1);
  }
  model_.Clear();
  Write(sequence);
}

void TerminalDisplay::MoveCursor(int row, int column) {
  model_.MoveCursor(row, column);
  Write(MoveSequence(row, column));
}

void TerminalDisplay::SetTextWindow(int top, int bottom) {
  model_.SetTextWindow(top, bottom);
  // Setting the scrolling rows moves the cursor on some terminals and not on
  // others; the explicit move makes them all agree with the model.
  Write(Control(Expand(profile_.scroll_rows, top - 1, bottom - 1)) + MoveSequence(top, 1));
}

void TerminalDisplay::SetColours(int foreground, int background) {
  const auto valid = [](int colour) { return colour == kDefaultColour || IsPcColour(colour); };
  if (!valid(foreground) || !valid(background)) throw PlatformError(kIllegalFunctionCall);
  model_.SetColours(foreground, background);
  Write(ColourSequence(profile_, foreground, background));
}

void TerminalDisplay::Print(std::string_view text) {
  std::string sequence;
  while (!text.empty()) {
    // Plain ASCII goes out as it is: no wrap within the row, no full block.
    if (const std::size_t plain = model_.PrintAsciiRun(text); plain > 0) {
      sequence.append(text.substr(0, plain));
      text.remove_prefix(plain);
      continue;
    }
    const std::string_view glyph = text.substr(0, GlyphBytes(text));
    if (model_.WrapsBefore(glyph)) sequence += LineEnd(/*wrap=*/true);
    model_.Print(glyph);
    sequence += TerminalText(glyph, profile_.utf8);
    text.remove_prefix(glyph.size());
  }
  Write(sequence);
}

void TerminalDisplay::NewLine() { Write(LineEnd(/*wrap=*/false)); }

void TerminalDisplay::EraseBack() {
  // Positioned, not backspaced: after a write into the last column the
  // terminal's cursor stands on that column or past it, depending on the
  // terminal, and a backspace would neither land the same nor go up a row.
  const auto erased = model_.EraseBack();
  if (!erased) return;
  std::string sequence = MoveSequence(erased->row, erased->column) + Control(profile_.erase_to_end);
  if (model_.row() != erased->row) sequence += MoveSequence(model_.row(), model_.column());
  Write(sequence);
}

void TerminalDisplay::Beep() { Write(Control(profile_.beep)); }

void TerminalDisplay::RequestGraphicsMode(GraphicsMode mode) {
  if (mode == GraphicsMode::kEga640x350 && profile_.colours >= 8 && !profile_.colour_refused)
    return;
  throw PlatformError(kIllegalFunctionCall);
}

// A line feed below the text window on its last screen row moves nothing in
// the model, but would move on to row 26 of a taller terminal.
std::string TerminalDisplay::LineEnd(bool wrap) {
  const bool stays = model_.row() == kRows && model_.window_bottom() != kRows;
  if (wrap) {
    model_.Wrap();
  } else {
    model_.NewLine();
  }
  return stays ? "\r" : "\r\n";
}

std::string TerminalDisplay::MoveSequence(int row, int column) const {
  return Control(Expand(profile_.move_to, row - 1, column - 1));
}

std::string TerminalDisplay::Control(const std::string& control) const {
  return Padded(profile_, control);
}

void TerminalDisplay::Write(const std::string& bytes) {
  // About a screenful of text and its control strings.
  constexpr std::size_t kHeldAtMost = 4096;
  held_ += bytes;
  if (held_.size() >= kHeldAtMost) Flush();
}

void TerminalDisplay::Flush() {
  // Taken out first: a failed write is not written again by the next flush.
  const std::string bytes = std::move(held_);
  held_.clear();
  const int err = WriteAll(fd_, bytes);
  if (err != 0) ThrowErrno(err, "terminal");
}

std::string TerminalKeys::ReadKey() {
  // A key press longer than this is no key press a terminal sends: the
  // bytes are given up as one refused key instead of waiting for its end.
  constexpr std::size_t kLongestKeyPress = 32;
  std::size_t length = KeyPressLength(arrived_);
  while (length == 0 && arrived_.size() < kLongestKeyPress) {
    ReadMore();
    length = KeyPressLength(arrived_);
  }
  if (length == 0) length = arrived_.size();
  std::string key = arrived_.substr(0, length);
  arrived_.erase(0, length);
  return key;
}

void TerminalKeys::ReadMore() {
  for (;;) {
    WaitForEvents(fd_, POLLIN);
    char bytes[64];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got > 0) {
      arrived_.append(bytes, static_cast<std::size_t>(got));
      return;
    }
    if (got == 0) throw PlatformError(kDeviceIoError, "keyboard: end of input");
    if (errno != EINTR && errno != EAGAIN) ThrowErrno(errno, "keyboard");
  }
}

namespace {

// The last screen before a failure ends the run; a terminal that cannot be
// written to any more must not hide the failure itself.
void ShowWhatIsHeld(TerminalDisplay& display) {
  try {
    display.Flush();
  } catch (const PlatformError&) {
  }
}

}  // namespace

int RunOnTerminal(const std::function<int(Display&, KeySource&)>& program) {
  if (isatty(STDIN_FILENO) == 0) {
    Complain("carvelin: standard input is not a terminal");
    return 2;
  }
  if (isatty(STDOUT_FILENO) == 0) {
    Complain("carvelin: standard output is not a terminal");
    return 2;
  }
  winsize size{};
  ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
  if (size.ws_col < Display::kColumns || size.ws_row < Display::kRows) {
    Complain(SizeComplaint(size));
    return 1;
  }
  std::setlocale(LC_CTYPE, "");
  const TerminalProfile profile = LoadTerminalProfile(nullptr, STDOUT_FILENO);
  TerminalSession session(profile, size.ws_row);
  const DisplayOutput output;
  TerminalDisplay display(output.fd(), profile);
  TerminalKeys keys(STDIN_FILENO);
  const FlushBeforeWaitingForInput flush_before_waiting([&display] { display.Flush(); });
  try {
    display.SetTextWindow(1, Display::kRows);
    display.Clear();
    const int status = program(display, keys);
    display.Flush();
    return status;
  } catch (const Interrupted& interrupted) {
    return 128 + interrupted.signal_number();
  } catch (...) {
    ShowWhatIsHeld(display);
    session.Restore();
    throw;
  }
}

}  // namespace carvelin
