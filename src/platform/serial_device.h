#pragma once

#include <optional>
#include <string>

namespace carvelin {

// What a device that opens but is no terminal line (a regular file,
// /dev/null) is said to be.
inline constexpr const char* kNotASerialDevice = "not a serial device";

// Why `device` cannot be the tablet's serial line, or nothing when it can:
// it must exist, be a character device, open for reading and writing, and
// be a terminal line. The device is opened and closed again at once,
// without waiting for a carrier and without taking it for this program.
std::optional<std::string> SerialDeviceFault(const std::string& device);

}  // namespace carvelin
