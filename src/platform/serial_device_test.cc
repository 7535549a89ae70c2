#include "platform/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "testing/test_directory.h"

namespace carvelin {
namespace {

TEST(SerialDeviceTest, OnlyATerminalLineWillDo) {
  const TemporaryDirectory directory;
  const std::string regular = directory.File("regular");
  std::ofstream(regular) << "not a tablet\n";
  int master = -1;
  int slave = -1;
  char slave_name[64];
  ASSERT_EQ(openpty(&master, &slave, slave_name, nullptr, nullptr), 0);
  struct Case {
    std::string device;
    std::optional<std::string> fault;
  };
  const Case cases[] = {
      {"/nonexistent/tablet", "No such file or directory"},
      {regular, "not a serial device"},
      {directory.path(), "not a serial device"},
      {"/dev/null", "not a serial device"},
      {slave_name, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SerialDeviceFault(c.device), c.fault) << c.device;
  close(slave);
  close(master);
}

}  // namespace
}  // namespace carvelin
