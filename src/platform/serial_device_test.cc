#include "platform/serial_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace carvelin {
namespace {

TEST(SerialDeviceTest, OnlyATerminalLineWillDo) {
  const std::filesystem::path directory = std::filesystem::temp_directory_path();
  const std::string regular = (directory / ("carvelin-serial-" + std::to_string(getpid()))).string();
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
      {directory.string(), "not a serial device"},
      {"/dev/null", "not a serial device"},
      {slave_name, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SerialDeviceFault(c.device), c.fault) << c.device;
  close(slave);
  close(master);
  std::remove(regular.c_str());
}

}  // namespace
}  // namespace carvelin
