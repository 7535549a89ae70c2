/*
 * Turns the bytes of a plotter file, arriving in pieces, into pen paths. PlotterReader::Read steps
 * through header, items and trailer with a PlotterText made anew for each call, while the
 * PenTracer and the count of bytes taken live on between calls. When an item runs out of bytes,
 * MoreBytesNeeded unwinds to Read, which reports only the finished steps as taken. An item must
 * therefore be parsed completely before it moves the pen.
 */
#include "readers/plotter_text.h"

#include <optional>
#include <utility>

#include "readers/number_scan.h"
#include "readers/quoted.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

// Longer than any number the digitizer writes (-1.234568E+38): a longer
// run is refused before it is held whole.
constexpr std::size_t kLongestNumber = 40;

std::string InQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Drops the last two bytes without looking at them, so a frame's trailer must end in CR LF.
std::string_view WithoutLineEnd(std::string_view trailer) { return trailer.substr(0, trailer.size() - 2); }

bool IsNumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E';
}

}  // namespace

char PlotterText::Peek() const {
  if (AtEnd()) throw MoreBytesNeeded{};
  return bytes_[pos_];
}

bool PlotterText::Take(std::string_view text) {
  const std::string_view rest = Rest();
  if (rest.starts_with(text)) {
    pos_ += text.size();
    return true;
  }
  // The rest could still grow into `text`, as "U P" into "U P0", so the answer is open. An empty
  // rest counts too.
  if (rest.size() < text.size() && text.starts_with(rest)) throw MoreBytesNeeded{};
  return false;
}

float PlotterText::Coordinate() {
  const std::string_view rest = Rest();
  std::size_t run = 0;
  while (run < rest.size() && run <= kLongestNumber && IsNumberCharacter(rest[run])) ++run;
  if (run > kLongestNumber) Fail("a number longer than any the digitizer writes");
  // The number may go on in the bytes still to come.
  if (run == rest.size()) throw MoreBytesNeeded{};
  // May be shorter than the run: of "1E+5" only the 1 is taken, since an exponent needs two
  // digits, and the caller then meets the E.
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

void PlotterText::RefuseLineEnd(const PlotterFrame& frame) {
  const char c = Peek();
  if (c != '\r' && c != '\n') return;
  const std::string_view rest = Rest();
  // A CR LF may be the file's last two bytes, or a CR the last byte so far.
  if (rest == "\r" || ((rest == "\r\n" || rest == "\n") && !at_end_)) throw MoreBytesNeeded{};
  // Only reached when no bytes follow; otherwise the line above has already asked for more.
  if (rest == "\r\n" || rest == "\n") {
    Fail("expected the " + std::string(frame.language) + " trailer " +
         InQuotes(WithoutLineEnd(frame.trailer)) + " before the line end");
  }
  Fail("a line end inside the file: the " + std::string(frame.language) +
       " file is one line, whose only line end is its last two bytes");
}

void PlotterText::FailAt(std::size_t pos, const std::string& reason) const {
  // With `offset_` 4096, `pos` 3 is byte 4100.
  throw ReadError(ReadError::Place::kByte, offset_ + pos + 1, reason);
}

std::string PlotterText::Found(std::size_t pos) const {
  const std::string_view rest = bytes_.substr(pos);
  // The message shows what follows, so it waits until that has come.
  if (!at_end_ && rest.size() <= kQuotedLength) throw MoreBytesNeeded{};
  return Quoted(rest);
}

void PenTracer::MoveTo(MapPoint point, const FeatureSink& sink) {
  // Hands on the path before the position changes. After two moves in a row only the second
  // position remains.
  LiftPen(sink);
  at_ = point;
}

void PenTracer::LiftPen(const FeatureSink& sink) {
  if (path().empty()) return;
  sink(path_);
  path().clear();
}

void PenTracer::ShowPath(const FeatureSink& sink) const {
  if (!std::get<PenPath>(path_).empty()) sink(path_);
}

void PenTracer::DrawTo(MapPoint point) {
  // The first draw also records where the pen went down, so a path that is handed on has at least
  // two points.
  if (path().empty()) path().push_back(at_);
  path().push_back(point);
  at_ = point;
}

std::size_t PlotterReader::Read(std::string_view bytes, bool at_end, const FeatureSink& sink) {
  PlotterText text(bytes, taken_, at_end);
  std::size_t done = 0;
  try {
    while (!text.AtEnd()) {
      if (step_ == Step::kEnded) {
        text.Fail("nothing may follow the " + std::string(frame_.language) +
                  " trailer and its line end");
      }
      if (step_ == Step::kHeader) {
        ReadHeader(text);
      } else if (TakeTrailer(text)) {
        // The trailer is tried before an item because in DMPL both can begin with U.
        pen_.LiftPen(sink);
        step_ = Step::kEnded;
      } else {
        ReadItem(text, pen_, sink);
      }
      // Counts finished steps only; the bytes of an interrupted one are left for the next call.
      done = text.pos();
    }
  } catch (const PlotterText::MoreBytesNeeded&) {
  }
  taken_ += done;
  return done;
}

void PlotterReader::ReadHeader(PlotterText& text) {
  for (const char expected : frame_.header) {
    const std::size_t at = text.pos();
    if (!text.Take(std::string_view(&expected, 1))) {
      text.FailAt(at, "expected the " + std::string(frame_.language) + " header " +
                          InQuotes(frame_.header) + ", found " + text.Found(at));
    }
  }
  // Set once the whole header has matched, so a header cut between calls is compared again from
  // its first byte.
  step_ = Step::kRecords;
}

// The digitizer ends the trailer with CR LF; a copy through git, mail or a
// Unix editor may have made it LF alone.
PlotterReader::PlotterReader(const PlotterFrame& frame)
    : frame_(frame), trailer_with_lf_(std::string(WithoutLineEnd(frame.trailer)) + "\n") {}

bool PlotterReader::TakeTrailer(PlotterText& text) {
  // For a DMPL file, "U P0" with nothing or a lone CR behind it makes the first Take ask for more
  // bytes; with LF behind it the first declines and the second matches.
  return text.Take(frame_.trailer) || text.Take(trailer_with_lf_);
}

}  // namespace carvelin
