#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/watched_file.h"

namespace carvelin {

// A watched file in memory that the test writes, replaces, removes and
// breaks as another program would. Opened files see the bytes of the file
// they opened as they stand at each read.
class FakeWatchedFile : public WatchedFile {
 public:
  // A new file under the name (another identity), holding `bytes`.
  void Create(std::string_view bytes = "") {
    file_ = std::make_shared<Contents>();
    file_->identity = {1, ++last_inode_};
    file_->bytes = bytes;
    Touch();
  }
  void Append(std::string_view bytes) {
    file_->bytes += bytes;
    Touch();
  }
  // The same file rewritten in place.
  void Rewrite(std::string_view bytes) {
    file_->bytes = bytes;
    Touch();
  }
  void Remove() { file_.reset(); }
  // The directory removed with the file in it, and made anew, empty.
  void RemoveDirectory() {
    Remove();
    directory_present_ = false;
  }
  void MakeDirectory() { directory_present_ = true; }
  // Opening fails with `error` from now on; nothing for no failure.
  void FailOpening(std::optional<PlatformError> error) { open_failure_ = std::move(error); }

  std::unique_ptr<OpenedFile> Open() override {
    if (open_failure_) throw *open_failure_;
    if (!file_) return nullptr;
    return std::make_unique<Opened>(file_, reads_);
  }
  void WaitForChange() override {}
  bool DirectoryPresent() const override { return directory_present_; }

  // Every read of the file's bytes that gave some, in order: where it
  // began and how many it gave.
  struct Reading {
    std::uint64_t offset;
    std::size_t size;
    bool operator==(const Reading&) const = default;
  };
  const std::vector<Reading>& reads() const { return reads_; }
  void ForgetReads() { reads_.clear(); }

 private:
  struct Contents {
    FileIdentity identity;
    std::string bytes;
    std::chrono::system_clock::time_point modified;
  };

  class Opened : public OpenedFile {
   public:
    Opened(std::shared_ptr<Contents> file, std::vector<Reading>& reads)
        : file_(std::move(file)), reads_(reads) {}
    FileStatus Status() const override {
      return {file_->identity, file_->bytes.size(), file_->modified};
    }
    std::string Read(std::uint64_t offset, std::size_t most) override {
      if (offset >= file_->bytes.size()) return "";
      std::string bytes = file_->bytes.substr(offset, most);
      if (!bytes.empty()) reads_.push_back({offset, bytes.size()});
      return bytes;
    }

   private:
    std::shared_ptr<Contents> file_;
    std::vector<Reading>& reads_;
  };

  void Touch() {
    file_->modified = std::chrono::system_clock::time_point(std::chrono::seconds(++clock_));
  }

  std::shared_ptr<Contents> file_;
  bool directory_present_ = true;
  std::optional<PlatformError> open_failure_;
  std::uint64_t last_inode_ = 0;
  std::int64_t clock_ = 1'700'000'000;
  std::vector<Reading> reads_;
};

}  // namespace carvelin
