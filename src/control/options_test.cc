#include "control/options.h"

#include <gtest/gtest.h>

namespace carvelin {
namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLineTest, DevicesDefaultToTheFirstTwoSerialPorts) {
  const auto line = ParseCommandLine({});
  ASSERT_TRUE(std::holds_alternative<RunRequest>(line));
  EXPECT_EQ(std::get<RunRequest>(line).devices.com1, "/dev/ttyS0");
  EXPECT_EQ(std::get<RunRequest>(line).devices.com2, "/dev/ttyS1");
  EXPECT_EQ(std::get<RunRequest>(line).named_devices, Arguments{});
}

TEST(CommandLineTest, NamesTheDevicesOfBothPortsInEitherForm) {
  const Arguments lines[] = {
      {"--com2", "/dev/pts/4", "--com1", "/dev/ttyUSB0"},
      {"--com1=/dev/ttyUSB0", "--com2=/dev/pts/4"},
      {"--com2=/dev/pts/4", "--com1", "/dev/ttyUSB0"},
      {"--com1", "/dev/ttyS3", "--com2", "/dev/pts/4", "--com1=/dev/ttyUSB0"},
  };
  for (const auto& arguments : lines) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const auto line = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<RunRequest>(line));
    const RunRequest& run = std::get<RunRequest>(line);
    EXPECT_EQ(run.devices.com1, "/dev/ttyUSB0");
    EXPECT_EQ(run.devices.com2, "/dev/pts/4");
  }
  const auto named = ParseCommandLine({"--com2=/dev/pts/4", "--com1", "/dev/ttyUSB0"});
  EXPECT_EQ(std::get<RunRequest>(named).named_devices, (Arguments{"/dev/pts/4", "/dev/ttyUSB0"}));
}

TEST(CommandLineTest, HelpAndVersionInAnyOrderAndForm) {
  for (const Arguments& arguments :
       {Arguments{"--help"}, {"-h"}, {"--version", "--help"}, {"-hV"}, {"-V", "-h"},
        {"--com1", "/dev/x", "-h"}}) {
    EXPECT_TRUE(std::holds_alternative<HelpRequest>(ParseCommandLine(arguments)))
        << ::testing::PrintToString(arguments);
  }
  for (const Arguments& arguments : {Arguments{"--version"}, {"-V"}, {"--com2=/dev/x", "-V"}}) {
    EXPECT_TRUE(std::holds_alternative<VersionRequest>(ParseCommandLine(arguments)))
        << ::testing::PrintToString(arguments);
  }
}

TEST(CommandLineTest, AnErrorWinsWhereverItStands) {
  const std::pair<Arguments, std::string> errors[] = {
      {{"--baud", "9600"}, "unknown option --baud"},
      {{"--version", "--bogus"}, "unknown option --bogus"},
      {{"--bogus", "--version"}, "unknown option --bogus"},
      {{"--help", "-x"}, "unknown option -x"},
      {{"-Vq"}, "unknown option -q"},
      {{"--com1"}, "--com1 needs a device"},
      {{"--com2="}, "--com2 needs a device"},
      {{"--help=yes"}, "--help takes no value"},
      {{"/dev/ttyS0"}, "unexpected argument /dev/ttyS0"},
      {{"-h", "-"}, "unexpected argument -"},
      {{"--", "--help"}, "unexpected argument --help"},
      {{"--com1", "/dev/x", "extra", "--bogus"}, "unexpected argument extra"},
  };
  for (const auto& [arguments, message] : errors) {
    const auto line = ParseCommandLine(arguments);
    ASSERT_TRUE(std::holds_alternative<UsageError>(line)) << ::testing::PrintToString(arguments);
    EXPECT_EQ(std::get<UsageError>(line).message, message);
  }
}

}  // namespace
}  // namespace carvelin
