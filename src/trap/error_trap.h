#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/display.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"

namespace carvelin {

// Thrown by the trap when the renaming must go back to asking for a new name.
struct ResumeAtNewNamePrompt {};

// The one place where platform failures are handled. An operation run
// through the trap that fails is, by its error code, retried after the
// operator has been told what to do, skipped, or abandoned for the new-name
// prompt of the renaming; a failure the trap does not list propagates as the
// PlatformError it is and ends the program.
//
// A message is shown on a row of the whole screen, whatever the text window,
// and blanks the rest of that row. Before a retry the cursor goes back to
// where it stood, so that the screen of the failed operation goes on as if
// nothing had happened: no row scrolls and nothing is written below it.
// Inside the renaming, a new name that the file system refuses for a reason
// of its own (no permission, a directory, too long) is named on row 2 and
// asked for again: ending the run there would lose the operator's alignment
// for a typing error.
class ErrorTrap {
 public:
  ErrorTrap(Display& display, Keyboard& keyboard, FileSystem& files, int& probe_count)
      : display_(display), keyboard_(keyboard), files_(files), probe_count_(probe_count) {}

  // Runs `operation` until it succeeds or the trap gives it up. A skipped
  // operation returns a value-initialised result.
  template <class Operation>
  auto Run(Operation&& operation) {
    return Attempt(std::forward<Operation>(operation), nullptr);
  }

  // Runs the renaming to `new_name`, which may also resume at the new-name
  // prompt (ResumeAtNewNamePrompt) or, after the operator agreed to replace
  // it, delete the file of that name and try again.
  template <class Operation>
  void RunRename(Operation&& rename, const std::string& new_name) {
    Attempt(std::forward<Operation>(rename), &new_name);
  }

 private:
  enum class Action { kRetry, kSkip };

  template <class Operation>
  auto Attempt(Operation&& operation, const std::string* rename_target) {
    using Result = std::invoke_result_t<Operation&>;
    for (;;) {
      try {
        return operation();
      } catch (const PlatformError& failure) {
        if (Handle(failure, rename_target) == Action::kSkip) return Result();
      }
    }
  }

  Action Handle(const PlatformError& failure, const std::string* rename_target);
  void ShowAt(int row, std::string_view message);
  void ShowAndResume(int row, std::string_view message);
  [[noreturn]] void ShowAndAskAgain(std::string_view message);
  void ReplaceDialogue(const std::string& new_name);
  static void RequireRenaming(const PlatformError& failure, const std::string* rename_target);

  Display& display_;
  Keyboard& keyboard_;
  FileSystem& files_;
  int& probe_count_;
};

}  // namespace carvelin
