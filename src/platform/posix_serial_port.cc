#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/interrupt.h"
#include "platform/serial_device.h"

namespace carvelin {

void SetTabletLine(termios& line) {
  cfsetispeed(&line, B9600);
  cfsetospeed(&line, B9600);
  line.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS | CMSPAR);
  line.c_cflag |= CS8 | PARENB | PARODD | CREAD | CLOCAL;
  line.c_iflag &=
      ~(IGNBRK | BRKINT | IGNPAR | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  line.c_iflag |= INPCK | PARMRK;
  line.c_oflag &= ~OPOST;
  line.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
}

namespace {

[[noreturn]] void FailOpening(int fd, int code, const std::string& device, const char* reason) {
  if (fd >= 0) close(fd);
  throw PlatformError(code, device + ": " + reason);
}

// Devices without modem lines (a pseudo-terminal) refuse the request; the
// tablet then simply does without them.
bool SetModemLine(int fd, unsigned long request, int line) {
  return ioctl(fd, request, &line) == 0 || errno == ENOTTY || errno == EINVAL;
}

// A pseudo-terminal carries no parity bit and always clears PARENB, and the
// C library then reports EINVAL although every other setting took. Such a
// line stands in for the tablet in tests and in the tablet simulator.
bool TookAllButParity(int fd, const termios& wanted) {
  termios line;
  return tcgetattr(fd, &line) == 0 && line.c_iflag == wanted.c_iflag &&
         line.c_oflag == wanted.c_oflag && line.c_lflag == wanted.c_lflag &&
         (line.c_cflag | PARENB) == wanted.c_cflag && line.c_cc[VMIN] == wanted.c_cc[VMIN] &&
         line.c_cc[VTIME] == wanted.c_cc[VTIME];
}

// Opens `device` for the tablet or throws `failure_code`. Opening does not
// wait for the carrier (O_NONBLOCK; CLOCAL then ignores it), and reading
// stays non-blocking: the waits are polls.
int OpenTabletLine(const std::string& device, int failure_code) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) FailOpening(fd, failure_code, device, std::strerror(errno));
  if (isatty(fd) == 0) FailOpening(fd, failure_code, device, kNotASerialDevice);
  // TIOCEXCL keeps other programs out, except privileged ones; the lock also
  // keeps out a second copy of this program run by root.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    FailOpening(fd, failure_code, device,
                errno == EWOULDBLOCK ? "in use by another program" : std::strerror(errno));
  }
  termios line;
  if (ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &line) != 0) {
    FailOpening(fd, failure_code, device, std::strerror(errno));
  }
  SetTabletLine(line);
  if ((tcsetattr(fd, TCSANOW, &line) != 0 && !(errno == EINVAL && TookAllButParity(fd, line))) ||
      !SetModemLine(fd, TIOCMBIS, TIOCM_DTR) || !SetModemLine(fd, TIOCMBIC, TIOCM_RTS)) {
    FailOpening(fd, failure_code, device, std::strerror(errno));
  }
  return fd;
}

}  // namespace

std::optional<long> PosixSerialPort::DriverOverruns(int fd) {
  serial_icounter_struct counts{};
  if (ioctl(fd, TIOCGICOUNT, &counts) != 0) return std::nullopt;
  return static_cast<long>(counts.overrun) + counts.buf_overrun;
}

PosixSerialPort::~PosixSerialPort() { Close(); }

void PosixSerialPort::Open(const std::string& device) {
  Close();
  fd_ = OpenTabletLine(device, kDeviceUnavailable);
  device_ = device;
  overruns_seen_ = overruns_(fd_);
}

std::size_t PosixSerialPort::BytesWaiting() {
  Drain();
  ThrowIfOverflowing();
  return queue_.size();
}

std::uint8_t PosixSerialPort::ReadByte() {
  RequireOpened();
  for (;;) {
    Drain();
    ThrowIfOverflowing();
    if (!queue_.empty()) return TakeEntry();
    if (fd_ < 0) ThrowLoss();
    const short events = WaitForEvents(fd_, POLLIN);
    if ((events & POLLIN) == 0) Lose("the device hung up");
  }
}

bool PosixSerialPort::WaitForInput(std::chrono::milliseconds limit) {
  RequireOpened();
  Drain();
  if (!queue_.empty() || fd_ < 0) return true;
  return WaitForEvents(fd_, POLLIN, limit) != 0;
}

void PosixSerialPort::Write(std::string_view bytes) {
  RequireOpened();
  if (fd_ < 0) ThrowLoss();
  const int err = WriteAll(fd_, bytes);
  if (err != 0) {
    Lose(std::strerror(err));
    ThrowLoss();
  }
}

void PosixSerialPort::Close() {
  CloseDevice();
  device_.clear();
  decoder_.Reset();
  queue_.clear();
}

void PosixSerialPort::RequireOpened() const {
  if (device_.empty()) throw PlatformError(kBadFileNameOrNumber, "the serial port is not open");
}

void PosixSerialPort::Reopen() {
  RequireOpened();
  fd_ = OpenTabletLine(device_, kDeviceIoError);
  decoder_.Reset();
  overruns_seen_ = overruns_(fd_);
}

// The bytes lost lie somewhere among those read before and after the look;
// the mark stands between them, so that the report being taken fails.
void PosixSerialPort::MarkOverruns() {
  const std::optional<long> counted = overruns_(fd_);
  if (counted && overruns_seen_ && *counted > *overruns_seen_) {
    queue_.push_back({0, true});
  }
  overruns_seen_ = counted;
}

void PosixSerialPort::Drain() {
  char buffer[4096];
  // Past the limit the overflow is certain; reading on would only let a
  // fast sender grow the queue without end.
  while (fd_ >= 0 && queue_.size() <= kReceiveBufferSize) {
    MarkOverruns();
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), queue_);
    } else if (got == 0) {
      Lose("the device hung up");
    } else if (errno == EAGAIN) {
      return;
    } else if (errno != EINTR) {
      Lose(std::strerror(errno));
    }
  }
}

void PosixSerialPort::ThrowIfOverflowing() const {
  if (queue_.size() > kReceiveBufferSize) throw PlatformError(kCommBufferOverflow, device_);
}

std::uint8_t PosixSerialPort::TakeEntry() {
  const ReceivedEntry entry = queue_.front();
  queue_.pop_front();
  if (entry.faulty) {
    throw PlatformError(kDeviceIoError,
                        device_ + ": parity error, framing error, overrun or break received");
  }
  return entry.byte;
}

// Gives the device back to others; the exclusive mode would otherwise last
// as long as anyone else keeps the device open.
void PosixSerialPort::CloseDevice() {
  if (fd_ < 0) return;
  ioctl(fd_, TIOCNXCL);
  close(fd_);
  fd_ = -1;
}

void PosixSerialPort::Lose(const std::string& reason) {
  CloseDevice();
  loss_reason_ = reason;
}

void PosixSerialPort::ThrowLoss() {
  throw PlatformError(kDeviceIoError, device_ + ": " + loss_reason_);
}

}  // namespace carvelin
