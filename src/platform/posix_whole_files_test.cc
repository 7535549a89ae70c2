#include "platform/posix_whole_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/test_directory.h"

namespace carvelin {
namespace {

namespace fs = std::filesystem;

class PosixWholeFilesTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return directory_.File(name); }

  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream contents;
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
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_;
};

TEST_F(PosixWholeFilesTest, ReadsAFileOfAnySizeInPiecesThatMakeItWhole) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
  std::ofstream(Path("big"), std::ios::binary) << bytes;
  std::string read;
  std::size_t pieces = 0;
  files_.ReadPieces(Path("big"), [&](std::string_view piece) {
    read += piece;
    ++pieces;
  });
  EXPECT_EQ(read, bytes);
  EXPECT_GT(pieces, 1u);
}

TEST_F(PosixWholeFilesTest, SaysWhyAFileCannotBeRead) {
  fs::create_directory(Path("maps"));
  for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
           {"missing", "cannot read " + Path("missing") + ": No such file or directory"},
           {"maps", "cannot read " + Path("maps") + ": Is a directory"}}) {
    try {
      files_.ReadPieces(Path(name), [](std::string_view) {});
      ADD_FAILURE() << "read " << name;
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

// An output takes its name only once complete: until then, and when it is
// given up, the file of that name stays as it was and nothing else is left.
TEST_F(PosixWholeFilesTest, AnOutputReplacesTheOldFileOnlyWhenComplete) {
  files_.Write(Path("map.svg"), "old");
  {
    const auto writer = files_.Create(Path("map.svg"));
    writer->Write("new ");
    writer->Write(std::string(200000, 'x'));
    EXPECT_EQ(Contents("map.svg"), "old");
  }
  EXPECT_EQ(Contents("map.svg"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
  const auto writer = files_.Create(Path("map.svg"));
  writer->Write("new");
  writer->Commit();
  EXPECT_EQ(Contents("map.svg"), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
  struct stat status {};
  ASSERT_EQ(stat(Path("map.svg").c_str(), &status), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(PosixWholeFilesTest, AnOutputReplacesASymbolicLinkNotWhatItPointsTo) {
  files_.Write(Path("target"), "kept");
  fs::create_symlink(Path("target"), Path("map.svg"));
  files_.Write(Path("map.svg"), "new");
  EXPECT_FALSE(fs::is_symlink(Path("map.svg")));
  EXPECT_EQ(Contents("map.svg"), "new");
  EXPECT_EQ(Contents("target"), "kept");
}

TEST_F(PosixWholeFilesTest, AWriteThatFailsHalfWayLeavesThePreviousFileAndNothingElse) {
  files_.Write(Path("map.svg"), "previous");
  {
    const FileSizeLimit limit(1000);
    EXPECT_EQ(FailureOf([&] { files_.Write(Path("map.svg"), std::string(5000, 's')); }),
              "cannot write DIR/map.svg: File too large");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
  EXPECT_EQ(Contents("map.svg"), "previous");
}

TEST_F(PosixWholeFilesTest, AFileKeptUnderAnotherNameKeepsItsBytes) {
  files_.Write(Path("kept.svg"), "kept");
  ASSERT_EQ(link(Path("kept.svg").c_str(), Path("hard.svg").c_str()), 0);
  files_.Write(Path("hard.svg"), "through the hard link");
  EXPECT_EQ(Contents("kept.svg"), "kept");
  EXPECT_EQ(Contents("hard.svg"), "through the hard link");
}

TEST_F(PosixWholeFilesTest, AReplacedFileKeepsItsPermissions) {
  files_.Write(Path("private.svg"), "old");
  ASSERT_EQ(chmod(Path("private.svg").c_str(), 0640), 0);
  files_.Write(Path("private.svg"), "new");
  struct stat status;
  ASSERT_EQ(stat(Path("private.svg").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(PosixWholeFilesTest, ANameThatCannotTakeTheFileLeavesNoFileBehind) {
  fs::create_directory(Path("map.svg"));
  EXPECT_EQ(FailureOf([&] { files_.Write(Path("map.svg"), "picture"); }),
            "cannot create DIR/map.svg: Is a directory");
  EXPECT_EQ(Names(), std::vector<std::string>{"map.svg"});
  EXPECT_TRUE(fs::is_empty(Path("map.svg")));
}

TEST_F(PosixWholeFilesTest, AStagingDirectoryPutsItsFilesBesideTheOutputAtTheCommit) {
  files_.Write(Path("map.shp"), "old");
  {
    const auto staging = files_.Stage(Path("map.shp"));
    std::ofstream(staging->path() + "/map.shp") << "given up";
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"map.shp"});
  {
    const auto staging = files_.Stage(Path("map.shp"));
    EXPECT_EQ(fs::path(staging->path()).parent_path(), fs::path(directory_.path()));
    std::ofstream(staging->path() + "/map.shp") << "new";
    std::ofstream(staging->path() + "/map_points.shp") << "points";
    staging->Commit();
  }
  EXPECT_EQ(Contents("map.shp"), "new");
  EXPECT_EQ(Contents("map_points.shp"), "points");
  EXPECT_EQ(Names(), (std::vector<std::string>{"map.shp", "map_points.shp"}));
}

TEST_F(PosixWholeFilesTest, AnOutputInADirectoryThatIsNotThereIsRefused) {
  try {
    files_.Create(Path("none/map.svg"));
    ADD_FAILURE() << "created";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot create " + Path("none/map.svg") + ": No such file or directory");
  }
}

}  // namespace
}  // namespace carvelin
