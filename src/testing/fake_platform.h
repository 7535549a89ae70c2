#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/screen_model.h"
#include "platform/serial_port.h"

// Stand-ins for the platform services, so that tests run the whole program
// without a terminal, a tablet or a disk.
namespace carvelin {

// Thrown by a fake whose script has run out: it ends a test's run of the
// program the way pulling the plug would, and is no platform failure.
class ScriptEnded : public std::runtime_error {
 public:
  explicit ScriptEnded(const std::string& what) : std::runtime_error(what) {}
};

// An 80x25 screen that keeps what is shown, and a display probe that
// accepts the graphics modes it is told to.
class FakeDisplay : public Display {
 public:
  void Clear() override { screen_.Clear(); }
  void MoveCursor(int row, int column) override { screen_.MoveCursor(row, column); }
  void SetTextWindow(int top, int bottom) override { screen_.SetTextWindow(top, bottom); }
  void SetColours(int foreground, int background) override {
    screen_.SetColours(foreground, background);
  }
  void Print(std::string_view text) override { screen_.Print(text); }
  void NewLine() override { screen_.NewLine(); }
  void EraseBack() override { screen_.EraseBack(); }
  int CursorRow() const override { return screen_.row(); }
  int Column() const override { return screen_.columns_before_cursor(); }
  void Beep() override { ++beeps_; }
  void RequestGraphicsMode(GraphicsMode mode) override;
  void SetTextMode() override { graphics_mode_.reset(); }

  void AcceptGraphicsMode(GraphicsMode mode) { accepted_.insert(mode); }
  const ScreenModel& screen() const { return screen_; }
  std::string Text() const { return screen_.Text(); }
  int beeps() const { return beeps_; }
  bool in_graphics_mode() const { return graphics_mode_.has_value(); }

 private:
  ScreenModel screen_;
  std::set<GraphicsMode> accepted_;
  std::optional<GraphicsMode> graphics_mode_;
  int beeps_ = 0;
};

// Puts the character classes of the C.UTF-8 locale in force for the life of
// the instance, as the program has them in a UTF-8 terminal: character
// widths are then those of Unicode.
class Utf8CharacterLocale {
 public:
  Utf8CharacterLocale();
  ~Utf8CharacterLocale();
  Utf8CharacterLocale(const Utf8CharacterLocale&) = delete;
  Utf8CharacterLocale& operator=(const Utf8CharacterLocale&) = delete;

 private:
  std::string previous_;
};

// Keys typed from a script, as a terminal sends them; "\r" is Enter. The
// script is cut into key presses as the terminal's bytes are
// (KeyPressLength); a key press cut short by the script's end is one.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(std::string keys = {}) : keys_(std::move(keys)) {}
  std::string ReadKey() override;
  void Type(const std::string& keys) { keys_ += keys; }
  // Types each answer followed by Enter.
  void Answer(std::initializer_list<std::string> answers);
  // Runs `action` when the program first waits for a key after the keys
  // typed so far: a test's way to act at the tablet, or to look at the
  // screen, at that moment.
  void Then(std::function<void()> action) { actions_.emplace(keys_.size(), std::move(action)); }
  bool finished() const { return next_ == keys_.size(); }

 private:
  std::string keys_;
  std::size_t next_ = 0;
  std::multimap<std::size_t, std::function<void()>> actions_;
};

// A serial line whose far end is played by two functions: `answer` is handed
// every write and returns the bytes sent back at once; `idle` returns the
// bytes the far end sends by itself whenever the program looks for more
// (a tablet streaming its reports). Its receive buffer holds
// kReceiveBufferSize bytes, as the PC's did: more than that waiting is a
// loss for want of room, and the next look fails with code 69.
class ScriptedSerialPort : public SerialPort {
 public:
  static constexpr std::size_t kReceiveBufferSize = 12000;

  using Answer = std::function<std::string(std::string_view sent)>;
  using Idle = std::function<std::string()>;

  explicit ScriptedSerialPort(Answer answer = {}, Idle idle = {})
      : answer_(std::move(answer)), idle_(std::move(idle)) {}
  void Open(const std::string& device) override;
  std::size_t BytesWaiting() override;
  std::uint8_t ReadByte() override;
  // Nothing waiting: the time passes at once, and the far end is heard
  // from only when the program next looks for bytes.
  bool WaitForInput(std::chrono::milliseconds limit) override;
  void Write(std::string_view bytes) override;
  void Close() override { open_ = false; }
  bool IsLost() const override { return lost_; }
  void Reopen() override;

  // Bytes arrive in the receive buffer as if the tablet had sent them.
  void Receive(std::string_view bytes);
  // The next byte to arrive comes with a receive error (a parity error).
  void ReceiveError();
  // Opening `device` fails with `code`, the device and "cannot open" in
  // its detail.
  void RefuseDevice(const std::string& device, int code) { refused_[device] = code; }
  // `device` opens again, as a tablet plugged in.
  void AcceptDevice(const std::string& device) { refused_.erase(device); }
  // The device goes away: reads take the bytes received before it and then
  // fail; the next `failed_reopens` reopenings fail as for a device still
  // missing.
  void Vanish(int failed_reopens = 0) {
    lost_ = true;
    failed_reopens_ = failed_reopens;
  }

  const std::string& sent() const { return sent_; }
  // Every wait for input that ran out of time, with its limit.
  const std::vector<std::chrono::milliseconds>& silences() const { return silences_; }
  const std::string& device() const { return device_; }
  bool is_open() const { return open_; }
  int reopenings() const { return reopenings_; }

 private:
  struct Entry {
    std::uint8_t byte;
    bool error;
  };
  void CheckOverflow() const;
  void TakeIdleBytes();

  Answer answer_;
  Idle idle_;
  std::deque<Entry> received_;
  bool error_pending_ = false;
  std::string sent_;
  std::vector<std::chrono::milliseconds> silences_;
  std::string device_;
  bool open_ = false;
  std::map<std::string, int> refused_;
  bool lost_ = false;
  int failed_reopens_ = 0;
  int reopenings_ = 0;
};

// An in-memory file system of one disk. Directories must be made before
// names in them can be used; names under an "other disk" prefix are on
// another disk. Each operation can be made to fail with a chosen code.
class FakeFileSystem : public FileSystem {
 public:
  enum class Operation { kCreate, kWrite, kClose, kRename, kBackup, kDelete };

  std::unique_ptr<WritableFile> Create(const std::string& name) override;
  void Rename(const std::string& from, const std::string& to) override;
  bool KeepAsBackup(const std::string& name, const std::string& backup) override;
  void Delete(const std::string& name) override;
  bool Exists(const std::string& name) override { return files_.count(name) > 0; }

  // The `skip`+1-th next call of `operation` and the `times`-1 calls after
  // it fail with `code`; the failing calls change nothing.
  void FailOn(Operation operation, int code, int times = 1, int skip = 0);
  void MakeDirectory(const std::string& name) { directories_.insert(name); }
  void AddOtherDisk(const std::string& prefix) { other_disks_.push_back(prefix); }
  void PutFile(const std::string& name, const std::string& contents) { files_[name] = contents; }

  // The file's contents; a missing file fails the test through an exception.
  const std::string& Contents(const std::string& name) const { return files_.at(name); }
  const std::map<std::string, std::string>& files() const { return files_; }
  // "create NAME", "rename FROM TO", "backup NAME BACKUP", "delete NAME",
  // in order.
  const std::vector<std::string>& journal() const { return journal_; }

 private:
  class File;
  struct Failure {
    Operation operation;
    int code;
    int times;
    int skip;
  };
  void MaybeFail(Operation operation);
  void RequireDirectoryOf(const std::string& name, int code) const;

  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;
  std::vector<std::string> other_disks_;
  std::vector<Failure> failures_;
  std::vector<std::string> journal_;
};

}  // namespace carvelin
