#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/receive_decoder.h"
#include "platform/serial_port.h"

namespace carvelin {

// Changes `line` to the tablet's settings: 9600 baud, 8 data bits, odd
// parity, 1 stop bit, no flow control, bytes passed unchanged, reception
// errors marked in the input (PARMRK) so that each one stands at its place
// in the byte stream, and one byte enough for a read.
void SetTabletLine(termios& line);

// A serial device of Linux (/dev/ttyS0, /dev/ttyUSB0, ...) set up for the
// tablet. The kernel's receive buffer is emptied into a queue of our own at
// every look, so that the count of waiting bytes and the overflow limit are
// those of the tablet line and not of the driver. A device that goes away
// (a USB adapter pulled out) fails every read and write with code 57 until
// Reopen() opens the same path again with the same settings.
//
// The driver does not mark overruns in the input as it marks parity errors;
// where it counts them (TIOCGICOUNT: a UART, not a pseudo-terminal), a rise
// of the count puts a reception error before the bytes read next.
class PosixSerialPort : public SerialPort {
 public:
  // The overruns the driver has counted on the device `fd` in all, or
  // nothing where it counts none.
  using OverrunCount = std::function<std::optional<long>(int fd)>;
  static std::optional<long> DriverOverruns(int fd);

  explicit PosixSerialPort(OverrunCount overruns = DriverOverruns)
      : overruns_(std::move(overruns)) {}
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Also takes the device for this program alone: a second open of it, by
  // this or another program, fails with code 68.
  void Open(const std::string& device) override;
  std::size_t BytesWaiting() override;
  // A port never opened throws code 52.
  std::uint8_t ReadByte() override;
  // A port never opened throws code 52.
  bool WaitForInput(std::chrono::milliseconds limit) override;
  // A port never opened throws code 52.
  void Write(std::string_view bytes) override;
  void Close() override;
  bool IsLost() const override { return !device_.empty() && fd_ < 0; }
  // Bytes still queued from before the loss stay: they were received whole.
  void Reopen() override;

 private:
  void RequireOpened() const;
  void Drain();
  void ThrowIfOverflowing() const;
  std::uint8_t TakeEntry();
  void CloseDevice();
  void Lose(const std::string& reason);
  void MarkOverruns();
  [[noreturn]] void ThrowLoss();

  std::string device_;  // empty while the port is closed
  int fd_ = -1;         // -1 also while a lost device is not open again
  std::string loss_reason_;
  OverrunCount overruns_;
  std::optional<long> overruns_seen_;
  ReceiveDecoder decoder_;
  std::deque<ReceivedEntry> queue_;
};

}  // namespace carvelin
