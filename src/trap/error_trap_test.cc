#include "trap/error_trap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testing/fake_platform.h"
#include "testing/trap_test_fixture.h"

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

// Opening the tablet's port: a device that cannot be opened is named in
// one line where the cursor stands and the port asked for again; any other
// failure there is handled as anywhere else.
TEST_F(ErrorTrapTest, AtThePortPromptAnUnavailableDeviceIsNamedAndAskedForAgain) {
  display_.Print("       Enter 1 for COM1 or 2 for COM2:2");
  display_.NewLine();
  EXPECT_THROW(trap_.RunPortOpening([] {
    throw PlatformError(kDeviceUnavailable, "/dev/ttyS1: No such file or directory", "No such file or directory");
  }), ResumeAtPortPrompt);
  EXPECT_EQ(display_.screen().RowText(2), "Device unavailable: /dev/ttyS1: No such file or directory");
  EXPECT_EQ(display_.screen().row(), 3);
  EXPECT_EQ(display_.beeps(), 1);
  try {
    trap_.RunPortOpening([] { throw PlatformError(kSystemError, "ioctl"); });
    ADD_FAILURE() << "a system error did not end the run";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.code(), kSystemError);
  }
}

// Where the program goes on after the trap.
enum class Resume { kRetried, kSkipped, kNewNamePrompt, kEnded };

// A screen in use: every row written, the cursor after a prompt on row 10.
class UsedScreen {
 public:
  static constexpr int kCursorRow = 10;
  static constexpr int kCursorColumn = 9;

  static std::string RowText(int row) { return "screen row " + std::to_string(row); }
  static void Fill(FakeDisplay& display) {
    for (int row = 1; row <= Display::kRows; ++row) {
      display.MoveCursor(row, 1);
      display.Print(RowText(row));
    }
    display.MoveCursor(kCursorRow, kCursorColumn);
  }
  // The rows as filled, with `changed` ones in their place.
  static std::string With(const std::map<int, std::string>& changed, bool cleared = false) {
    std::string text;
    for (int row = 1; row <= Display::kRows; ++row) {
      const auto it = changed.find(row);
      text += (it != changed.end() ? it->second : cleared ? "" : RowText(row)) + "\n";
    }
    return text;
  }
};

struct TrapCase {
  const char* what;
  PlatformError failure;
  bool renaming;  // run as the renaming to "old.asc", which exists
  std::string keys;
  std::string screen;
  Resume resume;
  int cursor_row;
  int cursor_columns_before;
  int beeps;
};

std::vector<TrapCase> TrapCases() {
  using S = UsedScreen;
  const int row = S::kCursorRow;
  const int before = S::kCursorColumn - 1;
  const std::string unchanged = S::With({});
  const std::string dialogue_y = S::With({{11, "FILE ALREADY EXISTS"},
                                          {13, "Do you want to replace old file? (Y/N)"},
                                          {14, "WARNING - OLD FILE WILL BE DELETED"},
                                          {15, "ycreen row 15"}});
  std::string dialogue_no = dialogue_y;
  dialogue_no.replace(dialogue_no.find("ycreen"), 1, "Y");
  return {
      {"58 answered y", PlatformError(kFileAlreadyExists), true, "y\r", dialogue_y,
       Resume::kRetried, 16, 0, 0},
      {"58 answered Y", PlatformError(kFileAlreadyExists), true, "Y\r", dialogue_no,
       Resume::kNewNamePrompt, 16, 0, 0},
      {"57", PlatformError(kDeviceIoError), false, "k",
       S::With({{25, MessageRow("Device I/O Error - Check digitizer - Press any key to continue")}}),
       Resume::kRetried, row, before, 1},
      {"57 in the renaming", PlatformError(kDeviceIoError), true, "k",
       S::With({{25, MessageRow("Device I/O Error - Check digitizer - Press any key to continue")}}),
       Resume::kRetried, row, before, 1},
      {"5", PlatformError(kIllegalFunctionCall), false, "", unchanged, Resume::kSkipped, row,
       before, 0},
      {"71", PlatformError(kDiskNotReady), false, "k",
       S::With({{2, MessageRow("Disk not ready - Check drive door - Press any key to resume.")}}),
       Resume::kRetried, row, before, 1},
      {"71 in the renaming", PlatformError(kDiskNotReady), true, "k",
       S::With({{2, MessageRow("Disk not ready - Check drive door - Press any key to resume.")}}),
       Resume::kRetried, row, before, 1},
      {"76", PlatformError(kPathNotFound), true, "k",
       S::With({{2, MessageRow("Path not found - Reenter Path/File - Press any key to resume.")}}),
       Resume::kNewNamePrompt, 3, 0, 1},
      {"53", PlatformError(kFileNotFound), true, "k",
       S::With({{2, MessageRow("File not found - Reenter filename - Press any key to resume.")}}),
       Resume::kNewNamePrompt, 3, 0, 1},
      {"74", PlatformError(kRenameAcrossDisks), true, "k",
       S::With({{1, "You cannot rename a file across disks.  TRY AGAIN"},
                {2, "Press any key to continue"}},
               true),
       Resume::kNewNamePrompt, 3, 0, 0},
      {"a directory as the new name", PlatformError(kPathFileAccessError, "old.asc", "Is a directory"),
       true, "k",
       S::With({{2, MessageRow("Is a directory - Reenter Path/File - Press any key to resume.")}}),
       Resume::kNewNamePrompt, 3, 0, 1},
      {"a name too long", PlatformError(kBadFileName, "old.asc", "File name too long"), true, "k",
       S::With({{2, MessageRow("File name too long - Reenter Path/File - Press any key to resume.")}}),
       Resume::kNewNamePrompt, 3, 0, 1},
      {"no permission", PlatformError(kPermissionDenied), true, "k",
       S::With({{2, MessageRow("Permission denied - Reenter Path/File - Press any key to resume.")}}),
       Resume::kNewNamePrompt, 3, 0, 1},
      {"a name refused outside the renaming", PlatformError(kPathFileAccessError), false, "",
       unchanged, Resume::kEnded, row, before, 0},
      {"61", PlatformError(kDiskFull), false, "", unchanged, Resume::kEnded, row, before, 0},
      {"61 in the renaming", PlatformError(kDiskFull), true, "", unchanged, Resume::kEnded, row,
       before, 0},
      {"69", PlatformError(kCommBufferOverflow), false, "", unchanged, Resume::kEnded, row, before,
       0},
      {"51", PlatformError(kSystemError), true, "", unchanged, Resume::kEnded, row, before, 0},
  };
}

// Runs an operation that fails once with `failure` through the trap.
Resume RunFailingOnce(ErrorTrap& trap, const TrapCase& c, int& calls) {
  const auto operation = [&] {
    if (++calls == 1) throw c.failure;
    return calls;
  };
  try {
    if (c.renaming) {
      trap.RunRename(operation, "old.asc");
      return calls == 2 ? Resume::kRetried : Resume::kSkipped;
    }
    const int result = trap.Run(operation);
    return result == 2 ? Resume::kRetried : result == 0 ? Resume::kSkipped : Resume::kEnded;
  } catch (const ResumeAtNewNamePrompt&) {
    return Resume::kNewNamePrompt;
  } catch (const PlatformError& failure) {
    EXPECT_EQ(failure.code(), c.failure.code());
    return Resume::kEnded;
  }
}

TEST(ErrorTrapTableTest, EveryCodeShowsItsMessageAtItsRowWaitsAndResumes) {
  for (const TrapCase& c : TrapCases()) {
    SCOPED_TRACE(c.what);
    FakeDisplay display;
    ScriptedKeys keys(c.keys);
    LineKeyboard keyboard(keys, display);
    FakeFileSystem files;
    files.PutFile("old.asc", "kept");
    int probe_count = 1;
    ErrorTrap trap(display, keyboard, files, probe_count);
    UsedScreen::Fill(display);

    int calls = 0;
    EXPECT_EQ(RunFailingOnce(trap, c, calls), c.resume);
    EXPECT_EQ(display.Text(), c.screen);
    EXPECT_EQ(display.CursorRow(), c.cursor_row);
    EXPECT_EQ(display.Column(), c.cursor_columns_before);
    EXPECT_EQ(display.beeps(), c.beeps);
    EXPECT_TRUE(keys.finished());
    EXPECT_EQ(probe_count, c.failure.code() == kIllegalFunctionCall ? 2 : 1);
    EXPECT_EQ(files.Exists("old.asc"), c.keys != "y\r");
  }
}

// In a mode's scrolling window the cursor stands on the window's last row:
// a line end after the message would scroll the window, and the rows
// between the message and the window would be written over.
TEST(ErrorTrapTableTest, RetriedFailuresMoveNoRowOfANarrowTextWindow) {
  for (const int code : {kDeviceIoError, kDiskNotReady}) {
    SCOPED_TRACE(code);
    FakeDisplay display;
    ScriptedKeys keys("kk");
    LineKeyboard keyboard(keys, display);
    FakeFileSystem files;
    int probe_count = 1;
    ErrorTrap trap(display, keyboard, files, probe_count);
    UsedScreen::Fill(display);
    display.SetTextWindow(4, 20);
    display.MoveCursor(20, 1);
    display.Print("Point number 7");
    int calls = 0;
    trap.Run([&] {
      if (++calls < 3) throw PlatformError(code);
    });
    display.Print(" done");
    const int message_row = code == kDeviceIoError ? 25 : 2;
    const std::string message = code == kDeviceIoError
        ? "Device I/O Error - Check digitizer - Press any key to continue"
        : "Disk not ready - Check drive door - Press any key to resume.";
    EXPECT_EQ(display.Text(),
              UsedScreen::With({{message_row, MessageRow(message)}, {20, "Point number 7 done"}}));
    EXPECT_EQ(display.beeps(), 2);
  }
}

}  // namespace
}  // namespace carvelin
