#pragma once

#include <chrono>
#include <string>

namespace carvelin {

class Display;
class SerialPort;

// How long the tablet may say nothing after the start command before the
// operator is told what the program waits for.
inline constexpr std::chrono::seconds kSilentTabletNoticeDelay{3};

// Waits for the tablet on `device` to answer the start command. When nothing
// has come after kSilentTabletNoticeDelay, the bottom row of the screen
// says so (SilentTabletNotice); the wait then goes on without limit, in the
// read of the first report, which carries on as if nothing had been shown.
void AwaitTabletAnswer(SerialPort& port, Display& display, const std::string& device);

// The bottom row's text for a tablet silent on `device`: it fits the row,
// with as much of the device's name as room is left for, its end kept.
std::string SilentTabletNotice(const std::string& device);

}  // namespace carvelin
