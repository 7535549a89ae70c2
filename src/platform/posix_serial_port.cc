#include "platform/posix_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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
  throw PlatformError(code, device + ": " + reason, reason);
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

std::optional<PosixSerialPort::LossCounts> PosixSerialPort::DriverLossCounts(int fd) {
  serial_icounter_struct counts{};
  if (ioctl(fd, TIOCGICOUNT, &counts) != 0) return std::nullopt;
  return LossCounts{counts.overrun, counts.buf_overrun};
}

PosixSerialPort::~PosixSerialPort() { Close(); }

void PosixSerialPort::Open(const std::string& device) {
  Close();
  fd_ = OpenTabletLine(device, kDeviceUnavailable);
  device_ = device;
  StartCounting();
}

// Only as many bytes as the kernel holds when asked: a sender that keeps
// the line full cannot keep the count from being had.
std::size_t PosixSerialPort::BytesWaiting() {
  int held = 0;
  if (fd_ >= 0 && ioctl(fd_, FIONREAD, &held) == 0) {
    for (auto left = static_cast<std::size_t>(held); left > 0;) {
      const std::size_t got = ReadChunk(std::min(left, kChunkSize));
      if (got == 0) break;
      left -= std::min(left, got);
    }
  }
  return EntriesLeft();
}

std::uint8_t PosixSerialPort::ReadByte() {
  RequireOpened();
  while (EntriesLeft() == 0) {
    if (fd_ < 0) ThrowLoss();
    if (ReadChunk(kChunkSize) == 0 && fd_ >= 0) WaitForBytes();
  }
  return TakeEntry();
}

bool PosixSerialPort::WaitForInput(std::chrono::milliseconds limit) {
  RequireOpened();
  if (EntriesLeft() > 0 || fd_ < 0) return true;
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
  entries_.clear();
  next_ = 0;
}

void PosixSerialPort::RequireOpened() const {
  if (device_.empty()) throw PlatformError(kBadFileNameOrNumber, "the serial port is not open");
}

void PosixSerialPort::Reopen() {
  RequireOpened();
  fd_ = OpenTabletLine(device_, kDeviceIoError);
  decoder_.Reset();
  StartCounting();
}

void PosixSerialPort::StartCounting() { counts_seen_ = counter_(fd_); }

std::size_t PosixSerialPort::ReadChunk(std::size_t most) {
  if (EntriesLeft() == 0) {
    entries_.clear();
    next_ = 0;
  }
  char chunk[kChunkSize];
  for (;;) {
    const ssize_t got = read(fd_, chunk, std::min(most, sizeof chunk));
    if (got > 0) {
      LookAtLossCounts();
      decoder_.Feed(std::string_view(chunk, static_cast<std::size_t>(got)), entries_);
      return static_cast<std::size_t>(got);
    }
    if (got == 0) {
      Lose("the device hung up");
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN) {
      Lose(std::strerror(errno));
    }
    return 0;
  }
}

void PosixSerialPort::WaitForBytes() {
  const short events = WaitForEvents(fd_, POLLIN);
  if ((events & POLLIN) == 0) Lose("the device hung up");
}

// The bytes an overrun lost lie somewhere among those read before and
// those just read; the mark stands between them, so that the report being
// taken fails.
void PosixSerialPort::LookAtLossCounts() {
  if (!counts_seen_) return;
  const std::optional<LossCounts> counts = counter_(fd_);
  if (!counts) return;
  const LossCounts seen = *std::exchange(counts_seen_, counts);
  if (counts->dropped > seen.dropped) {
    throw PlatformError(kCommBufferOverflow,
                        device_ + ": the driver dropped " + std::to_string(counts->dropped - seen.dropped) +
                            " received bytes for want of room");
  }
  if (counts->overruns > seen.overruns) entries_.push_back({0, true});
}

std::uint8_t PosixSerialPort::TakeEntry() {
  const ReceivedEntry entry = entries_[next_++];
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
