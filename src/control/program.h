#pragma once

#include <memory>
#include <string>

#include "catalogue/symbol_selection.h"
#include "geometry/alignment.h"
#include "modes/contour_digitizing.h"
#include "output/output_file.h"
#include "tablet/tablet_link.h"
#include "trap/error_trap.h"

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
  std::string MainMenuAnswer();
  void Digitize(const std::string& mode);
  std::string EndOfJobChoice();

  Platform platform_;
  PortDevices devices_;
  int probe_count_ = 1;
  ErrorTrap trap_;
  TabletLink tablet_;
  OutputFile output_;
  ContourTable contour_table_{};
  SymbolSelection symbol_selection_;
  Alignment alignment_;
  std::string port_answer_;
  std::string output_format_;
  struct Writers;
  std::unique_ptr<Writers> writers_;
};

}  // namespace carvelin
