#include "gis/checked_writes.h"

#include <cpl_vsi.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/whole_files.h"

namespace carvelin {
namespace {

constexpr char kPrefix[] = "/vsicarvelinchecked/";

// The errno of the first failure since the last CheckedWrites was made;
// GDAL may write from threads of its own.
std::atomic<int> first_failure{0};

void Remember(int err) {
  int none = 0;
  first_failure.compare_exchange_strong(none, err != 0 ? err : EIO);
}

VSILFILE* FileOf(void* handle) { return static_cast<VSILFILE*>(handle); }

// GDAL hands each callback the name after the prefix: the file's own,
// which GDAL's file system for the disk takes. What writes, and what
// writes out what the C library holds back, is checked.
int Stat(void*, const char* name, VSIStatBufL* status, int flags) { return VSIStatExL(name, status, flags); }
int Unlink(void*, const char* name) { return VSIUnlink(name); }
int Rename(void*, const char* from, const char* to) { return VSIRename(from, to); }
int Mkdir(void*, const char* name, long mode) { return VSIMkdir(name, mode); }
int Rmdir(void*, const char* name) { return VSIRmdir(name); }
char** ReadDir(void*, const char* name, int most) { return VSIReadDirEx(name, most); }
void* Open(void*, const char* name, const char* access) { return VSIFOpenExL(name, access, FALSE); }
vsi_l_offset Tell(void* file) { return VSIFTellL(FileOf(file)); }
// After a failure nothing more is read. GDAL's DXF writer reads back the
// head of what it wrote, and looks in its buffer for a line end without
// looking at what the read gave (GDAL 3.6): a cut file's garbage, or the
// buffer's own, runs it beyond its buffer. So a read gives nothing, but
// fills the buffer with line ends.
size_t Read(void* file, void* buffer, size_t size, size_t count) {
  if (first_failure == 0) return VSIFReadL(buffer, size, count, FileOf(file));
  std::memset(buffer, '\n', size * count);
  return 0;
}
int Eof(void* file) { return VSIFEofL(FileOf(file)); }

size_t Write(void* file, const void* buffer, size_t size, size_t count) {
  const size_t written = VSIFWriteL(buffer, size, count, FileOf(file));
  if (written != count) Remember(errno);
  return written;
}

// A seek writes out what the C library holds back of the file: the
// shapefile's records go to the disk here.
int Seek(void* file, vsi_l_offset offset, int whence) {
  const int result = VSIFSeekL(FileOf(file), offset, whence);
  if (result != 0) Remember(errno);
  return result;
}

int Flush(void* file) {
  const int result = VSIFFlushL(FileOf(file));
  if (result != 0) Remember(errno);
  return result;
}

int Truncate(void* file, vsi_l_offset size) {
  const int result = VSIFTruncateL(FileOf(file), size);
  if (result != 0) Remember(errno);
  return result;
}

int Close(void* file) {
  const int result = VSIFCloseL(FileOf(file));
  if (result != 0) Remember(errno);
  return result;
}

void Install() {
  VSIFilesystemPluginCallbacksStruct* callbacks = VSIAllocFilesystemPluginCallbacksStruct();
  callbacks->stat = Stat;
  callbacks->unlink = Unlink;
  callbacks->rename = Rename;
  callbacks->mkdir = Mkdir;
  callbacks->rmdir = Rmdir;
  callbacks->read_dir = ReadDir;
  callbacks->open = Open;
  callbacks->tell = Tell;
  callbacks->seek = Seek;
  callbacks->read = Read;
  callbacks->eof = Eof;
  callbacks->write = Write;
  callbacks->flush = Flush;
  callbacks->truncate = Truncate;
  callbacks->close = Close;
  VSIInstallPluginHandler(kPrefix, callbacks);
  VSIFreeFilesystemPluginCallbacksStruct(callbacks);
}

}  // namespace

CheckedWrites::CheckedWrites() {
  static const bool installed = (Install(), true);
  (void)installed;
  first_failure = 0;
}

std::string CheckedWrites::Through(const std::string& path) { return kPrefix + path; }

void CheckedWrites::ThrowFailure(const std::string& name) const {
  if (const int err = first_failure) throw FileError("cannot write " + name + ": " + std::strerror(err));
}

}  // namespace carvelin
