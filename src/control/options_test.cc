#include "control/options.h"

#include <gtest/gtest.h>

namespace carvelin {
namespace {

TEST(CommandLineTest, DevicesDefaultToTheFirstTwoSerialPorts) {
  const auto line = ParseCommandLine({});
  ASSERT_TRUE(std::holds_alternative<RunRequest>(line));
  EXPECT_EQ(std::get<RunRequest>(line).devices.com1, "/dev/ttyS0");
  EXPECT_EQ(std::get<RunRequest>(line).devices.com2, "/dev/ttyS1");
}

TEST(CommandLineTest, NamesTheDevicesOfBothPorts) {
  const auto line = ParseCommandLine({"--com2", "/dev/pts/4", "--com1", "/dev/ttyUSB0"});
  ASSERT_TRUE(std::holds_alternative<RunRequest>(line));
  EXPECT_EQ(std::get<RunRequest>(line).devices.com1, "/dev/ttyUSB0");
  EXPECT_EQ(std::get<RunRequest>(line).devices.com2, "/dev/pts/4");
}

TEST(CommandLineTest, HelpVersionAndErrors) {
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(ParseCommandLine({"--help"})));
  EXPECT_TRUE(std::holds_alternative<VersionRequest>(ParseCommandLine({"--version"})));
  const std::pair<std::vector<std::string>, std::string> errors[] = {
      {{"--baud", "9600"}, "unknown option --baud"},
      {{"--com1"}, "--com1 needs a device"},
      {{"/dev/ttyS0"}, "unknown option /dev/ttyS0"},
  };
  for (const auto& [arguments, message] : errors) {
    const auto line = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(line));
    EXPECT_EQ(std::get<UsageError>(line).message, message);
  }
}

}  // namespace
}  // namespace carvelin
