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
// Thrown by the trap when the port prompt must ask for the port again.
struct ResumeAtPortPrompt {};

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
// for a typing error. Likewise a tablet port that cannot be opened (missing,
// busy, no serial line) is named in one line under the port prompt, which
// asks again: nothing is lost yet, and the other port may be the right one.
class ErrorTrap {
 public:
  ErrorTrap(Display& display, Keyboard& keyboard, FileSystem& files, int& probe_count)
      : display_(display), keyboard_(keyboard), files_(files), probe_count_(probe_count) {}

  // Runs `operation` until it succeeds or the trap gives it up. A skipped
  // operation returns a value-initialised result.
  template <class Operation>
  auto Run(Operation&& operation) {
    return Attempt(std::forward<Operation>(operation), Resumes{});
  }

  // Runs the renaming to `new_name`, which may also resume at the new-name
  // prompt (ResumeAtNewNamePrompt) or, after the operator agreed to replace
  // it, delete the file of that name and try again.
  template <class Operation>
  void RunRename(Operation&& rename, const std::string& new_name) {
    Attempt(std::forward<Operation>(rename), {.rename_target = &new_name});
  }

  // Runs the renaming of `name`, a file kept beside the job, after the job:
  // a failure other than a drive not ready or a device error is named in
  // one line on the screen, and after a key the program goes on with the
  // file under its old name, for the job itself is safe.
  template <class Operation>
  void RunBesideTheJob(Operation&& rename, const std::string& name) {
    Attempt(std::forward<Operation>(rename), {.beside_job = &name});
  }

  // Runs the opening of the tablet's port, which may also resume at the port
  // prompt (ResumeAtPortPrompt) when the device cannot be opened.
  template <class Operation>
  void RunPortOpening(Operation&& open) {
    Attempt(std::forward<Operation>(open), {.port_prompt = true});
  }

 private:
  enum class Action { kRetry, kSkip };

  // Where the operation being run may resume besides at itself.
  struct Resumes {
    const std::string* rename_target = nullptr;  // the renaming's new-name prompt
    bool port_prompt = false;
    const std::string* beside_job = nullptr;  // a file that follows the job
  };

  template <class Operation>
  auto Attempt(Operation&& operation, Resumes resumes) {
    using Result = std::invoke_result_t<Operation&>;
    for (;;) {
      try {
        return operation();
      } catch (const PlatformError& failure) {
        if (Handle(failure, resumes) == Action::kSkip) return Result();
      }
    }
  }

  Action Handle(const PlatformError& failure, Resumes resumes);
  void ShowAt(int row, std::string_view message);
  void ShowAndResume(int row, std::string_view message);
  [[noreturn]] void ShowAndAskAgain(std::string_view message);
  [[noreturn]] void ShowAndAskForThePortAgain(const PlatformError& failure);
  void ReplaceDialogue(const std::string& new_name);
  void ShowKeptName(const std::string& name, const PlatformError& failure);
  static void RequireRenaming(const PlatformError& failure, Resumes resumes);

  Display& display_;
  Keyboard& keyboard_;
  FileSystem& files_;
  int& probe_count_;
};

}  // namespace carvelin
