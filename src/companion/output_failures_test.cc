// Every output of carvelin-plot and carvelin-convert as a user meets it on a
// full disk, under a file size limit, onto a device or a FIFO, and stopped
// by a signal half-way: it fails whole with the system's reason, or streams,
// and leaves the previous file as it was and nothing of its own behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_program_directory.h"
#include "testing/test_tool.h"

namespace carvelin {
namespace {

const std::string kPlot = "carvelin-plot";
const std::string kConvert = "carvelin-convert";

// A job of `count` lines crossing a map of 20 inches a side every which
// way, so that every output of it runs to tens of kilobytes and more.
std::string ManyLines(int count) {
  std::string job;
  unsigned seed = 1;
  const auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return " " + std::to_string((seed >> 8) % 20000 / 1000.0);
  };
  for (int i = 0; i < count; ++i) {
    job += "line\r\n0 1 0 " + next() + " " + next() + " " + next() + " " + next() + " \r\n";
  }
  return job + "EOF\r\n";
}

// Three control points that place the map in UTM zone 14, which GeoJSON
// and KML need.
const std::vector<std::string> kPlaced = {"--gcp", "0,0,500000,4000000", "--gcp", "1,0,500100,4000000",
                                          "--gcp", "0,1,500000,4000100", "--crs", "EPSG:32614"};

// Each output of the two programs: the program and its arguments after
// "in -o NAME".
struct Output {
  std::string program;
  std::string extension;
  std::vector<std::string> options;
};

const std::vector<Output> kEveryOutput = {
    {kPlot, "svg", {}},          {kPlot, "png", {}},           {kPlot, "pdf", {}},
    {kConvert, "asc", {}},       {kConvert, "hpgl", {}},       {kConvert, "dmpl", {}},
    {kConvert, "gpkg", kPlaced}, {kConvert, "shp", kPlaced},   {kConvert, "geojson", kPlaced},
    {kConvert, "dxf", kPlaced},  {kConvert, "kml", kPlaced},
};

std::vector<std::string> Arguments(const std::string& input, const std::string& output,
                                   const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {input, "-o", output};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return arguments;
}

// A tmpfs of its own, mounted on `path`, that the test fills. Only root
// may mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : path_(path) {
    std::filesystem::create_directory(path_);
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
    if (!mounted_) failure_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& failure() const { return failure_; }

  // Fills the disk but for `room` bytes.
  void FillBut(std::size_t room) const {
    const std::string kept = path_ + "/room";
    Fill(kept, room);
    Fill(path_ + "/filler", std::size_t(-1));
    std::filesystem::remove(kept);
  }

 private:
  static void Fill(const std::string& name, std::size_t most) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    for (std::size_t written = 0; written < most; written += block.size()) {
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
    }
    close(fd);
  }

  std::string path_;
  bool mounted_ = false;
  std::string failure_;
};

// The outputs fail where the disk is full or the file size limit is met:
// each with one line, status 1, the previous file as it was and no file
// of its own left, whatever writes it (cairo, the digitizer's writers,
// GDAL's drivers, SQLite), where GeoJSON and KML said they wrote a cut
// file and SQLite found "database disk image is malformed".
TEST(OutputFailureTest, EveryOutputFailsWholeOnAFullDiskWithTheSystemsReason) {
  const ProgramDirectory directory;
  directory.Put("in", ManyLines(2000));
  const SmallDisk disk(directory / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.failure();
  for (const Output& output : kEveryOutput) directory.Put("disk/o." + output.extension, "previous " + output.extension);
  disk.FillBut(16 << 10);
  const std::vector<std::string> names = ProgramDirectory::NamesIn(directory / "disk");
  for (const Output& output : kEveryOutput) {
    SCOPED_TRACE(output.extension);
    const std::string name = "disk/o." + output.extension;
    const ProgramRun run = directory.Run(output.program, Arguments("in", name, output.options));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, output.program + ": cannot write " + name + ": No space left on device\n");
    EXPECT_EQ(directory.Contents(name), "previous " + output.extension);
    EXPECT_EQ(ProgramDirectory::NamesIn(directory / "disk"), names);
  }
}

TEST(OutputFailureTest, EveryOutputFailsWholeUnderAFileSizeLimitWithTheSystemsReason) {
  const ProgramDirectory directory;
  directory.Put("in", ManyLines(2000));
  for (const Output& output : kEveryOutput) directory.Put("o." + output.extension, "previous " + output.extension);
  const std::vector<std::string> names = directory.Names();
  for (const Output& output : kEveryOutput) {
    SCOPED_TRACE(output.extension);
    const std::string name = "o." + output.extension;
    const ProgramRun run = directory.Run(output.program, Arguments("in", name, output.options), {{}, 16});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, output.program + ": cannot write " + name + ": File too large\n");
    EXPECT_EQ(directory.Contents(name), "previous " + output.extension);
    EXPECT_EQ(directory.Names(), names);
  }
}

// What a reader at the other end of a FIFO receives while `write` runs.
std::string ReadThroughFifo(const std::string& fifo, const std::function<void()>& write) {
  std::string received;
  std::thread reader([&] {
    const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) received.append(buffer, got);
    close(fd);
  });
  write();
  reader.join();
  return received;
}

bool IsCharacterDevice(const std::string& name) {
  struct stat status;
  return stat(name.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

bool IsFifo(const std::string& name) {
  struct stat status;
  return lstat(name.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// A name that is no regular file is never replaced: the digitizer's
// languages and the pictures are written into it as a stream, as cat
// writes; the GIS formats, written as files in place, refuse it.
TEST(OutputFailureTest, AnOutputOntoADeviceOrAFifoIsStreamedOrRefused) {
  const ProgramDirectory directory;
  directory.Put("in", ManyLines(50));
  ASSERT_EQ(directory.Run(kConvert, {"in", "-o", "file.hpgl"}).status, 0);
  ASSERT_EQ(directory.Run(kPlot, {"in", "-o", "file.svg"}).status, 0);
  const std::string hpgl = directory.Contents("file.hpgl");
  const std::string summary = "HPGL in plotter units (1000 to the inch): 50 lines; 100 vertices\n";

  ASSERT_EQ(mkfifo((directory / "fifo.hpgl").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((directory / "fifo.svg").c_str(), 0600), 0);
  ProgramRun run;
  EXPECT_EQ(ReadThroughFifo(directory / "fifo.hpgl", [&] { run = directory.Run(kConvert, {"in", "-o", "fifo.hpgl"}); }),
            hpgl);
  EXPECT_EQ(run.err, "carvelin-convert: wrote fifo.hpgl, " + summary);
  EXPECT_EQ(ReadThroughFifo(directory / "fifo.svg", [&] { run = directory.Run(kPlot, {"in", "-o", "fifo.svg"}); }),
            directory.Contents("file.svg"));
  EXPECT_EQ(run.status, 0);

  run = directory.Run(kConvert, {"in", "-o", "/dev/stdout", "--to", "hpgl"});
  EXPECT_EQ(run.out, hpgl);
  EXPECT_EQ(run.err, "carvelin-convert: wrote /dev/stdout, " + summary);
  run = directory.Run(kConvert, {"in", "-o", "/dev/null", "--to", "hpgl"});
  EXPECT_EQ(run.err, "carvelin-convert: wrote /dev/null, " + summary);
  run = directory.Run(kConvert, {"in", "-o", "/dev/full", "--to", "hpgl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "carvelin-convert: cannot write /dev/full: No space left on device\n");

  ASSERT_EQ(mkfifo((directory / "fifo.gpkg").c_str(), 0600), 0);
  run = directory.Run(kConvert, {"in", "-o", "fifo.gpkg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "carvelin-convert: cannot write fifo.gpkg: a FIFO, not a regular file\n");
  // A link to a device is followed, as /dev/stdout is.
  ASSERT_EQ(symlink("/dev/null", (directory / "null.dxf").c_str()), 0);
  run = directory.Run(kConvert, {"in", "-o", "null.dxf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "carvelin-convert: cannot write null.dxf: a character device, not a regular file\n");
  EXPECT_TRUE(std::filesystem::is_symlink(directory / "null.dxf"));
  for (const std::string device : {"/dev/null", "/dev/full"}) EXPECT_TRUE(IsCharacterDevice(device)) << device;
  for (const std::string fifo : {"fifo.hpgl", "fifo.svg", "fifo.gpkg"}) EXPECT_TRUE(IsFifo(directory / fifo)) << fifo;
  EXPECT_EQ(directory.Names(),
            (std::vector<std::string>{"fifo.gpkg", "fifo.hpgl", "fifo.svg", "file.hpgl", "file.svg", "in", "null.dxf"}));
}

// The write end of a FIFO that a program reads; it stays open, and the
// program waiting for more, until the object goes.
class FifoWriter {
 public:
  // Waits for the program to open the FIFO `name` for reading.
  explicit FifoWriter(const std::string& name) : fd_(open(name.c_str(), O_WRONLY | O_CLOEXEC)) {}
  ~FifoWriter() { Close(); }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  void Write(const std::string& bytes) const { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Waits until `condition` holds; false if it never does within a minute,
// which no run of these programs comes near.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A run stopped half-way, while it waits for the rest of its input with
// its temporary file (or a GIS format's staging directory) made, ends
// with 128 plus the signal's number and takes that file with it.
TEST(OutputFailureTest, AStopSignalHalfWayLeavesThePreviousOutputAndNothingElse) {
  const std::string job = ManyLines(200);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Output& output : {kEveryOutput[0], kEveryOutput[4], kEveryOutput[6]}) {
      SCOPED_TRACE(output.extension + " " + strsignal(signal_number));
      const ProgramDirectory directory;
      const std::string name = "o." + output.extension;
      directory.Put(name, "previous");
      ASSERT_EQ(mkfifo((directory / "in").c_str(), 0600), 0);
      const std::unique_ptr<StartedProgram> program = directory.Start(output.program, Arguments("in", name, output.options));
      FifoWriter input(directory / "in");
      input.Write(job.substr(0, job.size() / 2));
      ASSERT_TRUE(Eventually([&] { return directory.Names().size() == 3; }));
      ASSERT_EQ(kill(program->pid(), signal_number), 0);
      const ProgramRun run = program->Finish();
      EXPECT_EQ(run.status, 128 + signal_number);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(directory.Contents(name), "previous");
      EXPECT_EQ(directory.Names(), (std::vector<std::string>{"in", name}));
    }
  }
}

// carvelin-plot reads its input twice, once for the extent and once to
// draw: a FIFO or a pipe, which give their bytes once, are kept.
TEST(OutputFailureTest, APictureOfAFifoOrOfStandardInputIsThePictureOfTheFile) {
  const ProgramDirectory directory;
  const std::string job = ManyLines(200);
  directory.Put("job", job);
  const ProgramRun from_file = directory.Run(kPlot, {"job", "-o", "file.svg"});
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  const std::string summary = "SVG at one map inch to the inch: 200 lines; 400 vertices\n";
  EXPECT_EQ(from_file.err, "carvelin-plot: wrote file.svg, " + summary);

  ASSERT_EQ(mkfifo((directory / "fifo").c_str(), 0600), 0);
  const std::unique_ptr<StartedProgram> program = directory.Start(kPlot, {"fifo", "-o", "fifo.svg"});
  FifoWriter input(directory / "fifo");
  input.Write(job);
  input.Close();
  const ProgramRun from_fifo = program->Finish();
  EXPECT_EQ(from_fifo.err, "carvelin-plot: wrote fifo.svg, " + summary);
  EXPECT_EQ(directory.Contents("fifo.svg"), directory.Contents("file.svg"));

  const ProgramRun from_pipe = RunInShell("cat job | " + ProgramPath(kPlot) + " /dev/stdin -o stdin.svg", directory.path());
  EXPECT_EQ(from_pipe.err, "carvelin-plot: wrote stdin.svg, " + summary);
  EXPECT_EQ(directory.Contents("stdin.svg"), directory.Contents("file.svg"));
}

}  // namespace
}  // namespace carvelin
