#include "control/error_trap.h"

#include <gtest/gtest.h>

#include "control/trap_test_fixture.h"
#include "platform/fake_platform.h"

namespace carvelin {
namespace {

using ErrorTrapTest = TrapTest;

TEST_F(ErrorTrapTest, AnIllegalFunctionCallIsSkippedAndCounted) {
  int calls = 0;
  const int result = trap_.Run([&] {
    ++calls;
    throw PlatformError(kIllegalFunctionCall);
    return 7;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(probe_count_, 2);
  EXPECT_EQ(display_.Text(), std::string(25, '\n'));
}

TEST_F(ErrorTrapTest, RetriesUntilTheOperationSucceeds) {
  keys_.Type("ab");
  int calls = 0;
  const int result = trap_.Run([&] {
    if (++calls < 3) throw PlatformError(calls == 1 ? kDeviceIoError : kDiskNotReady);
    return calls;
  });
  EXPECT_EQ(result, 3);
  EXPECT_EQ(display_.beeps(), 2);
  EXPECT_TRUE(keys_.finished());
}

TEST_F(ErrorTrapTest, FailuresItDoesNotListEndTheRun) {
  for (const int code : {kCommBufferOverflow, kDiskFull, kBadFileName, kDeviceUnavailable}) {
    try {
      trap_.Run([code] { throw PlatformError(code); });
      ADD_FAILURE() << code;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), code);
    }
  }
  EXPECT_EQ(display_.beeps(), 0);
}

TEST_F(ErrorTrapTest, RenameFailuresOutsideTheRenamingEndTheRun) {
  for (const int code : {kFileAlreadyExists, kPathNotFound, kFileNotFound, kRenameAcrossDisks}) {
    try {
      trap_.Run([code] { throw PlatformError(code); });
      ADD_FAILURE() << code;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.code(), code);
    }
  }
  EXPECT_EQ(display_.Text(), std::string(25, '\n'));
}

}  // namespace
}  // namespace carvelin
