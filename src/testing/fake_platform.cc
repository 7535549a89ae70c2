#include "testing/fake_platform.h"

#include <clocale>

#include "platform/error.h"

namespace carvelin {

Utf8CharacterLocale::Utf8CharacterLocale() : previous_(std::setlocale(LC_CTYPE, nullptr)) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) throw std::runtime_error("no C.UTF-8 locale");
}

Utf8CharacterLocale::~Utf8CharacterLocale() { std::setlocale(LC_CTYPE, previous_.c_str()); }

void FakeDisplay::RequestGraphicsMode(GraphicsMode mode) {
  if (accepted_.count(mode) == 0) throw PlatformError(kIllegalFunctionCall);
  graphics_mode_ = mode;
}

std::string ScriptedKeys::ReadKey() {
  for (auto due = actions_.find(next_); due != actions_.end(); due = actions_.find(next_)) {
    auto action = std::move(due->second);
    actions_.erase(due);
    action();
  }
  if (finished()) throw ScriptEnded("no more keys");
  const std::string_view left = std::string_view(keys_).substr(next_);
  const std::size_t length = KeyPressLength(left);
  const std::string key(left.substr(0, length == 0 ? left.size() : length));
  next_ += key.size();
  return key;
}

void ScriptedKeys::Answer(std::initializer_list<std::string> answers) {
  for (const auto& answer : answers) Type(answer + "\r");
}

void ScriptedSerialPort::Open(const std::string& device) {
  if (const auto refused = refused_.find(device); refused != refused_.end()) {
    throw PlatformError(refused->second, device + ": cannot open", "cannot open");
  }
  device_ = device;
  open_ = true;
}

void ScriptedSerialPort::CheckOverflow() const {
  if (received_.size() > kReceiveBufferSize) throw PlatformError(kCommBufferOverflow);
}

void ScriptedSerialPort::TakeIdleBytes() {
  if (idle_) Receive(idle_());
}

std::size_t ScriptedSerialPort::BytesWaiting() {
  TakeIdleBytes();
  CheckOverflow();
  return received_.size();
}

void ScriptedSerialPort::Reopen() {
  if (failed_reopens_ > 0) {
    --failed_reopens_;
    throw PlatformError(kDeviceIoError, device_ + ": No such file or directory");
  }
  lost_ = false;
  ++reopenings_;
}

std::uint8_t ScriptedSerialPort::ReadByte() {
  if (lost_ && received_.empty()) throw PlatformError(kDeviceIoError, device_ + ": the device hung up");
  if (received_.empty()) TakeIdleBytes();
  CheckOverflow();
  if (received_.empty()) throw ScriptEnded("the tablet has nothing more to send");
  const Entry entry = received_.front();
  received_.pop_front();
  if (entry.error) throw PlatformError(kDeviceIoError);
  return entry.byte;
}

bool ScriptedSerialPort::WaitForInput(std::chrono::milliseconds limit) {
  if (!received_.empty()) return true;
  silences_.push_back(limit);
  return false;
}

void ScriptedSerialPort::Write(std::string_view bytes) {
  if (lost_) throw PlatformError(kDeviceIoError, device_ + ": the device hung up");
  sent_ += bytes;
  if (answer_) Receive(answer_(bytes));
}

void ScriptedSerialPort::Receive(std::string_view bytes) {
  for (const char byte : bytes) {
    received_.push_back({static_cast<std::uint8_t>(byte), error_pending_});
    error_pending_ = false;
  }
}

void ScriptedSerialPort::ReceiveError() { error_pending_ = true; }

class FakeFileSystem::File : public WritableFile {
 public:
  File(FakeFileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}
  void Write(std::string_view text) override {
    fs_.MaybeFail(Operation::kWrite);
    fs_.files_[name_] += text;
  }
  void Close() override {
    if (closed_) return;
    fs_.MaybeFail(Operation::kClose);
    closed_ = true;
  }

 private:
  FakeFileSystem& fs_;
  std::string name_;
  bool closed_ = false;
};

void FakeFileSystem::FailOn(Operation operation, int code, int times, int skip) {
  failures_.push_back({operation, code, times, skip});
}

void FakeFileSystem::MaybeFail(Operation operation) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->operation != operation) continue;
    if (it->skip > 0) {
      --it->skip;
      return;
    }
    const int code = it->code;
    if (--it->times == 0) failures_.erase(it);
    throw PlatformError(code);
  }
}

void FakeFileSystem::RequireDirectoryOf(const std::string& name, int code) const {
  const auto slash = name.rfind('/');
  if (slash != std::string::npos && directories_.count(name.substr(0, slash)) == 0) {
    throw PlatformError(code, name);
  }
}

std::unique_ptr<WritableFile> FakeFileSystem::Create(const std::string& name) {
  MaybeFail(Operation::kCreate);
  RequireDirectoryOf(name, kPathNotFound);
  files_[name].clear();
  journal_.push_back("create " + name);
  return std::make_unique<File>(*this, name);
}

void FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  MaybeFail(Operation::kRename);
  for (const auto& prefix : other_disks_) {
    if (to.starts_with(prefix)) throw PlatformError(kRenameAcrossDisks, to);
  }
  if (files_.count(from) == 0) throw PlatformError(kFileNotFound, from);
  RequireDirectoryOf(to, kPathNotFound);
  if (directories_.count(to) > 0) throw PlatformError(kPathFileAccessError, to, "Is a directory");
  if (from == to) return;
  if (files_.count(to) > 0) throw PlatformError(kFileAlreadyExists, to);
  files_[to] = std::move(files_[from]);
  files_.erase(from);
  journal_.push_back("rename " + from + " " + to);
}

bool FakeFileSystem::KeepAsBackup(const std::string& name, const std::string& backup) {
  MaybeFail(Operation::kBackup);
  const auto file = files_.find(name);
  if (file == files_.end() || file->second.empty()) return false;
  files_[backup] = std::move(file->second);
  files_.erase(name);
  journal_.push_back("backup " + name + " " + backup);
  return true;
}

void FakeFileSystem::Delete(const std::string& name) {
  MaybeFail(Operation::kDelete);
  if (files_.erase(name) == 0) throw PlatformError(kFileNotFound, name);
  journal_.push_back("delete " + name);
}

}  // namespace carvelin
