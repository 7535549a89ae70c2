#include "testing/fake_platform.h"

#include <gtest/gtest.h>

#include "platform/error.h"

namespace carvelin {
namespace {

using Operation = FakeFileSystem::Operation;

int CodeOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const PlatformError& e) {
    return e.code();
  }
  return 0;
}

TEST(FakeFileSystemTest, FailsTheChosenCallsAndChangesNothingThen) {
  FakeFileSystem files;
  auto file = files.Create("a");
  files.FailOn(Operation::kWrite, kDiskNotReady, /*times=*/1, /*skip=*/1);
  files.FailOn(Operation::kWrite, kDiskFull, /*times=*/2);
  const auto write = [&] { file->Write("x"); };
  // The first write passes, the second finds the drive not ready, the
  // failures queued behind it follow in order, and then writes pass again.
  EXPECT_EQ(CodeOf(write), 0);
  EXPECT_EQ(CodeOf(write), kDiskNotReady);
  EXPECT_EQ(CodeOf(write), kDiskFull);
  EXPECT_EQ(CodeOf(write), kDiskFull);
  EXPECT_EQ(CodeOf(write), 0);
  EXPECT_EQ(files.Contents("a"), "xx");
}

TEST(FakeFileSystemTest, RecordsWhatWasCreatedRenamedAndDeleted) {
  FakeFileSystem files;
  files.MakeDirectory("maps");
  files.Create("a");
  files.Rename("a", "maps/b");
  files.Create("c");
  files.Delete("c");
  EXPECT_EQ(files.journal(),
            (std::vector<std::string>{"create a", "rename a maps/b", "create c", "delete c"}));
  EXPECT_EQ(CodeOf([&] { files.Rename("maps/b", "nowhere/b"); }), kPathNotFound);
  EXPECT_EQ(CodeOf([&] { files.Rename("gone", "x"); }), kFileNotFound);
  files.Create("x");
  EXPECT_EQ(CodeOf([&] { files.Rename("maps/b", "x"); }), kFileAlreadyExists);
  EXPECT_TRUE(files.Exists("maps/b"));
}

TEST(ScriptedSerialPortTest, AReceiveErrorFailsTheReadOfItsByteOnly) {
  ScriptedSerialPort port;
  port.Receive("a");
  port.ReceiveError();
  port.Receive("bc");
  EXPECT_EQ(port.ReadByte(), 'a');
  EXPECT_EQ(CodeOf([&] { port.ReadByte(); }), kDeviceIoError);
  EXPECT_EQ(port.ReadByte(), 'c');
  EXPECT_THROW(port.ReadByte(), ScriptEnded);
}

}  // namespace
}  // namespace carvelin
