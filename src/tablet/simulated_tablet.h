#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "tablet/tablet_script.h"

namespace carvelin {

// What a tablet in order at its default 1000 lines per inch answers to "j a".
// No cursor button takes part in it, so its button code is 0.
inline constexpr ScriptPoint kStartReport{11700, 11700, 0};

// The five bytes of a report: 0x80 with the button code, then the low and
// high 7 bits of X, then those of Y.
std::string EncodeReport(const ScriptPoint& point);

// The tablet's side of the serial link, playing a script. It takes the bytes
// the program sends and says which bytes go back:
//   "j a"       the start report (no line end is needed);
//   "B" CR      the script's next click;
//   "d@I*" CR   the script's next stroke, streamed report after report;
//   "jB" CR     stops the stream: the stroke's reports not yet begun are
//               dropped (a report once begun goes out whole).
// Anything else is ignored. With no click or stroke left, the tablet stays
// silent, as a tablet nobody touches does.
//
// While it streams, a real tablet begins one report at a time. Given more
// `reports_at_once`, the simulated one begins that many together when the
// line is idle, so that a fast line takes them in one write; a batch ends
// after a report of button 2, which the program answers with "jB".
class SimulatedTablet {
 public:
  explicit SimulatedTablet(TabletScript script, std::size_t reports_at_once = 1)
      : script_(std::move(script)), reports_at_once_(reports_at_once) {}

  // Takes bytes the program sent, in order.
  void Receive(std::string_view bytes);
  // The bytes the tablet has ready to send, oldest first. While it streams,
  // only the reports begun are here; the next follow once they have gone.
  std::string_view Outgoing() const { return outgoing_; }
  // The link has carried the first `count` bytes of Outgoing().
  void Sent(std::size_t count);

  std::size_t clicks_left() const { return script_.clicks.size() - next_click_; }
  std::size_t strokes_left() const { return script_.strokes.size() - next_stroke_; }
  // Reports of the current stroke that have not begun to go out.
  std::size_t stream_reports_left() const { return stream_.size(); }

 private:
  void ReceiveByte(char byte);
  void Command(std::string_view text);
  void SendNextClick();
  void StartNextStroke();
  void BeginStreamReportsWhenIdle();

  TabletScript script_;
  std::size_t reports_at_once_;
  std::size_t next_click_ = 0;
  std::size_t next_stroke_ = 0;
  std::deque<ScriptPoint> stream_;
  std::string recent_;
  std::string outgoing_;
};

}  // namespace carvelin
