#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "control/error_trap.h"
#include "geometry/alignment.h"
#include "output/output_file.h"
#include "tablet/tablet_link.h"

namespace carvelin {

class Display;
class FeatureWriter;
class Keyboard;
class SerialPort;
class FileSystem;

// The services a run works with, all owned by the caller.
struct Platform {
  Display& display;
  Keyboard& keyboard;
  SerialPort& serial;
  FileSystem& files;
};

// The serial devices behind the port prompt's answers "1" and "2".
struct PortDevices {
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
};

// One row of the contour point table: columns 1 and 2 hold a point's map x
// and y; column 0, like row 0, stays unused.
using ContourRow = std::array<float, 3>;
inline constexpr std::size_t kContourTableRows = 501;

// The whole run, from the title screen to "quit". Run() returns when the
// operator quits; a failure the error trap does not list propagates as its
// PlatformError.
class Program {
 public:
  Program(const Platform& platform, PortDevices devices);
  ~Program();
  void Run();

  int probe_count() const { return probe_count_; }

 private:
  void DisplayProbe();
  void TitleScreen();
  void PortPrompt();
  void TabletCheckScreen(const TabletReport& report);
  void Job();
  std::string OutputTypeMenu();
  void MainDigitizingMenu();
  std::string EndOfJobChoice();

  Platform platform_;
  PortDevices devices_;
  int probe_count_ = 1;
  ErrorTrap trap_;
  TabletLink tablet_;
  OutputFile output_;
  std::vector<ContourRow> contour_table_;
  Alignment alignment_;
  std::string port_answer_;
  std::string output_format_;
  struct Writers;
  std::unique_ptr<Writers> writers_;
};

}  // namespace carvelin
