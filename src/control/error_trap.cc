#include "control/error_trap.h"

#include "output/screen_lines.h"

namespace carvelin {

void ErrorTrap::ShowAt(int row, const char* message) {
  display_.MoveCursor(row, 1);
  display_.Beep();
  PrintLine(display_, message);
  keyboard_.WaitForKey();
}

// The rename resume places make sense only inside the renaming; elsewhere
// the same codes end the program like any failure the trap does not list.
void ErrorTrap::RequireRenaming(const PlatformError& failure, const std::string* rename_target) {
  if (rename_target == nullptr) throw failure;
}

void ErrorTrap::ReplaceDialogue(const std::string& new_name) {
  PrintLine(display_, "");
  PrintLine(display_, "FILE ALREADY EXISTS");
  PrintLine(display_, "");
  PrintLine(display_, "Do you want to replace old file? (Y/N)");
  PrintLine(display_, "WARNING - OLD FILE WILL BE DELETED");
  if (keyboard_.ReadAnswerLine() != "y") throw ResumeAtNewNamePrompt{};
  files_.Delete(new_name);
}

ErrorTrap::Action ErrorTrap::Handle(const PlatformError& failure,
                                    const std::string* rename_target) {
  switch (failure.code()) {
    case kFileAlreadyExists:
      RequireRenaming(failure, rename_target);
      ReplaceDialogue(*rename_target);
      return Action::kRetry;
    case kDeviceIoError:
      display_.Beep();
      display_.MoveCursor(Display::kRows, 1);
      PrintLine(display_, "Device I/O Error - Check digitizer - Press any key to continue");
      keyboard_.WaitForKey();
      return Action::kRetry;
    case kIllegalFunctionCall:
      ++probe_count_;
      return Action::kSkip;
    case kDiskNotReady:
      ShowAt(2, "Disk not ready - Check drive door - Press any key to resume.");
      return Action::kRetry;
    case kPathNotFound:
      RequireRenaming(failure, rename_target);
      ShowAt(2, "Path not found - Reenter Path/File - Press any key to resume.");
      throw ResumeAtNewNamePrompt{};
    case kFileNotFound:
      RequireRenaming(failure, rename_target);
      ShowAt(2, "File not found - Reenter filename - Press any key to resume.");
      throw ResumeAtNewNamePrompt{};
    case kRenameAcrossDisks:
      RequireRenaming(failure, rename_target);
      display_.Clear();
      PrintLine(display_, "You cannot rename a file across disks.  TRY AGAIN");
      PrintLine(display_, "Press any key to continue");
      keyboard_.WaitForKey();
      throw ResumeAtNewNamePrompt{};
    default:
      throw failure;
  }
}

}  // namespace carvelin
