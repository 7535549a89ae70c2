#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "view/live_drawing.h"

namespace carvelin {

// A descriptor that a poll sees readable once it is rung: it wakes a
// thread that sleeps in poll from another thread.
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  void Ring();
  // Readable no more, until the next ring.
  void Quiet();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The pages' event streams, all served by one thread: each stream is a
// socket whose response has begun (its headers are out, its body chunked)
// and is sent what is new to it of the live drawing whenever it can take
// more, one piece at a time. A page that closes its connection is let go
// at once, with its socket; one that stays quiet is sent a comment line
// every so often, so that a page gone without a word is noticed too.
class EventStreams {
 public:
  explicit EventStreams(LiveDrawing& drawing);
  // Ends every stream as a whole response.
  ~EventStreams();
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;

  // Takes the socket, to stream to and close; closes it at once once the
  // streams have ended.
  void Add(int socket);
  // Ends every stream as a whole response; what is added later is closed.
  void Stop();

  // How long a stream waits for news before it is sent a comment line.
  static constexpr std::chrono::seconds kQuietLimit{10};
  // How many bytes of items one event carries at most: a large drawing
  // goes out in pieces, and the drawing is locked only while one is copied.
  static constexpr std::size_t kEventPiece = 256 * 1024;

 private:
  struct Stream;
  void Serve();
  // The streams added since the last look, or false once stopping.
  bool TakeAdded(std::vector<Stream>& streams);

  LiveDrawing& drawing_;
  Wakeup wakeup_;
  std::mutex mutex_;
  std::vector<int> added_;
  bool stopping_ = false;
  std::thread serving_;
};

}  // namespace carvelin
