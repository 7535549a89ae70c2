#include "platform/posix_whole_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace carvelin {
namespace {

namespace fs = std::filesystem;

class PosixWholeFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "carvelin-whole-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string Path(const std::string& name) const { return (directory_ / name).string(); }

  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }

  // The names in the directory, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path directory_;
  PosixWholeFiles files_;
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

TEST_F(PosixWholeFilesTest, AStagingDirectoryPutsItsFilesBesideTheOutputAtTheCommit) {
  files_.Write(Path("map.shp"), "old");
  {
    const auto staging = files_.Stage(Path("map.shp"));
    std::ofstream(staging->path() + "/map.shp") << "given up";
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"map.shp"});
  {
    const auto staging = files_.Stage(Path("map.shp"));
    EXPECT_EQ(fs::path(staging->path()).parent_path(), directory_);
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
