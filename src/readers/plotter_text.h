#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "geometry/map_point.h"
#include "readers/job.h"
#include "readers/language_reader.h"

namespace carvelin {

// What frames a plotter file's records: a fixed header, and a fixed trailer
// that holds the file's only line end.
struct PlotterFrame {
  std::string_view language;  // "HPGL"
  std::string_view header;
  std::string_view trailer;  // with its CR LF, which may have become LF alone
};

// The bytes at hand of a plotter file, read item by item. An item that
// runs past them throws MoreBytesNeeded, so that it is read again whole
// once more bytes came. Places are bytes of the file counted from 1.
class PlotterText {
 public:
  struct MoreBytesNeeded {};

  // `bytes` begin at byte `offset` + 1 of the file; `at_end`: none follow.
  PlotterText(std::string_view bytes, std::size_t offset, bool at_end)
      : bytes_(bytes), offset_(offset), at_end_(at_end) {}

  std::size_t pos() const { return pos_; }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  char Peek() const;
  // Takes `text` when it stands here.
  bool Take(std::string_view text);
  // Whether a number starts here: a minus sign, a point or a digit.
  bool AtNumber() const { return IsNumberStart(Peek()); }
  // A point as the plotter records write it: x, a comma and y, both in the
  // trimmed form of the number text.
  MapPoint Point();
  // The file's one line end belongs to its trailer: refuses one that
  // stands where an item may start.
  void RefuseLineEnd(const PlotterFrame& frame);

  [[noreturn]] void Fail(const std::string& reason) const { FailAt(pos_, reason); }
  [[noreturn]] void FailAt(std::size_t pos, const std::string& reason) const;
  // What stands at `pos`, for a message.
  std::string Found(std::size_t pos) const;
  std::string Found() const { return Found(pos_); }

 private:
  static bool IsNumberStart(char c) { return c == '-' || c == '.' || (c >= '0' && c <= '9'); }
  std::string_view Rest() const { return bytes_.substr(pos_); }
  float Coordinate();

  std::string_view bytes_;
  std::size_t offset_;
  bool at_end_;
  std::size_t pos_ = 0;
};

// The paths a pen draws from pen moves: each begins where the pen went down
// and holds every point it drew to, and is handed on when the pen lifts.
class PenTracer {
 public:
  void MoveTo(MapPoint point, const FeatureSink& sink);
  void LiftPen(const FeatureSink& sink);
  void DrawTo(MapPoint point);
  // Hands on the path drawn since the pen went down, and keeps it.
  void ShowPath(const FeatureSink& sink) const;

 private:
  PenPath& path() { return std::get<PenPath>(path_); }

  MapPoint at_;
  // The path being drawn, empty while the pen is up; kept as the feature it
  // is handed on as, so that its memory serves every path.
  JobFeature path_ = PenPath();
};

// What the HPGL and DMPL readers share: the frame, read as the bytes come,
// and the records between, read item by item by the language.
class PlotterReader : public LanguageReader {
 public:
  explicit PlotterReader(const PlotterFrame& frame);

  std::size_t Read(std::string_view bytes, bool at_end, const FeatureSink& sink) final;
  void End(const FeatureSink& sink) final { pen_.LiftPen(sink); }
  void PenStillDown(const FeatureSink& sink) const final { pen_.ShowPath(sink); }
  bool ended() const final { return step_ == Step::kEnded; }
  bool inside_record() const final { return false; }

 protected:
  // Reads one item of the records and does what it says. Reads the whole
  // item before it changes anything, since it may be read again.
  virtual void ReadItem(PlotterText& text, PenTracer& pen, const FeatureSink& sink) = 0;
  const PlotterFrame& frame() const { return frame_; }

 private:
  enum class Step { kHeader, kRecords, kEnded };

  void ReadHeader(PlotterText& text);
  // Takes the trailer when it stands here.
  bool TakeTrailer(PlotterText& text);

  PlotterFrame frame_;
  // The trailer as a copy through git or a Unix editor leaves it: LF alone.
  std::string trailer_with_lf_;
  Step step_ = Step::kHeader;
  std::size_t taken_ = 0;
  PenTracer pen_;
};

}  // namespace carvelin
