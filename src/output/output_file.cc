#include "output/output_file.h"

#include <string>

#include "platform/keyboard.h"
#include "text/screen_lines.h"

namespace carvelin {
namespace {

// One attempt at a new name; false when the trap sends the operator back
// to type another.
bool RenameTo(const std::string& new_name, FileSystem& files, ErrorTrap& trap) {
  try {
    trap.RunRename([&] { files.Rename(OutputFile::kName, new_name); }, new_name);
    return true;
  } catch (const ResumeAtNewNamePrompt&) {
    return false;
  }
}

}  // namespace

void OutputFile::Open() {
  trap_.Run([this] { return files_.KeepAsBackup(kName, kBackupName); });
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
