#include "platform/receive_decoder.h"

namespace carvelin {
namespace {

constexpr std::uint8_t kMark = 0xFF;

}  // namespace

void ReceiveDecoder::Feed(std::string_view bytes, std::vector<ReceivedEntry>& queue) {
  for (const char byte : bytes) FeedByte(static_cast<std::uint8_t>(byte), queue);
}

void ReceiveDecoder::FeedByte(std::uint8_t byte, std::vector<ReceivedEntry>& queue) {
  switch (state_) {
    case State::kPlain:
      if (byte == kMark) {
        state_ = State::kAfterMark;
      } else {
        queue.push_back({byte, false});
      }
      return;
    case State::kAfterMark:
      if (byte == 0) {
        state_ = State::kAfterMarkZero;
        return;
      }
      // "\377\377" is the byte 255. The driver sends nothing else after a
      // mark; should it, the mark is taken as a plain 255 and the byte after
      // it as what it looks like.
      queue.push_back({kMark, false});
      state_ = State::kPlain;
      if (byte != kMark) FeedByte(byte, queue);
      return;
    case State::kAfterMarkZero:
      queue.push_back({byte, true});
      state_ = State::kPlain;
      return;
  }
}

}  // namespace carvelin
