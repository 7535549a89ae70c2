#include "platform/posix_kept_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

#include "testing/test_directory.h"

namespace carvelin {
namespace {

class PosixKeptFileTest : public testing::Test {
 protected:
  std::string Contents(const std::string& name) const {
    std::ifstream in(directory_.File(name), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }

  // The message of the FileError that reading throws, the directory shown
  // as "DIR".
  std::string ReadFailure() {
    try {
      file_.Read();
    } catch (const FileError& error) {
      std::string message = error.what();
      return message.replace(message.find(directory_.path()), directory_.path().size(), "DIR");
    }
    return "";
  }

  TemporaryDirectory directory_;
  const std::string name_ = directory_.File("job.asc.attributes.csv");
  PosixKeptFile file_{name_};
};

TEST_F(PosixKeptFileTest, ReadsNothingWithoutAFileAndTheBytesOfOne) {
  EXPECT_EQ(file_.Read(), std::nullopt);
  std::ofstream(name_, std::ios::binary) << "a\r\nb";
  EXPECT_EQ(file_.Read(), "a\r\nb");
}

TEST_F(PosixKeptFileTest, RefusesADirectoryAndAFifoWithoutWaitingForAWriter) {
  std::filesystem::create_directory(name_);
  EXPECT_EQ(ReadFailure(), "cannot read DIR/job.asc.attributes.csv: Is a directory");
  std::filesystem::remove(name_);
  ASSERT_EQ(mkfifo(name_.c_str(), 0600), 0);
  EXPECT_EQ(ReadFailure(), "cannot read DIR/job.asc.attributes.csv: a FIFO, not a file");
}

TEST_F(PosixKeptFileTest, ReplacesTheFileWhole) {
  file_.Replace("first");
  file_.Replace("second");
  EXPECT_EQ(Contents("job.asc.attributes.csv"), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_.path()), {}), 1);
}

TEST_F(PosixKeptFileTest, MovesAsideToTheFirstFreeNumberNeverReplacingOne) {
  std::ofstream(name_ + ".1") << "kept before";
  file_.Replace("stale");
  EXPECT_EQ(file_.MoveAside(), name_ + ".2");
  EXPECT_EQ(file_.Read(), std::nullopt);
  EXPECT_EQ(Contents("job.asc.attributes.csv.1"), "kept before");
  EXPECT_EQ(Contents("job.asc.attributes.csv.2"), "stale");
}

// Two programs on one file, the second naming it another way: only the
// first may change it, until it lets go.
TEST_F(PosixKeptFileTest, OneClaimAtATime) {
  ASSERT_TRUE(file_.Claim());
  EXPECT_TRUE(file_.Claim());
  {
    PosixKeptFile other(directory_.path() + "/./job.asc.attributes.csv");
    EXPECT_FALSE(other.Claim());
  }
  PosixKeptFile unrelated(directory_.File("other.asc.attributes.csv"));
  EXPECT_TRUE(unrelated.Claim());
  {
    auto first = std::make_unique<PosixKeptFile>(directory_.File("third.csv"));
    ASSERT_TRUE(first->Claim());
    first.reset();
    PosixKeptFile second(directory_.File("third.csv"));
    EXPECT_TRUE(second.Claim());
  }
}

}  // namespace
}  // namespace carvelin
