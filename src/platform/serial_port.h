#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace carvelin {

// The tablet's serial line: 9600 baud, 8 data bits, odd parity, 1 stop bit,
// DTR on, RTS off, no handshake lines watched, bytes passed unchanged, and a
// receive buffer filled in the order the bytes arrive.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens `device` with the settings above. A device that cannot be opened
  // throws code 68 naming the device and the reason.
  virtual void Open(const std::string& device) = 0;
  // How many bytes are waiting in the receive buffer now. Bytes the line
  // dropped for want of room in it throw code 69.
  virtual std::size_t BytesWaiting() = 0;
  // Takes the next byte, waiting as long as it takes. A byte received with a
  // parity or framing error, an overrun or a break throws code 57; the
  // faulty byte is consumed, so the next call takes the byte after it. Bytes
  // the line dropped for want of room throw code 69. A device that has gone
  // away throws code 57 once the bytes received before are taken.
  virtual std::uint8_t ReadByte() = 0;
  // Waits at most `limit` for something to read: a byte, or a failure that
  // the next ReadByte reports. Returns false when the time passed without.
  virtual bool WaitForInput(std::chrono::milliseconds limit) = 0;
  // Sends `bytes` as they are; throws code 57 when the line fails.
  virtual void Write(std::string_view bytes) = 0;
  // Whether the device has gone away. Every read and write of a lost line
  // throws code 57 until Reopen() has opened it again: the caller decides
  // what the far end must be asked for again on the new line.
  virtual bool IsLost() const = 0;
  // Opens the lost device again with the settings of Open(); a device that
  // is still missing throws code 57.
  virtual void Reopen() = 0;
  // Closes the port; never fails, and does nothing when it is not open.
  virtual void Close() = 0;
};

}  // namespace carvelin
