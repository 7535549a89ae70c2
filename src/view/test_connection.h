#pragma once

// Test support: a client's connection to a server on this computer, byte
// by byte, as a browser, a slow client or a hostile one makes it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace carvelin {

// Lets this process hold at least `count` descriptors, as far as its hard
// limit allows; false when it does not.
inline bool AllowDescriptors(rlim_t count) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= count) return true;
  if (limit.rlim_max < count) return false;
  limit.rlim_cur = count;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

class TestConnection {
 public:
  // How long a test waits for what it expects before it fails, so that a
  // server that never answers fails the test instead of hanging it.
  static constexpr std::chrono::seconds kPatience{60};

  // Throws std::runtime_error when the port cannot be reached.
  explicit TestConnection(int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      if (socket_ >= 0) close(socket_);
      throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
  }
  ~TestConnection() {
    if (socket_ >= 0) close(socket_);
  }
  TestConnection(const TestConnection&) = delete;
  TestConnection& operator=(const TestConnection&) = delete;

  // A GET of `path` on `port`, as a browser asks for it, with the
  // server's token.
  static std::string Get(std::string_view path, int port, std::string_view token) {
    return "GET " + std::string(path) + "?token=" + std::string(token) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
           std::to_string(port) + "\r\n\r\n";
  }

  void Send(std::string_view bytes) {
    if (send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("cannot send");
    }
  }

  // Reads until what has come holds `text` after the part taken before, or
  // the server closes, or kPatience has passed; whether `text` came. The
  // part up to its end is taken.
  bool Await(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Only what is new is searched, with room for `text` to begin before.
    for (std::size_t searched = 0;;) {
      if (const std::size_t at = received_.find(text, searched); at != std::string::npos) {
        if (keep_taken_) taken_.append(received_, 0, at + text.size());
        received_.erase(0, at + text.size());
        return true;
      }
      searched = received_.size() - std::min(received_.size(), text.size());
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd polled{socket_, POLLIN, 0};
      if (left.count() <= 0 || poll(&polled, 1, static_cast<int>(left.count())) <= 0) return false;
      char bytes[64 * 1024];
      const ssize_t n = recv(socket_, bytes, sizeof bytes, 0);
      if (n <= 0) return false;
      received_.append(bytes, static_cast<std::size_t>(n));
    }
  }

  // Whether something comes, or the server closes, within `limit`.
  bool HearsWithin(std::chrono::milliseconds limit) {
    if (!received_.empty()) return true;
    pollfd polled{socket_, POLLIN, 0};
    return poll(&polled, 1, static_cast<int>(limit.count())) > 0;
  }

  // What has come and been taken so far, unless it is let go.
  const std::string& taken() const { return taken_; }
  void LetGoOfWhatIsTaken() { keep_taken_ = false; }

 private:
  int socket_;
  bool keep_taken_ = true;
  std::string received_;
  std::string taken_;
};

}  // namespace carvelin
