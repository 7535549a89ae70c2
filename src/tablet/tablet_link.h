#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "trap/error_trap.h"

namespace carvelin {

// One decoded tablet report: raw counts from the tablet's origin (0.001 inch,
// or 0.01 inch in a streamed contour) and the cursor button code.
struct TabletReport {
  float raw_x = 0;
  float raw_y = 0;
  int button = 0;
};

// The commands the program sends, byte for byte.
inline constexpr std::string_view kStartCommand = "j a";
inline constexpr std::string_view kPromptCommand = "B\r";
inline constexpr std::string_view kStreamCommand = "d@I*\r";
inline constexpr std::string_view kStopStreamCommand = "jB\r";

// The link to the tablet over its serial port. Every port operation runs
// through the error trap, so a receive error is shown to the operator and
// the same byte read is made again. A tablet whose device went away and came
// back has forgotten what it was asked for: the read that waited asks it
// again on the new line, a prompted read with a new prompt, a streamed read
// with the command that last set the tablet sending by itself.
class TabletLink {
 public:
  TabletLink(SerialPort& port, ErrorTrap& trap) : port_(port), trap_(trap) {}

  // Opens the port, discards whatever is waiting and sends the start
  // command; the tablet answers with one report, for a streamed read.
  void Open(const std::string& device);
  // Asks the tablet for the next digitized point and waits for it.
  TabletReport PromptedRead();
  // Takes the next report of the tablet's stream; a stream out of step
  // falls back to a prompted read.
  TabletReport StreamedRead();
  // Discards every byte waiting now. A receive error among them is shown
  // and the flush made again, on what is waiting then.
  void Flush();
  void Send(std::string_view command);
  void Close() { port_.Close(); }

 private:
  std::uint8_t ReadByte();
  // The next report, or nothing when the bytes do not form one.
  std::optional<TabletReport> Decode();
  // Whether this attempt, a retry, found the line lost and opened it again.
  bool ReopenedForRetry(bool& retrying);

  SerialPort& port_;
  ErrorTrap& trap_;
  // What a streamed read asks a tablet for again on a new line: the start
  // command's one report, the stream, or nothing after the stream's end.
  std::string_view stream_request_;
};

}  // namespace carvelin
