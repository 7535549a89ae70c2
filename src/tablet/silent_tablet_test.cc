#include "tablet/silent_tablet.h"

#include <gtest/gtest.h>

#include <string>

namespace carvelin {
namespace {

TEST(SilentTabletTest, TheNoticeNamesTheDeviceWithinTheRow) {
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/ttyS0", "No answer on /dev/ttyS0: check cable, port and tablet power. Ctrl-C quits."},
      {"/dev/ttyUSB0",
       "No answer on /dev/ttyUSB0: check cable, port and tablet power. Ctrl-C quits."},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0",
       "No answer on ...2R-if00-port0: check cable, port and tablet power. Ctrl-C quits."},
      {"/dev/serial/by-id/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "No answer on ...\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9: check cable, port and "
       "tablet power. Ctrl-C quits."},
  };
  for (const auto& [device, notice] : cases) EXPECT_EQ(SilentTabletNotice(device), notice);
}

}  // namespace
}  // namespace carvelin
