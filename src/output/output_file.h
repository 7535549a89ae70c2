#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "text/line_writer.h"
#include "trap/error_trap.h"

namespace carvelin {

// The ending of a job's attributes file, named after the job: what the
// operator entered on the live page about its features.
inline constexpr std::string_view kAttributesEnding = ".attributes.csv";
// The ending of a job's points file, named after it: the control points
// that place it on the map, in the format of QGIS's georeferencer.
inline constexpr std::string_view kPointsEnding = ".points";
// The endings of the files that the companion programs keep beside a job,
// named after it: they follow the job when it is renamed or kept as the
// backup.
inline constexpr std::string_view kFilesBesideTheJob[] = {kAttributesEnding, kPointsEnding};

class Display;
class Keyboard;

// The job's output file. Each job creates it anew under the default name.
// What is written is held until Flush(), which the writers call at the end
// of every record, so a record reaches the disk in one write; that write
// runs through the error trap, so a drive that is not ready gets the same
// record again once the operator has seen to it.
class OutputFile : public TextOutput {
 public:
  // The name every job writes to; the renaming offers it as "Carvelin.Asc",
  // which on this case-sensitive file system is the same file.
  static constexpr const char* kName = "Carvelin.asc";
  // Where the opening keeps a previous job's file that was not renamed, so
  // that starting again after a crash or a power cut loses nothing.
  static constexpr const char* kBackupName = "Carvelin.asc~";

  OutputFile(FileSystem& files, ErrorTrap& trap) : files_(files), trap_(trap) {}

  // Creates the file anew; a previous job's file of that name that holds
  // anything is first kept as the backup, replacing an older one.
  void Open();
  void Write(std::string_view text) override;
  void EndLine() override;
  int Column() const override { return column_; }
  void Flush() override;
  // Flushes what is held, then closes.
  void Close();

 private:
  FileSystem& files_;
  ErrorTrap& trap_;
  std::unique_ptr<WritableFile> file_;
  std::string held_;
  int column_ = 0;
};

// The rename question after a finished job, and the renaming with its
// dialogues. An empty new name leaves the file as it is.
void AskToRename(Display& display, Keyboard& keyboard, FileSystem& files, ErrorTrap& trap);

}  // namespace carvelin
