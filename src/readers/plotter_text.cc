#include "readers/plotter_text.h"

#include <optional>
#include <utility>

#include "readers/number_scan.h"
#include "readers/quoted.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

[[noreturn]] void FailAtByte(std::size_t index, const std::string& reason) {
  throw ReadError(ReadError::Place::kByte, index + 1, reason);
}

std::string InQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::size_t FirstDifference(std::string_view text, std::string_view expected) {
  std::size_t i = 0;
  while (i < text.size() && i < expected.size() && text[i] == expected[i]) ++i;
  return i;
}

}  // namespace

PlotterText::PlotterText(std::string_view bytes, std::string_view header,
                         std::string_view trailer, std::string_view language) {
  const std::string name(language);
  if (!bytes.starts_with(header)) {
    const std::size_t at = FirstDifference(bytes, header);
    FailAtByte(at, "expected the " + name + " header " + InQuotes(header) + ", found " +
                       Quoted(bytes.substr(at)));
  }
  const std::size_t line_end = bytes.find_first_of("\r\n");
  const std::size_t last_two = bytes.size() < 2 ? 0 : bytes.size() - 2;
  if (line_end != std::string_view::npos && line_end < last_two) {
    FailAtByte(line_end, "a line end inside the file: the " + name +
                             " file is one line, whose only line end is its last two bytes");
  }
  if (!bytes.ends_with("\r\n")) {
    FailAtByte(bytes.size(), "the file ends without the " + name + " trailer " +
                                 InQuotes(trailer.substr(0, trailer.size() - 2)) +
                                 " and its line end (CR LF)");
  }
  if (bytes.size() < header.size() + trailer.size() || !bytes.ends_with(trailer)) {
    const std::size_t at = std::max(header.size(), bytes.size() - std::min(bytes.size(), trailer.size()));
    FailAtByte(at, "expected the " + name + " trailer " +
                       InQuotes(trailer.substr(0, trailer.size() - 2)) + " before the line end");
  }
  body_start_ = header.size();
  body_ = bytes.substr(header.size(), bytes.size() - header.size() - trailer.size());
}

bool PlotterText::Take(std::string_view text) {
  if (!body_.substr(pos_).starts_with(text)) return false;
  pos_ += text.size();
  return true;
}

bool PlotterText::AtNumber() const {
  const char c = Peek();
  return c == '-' || c == '.' || (c >= '0' && c <= '9');
}

float PlotterText::Coordinate() {
  const std::string_view rest = body_.substr(pos_);
  const std::size_t length = NumberTextLength(rest, true);
  if (length == 0 || rest.substr(0, length) == "-") Fail("expected a number, found " + Found());
  const std::optional<float> value = NumberValue(rest.substr(0, length));
  if (!value) Fail("the number lies beyond single precision");
  pos_ += length;
  return *value;
}

MapPoint PlotterText::Point() {
  const float x = Coordinate();
  if (!Take(",")) Fail("expected the comma between a point's x and y, found " + Found());
  return {x, Coordinate()};
}

void PlotterText::Fail(const std::string& reason) const {
  FailAtByte(body_start_ + pos_, reason);
}

std::string PlotterText::Found() const { return Quoted(body_.substr(pos_), "the trailer"); }

void PenTracer::MoveTo(MapPoint point) {
  open_ = false;
  at_ = point;
}

void PenTracer::DrawTo(MapPoint point) {
  if (!open_) {
    paths_.push_back({at_});
    open_ = true;
  }
  paths_.back().push_back(point);
  at_ = point;
}

}  // namespace carvelin
