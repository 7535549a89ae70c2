// A PNG picture says how large its pixels are, so that a viewer or a
// printer shows it true to scale: read back chunk by chunk with Python's
// zlib, which checks every chunk's CRC.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "companion/commands.h"
#include "testing/test_tool.h"
#include "platform/posix_whole_files.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

// The chunks of a PNG in order (a run of IDAT chunks once), pHYs with its
// pixels per unit and its unit, and whether every chunk's CRC holds.
constexpr const char* kChunks =
    "/usr/bin/python3 -c \"import struct, sys, zlib\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "assert data[:8] == b'\\\\x89PNG\\\\r\\\\n\\\\x1a\\\\n'\n"
    "at, names, crcs = 8, [], True\n"
    "while at < len(data):\n"
    "    length, kind = struct.unpack('>I4s', data[at:at + 8])\n"
    "    body = data[at + 8:at + 8 + length]\n"
    "    crcs = crcs and zlib.crc32(kind + body) == struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0]\n"
    "    name = kind.decode()\n"
    "    if name == 'pHYs':\n"
    "        x, y, unit = struct.unpack('>IIB', body)\n"
    "        name += ' %d %d %s %.3f dpi' % (x, y, 'metre' if unit == 1 else 'none', x * 0.0254)\n"
    "    if not names or names[-1] != name: names.append(name)\n"
    "    at += 12 + length\n"
    "print(', '.join(names), 'CRCs hold' if crcs else 'a CRC is wrong')\" ";

TEST(PngResolutionTest, APngRecordsItsNinetySixPixelsToTheInch) {
  TemporaryDirectory work;
  PosixWholeFiles files;
  files.Write(work.File("job.asc"), job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap));
  std::ostringstream out, err;
  ASSERT_EQ(RunPlot({work.File("job.asc"), "-o", work.File("map.png")}, files, out, err), 0) << err.str();
  const ProgramRun read = RunInShell(std::string(kChunks) + "map.png", work.path());
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "IHDR, pHYs 3780 3780 metre 96.012 dpi, bKGD, IDAT, IEND CRCs hold\n");
}

}  // namespace
}  // namespace carvelin
