#include "tablet/silent_tablet.h"

#include <string_view>

#include "platform/display.h"
#include "platform/serial_port.h"
#include "text/screen_lines.h"

namespace carvelin {
namespace {

constexpr std::string_view kBefore = "No answer on ";
constexpr std::string_view kAfter = ": check cable, port and tablet power. Ctrl-C quits.";

}  // namespace

std::string SilentTabletNotice(const std::string& device) {
  return RowWithMiddleCut(kBefore, device, kAfter);
}

void AwaitTabletAnswer(SerialPort& port, Display& display, const std::string& device) {
  if (port.WaitForInput(kSilentTabletNoticeDelay)) return;
  display.MoveCursor(Display::kRows, 1);
  display.Print(SilentTabletNotice(device));
}

}  // namespace carvelin
