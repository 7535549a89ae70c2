#include "platform/posix_whole_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/interrupt.h"
#include "testing/test_directory.h"

namespace carvelin {
namespace {

class PosixWholeFilesTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return directory_.File(name); }

  void Put(const std::string& name, const std::string& bytes) const {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next step.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream contents;
    // A file that is missing or cannot be opened also yields an empty string.
    contents << in.rdbuf();
    return contents.str();
  }

  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The message of the FileError that `action` throws, with the directory
  // shown as "DIR"; empty when it throws none.
  std::string FailureOf(const std::function<void()>& action) const {
    try {
      // Exceptions of other types pass through and fail the test.
      action();
    } catch (const FileError& error) {
      std::string message = error.what();
      const std::string& path = directory_.path();
      for (auto at = message.find(path); at != std::string::npos; at = message.find(path)) {
        message.replace(at, path.size(), "DIR");
      }
      return message;
    }
    return "";
  }

  const TemporaryDirectory directory_;
  PosixWholeFiles files_;
};

// The file size limit of the process, as a full disk cuts a write short.
// SIGXFSZ keeps its action: ignoring it is the files' own business.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    // Lowers the soft limit alone: with the hard limit untouched, the destructor may raise it
    // again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_;
};

TEST_F(PosixWholeFilesTest, ReadsAWholeFileAndGivesTheSystemsReasonForWhatItCannotRead) {
  const std::string large(200000, 'x');
  Put("job.asc", large);
  EXPECT_EQ(files_.Read(Path("job.asc")), large);
  std::filesystem::create_directory(Path("maps"));
  EXPECT_EQ(FailureOf([&] { files_.Read(Path("maps")); }), "cannot read DIR/maps: Is a directory");
  EXPECT_EQ(FailureOf([&] { files_.Read(Path("none.asc")); }),
            "cannot read DIR/none.asc: No such file or directory");
  // A file that is not there at all is told apart from one that cannot be
  // read: an attributes file beside a job may well be missing.
  EXPECT_THROW(files_.Read(Path("none.asc")), MissingFileError);
  EXPECT_THROW(files_.Read(Path("none/none.asc")), MissingFileError);
  try {
    files_.Read(Path("maps"));
    ADD_FAILURE() << "read a directory";
  } catch (const MissingFileError&) {
    ADD_FAILURE() << "a directory taken for a missing file";
  } catch (const FileError&) {
  }
}

TEST_F(PosixWholeFilesTest, AFileThatMayBeMissingIsReadOnlyWhenItIsARegularOne) {
  Put("job.asc.attributes.csv", "rows");
  std::string read;
  const auto keep = [&read](std::string_view piece) { read += piece; };
  EXPECT_TRUE(files_.ReadFileIfThere(Path("job.asc.attributes.csv"), keep));
  EXPECT_EQ(read, "rows");
  EXPECT_FALSE(files_.ReadFileIfThere(Path("none.csv"), keep));
  EXPECT_FALSE(files_.ReadFileIfThere(Path(std::string(256, 'j')), keep));
  std::filesystem::create_directory(Path("maps"));
  EXPECT_EQ(FailureOf([&] { files_.ReadFileIfThere(Path("maps"), keep); }), "cannot read DIR/maps: Is a directory");
  // Nobody ever opens its other end: a wait would never end.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(FailureOf([&] { files_.ReadFileIfThere(Path("fifo"), keep); }),
            "cannot read DIR/fifo: a FIFO, not a regular file");
  EXPECT_EQ(read, "rows");
}

TEST_F(PosixWholeFilesTest, AWriteThatFailsHalfWayLeavesThePreviousFileAndNothingElse) {
  Put("map.svg", "previous");
  {
    // The limit must end with this block, or the later write in this test would meet it too. The
    // 5000 bytes fit in the writer's buffer, so the failure comes when that is written out.
    const FileSizeLimit limit(1000);
    EXPECT_EQ(FailureOf([&] { files_.Write(Path("map.svg"), std::string(5000, 's')); }),
              "cannot write DIR/map.svg: File too large");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
  EXPECT_EQ(Contents("map.svg"), "previous");
  files_.Write(Path("map.svg"), "new");
  EXPECT_EQ(Contents("map.svg"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
}

TEST_F(PosixWholeFilesTest, ReadsAFileOfAnySizeInPiecesThatMakeItWhole) {
  std::string bytes;
  // 65536 is no multiple of 26 (the remainder is 16), so a full piece lost or repeated would shift
  // the letters and break the comparison.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
  Put("big", bytes);
  std::string read;
  std::size_t pieces = 0;
  files_.ReadPieces(Path("big"), [&](std::string_view piece) {
    read += piece;
    ++pieces;
  });
  EXPECT_EQ(read, bytes);
  EXPECT_GT(pieces, 1u);
}

// An output written piece by piece takes its name only when committed.
TEST_F(PosixWholeFilesTest, AnOutputGivenUpLeavesThePreviousFileAndNothingElse) {
  Put("map.svg", "previous");
  {
    const auto writer = files_.Create(Path("map.svg"));
    writer->Write("new ");
    // Exceeds the 65536 bytes the writer gathers, so data has already reached the temporary file
    // when the writer is given up.
    writer->Write(std::string(200000, 'x'));
    EXPECT_EQ(Contents("map.svg"), "previous");
  }
  EXPECT_EQ(Contents("map.svg"), "previous");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
}

// A shapefile is three files and more, which GDAL writes into a staging
// directory: none is replaced while another can still fail.
TEST_F(PosixWholeFilesTest, FilesThatBelongTogetherAreReplacedOnlyWhenEveryOneIsComplete) {
  Put("map.shp", "old shp");
  Put("map.dbf", "old dbf");
  {
    const auto staging = files_.Stage(Path("map.shp"));
    // Being beside the output keeps the later renames within one file system.
    EXPECT_EQ(std::filesystem::path(staging->path()).parent_path(), directory_.path());
    std::ofstream(staging->path() + "/map.shp") << "new shp";
    // Given up before its commit, as when GDAL fails on the .dbf.
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"map.dbf", "map.shp"}));
  EXPECT_EQ(Contents("map.shp") + ", " + Contents("map.dbf"), "old shp, old dbf");
  {
    const auto staging = files_.Stage(Path("map.shp"));
    std::ofstream(staging->path() + "/map.shp") << "new shp";
    std::ofstream(staging->path() + "/map.dbf") << "new dbf";
    staging->Commit();
  }
  // The staging directory is gone after a commit too: its destructor removes it once its files
  // have moved out.
  EXPECT_EQ(Names(), (std::vector<std::string>{"map.dbf", "map.shp"}));
  EXPECT_EQ(Contents("map.shp") + ", " + Contents("map.dbf"), "new shp, new dbf");
}

// A file made to be new (the first of a series) never replaces one that
// another program made meanwhile, not even a symbolic link.
TEST_F(PosixWholeFilesTest, ANewFileTakesItsNameOnlyWhileNoFileHasIt) {
  const auto first = files_.Stage(Path("series.gpkg"));
  const auto second = files_.Stage(Path("series.gpkg"));
  std::ofstream(first->path() + "/series.gpkg") << "first";
  std::ofstream(second->path() + "/series.gpkg") << "second";
  EXPECT_TRUE(first->CommitNew());
  EXPECT_FALSE(second->CommitNew());
  EXPECT_EQ(Contents("series.gpkg"), "first");

  ASSERT_EQ(symlink("nowhere.gpkg", Path("linked.gpkg").c_str()), 0);
  const auto third = files_.Stage(Path("linked.gpkg"));
  std::ofstream(third->path() + "/linked.gpkg") << "third";
  EXPECT_FALSE(third->CommitNew());
  EXPECT_TRUE(std::filesystem::is_symlink(Path("linked.gpkg")));
  EXPECT_EQ(FailureOf([&] { files_.Stage(Path("empty.gpkg"))->CommitNew(); }),
            "cannot write DIR/empty.gpkg: No such file or directory");
}

TEST_F(PosixWholeFilesTest, ALinkIsReplacedItselfAndWhatItLeadsToIsLeftAlone) {
  Put("kept.svg", "kept");
  // The relative target is resolved from the link's own directory, not from the working directory.
  ASSERT_EQ(symlink("kept.svg", Path("symbolic.svg").c_str()), 0);
  ASSERT_EQ(link(Path("kept.svg").c_str(), Path("hard.svg").c_str()), 0);
  files_.Write(Path("symbolic.svg"), "through the symbolic link");
  files_.Write(Path("hard.svg"), "through the hard link");
  // Writing in place through either link would have changed these bytes.
  EXPECT_EQ(Contents("kept.svg"), "kept");
  EXPECT_FALSE(std::filesystem::is_symlink(Path("symbolic.svg")));
  EXPECT_EQ(Contents("symbolic.svg"), "through the symbolic link");
  EXPECT_EQ(Contents("hard.svg"), "through the hard link");
}

TEST_F(PosixWholeFilesTest, AReplacedFileKeepsItsPermissions) {
  Put("private.svg", "old");
  // Differs from the 0644 that a new file gets under the common umask of 022, so a pass there
  // shows that the mode was carried over.
  ASSERT_EQ(chmod(Path("private.svg").c_str(), 0640), 0);
  files_.Write(Path("private.svg"), "new");
  struct stat status;
  ASSERT_EQ(stat(Path("private.svg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(PosixWholeFilesTest, ANameThatCannotTakeTheFileLeavesNoFileBehind) {
  std::filesystem::create_directory(Path("map.svg"));
  // The temporary file is created and filled here, and only the rename onto the directory fails.
  // In the next case the temporary file itself cannot be created, so the message says "create".
  EXPECT_EQ(FailureOf([&] { files_.Write(Path("map.svg"), "picture"); }),
            "cannot write DIR/map.svg: Is a directory");
  EXPECT_EQ(FailureOf([&] { files_.Write(Path("none/map.svg"), "picture"); }),
            "cannot create DIR/none/map.svg: No such file or directory");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
  EXPECT_TRUE(std::filesystem::is_empty(Path("map.svg")));
}

// A picture reads its input twice: a FIFO gives its bytes once, and a
// file renamed over between the readings is not the one read first.
TEST_F(PosixWholeFilesTest, AnInputReadAgainIsTheSameInputEachTime) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>('a' + i % 26);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(Path("fifo"), std::ios::binary) << bytes; });
  const auto fifo = files_.Reread(Path("fifo"));
  for (int pass = 0; pass < 2; ++pass) {
    std::string read;
    fifo->ReadPieces([&](std::string_view piece) { read += piece; });
    EXPECT_EQ(read, bytes) << "pass " << pass;
  }
  writer.join();

  Put("job.asc", "first");
  const auto file = files_.Reread(Path("job.asc"));
  std::string first, second;
  file->ReadPieces([&](std::string_view piece) { first += piece; });
  Put("other", "second");
  std::filesystem::rename(Path("other"), Path("job.asc"));
  file->ReadPieces([&](std::string_view piece) { second += piece; });
  EXPECT_EQ(first + ", " + second, "first, first");
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "job.asc"}));
}

// A FIFO or a device is written into, never replaced by a file; files
// renamed into place from a staging directory refuse it.
TEST_F(PosixWholeFilesTest, ANodeThatIsNoRegularFileTakesAStreamOrIsRefused) {
  EXPECT_EQ(FailureOf([&] { files_.Write("/dev/full", "picture"); }), "cannot write /dev/full: No space left on device");
  struct stat status;
  ASSERT_EQ(stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));

  ASSERT_EQ(mkfifo(Path("map.svg").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(Path("map.svg"), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    received = bytes.str();
  });
  files_.Write(Path("map.svg"), "through the FIFO");
  reader.join();
  EXPECT_EQ(received, "through the FIFO");

  ASSERT_EQ(mkfifo(Path("map.gpkg").c_str(), 0600), 0);
  EXPECT_EQ(FailureOf([&] { files_.Stage(Path("map.gpkg")); }), "cannot write DIR/map.gpkg: a FIFO, not a regular file");
  ASSERT_EQ(mkfifo(Path("map.dbf").c_str(), 0600), 0);
  EXPECT_EQ(FailureOf([&] {
              const auto staging = files_.Stage(Path("map.shp"));
              std::ofstream(staging->path() + "/map.shp") << "new shp";
              std::ofstream(staging->path() + "/map.dbf") << "new dbf";
              staging->Commit();
            }),
            "cannot write DIR/map.dbf: a FIFO, not a regular file");
  EXPECT_EQ(Names(), (std::vector<std::string>{"map.dbf", "map.gpkg", "map.svg"}));
}

// A stop signal ends the writing at its next piece, and no output half
// written takes its name.
TEST_F(PosixWholeFilesTest, AStopRequestEndsAnOutputAndLeavesThePreviousFile) {
  Put("map.svg", "previous");
  {
    const StopSignals stop_signals;
    const auto writer = files_.Create(Path("map.svg"));
    writer->Write("new ");
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_THROW(writer->Write(std::string(200000, 'x')), Interrupted);
    EXPECT_THROW(writer->Commit(), Interrupted);
  }
  EXPECT_EQ(Contents("map.svg"), "previous");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
}

}  // namespace
}  // namespace carvelin
