#include "tablet/tablet_link.h"

#include <array>
#include <utility>

namespace carvelin {
namespace {

constexpr std::uint8_t kFirstByteMark = 0x80;
constexpr std::uint8_t kButtonBits = 0x07;
// A data byte above 128 shows a stream out of step. 128 itself passes, so
// raw coordinates reach 128 * 128 + 128 = 16512.
constexpr std::uint8_t kLargestDataByte = 128;

// Thrown by a byte read that found the tablet's device gone and opened it
// again: the bytes of the report taken so far went with the old line.
struct LineReopened {};

}  // namespace

void TabletLink::Open(const std::string& device) {
  port_.Open(device);
  Flush();
  Send(kStartCommand);
}

// The loss itself is shown first, by the failure of the read or write that
// met it; the retry after the key opens the line again.
bool TabletLink::ReopenedForRetry(bool& retrying) {
  if (!std::exchange(retrying, true) || !port_.IsLost()) return false;
  port_.Reopen();
  return true;
}

std::uint8_t TabletLink::ReadByte() {
  bool retrying = false;
  return trap_.Run([&] {
    if (ReopenedForRetry(retrying)) throw LineReopened{};
    return port_.ReadByte();
  });
}

// The count of waiting bytes is taken anew when the flush is made again
// after a receive error: the faulty byte is gone, and counting it among the
// bytes still to read would wait for a byte that may never come.
void TabletLink::Flush() {
  trap_.Run([this] {
    for (std::size_t waiting = port_.BytesWaiting(); waiting > 0; --waiting) port_.ReadByte();
  });
}

void TabletLink::Send(std::string_view command) {
  bool retrying = false;
  trap_.Run([&] {
    ReopenedForRetry(retrying);
    port_.Write(command);
  });
  if (command == kStartCommand || command == kStreamCommand) stream_request_ = command;
  if (command == kStopStreamCommand) stream_request_ = {};
}

std::optional<TabletReport> TabletLink::Decode() {
  const std::uint8_t first = ReadByte();
  if (first < kFirstByteMark) return std::nullopt;
  std::array<std::uint8_t, 4> data{};
  for (auto& byte : data) byte = ReadByte();
  for (const auto byte : data) {
    if (byte > kLargestDataByte) return std::nullopt;
  }
  return TabletReport{static_cast<float>(data[1] * 128 + data[0]),
                      static_cast<float>(data[3] * 128 + data[2]), first & kButtonBits};
}

TabletReport TabletLink::PromptedRead() {
  for (;;) {
    Flush();
    Send(kPromptCommand);
    try {
      if (const auto report = Decode()) return *report;
    } catch (const LineReopened&) {
      // The prompt goes out again on the new line with the next round.
    }
  }
}

TabletReport TabletLink::StreamedRead() {
  for (;;) {
    try {
      if (const auto report = Decode()) return *report;
      return PromptedRead();
    } catch (const LineReopened&) {
      if (!stream_request_.empty()) Send(stream_request_);
    }
  }
}

}  // namespace carvelin
