#include "gis/checked_writes.h"

#include <cpl_vsi.h>
#include <ogr_spatialref.h>
#include <sqlite3.h>

#include <algorithm>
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

// SQLite writes a GeoPackage on the disk itself, past GDAL's file systems
// (GDAL's thread that builds its spatial index opens a database of its own
// by name), and tells a failure in its own words ("database or disk is
// full", "database disk image is malformed"): its files are checked too,
// by a file system of SQLite's that passes everything on to the one it
// had and keeps the system's reason of a failed write.
sqlite3_vfs* sqlite_disk = nullptr;

struct CheckedSqliteFile {
  sqlite3_file base;
  sqlite3_file* file;  // the disk's own, after this one in memory
};

sqlite3_file* Inner(sqlite3_file* file) { return reinterpret_cast<CheckedSqliteFile*>(file)->file; }

// The reason of a failed call that returned `result`: errno, where the
// call left one.
int Checked(int result) {
  if (result != SQLITE_OK) Remember(errno != 0 ? errno : result == SQLITE_FULL ? ENOSPC : EIO);
  return result;
}

int SqliteClose(sqlite3_file* file) {
  errno = 0;
  return Checked(Inner(file)->pMethods->xClose(Inner(file)));
}
int SqliteRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return Inner(file)->pMethods->xRead(Inner(file), buffer, amount, offset);
}
int SqliteWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  errno = 0;
  return Checked(Inner(file)->pMethods->xWrite(Inner(file), buffer, amount, offset));
}
int SqliteTruncate(sqlite3_file* file, sqlite3_int64 size) {
  errno = 0;
  return Checked(Inner(file)->pMethods->xTruncate(Inner(file), size));
}
int SqliteSync(sqlite3_file* file, int flags) {
  errno = 0;
  return Checked(Inner(file)->pMethods->xSync(Inner(file), flags));
}
int SqliteFileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Inner(file)->pMethods->xFileSize(Inner(file), size);
}
int SqliteLock(sqlite3_file* file, int lock) { return Inner(file)->pMethods->xLock(Inner(file), lock); }
int SqliteUnlock(sqlite3_file* file, int lock) { return Inner(file)->pMethods->xUnlock(Inner(file), lock); }
int SqliteCheckReservedLock(sqlite3_file* file, int* out) {
  return Inner(file)->pMethods->xCheckReservedLock(Inner(file), out);
}
int SqliteFileControl(sqlite3_file* file, int operation, void* argument) {
  return Inner(file)->pMethods->xFileControl(Inner(file), operation, argument);
}
int SqliteSectorSize(sqlite3_file* file) { return Inner(file)->pMethods->xSectorSize(Inner(file)); }
int SqliteDeviceCharacteristics(sqlite3_file* file) {
  return Inner(file)->pMethods->xDeviceCharacteristics(Inner(file));
}
int SqliteShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** map) {
  return Inner(file)->pMethods->xShmMap(Inner(file), region, size, extend, map);
}
int SqliteShmLock(sqlite3_file* file, int offset, int count, int flags) {
  return Inner(file)->pMethods->xShmLock(Inner(file), offset, count, flags);
}
void SqliteShmBarrier(sqlite3_file* file) { Inner(file)->pMethods->xShmBarrier(Inner(file)); }
int SqliteShmUnmap(sqlite3_file* file, int remove) { return Inner(file)->pMethods->xShmUnmap(Inner(file), remove); }
int SqliteFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
  return Inner(file)->pMethods->xFetch(Inner(file), offset, amount, page);
}
int SqliteUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Inner(file)->pMethods->xUnfetch(Inner(file), offset, page);
}

// The methods of a checked file, of the version of the disk's own.
constexpr sqlite3_io_methods CheckedSqliteMethods(int version) {
  return {version,          SqliteClose,      SqliteRead,
          SqliteWrite,      SqliteTruncate,   SqliteSync,
          SqliteFileSize,   SqliteLock,       SqliteUnlock,
          SqliteCheckReservedLock, SqliteFileControl, SqliteSectorSize,
          SqliteDeviceCharacteristics, SqliteShmMap, SqliteShmLock,
          SqliteShmBarrier, SqliteShmUnmap,   SqliteFetch,
          SqliteUnfetch};
}
const sqlite3_io_methods kCheckedSqliteMethods[] = {CheckedSqliteMethods(1), CheckedSqliteMethods(2),
                                                    CheckedSqliteMethods(3)};

int SqliteOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* checked = reinterpret_cast<CheckedSqliteFile*>(file);
  checked->file = reinterpret_cast<sqlite3_file*>(checked + 1);
  const int result = sqlite_disk->xOpen(sqlite_disk, name, checked->file, flags, out_flags);
  // Methods only for a file that is open, whose methods they call.
  const sqlite3_io_methods* methods = checked->file->pMethods;
  checked->base.pMethods = methods ? &kCheckedSqliteMethods[std::clamp(methods->iVersion, 1, 3) - 1] : nullptr;
  return result;
}

// The disk's file system, but for opening a file.
sqlite3_vfs CheckedSqliteDisk() {
  sqlite3_vfs checked = *sqlite_disk;
  checked.zName = "carvelin-checked";
  checked.szOsFile = static_cast<int>(sizeof(CheckedSqliteFile)) + sqlite_disk->szOsFile;
  checked.pNext = nullptr;
  checked.xOpen = SqliteOpen;
  return checked;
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

// Checks every SQLite database opened while it is SQLite's default.
sqlite3_vfs& CheckedSqlite() {
  static sqlite3_vfs checked = (sqlite_disk = sqlite3_vfs_find(nullptr), CheckedSqliteDisk());
  return checked;
}

}  // namespace

CheckedWrites::CheckedWrites() {
  static const bool installed = (Install(), true);
  (void)installed;
  // PROJ puts a file system of its own over SQLite's default when it first
  // opens its database, and cannot close it at the end if that default has
  // changed under it since: it opens it now, over the disk's own.
  OGRSpatialReference().importFromEPSG(4326);
  sqlite3_vfs_register(&CheckedSqlite(), 1);
  first_failure = 0;
}

CheckedWrites::~CheckedWrites() { sqlite3_vfs_register(sqlite_disk, 1); }

std::string CheckedWrites::Through(const std::string& path, std::string_view driver) {
  return driver == "GPKG" ? path : kPrefix + path;
}

void CheckedWrites::ThrowFailure(const std::string& name) const {
  if (const int err = first_failure) throw FileError("cannot write " + name + ": " + std::strerror(err));
}

}  // namespace carvelin
