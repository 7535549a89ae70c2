// Random tablet bytes, with reception errors among them, against a model of
// the prompted and streamed reads: every report returned is the last five
// good bytes taken, a valid report; every flush finishes and leaves nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/fake_platform.h"
#include "tablet/tablet_link.h"
#include "trap/error_trap.h"

namespace carvelin {
namespace {

// The fuzzer's bytes as the tablet's: 0xFE marks a reception error on the
// byte after it, 0xFD ends the part that answers one prompt, and in the
// first byte of each part bits choose the next read.
class FuzzedLine {
 public:
  FuzzedLine(const std::uint8_t* data, std::size_t size) {
    std::string part;
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0xFD) {
        parts_.push_back(part);
        part.clear();
      } else {
        part.push_back(static_cast<char>(data[i]));
      }
    }
    parts_.push_back(part);
  }

  // The next part, for the port; empty when none is left.
  std::string NextPart() { return next_ < parts_.size() ? parts_[next_++] : std::string(); }
  bool finished() const { return next_ >= parts_.size(); }

 private:
  std::vector<std::string> parts_;
  std::size_t next_ = 0;
};

// A port that records every byte the link takes, faulty or not.
class RecordingPort : public ScriptedSerialPort {
 public:
  explicit RecordingPort(FuzzedLine& line)
      : ScriptedSerialPort([this](std::string_view sent) {
          if (sent == kPromptCommand) Arrive(line_.NextPart());
          return std::string();
        }),
        line_(line) {}

  void Arrive(const std::string& part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
      if (static_cast<std::uint8_t>(part[i]) == 0xFE) {
        ReceiveError();
        continue;
      }
      Receive(part.substr(i, 1));
    }
  }

  std::uint8_t ReadByte() override {
    try {
      const std::uint8_t byte = ScriptedSerialPort::ReadByte();
      taken_.push_back(byte);
      return byte;
    } catch (const PlatformError&) {
      taken_.push_back(-1);
      throw;
    }
  }

  const std::vector<int>& taken() const { return taken_; }

 private:
  FuzzedLine& line_;
  std::vector<int> taken_;  // -1 for a faulty byte
};

void Require(bool holds) {
  if (!holds) std::abort();
}

// The last five good bytes taken, as the model decodes them.
void CheckAgainstModel(const TabletReport& report, const std::vector<int>& taken) {
  std::vector<int> good;
  for (auto it = taken.rbegin(); it != taken.rend() && good.size() < 5; ++it) {
    if (*it >= 0) good.insert(good.begin(), *it);
  }
  Require(good.size() == 5);
  Require(good[0] >= 128);
  for (int i = 1; i < 5; ++i) Require(good[i] <= 128);
  Require(report.raw_x == static_cast<float>(good[2] * 128 + good[1]));
  Require(report.raw_y == static_cast<float>(good[4] * 128 + good[3]));
  Require(report.button == (good[0] & 7));
}

}  // namespace
}  // namespace carvelin

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace carvelin;
  FuzzedLine line(data, size);
  FakeDisplay display;
  ScriptedKeys keys(std::string(4 * size + 1, 'k'));
  LineKeyboard keyboard(keys, display);
  FakeFileSystem files;
  int probe_count = 1;
  ErrorTrap trap(display, keyboard, files, probe_count);
  RecordingPort port(line);
  TabletLink link(port, trap);
  link.Open("/dev/ttyUSB0");
  try {
    while (!line.finished()) {
      const std::string part = line.NextPart();
      const int choice = part.empty() ? 0 : static_cast<std::uint8_t>(part[0]) % 3;
      port.Arrive(part);
      if (choice == 0) {
        link.Flush();
        Require(port.BytesWaiting() == 0);
      } else {
        const TabletReport report = choice == 1 ? link.PromptedRead() : link.StreamedRead();
        CheckAgainstModel(report, port.taken());
      }
    }
  } catch (const ScriptEnded&) {
    // The tablet has nothing more to send: the read waits, as it should.
  }
  return 0;
}
