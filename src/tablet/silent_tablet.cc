#include "tablet/silent_tablet.h"

#include <string_view>

#include "platform/display.h"
#include "platform/serial_port.h"
#include "platform/utf8.h"

namespace carvelin {
namespace {

constexpr std::string_view kBefore = "No answer on ";
constexpr std::string_view kAfter = ": check cable, port and tablet power. Ctrl-C quits.";
constexpr std::string_view kCut = "...";

// The end of `device`, cut at a character, in at most `room` bytes.
std::string DeviceEnd(const std::string& device, std::size_t room) {
  if (device.size() <= room) return device;
  std::size_t from = device.size() - (room - kCut.size());
  while (from < device.size() && IsUtf8Continuation(device[from])) ++from;
  return std::string(kCut) + device.substr(from);
}

}  // namespace

std::string SilentTabletNotice(const std::string& device) {
  const std::size_t room = Display::kColumns - kBefore.size() - kAfter.size();
  return std::string(kBefore) + DeviceEnd(device, room) + std::string(kAfter);
}

void AwaitTabletAnswer(SerialPort& port, Display& display, const std::string& device) {
  if (port.WaitForInput(kSilentTabletNoticeDelay)) return;
  display.MoveCursor(Display::kRows, 1);
  display.Print(SilentTabletNotice(device));
}

}  // namespace carvelin
