#include "platform/posix_file_system.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/error.h"
#include "testing/test_directory.h"

namespace carvelin {
namespace {

class PosixFileSystemTest : public testing::Test {
 protected:

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  void MakeFile(const std::string& name, const std::string& contents) {
    auto file = files_.Create(Path(name));
    file->Write(contents);
    file->Close();
  }

  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }

  // The code of the PlatformError that `action` throws (0 for none), and
  // its detail with the test directory shown as "DIR".
  std::pair<int, std::string> FailureOf(const std::function<void()>& action) const {
    try {
      action();
    } catch (const PlatformError& error) {
      std::string detail = error.detail();
      for (auto at = detail.find(directory_); at != std::string::npos;
           at = detail.find(directory_)) {
        detail.replace(at, directory_.size(), "DIR");
      }
      return {error.code(), detail};
    }
    return {0, ""};
  }

  PosixFileSystem files_;
  const TemporaryDirectory scratch_;
  const std::string directory_ = scratch_.path();
};

using Failure = std::pair<int, std::string>;

TEST_F(PosixFileSystemTest, CreatesWritesAndEmpties) {
  auto file = files_.Create(Path("out.asc"));
  EXPECT_EQ(Contents("out.asc"), "");
  file->Write("LINE 1\r\n");
  file->Write("");
  file->Write("LINE 2");
  file->Close();
  file->Close();
  EXPECT_EQ(Contents("out.asc"), "LINE 1\r\nLINE 2");
  EXPECT_EQ(FailureOf([&] { file->Write("x"); }), Failure(52, "DIR/out.asc: the file is closed"));

  files_.Create(Path("out.asc"))->Close();
  EXPECT_EQ(Contents("out.asc"), "");
  EXPECT_EQ(FailureOf([&] { files_.Create(Path("none/out.asc")); }),
            Failure(53, "DIR/none/out.asc: No such file or directory"));
}

TEST_F(PosixFileSystemTest, RenamesIntoAnotherDirectory) {
  ASSERT_EQ(mkdir(Path("maps").c_str(), 0777), 0);
  MakeFile("Carvelin.asc", "PU0,0;");
  files_.Rename(Path("Carvelin.asc"), Path("maps/river.plt"));
  EXPECT_FALSE(files_.Exists(Path("Carvelin.asc")));
  EXPECT_EQ(Contents("maps/river.plt"), "PU0,0;");
}

TEST_F(PosixFileSystemTest, RefusedRenamesChangeNothing) {
  struct Case {
    const char* from;
    const char* to;
    Failure failure;
  };
  const Case cases[] = {
      {"first", "second", {58, "DIR/first -> DIR/second: File exists"}},
      {"missing", "third", {53, "DIR/missing: No such file or directory"}},
      {"first", "nowhere/third", {76, "DIR/first -> DIR/nowhere/third: No such file or directory"}},
      {"first", "second/third", {76, "DIR/first -> DIR/second/third: Not a directory"}},
  };
  MakeFile("first", "one");
  MakeFile("second", "two");
  for (const Case& c : cases) {
    EXPECT_EQ(FailureOf([&] { files_.Rename(Path(c.from), Path(c.to)); }), c.failure) << c.to;
    EXPECT_EQ(Contents("first"), "one");
    EXPECT_EQ(Contents("second"), "two");
    EXPECT_FALSE(files_.Exists(Path("third")));
  }
}

TEST_F(PosixFileSystemTest, RenamingToTheFilesOwnNameChangesNothing) {
  ASSERT_EQ(mkdir(Path("maps").c_str(), 0777), 0);
  MakeFile("Carvelin.asc", "data");
  for (const bool linked_elsewhere : {false, true}) {
    if (linked_elsewhere) {
      ASSERT_EQ(link(Path("Carvelin.asc").c_str(), Path("kept").c_str()), 0);
    }
    for (const char* to : {"Carvelin.asc", "./Carvelin.asc", "maps/../Carvelin.asc"}) {
      EXPECT_EQ(FailureOf([&] { files_.Rename(Path("Carvelin.asc"), Path(to)); }), Failure(0, ""))
          << to;
      EXPECT_EQ(Contents("Carvelin.asc"), "data");
    }
  }
}

// Another name of the same file is a file the operator keeps: renaming onto
// it is refused like any existing name, so the replace dialogue is asked.
TEST_F(PosixFileSystemTest, ALinkOfAnotherNameIsAnExistingFile) {
  MakeFile("Carvelin.asc", "data");
  ASSERT_EQ(link(Path("Carvelin.asc").c_str(), Path("kept").c_str()), 0);
  ASSERT_EQ(symlink(Path("Carvelin.asc").c_str(), Path("pointer").c_str()), 0);
  for (const char* to : {"kept", "pointer"}) {
    EXPECT_EQ(FailureOf([&] { files_.Rename(Path("Carvelin.asc"), Path(to)); }),
              Failure(58, "DIR/Carvelin.asc -> DIR/" + std::string(to) + ": File exists"));
    EXPECT_EQ(Contents("Carvelin.asc"), "data");
    EXPECT_EQ(Contents(to), "data");
  }
}

TEST_F(PosixFileSystemTest, ADirectoryIsRefusedAsTheNewName) {
  ASSERT_EQ(mkdir(Path("maps").c_str(), 0777), 0);
  MakeFile("Carvelin.asc", "data");
  for (const std::string& to : {Path("maps"), Path("maps/"), Path("."), Path(".."), std::string("/")}) {
    try {
      files_.Rename(Path("Carvelin.asc"), to);
      ADD_FAILURE() << to;
    } catch (const PlatformError& error) {
      EXPECT_EQ(error.code(), 75) << to;
      EXPECT_EQ(error.reason(), "Is a directory") << to;
    }
    EXPECT_EQ(Contents("Carvelin.asc"), "data");
  }
}

struct StandingCase {
  const char* what;
  std::function<void(const std::string& name)> make;
};

// Whatever stands under the output file's name, the job gets a new regular
// file of its own, and nothing the name led to is emptied or written.
TEST_F(PosixFileSystemTest, CreatingReplacesWhateverStandsUnderTheNameAndTouchesNothingElse) {
  const std::string kept = Path("kept.asc");
  const std::string nowhere = Path("nowhere.asc");
  const StandingCase cases[] = {
      {"a file", [](const std::string&) {}},
      {"a symbolic link", [&](const std::string& name) { symlink(kept.c_str(), name.c_str()); }},
      {"a dangling symbolic link",
       [&](const std::string& name) { symlink(nowhere.c_str(), name.c_str()); }},
      {"a hard link", [&](const std::string& name) { link(kept.c_str(), name.c_str()); }},
      {"a FIFO", [](const std::string& name) { mkfifo(name.c_str(), 0666); }},
  };
  for (const StandingCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile("kept.asc", "earlier job");
    unlink(Path("Carvelin.asc").c_str());
    c.make(Path("Carvelin.asc"));
    auto file = files_.Create(Path("Carvelin.asc"));
    file->Write("new job");
    file->Close();
    struct stat status;
    ASSERT_EQ(lstat(Path("Carvelin.asc").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_EQ(Contents("Carvelin.asc"), "new job");
    EXPECT_EQ(Contents("kept.asc"), "earlier job");
    EXPECT_FALSE(files_.Exists(nowhere));
  }
}

struct BackupCase {
  const char* what;
  std::function<void(const std::string& name)> make;
  bool kept;
};

// Only a job's own file with something in it becomes the backup; the old
// backup gives way to it, and anything else under the name is left for
// Create, which never writes into what it leads to.
TEST_F(PosixFileSystemTest, KeepsOnlyAFileThatHoldsSomethingAsTheBackup) {
  const std::string earlier = Path("earlier.asc");
  const BackupCase cases[] = {
      {"a file that holds a job", [&](const std::string&) { MakeFile("Carvelin.asc", "job"); },
       true},
      {"an empty file", [&](const std::string&) { MakeFile("Carvelin.asc", ""); }, false},
      {"nothing", [](const std::string&) {}, false},
      {"a symbolic link", [&](const std::string& name) { symlink(earlier.c_str(), name.c_str()); },
       false},
      {"a FIFO", [](const std::string& name) { mkfifo(name.c_str(), 0666); }, false},
  };
  for (const BackupCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile("earlier.asc", "earlier job");
    MakeFile("Carvelin.asc~", "older backup");
    unlink(Path("Carvelin.asc").c_str());
    c.make(Path("Carvelin.asc"));
    EXPECT_EQ(files_.KeepAsBackup(Path("Carvelin.asc"), Path("Carvelin.asc~")), c.kept);
    EXPECT_EQ(Contents("Carvelin.asc~"), c.kept ? "job" : "older backup");
    EXPECT_EQ(files_.Exists(Path("Carvelin.asc")), !c.kept && std::string(c.what) != "nothing");
    EXPECT_EQ(Contents("earlier.asc"), "earlier job");
  }
}

TEST_F(PosixFileSystemTest, ABackupThatCannotBeMadeIsAFailureAndMovesNothing) {
  MakeFile("Carvelin.asc", "job");
  ASSERT_EQ(mkdir(Path("Carvelin.asc~").c_str(), 0777), 0);
  EXPECT_EQ(FailureOf([&] { files_.KeepAsBackup(Path("Carvelin.asc"), Path("Carvelin.asc~")); }),
            Failure(75, "DIR/Carvelin.asc -> DIR/Carvelin.asc~: Is a directory"));
  EXPECT_EQ(Contents("Carvelin.asc"), "job");
}

TEST_F(PosixFileSystemTest, ADirectoryUnderTheNameEndsTheRun) {
  ASSERT_EQ(mkdir(Path("Carvelin.asc").c_str(), 0777), 0);
  EXPECT_EQ(FailureOf([&] { files_.Create(Path("Carvelin.asc")); }),
            Failure(75, "DIR/Carvelin.asc: Is a directory"));
}

TEST_F(PosixFileSystemTest, RenameOntoAnotherFileSystemIsRefused) {
  struct stat here;
  struct stat shared_memory;
  ASSERT_EQ(stat(directory_.c_str(), &here), 0);
  if (stat("/dev/shm", &shared_memory) != 0 || shared_memory.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  MakeFile("Carvelin.asc", "data");
  const std::string elsewhere = "/dev/shm/carvelin-rename-test";
  EXPECT_EQ(FailureOf([&] { files_.Rename(Path("Carvelin.asc"), elsewhere); }).first, 74);
  EXPECT_FALSE(files_.Exists(elsewhere));
  EXPECT_EQ(Contents("Carvelin.asc"), "data");
}

TEST_F(PosixFileSystemTest, DeletesAndTellsWhatExists) {
  MakeFile("old.asc", "x");
  ASSERT_EQ(symlink(Path("gone").c_str(), Path("dangling").c_str()), 0);
  EXPECT_TRUE(files_.Exists(Path("old.asc")));
  EXPECT_TRUE(files_.Exists(Path("dangling")));
  EXPECT_FALSE(files_.Exists(Path("gone")));
  files_.Delete(Path("old.asc"));
  EXPECT_FALSE(files_.Exists(Path("old.asc")));
  EXPECT_EQ(FailureOf([&] { files_.Delete(Path("old.asc")); }),
            Failure(53, "DIR/old.asc: No such file or directory"));
}

// A file size limit cuts the write short and then refuses the rest, as a
// disk that fills up in the middle of a write does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_limit_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_limit_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_limit_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_limit_;
  void (*previous_handler_)(int);
};

TEST_F(PosixFileSystemTest, AFailedWriteLeavesTheFileAsBeforeForARetry) {
  auto file = files_.Create(Path("Carvelin.asc"));
  file->Write("0123456789");
  {
    const FileSizeLimit limit(15);
    EXPECT_EQ(FailureOf([&] { file->Write("abcdefghij"); }),
              Failure(61, "DIR/Carvelin.asc: File too large"));
    EXPECT_EQ(Contents("Carvelin.asc"), "0123456789");
  }
  file->Write("abcdefghij");
  file->Close();
  EXPECT_EQ(Contents("Carvelin.asc"), "0123456789abcdefghij");
}

}  // namespace
}  // namespace carvelin
