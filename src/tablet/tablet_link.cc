#include "tablet/tablet_link.h"

#include <array>

namespace carvelin {
namespace {

constexpr std::uint8_t kFirstByteMark = 0x80;
constexpr std::uint8_t kButtonBits = 0x07;
// A data byte above 128 shows a stream out of step. 128 itself passes, so
// raw coordinates reach 128 * 128 + 128 = 16512.
constexpr std::uint8_t kLargestDataByte = 128;

}  // namespace

void TabletLink::Open(const std::string& device) {
  port_.Open(device);
  Flush();
  Send(kStartCommand);
}

std::uint8_t TabletLink::ReadByte() {
  return trap_.Run([this] { return port_.ReadByte(); });
}

void TabletLink::Flush() {
  const std::size_t waiting = trap_.Run([this] { return port_.BytesWaiting(); });
  for (std::size_t i = 0; i < waiting; ++i) ReadByte();
}

void TabletLink::Send(std::string_view command) {
  trap_.Run([this, command] { port_.Write(command); });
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
    if (const auto report = Decode()) return *report;
  }
}

TabletReport TabletLink::StreamedRead() {
  if (const auto report = Decode()) return *report;
  return PromptedRead();
}

}  // namespace carvelin
