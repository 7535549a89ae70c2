#include "tablet/simulated_tablet.h"

namespace carvelin {
namespace {

// The commands the tablet knows. "j a" takes effect on its last byte; the
// others end with a carriage return.
constexpr std::string_view kStart = "j a";
constexpr std::string_view kPrompt = "B";
constexpr std::string_view kStream = "d@I*";
constexpr std::string_view kStopStream = "jB";
constexpr char kCarriageReturn = '\r';
// The button whose report the program answers by stopping the stream.
constexpr int kStopButton = 2;
// Only this many bytes before a carriage return can belong to a command.
constexpr std::size_t kLongestCommand = kStream.size();

char SevenBits(int value) { return static_cast<char>(value & 0x7F); }

}  // namespace

std::string EncodeReport(const ScriptPoint& point) {
  return {static_cast<char>(0x80 | (point.button & 0x07)), SevenBits(point.x), SevenBits(point.x >> 7),
          SevenBits(point.y), SevenBits(point.y >> 7)};
}

void SimulatedTablet::Receive(std::string_view bytes) {
  for (const char byte : bytes) ReceiveByte(byte);
}

void SimulatedTablet::ReceiveByte(char byte) {
  if (byte == kCarriageReturn) {
    Command(recent_);
    recent_.clear();
    return;
  }
  recent_ += byte;
  if (recent_.size() > kLongestCommand) recent_.erase(0, 1);
  if (recent_.ends_with(kStart)) {
    outgoing_ += EncodeReport(kStartReport);
    recent_.clear();
  }
}

// Bytes before a command that belong to none are line noise to the tablet,
// so a command is recognised by how the text before the carriage return ends.
void SimulatedTablet::Command(std::string_view text) {
  if (text.ends_with(kStopStream)) {
    stream_.clear();
  } else if (text.ends_with(kStream)) {
    StartNextStroke();
  } else if (text.ends_with(kPrompt)) {
    SendNextClick();
  }
}

void SimulatedTablet::SendNextClick() {
  if (next_click_ == script_.clicks.size()) return;
  outgoing_ += EncodeReport(script_.clicks[next_click_++]);
}

void SimulatedTablet::StartNextStroke() {
  stream_.clear();
  if (next_stroke_ < script_.strokes.size()) {
    const auto& stroke = script_.strokes[next_stroke_++];
    stream_.assign(stroke.begin(), stroke.end());
  }
  BeginStreamReportsWhenIdle();
}

void SimulatedTablet::Sent(std::size_t count) {
  outgoing_.erase(0, count);
  BeginStreamReportsWhenIdle();
}

void SimulatedTablet::BeginStreamReportsWhenIdle() {
  if (!outgoing_.empty()) return;
  for (std::size_t begun = 0; begun < reports_at_once_ && !stream_.empty(); ++begun) {
    const ScriptPoint report = stream_.front();
    stream_.pop_front();
    outgoing_ += EncodeReport(report);
    if (report.button == kStopButton) break;
  }
}

}  // namespace carvelin
