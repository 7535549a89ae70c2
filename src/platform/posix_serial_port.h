#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/receive_decoder.h"
#include "platform/serial_port.h"

namespace carvelin {

// Changes `line` to the tablet's settings: 9600 baud, 8 data bits, odd
// parity, 1 stop bit, no flow control, bytes passed unchanged, reception
// errors marked in the input (PARMRK) so that each one stands at its place
// in the byte stream, and one byte enough for a read.
void SetTabletLine(termios& line);

// A serial device of Linux (/dev/ttyS0, /dev/ttyUSB0, ...) set up for the
// tablet. The kernel's buffer is the receive buffer: bytes are taken from it
// a chunk at a time, only when those taken before are used up (or when a
// flush asks how many wait), so that a fast sender on a pseudo-terminal is
// held back by the kernel instead of filling the program. A device that goes
// away (a USB adapter pulled out) fails every read and write with code 57
// until Reopen() opens the same path again with the same settings.
//
// The driver marks parity and framing errors and breaks in the input, but
// not the bytes it lost. Where it counts them (TIOCGICOUNT: a UART, not a
// pseudo-terminal), the counts are looked at after each read that brought
// bytes: a rise of the overruns puts a reception error before those bytes,
// and a rise of the bytes dropped for want of buffer room throws code 69.
class PosixSerialPort : public SerialPort {
 public:
  // What the driver has counted on a device since it was opened.
  struct LossCounts {
    long overruns = 0;  // bytes the UART lost because they were not taken in time
    long dropped = 0;   // bytes the driver dropped because its buffer was full
  };
  // The counts of the device `fd`, or nothing where the driver keeps none.
  using LossCounter = std::function<std::optional<LossCounts>(int fd)>;
  static std::optional<LossCounts> DriverLossCounts(int fd);

  explicit PosixSerialPort(LossCounter counter = DriverLossCounts)
      : counter_(std::move(counter)) {}
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Also takes the device for this program alone: a second open of it, by
  // this or another program, fails with code 68.
  void Open(const std::string& device) override;
  // Takes in every byte the kernel holds at the moment of asking, so that
  // the count is one of whole bytes, reception errors counted as one each.
  std::size_t BytesWaiting() override;
  // A port never opened throws code 52.
  std::uint8_t ReadByte() override;
  // A port never opened throws code 52.
  bool WaitForInput(std::chrono::milliseconds limit) override;
  // A port never opened throws code 52.
  void Write(std::string_view bytes) override;
  void Close() override;
  bool IsLost() const override { return !device_.empty() && fd_ < 0; }
  // Bytes taken in before the loss stay: they were received whole.
  void Reopen() override;

 private:
  static constexpr std::size_t kChunkSize = 4096;

  void RequireOpened() const;
  std::size_t EntriesLeft() const { return entries_.size() - next_; }
  void StartCounting();
  // Takes in at most `most` bytes without waiting; how many came.
  std::size_t ReadChunk(std::size_t most);
  void WaitForBytes();
  void LookAtLossCounts();
  std::uint8_t TakeEntry();
  void CloseDevice();
  void Lose(const std::string& reason);
  [[noreturn]] void ThrowLoss();

  std::string device_;  // empty while the port is closed
  int fd_ = -1;         // -1 also while a lost device is not open again
  std::string loss_reason_;
  LossCounter counter_;
  std::optional<LossCounts> counts_seen_;  // nothing where the driver counts none
  ReceiveDecoder decoder_;
  // The bytes taken in and not yet read, from next_ on.
  std::vector<ReceivedEntry> entries_;
  std::size_t next_ = 0;
};

}  // namespace carvelin
