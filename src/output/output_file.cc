#include "output/output_file.h"

#include <string>

#include "platform/keyboard.h"
#include "text/screen_lines.h"

namespace carvelin {
namespace {

// The files beside the job take its new name with it. One that cannot
// (its new name is taken) keeps its old one, and is never put in the place
// of another's.
void TakeAlongTheFilesBesideTheJob(const std::string& new_name, FileSystem& files, ErrorTrap& trap) {
  for (const std::string_view ending : kFilesBesideTheJob) {
    const std::string name = OutputFile::kName + std::string(ending);
    if (!files.Exists(name)) continue;
    trap.RunBesideTheJob([&] { files.Rename(name, new_name + std::string(ending)); }, name);
  }
}

// One attempt at a new name; false when the trap sends the operator back
// to type another.
bool RenameTo(const std::string& new_name, FileSystem& files, ErrorTrap& trap) {
  try {
    trap.RunRename([&] { files.Rename(OutputFile::kName, new_name); }, new_name);
  } catch (const ResumeAtNewNamePrompt&) {
    return false;
  }
  TakeAlongTheFilesBesideTheJob(new_name, files, trap);
  return true;
}

// A backup's files beside it go with it: the older backup's, if the job
// kept now has none of its own, belonged to a job that is gone.
void BackUpTheFilesBesideTheJob(FileSystem& files, ErrorTrap& trap) {
  for (const std::string_view ending : kFilesBesideTheJob) {
    const std::string name = OutputFile::kName + std::string(ending);
    const std::string backup = OutputFile::kBackupName + std::string(ending);
    trap.Run([&] {
      if (!files.KeepAsBackup(name, backup) && files.Exists(backup)) files.Delete(backup);
    });
  }
}

}  // namespace

void OutputFile::Open() {
  if (trap_.Run([this] { return files_.KeepAsBackup(kName, kBackupName); })) {
    BackUpTheFilesBesideTheJob(files_, trap_);
  }
  file_ = trap_.Run([this] { return files_.Create(kName); });
  column_ = 0;
}

void OutputFile::Write(std::string_view text) {
  held_ += text;
  column_ += static_cast<int>(text.size());
}

void OutputFile::EndLine() {
  held_ += "\r\n";
  column_ = 0;
}

void OutputFile::Flush() {
  if (held_.empty()) return;
  trap_.Run([this] { file_->Write(held_); });
  held_.clear();
}

void OutputFile::Close() {
  Flush();
  trap_.Run([this] { file_->Close(); });
  file_.reset();
}

void AskToRename(Display& display, Keyboard& keyboard, FileSystem& files, ErrorTrap& trap) {
  display.Clear();
  display.Print("Rename Carvelin.Asc output file? (Y/N)");
  const std::string answer = keyboard.ReadAnswerLine();
  if (answer != "Y" && answer != "y") return;
  for (;;) {
    display.Print("Enter New Filename.Ext");
    const std::string new_name = keyboard.ReadAnswerLine();
    // An empty name is the operator's way out: the file keeps its name.
    if (new_name.empty() || RenameTo(new_name, files, trap)) return;
  }
}

}  // namespace carvelin
