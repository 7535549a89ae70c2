#include "control/options.h"

#include <gtest/gtest.h>

namespace carvelin {
namespace {

using Arguments = std::vector<std::string>;

TEST(DigitizerCommandLineTest, DevicesDefaultToTheFirstTwoSerialPorts) {
  const RunRequest run = ParseCommandLine({});
  EXPECT_FALSE(run.answer);
  EXPECT_EQ(run.devices.com1, "/dev/ttyS0");
  EXPECT_EQ(run.devices.com2, "/dev/ttyS1");
  EXPECT_EQ(run.named_devices, Arguments{});
}

TEST(DigitizerCommandLineTest, NamesTheDevicesOfBothPortsInEitherForm) {
  const Arguments lines[] = {
      {"--com2", "/dev/pts/4", "--com1", "/dev/ttyUSB0"},
      {"--com1=/dev/ttyUSB0", "--com2=/dev/pts/4"},
      {"--com2=/dev/pts/4", "--com1", "/dev/ttyUSB0"},
      {"--com1", "/dev/ttyS3", "--com2", "/dev/pts/4", "--com1=/dev/ttyUSB0"},
  };
  for (const auto& arguments : lines) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const RunRequest run = ParseCommandLine(arguments);
    EXPECT_FALSE(run.answer);
    EXPECT_EQ(run.devices.com1, "/dev/ttyUSB0");
    EXPECT_EQ(run.devices.com2, "/dev/pts/4");
  }
  const RunRequest named = ParseCommandLine({"--com2=/dev/pts/4", "--com1", "/dev/ttyUSB0"});
  EXPECT_EQ(named.named_devices, (Arguments{"/dev/pts/4", "/dev/ttyUSB0"}));
}

// The digitizer takes no operand, and its faults end with its own usage.
TEST(DigitizerCommandLineTest, RefusesAStrayArgumentWithItsUsage) {
  const RunRequest run = ParseCommandLine({"--com1", "/dev/ttyUSB0", "/dev/ttyS0"});
  ASSERT_TRUE(run.answer);
  EXPECT_EQ(run.answer->status, 2);
  EXPECT_EQ(run.answer->err, "carvelin: unexpected argument /dev/ttyS0\n" + std::string(UsageText()));
}

}  // namespace
}  // namespace carvelin
