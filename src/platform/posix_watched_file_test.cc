#include "platform/posix_watched_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/interrupt.h"
#include "testing/test_directory.h"

namespace carvelin {
namespace {

class PosixWatchedFileTest : public testing::Test {
 protected:
  PosixWatchedFileTest() { std::filesystem::create_directory(Path("elsewhere")); }

  std::string Path(const std::string& name) const { return directory_.File(name); }

  void Write(const std::string& name, const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(Path(name), std::ios::binary | mode);
    out << bytes;
  }

  // The detail of the PlatformError that opening throws; empty for none.
  std::string OpeningFailure(PosixWatchedFile& file) {
    try {
      file.Open();
    } catch (const PlatformError& error) {
      std::string detail = error.detail();
      return detail.replace(0, directory_.path().size(), "DIR");
    }
    return "";
  }

  // Whether a wait of `file` ends of itself within a few seconds; a wait
  // that does not is ended by a write of the file.
  bool WaitEnds(PosixWatchedFile& file, const std::string& name) {
    std::future<void> waited = std::async(std::launch::async, [&] { file.WaitForChange(); });
    if (waited.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    Write(name, "x", std::ios::app);
    waited.wait();
    return false;
  }

  TemporaryDirectory directory_;
};

TEST_F(PosixWatchedFileTest, OpensTheFileThatHasTheNameNow) {
  PosixWatchedFile file(Path("job.asc"));
  EXPECT_EQ(file.Open(), nullptr);
  Write("job.asc", "line\r\n0 1 0");
  const std::unique_ptr<OpenedFile> first = file.Open();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Status().size, 11u);
  EXPECT_EQ(first->Read(4, 3), "\r\n0");
  EXPECT_EQ(first->Read(9, 100), " 0");
  EXPECT_EQ(first->Read(11, 100), "");
  // Another file under the name: the one opened stays what it was.
  Write("next.asc", "DF;");
  std::filesystem::rename(Path("next.asc"), Path("job.asc"));
  EXPECT_EQ(first->Read(0, 4), "line");
  const std::unique_ptr<OpenedFile> second = file.Open();
  EXPECT_NE(second->Status().identity, first->Status().identity);
  EXPECT_EQ(second->Read(0, 100), "DF;");
  // The same file keeps its identity as it grows.
  Write("job.asc", ";PU", std::ios::app);
  EXPECT_EQ(file.Open()->Status().identity, second->Status().identity);
  EXPECT_EQ(second->Status().size, 6u);
}

TEST_F(PosixWatchedFileTest, NamesWhatCannotBeReadAsAFile) {
  std::filesystem::create_directory(Path("job.asc"));
  PosixWatchedFile directory(Path("job.asc"));
  EXPECT_EQ(OpeningFailure(directory), "DIR/job.asc: Is a directory");
  // A FIFO neither blocks the open nor is read.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  PosixWatchedFile fifo(Path("fifo"));
  EXPECT_EQ(OpeningFailure(fifo), "DIR/fifo: not a regular file");
  try {
    PosixWatchedFile missing_directory(Path("nowhere/job.asc"));
    ADD_FAILURE() << "a missing directory was watched";
  } catch (const PlatformError& error) {
    EXPECT_EQ(error.detail(), Path("nowhere") + ": No such file or directory");
  }
}

// Changes made before the wait count: none is lost between two looks.
TEST_F(PosixWatchedFileTest, EveryChangeOfTheFileEndsTheWait) {
  PosixWatchedFile file(Path("job.asc"));
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"created", [&] { Write("job.asc", "line\r\n"); }},
      {"written", [&] { Write("job.asc", "0 1 0", std::ios::app); }},
      {"emptied", [&] { std::filesystem::resize_file(Path("job.asc"), 0); }},
      {"renamed away", [&] { std::filesystem::rename(Path("job.asc"), Path("demo.plt")); }},
      {"renamed back", [&] { std::filesystem::rename(Path("demo.plt"), Path("job.asc")); }},
      {"removed", [&] { std::filesystem::remove(Path("job.asc")); }},
      {"replaced", [&] {
         Write("job.asc", "a");
         Write("new.asc", "b");
         std::filesystem::rename(Path("new.asc"), Path("job.asc"));
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    file.Open();
    change();
    EXPECT_TRUE(WaitEnds(file, "job.asc"));
  }
}

// The wait sleeps through what happens to other files of the directory
// and ends at the first change of its own.
TEST_F(PosixWatchedFileTest, OtherFilesOfTheDirectoryDoNotEndTheWait) {
  Write("job.asc", "DF;");
  Write("elsewhere/target", "");
  ASSERT_EQ(symlink(Path("elsewhere/target").c_str(), Path("link.asc").c_str()), 0);
  for (const std::string name : {"job.asc", "link.asc"}) {
    SCOPED_TRACE(name);
    PosixWatchedFile file(Path(name));
    file.Open();
    std::atomic<bool> woken = false;
    std::thread waiting([&] {
      file.WaitForChange();
      woken = true;
    });
    Write("job.asc.svg", "<svg/>");
    Write("demo.plt", "x");
    std::filesystem::remove(Path("demo.plt"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(woken);
    // Through a link, the file in the other directory is the one written.
    Write(name == "job.asc" ? "job.asc" : "elsewhere/target", "PU", std::ios::app);
    waiting.join();
    EXPECT_TRUE(woken);
  }
}

// A directory removed (with the one above it, or while in use), or renamed
// away, with the file in it: the wait ends, the name is free, and the path
// is followed until a directory stands under it again, made anew or
// renamed back.
TEST_F(PosixWatchedFileTest, ADirectoryThatGoesIsFollowedUntilItComesBack) {
  std::filesystem::create_directories(Path("jobs/today"));
  Write("jobs/today/job.asc", "DF;");
  PosixWatchedFile file(Path("jobs/today/job.asc"));
  // Waits until the file holds `bytes` (nothing for no file) and its
  // directory stands or not.
  const auto await = [&](std::optional<std::string> bytes, bool directory) {
    for (;;) {
      const std::unique_ptr<OpenedFile> opened = file.Open();
      if ((opened ? std::optional(opened->Read(0, 100)) : std::nullopt) == bytes &&
          file.DirectoryPresent() == directory) {
        return;
      }
      file.WaitForChange();
    }
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::string bytes;  // what the file holds after it
  };
  const Case cases[] = {
      {"removed and made anew",
       [&] {
         std::filesystem::remove_all(Path("jobs"));
         await(std::nullopt, false);
         std::filesystem::create_directories(Path("jobs/today"));
         Write("jobs/today/job.asc", "DF;PU;");
       },
       "DF;PU;"},
      {"removed while in use, as a program's working directory, and made anew",
       [&] {
         const int in_use = open(Path("jobs/today").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         ASSERT_GE(in_use, 0);
         std::filesystem::remove_all(Path("jobs/today"));
         await(std::nullopt, false);
         close(in_use);
         std::filesystem::create_directory(Path("jobs/today"));
         Write("jobs/today/job.asc", "DF;PU;PD;");
       },
       "DF;PU;PD;"},
      {"renamed away and back",
       [&] {
         std::filesystem::rename(Path("jobs/today"), Path("kept"));
         await(std::nullopt, false);
         // Written where it went: not the file of the name.
         Write("kept/job.asc", "DF;PU;SP1;");
         std::filesystem::rename(Path("kept"), Path("jobs/today"));
       },
       "DF;PU;SP1;"},
  };
  await("DF;", true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    await(c.bytes, true);
    // Followed as before: the next write ends a wait.
    file.Open();
    Write("jobs/today/job.asc", ";", std::ios::app);
    EXPECT_TRUE(WaitEnds(file, "jobs/today/job.asc"));
  }
}

TEST_F(PosixWatchedFileTest, AStopRequestEndsTheWait) {
  PosixWatchedFile file(Path("job.asc"));
  const StopSignals stop_signals;
  std::raise(SIGINT);
  EXPECT_THROW(file.WaitForChange(), Interrupted);
}

}  // namespace
}  // namespace carvelin
