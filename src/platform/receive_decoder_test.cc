#include "platform/receive_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace carvelin {
namespace {

using namespace std::string_literals;

ReceivedEntry Byte(std::uint8_t byte) { return {byte, false}; }
ReceivedEntry Faulty(std::uint8_t byte) { return {byte, true}; }

std::vector<ReceivedEntry> Decode(ReceiveDecoder& decoder, std::string_view bytes) {
  std::vector<ReceivedEntry> queue;
  decoder.Feed(bytes, queue);
  return queue;
}

// Every kind of mark, a faulty 255, and plain bytes that look like the
// parts of a mark.
const std::string kMarked =
    "A\xFF\xFF"
    "B\xFF\0\0"
    "C\xFF\0X\xFF\0\xFF"
    "D\0\x80\xFF\xFF"s;
const std::vector<ReceivedEntry> kDecoded = {Byte('A'), Byte(0xFF),  Byte('B'),    Faulty(0),
                                            Byte('C'), Faulty('X'), Faulty(0xFF), Byte('D'),
                                            Byte(0),   Byte(0x80),  Byte(0xFF)};

TEST(ReceiveDecoderTest, DecodesMarkedInputInOneRead) {
  ReceiveDecoder decoder;
  EXPECT_EQ(Decode(decoder, kMarked), kDecoded);
}

TEST(ReceiveDecoderTest, KeepsItsPlaceInAMarkAcrossReads) {
  for (std::size_t split = 0; split <= kMarked.size(); ++split) {
    ReceiveDecoder decoder;
    std::vector<ReceivedEntry> queue;
    decoder.Feed(std::string_view(kMarked).substr(0, split), queue);
    decoder.Feed(std::string_view(kMarked).substr(split), queue);
    EXPECT_EQ(queue, kDecoded) << "split at " << split;
  }
  ReceiveDecoder decoder;
  std::vector<ReceivedEntry> queue;
  for (const char byte : kMarked) decoder.Feed(std::string_view(&byte, 1), queue);
  EXPECT_EQ(queue, kDecoded) << "one byte per read";
}

TEST(ReceiveDecoderTest, TakesAnUnexpectedByteAfterAMarkAsItLooks) {
  ReceiveDecoder decoder;
  EXPECT_EQ(Decode(decoder,
                   "\xFF"
                   "A"),
            (std::vector<ReceivedEntry>{Byte(0xFF), Byte('A')}));
}

TEST(ReceiveDecoderTest, ResetForgetsAnOpenMark) {
  ReceiveDecoder decoder;
  EXPECT_TRUE(Decode(decoder, "\xFF").empty());
  decoder.Reset();
  EXPECT_EQ(Decode(decoder,
                   "\xFF\xFF"
                   "B"),
            (std::vector<ReceivedEntry>{Byte(0xFF), Byte('B')}));
}

}  // namespace
}  // namespace carvelin
