#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace carvelin {

// One place of the receive queue: a byte as it came off the line, or a
// reception error (parity or framing error, or a break) in its place.
struct ReceivedEntry {
  std::uint8_t byte = 0;  // for an error, the faulty byte (0 for a break)
  bool faulty = false;

  friend bool operator==(const ReceivedEntry&, const ReceivedEntry&) = default;
};

// Undoes the marking that the terminal driver adds with PARMRK (and INPCK,
// without IGNPAR, ISTRIP and BRKINT): "\377\377" is the byte 255, "\377\0X"
// is the byte X received with a parity or framing error, and "\377\0\0" is
// a break (which looks the same as a faulty NUL; both are reception errors).
// The driver may split a mark across reads, so the decoder keeps where it
// stands in a mark from one call to the next.
class ReceiveDecoder {
 public:
  // Decodes `bytes` as read from the device and appends the entries they
  // complete to `queue`.
  void Feed(std::string_view bytes, std::vector<ReceivedEntry>& queue);
  // Forgets a mark begun by earlier input: for a freshly opened device.
  void Reset() { state_ = State::kPlain; }

 private:
  enum class State { kPlain, kAfterMark, kAfterMarkZero };

  void FeedByte(std::uint8_t byte, std::vector<ReceivedEntry>& queue);

  State state_ = State::kPlain;
};

}  // namespace carvelin
