#include "view/event_streams.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/interrupt.h"

namespace carvelin {
namespace {

using Clock = std::chrono::steady_clock;

// The body goes out chunked, as the response's headers said: each piece a
// chunk of its own.
std::string Chunk(std::string_view bytes) {
  char size[2 * sizeof(std::size_t)];
  const auto [end, error] = std::to_chars(size, size + sizeof size, bytes.size(), 16);
  std::string chunk(size, end);
  chunk += "\r\n";
  chunk += bytes;
  chunk += "\r\n";
  return chunk;
}

// What a quiet stream is sent: a line the page takes for nothing.
constexpr std::string_view kStillWatching = ": still watching\n\n";
// The chunk that ends the body.
constexpr std::string_view kLastChunk = "0\r\n\r\n";

}  // namespace

Wakeup::Wakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Wakeup::~Wakeup() { close(fd_); }

void Wakeup::Ring() {
  const std::uint64_t one = 1;
  // A full counter is rung already.
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

void Wakeup::Quiet() {
  std::uint64_t rings = 0;
  [[maybe_unused]] const ssize_t read_back = read(fd_, &rings, sizeof rings);
}

struct EventStreams::Stream {
  explicit Stream(int socket) : socket(socket) {}

  int socket;
  LiveDrawing::Cursor cursor;
  // A page that loses its stream asks again a second later.
  std::string pending = Chunk("retry: 1000\n\n");
  std::size_t written = 0;
  Clock::time_point quiet_since = Clock::now();

  bool Sent() const { return written == pending.size(); }

  // The next piece for the page, once the last is out: what is new, or
  // after a quiet while the comment line.
  void TakeNews(LiveDrawing& drawing, Clock::time_point now) {
    if (!Sent()) return;
    std::string events = drawing.NextEvents(cursor, kEventPiece);
    if (events.empty() && now - quiet_since >= kQuietLimit) events = kStillWatching;
    if (events.empty()) return;
    pending = Chunk(events);
    written = 0;
    quiet_since = now;
  }

  // Sends what the socket takes now; false when the page has gone.
  bool Send() {
    const ssize_t n = send(socket, pending.data() + written, pending.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    written += static_cast<std::size_t>(n);
    return true;
  }

  // When the next comment line is due, for a stream that has sent all.
  Clock::time_point CommentDue() const { return Sent() ? quiet_since + kQuietLimit : Clock::time_point::max(); }
};

EventStreams::EventStreams(LiveDrawing& drawing) : drawing_(drawing) {
  drawing_.Listen([this] { wakeup_.Ring(); });
  // Made before the program takes Ctrl-C: a stop signal handed to this
  // thread would never wake the main one's wait.
  serving_ = StartThreadWithoutStopSignals([this] { Serve(); });
}

EventStreams::~EventStreams() {
  Stop();
  serving_.join();
  drawing_.Listen(nullptr);
}

void EventStreams::Add(int socket) {
  {
    const std::lock_guard lock(mutex_);
    if (!stopping_) {
      added_.push_back(socket);
      socket = -1;
    }
  }
  if (socket >= 0) close(socket);
  wakeup_.Ring();
}

void EventStreams::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wakeup_.Ring();
}

bool EventStreams::TakeAdded(std::vector<Stream>& streams) {
  const std::lock_guard lock(mutex_);
  if (stopping_) return false;
  for (const int socket : added_) streams.emplace_back(socket);
  added_.clear();
  return true;
}

void EventStreams::Serve() {
  std::vector<Stream> streams;
  std::vector<pollfd> polled;
  while (TakeAdded(streams)) {
    const Clock::time_point now = Clock::now();
    Clock::time_point due = Clock::time_point::max();
    polled.assign(1, {wakeup_.fd(), POLLIN, 0});
    for (Stream& stream : streams) {
      stream.TakeNews(drawing_, now);
      due = std::min(due, stream.CommentDue());
      polled.push_back({stream.socket, static_cast<short>(POLLRDHUP | (stream.Sent() ? 0 : POLLOUT)), 0});
    }
    const int wait =
        due == Clock::time_point::max()
            ? -1
            : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(std::max(due - now, Clock::duration{0}))
                                   .count());
    // A poll that fails (a signal, no memory for it) reports nothing and
    // is made again.
    poll(polled.data(), polled.size(), wait);
    if (polled[0].revents != 0) wakeup_.Quiet();
    // Taken from the back, so that a stream let go is replaced by one
    // already looked at.
    for (std::size_t i = streams.size(); i-- > 0;) {
      const short events = polled[i + 1].revents;
      const bool gone = (events & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0 ||
                        ((events & POLLOUT) != 0 && !streams[i].Send());
      if (!gone) continue;
      close(streams[i].socket);
      streams[i] = std::move(streams.back());
      streams.pop_back();
    }
  }
  for (const Stream& stream : streams) {
    if (stream.Sent()) send(stream.socket, kLastChunk.data(), kLastChunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(stream.socket);
  }
  const std::lock_guard lock(mutex_);
  for (const int socket : added_) close(socket);
  added_.clear();
}

}  // namespace carvelin
