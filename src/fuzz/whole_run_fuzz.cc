// A whole run on the fakes with random answer lines and keys at every
// screen, a tablet that answers every prompt, and random disk failures: the
// run ends only by quitting, by running out of keys, or with a failure the
// error trap does not list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/program.h"
#include "platform/error.h"
#include "testing/fake_platform.h"
#include "testing/scripted_tablet_port.h"

namespace {

using carvelin::FakeFileSystem;

// Clicks enough for every prompt a short run can make.
std::string ManyClicks() {
  std::string script;
  for (int i = 0; i < 200; ++i) {
    script += "click " + std::to_string(1000 + 37 * i) + " " + std::to_string(2000 + 11 * i) +
              " " + std::to_string(i % 3) + "\n";
  }
  return script;
}

// The first bytes choose failures of the disk; the rest are keys.
void InjectFailures(FakeFileSystem& files, const std::uint8_t* data, std::size_t count) {
  constexpr int kCodes[] = {carvelin::kDiskNotReady, carvelin::kDeviceIoError,
                            carvelin::kPathNotFound, carvelin::kFileNotFound,
                            carvelin::kRenameAcrossDisks, carvelin::kPermissionDenied,
                            carvelin::kDiskFull};
  for (std::size_t i = 0; i < count; ++i) {
    const auto operation = static_cast<FakeFileSystem::Operation>(data[i] % 5);
    files.FailOn(operation, kCodes[(data[i] / 5) % 7], 1, data[i] / 35);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace carvelin;
  const std::size_t failures = size > 0 ? data[0] % 4 : 0;
  if (size < failures + 1) return 0;
  FakeDisplay display;
  ScriptedKeys keys(std::string(reinterpret_cast<const char*>(data) + 1 + failures,
                                size - 1 - failures));
  LineKeyboard keyboard(keys, display);
  static const std::string clicks = ManyClicks();
  ScriptedTabletPort port(clicks);
  FakeFileSystem files;
  files.MakeDirectory("maps");
  files.AddOtherDisk("/mnt/b/");
  InjectFailures(files, data + 1, failures);
  Program program({display, keyboard, port, files}, {"/dev/ttyUSB0", "/dev/ttyUSB1"});
  try {
    program.Run();
  } catch (const ScriptEnded&) {
    // Out of keys or clicks.
  } catch (const PlatformError&) {
    // A failure the trap does not list ends the run.
  }
  return 0;
}
