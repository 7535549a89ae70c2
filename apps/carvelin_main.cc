// carvelin: digitizes paper maps from a SummaSketch Plus tablet.
#include <iostream>
#include <string>
#include <vector>

#include "control/options.h"
#include "control/program.h"
#include "platform/error.h"
#include "platform/keyboard.h"
#include "platform/posix_file_system.h"
#include "platform/posix_serial_port.h"
#include "platform/serial_device.h"
#include "platform/terminal.h"

namespace {

// Runs the program on the terminal. A failure that ends the run is reported
// once the terminal is restored, so the message stays readable.
int Digitize(const carvelin::PortDevices& devices) {
  std::string failure;
  const int status = carvelin::RunOnTerminal([&](carvelin::Display& display, carvelin::KeySource& keys) {
    carvelin::LineKeyboard keyboard(keys, display);
    carvelin::PosixSerialPort serial;
    carvelin::PosixFileSystem files;
    carvelin::Program program({display, keyboard, serial, files}, devices);
    try {
      program.Run();
      return 0;
    } catch (const carvelin::PlatformError& error) {
      failure = error.what();
      return 1;
    }
  });
  if (!failure.empty()) std::cerr << "carvelin: " << failure << "\n";
  return status;
}

// The devices the command line names are checked before anything is shown,
// so that a wrong one is told at once, with its name and the reason.
bool NamedDevicesServe(const carvelin::RunRequest& run) {
  for (const std::string& device : run.named_devices) {
    if (const auto fault = carvelin::SerialDeviceFault(device)) {
      std::cerr << "carvelin: " << device << ": " << *fault << "\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const carvelin::RunRequest run = carvelin::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (run.answer) return carvelin::Give(*run.answer, std::cout, std::cerr);
  return NamedDevicesServe(run) ? Digitize(run.devices) : 2;
}
