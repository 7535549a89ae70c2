#include "platform/serial_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace carvelin {

std::optional<std::string> SerialDeviceFault(const std::string& device) {
  struct stat status {};
  if (stat(device.c_str(), &status) != 0) return std::strerror(errno);
  if (!S_ISCHR(status.st_mode)) return kNotASerialDevice;
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const bool terminal_line = isatty(fd) == 1;
  close(fd);
  if (!terminal_line) return kNotASerialDevice;
  return std::nullopt;
}

}  // namespace carvelin
