#include "trap/error_trap.h"

#include <algorithm>
#include <string>

#include "text/screen_lines.h"

namespace carvelin {
namespace {

constexpr int kMessageRow = 2;

// `message` with blanks to the end of the row, so that nothing of what the
// row held before stands after it.
std::string WholeRow(std::string_view message) {
  std::string row(message);
  if (row.size() < Display::kColumns) row.resize(Display::kColumns, ' ');
  return row;
}

// The codes with which the file system refuses a name for a reason that
// the new name alone explains.
bool IsRefusedName(int code) {
  return code == kBadFileName || code == kPermissionDenied || code == kPathFileAccessError;
}

}  // namespace

void ErrorTrap::ShowAt(int row, std::string_view message) {
  display_.MoveCursor(row, 1);
  display_.Beep();
  display_.Print(WholeRow(message));
}

// The cursor returns to a pending wrap after the last column as to that
// column itself: the interface has no way to ask for the pending state.
void ErrorTrap::ShowAndResume(int row, std::string_view message) {
  const int cursor_row = display_.CursorRow();
  const int cursor_column = std::min(display_.Column() + 1, Display::kColumns);
  ShowAt(row, message);
  keyboard_.WaitForKey();
  display_.MoveCursor(cursor_row, cursor_column);
}

void ErrorTrap::ShowAndAskAgain(std::string_view message) {
  ShowAt(kMessageRow, message);
  display_.NewLine();
  keyboard_.WaitForKey();
  throw ResumeAtNewNamePrompt{};
}

// The rename resume places make sense only inside the renaming; elsewhere
// the same codes end the program like any failure the trap does not list.
void ErrorTrap::RequireRenaming(const PlatformError& failure, Resumes resumes) {
  if (resumes.rename_target == nullptr) throw failure;
}

// The line goes under the answer, where the port prompt then asks again,
// as it does after an answer it does not list.
void ErrorTrap::ShowAndAskForThePortAgain(const PlatformError& failure) {
  display_.Beep();
  PrintLine(display_, RowWithMiddleCut(StandardMessage(failure.code()) + ": ", failure.detail(), ""));
  throw ResumeAtPortPrompt{};
}

// The deletion runs through the trap like the renaming it serves: a drive
// not ready is retried, and a file that may not be deleted is named and
// another name asked for.
void ErrorTrap::ReplaceDialogue(const std::string& new_name) {
  PrintLine(display_, "");
  PrintLine(display_, "FILE ALREADY EXISTS");
  PrintLine(display_, "");
  PrintLine(display_, "Do you want to replace old file? (Y/N)");
  PrintLine(display_, "WARNING - OLD FILE WILL BE DELETED");
  if (keyboard_.ReadAnswerLine() != "y") throw ResumeAtNewNamePrompt{};
  Attempt([&] { files_.Delete(new_name); }, {.rename_target = &new_name});
}

void ErrorTrap::ShowKeptName(const std::string& name, const PlatformError& failure) {
  display_.Beep();
  PrintLine(display_, RowWithMiddleCut(name + " kept its name: ", failure.reason(), " - Press any key"));
  keyboard_.WaitForKey();
}

ErrorTrap::Action ErrorTrap::Handle(const PlatformError& failure, Resumes resumes) {
  if (resumes.beside_job != nullptr && failure.code() != kDiskNotReady &&
      failure.code() != kDeviceIoError) {
    ShowKeptName(*resumes.beside_job, failure);
    return Action::kSkip;
  }
  switch (failure.code()) {
    case kFileAlreadyExists:
      RequireRenaming(failure, resumes);
      ReplaceDialogue(*resumes.rename_target);
      return Action::kRetry;
    case kDeviceIoError:
      ShowAndResume(Display::kRows, "Device I/O Error - Check digitizer - Press any key to continue");
      return Action::kRetry;
    case kIllegalFunctionCall:
      ++probe_count_;
      return Action::kSkip;
    case kDiskNotReady:
      ShowAndResume(kMessageRow, "Disk not ready - Check drive door - Press any key to resume.");
      return Action::kRetry;
    case kPathNotFound:
      RequireRenaming(failure, resumes);
      ShowAndAskAgain("Path not found - Reenter Path/File - Press any key to resume.");
    case kFileNotFound:
      RequireRenaming(failure, resumes);
      ShowAndAskAgain("File not found - Reenter filename - Press any key to resume.");
    case kRenameAcrossDisks:
      RequireRenaming(failure, resumes);
      display_.Clear();
      PrintLine(display_, "You cannot rename a file across disks.  TRY AGAIN");
      PrintLine(display_, "Press any key to continue");
      keyboard_.WaitForKey();
      throw ResumeAtNewNamePrompt{};
    case kDeviceUnavailable:
      if (!resumes.port_prompt) throw failure;
      ShowAndAskForThePortAgain(failure);
    default:
      if (resumes.rename_target == nullptr || !IsRefusedName(failure.code())) throw failure;
      ShowAndAskAgain(failure.reason() + " - Reenter Path/File - Press any key to resume.");
  }
}

}  // namespace carvelin
