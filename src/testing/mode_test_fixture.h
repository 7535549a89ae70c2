#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "geometry/alignment.h"
#include "modes/digitizing.h"
#include "output/ascii_graphics_writer.h"
#include "output/dmpl_writer.h"
#include "output/hpgl_writer.h"
#include "testing/fake_platform.h"
#include "testing/scripted_tablet_port.h"
#include "text/string_output.h"
#include "testing/trap_test_fixture.h"

namespace carvelin {

// The screen's 25 rows: the given ones from the top, the rest empty.
inline std::string ScreenOf(const std::vector<std::string>& rows) {
  std::string text;
  for (const auto& row : rows) text += row + "\n";
  for (std::size_t i = rows.size(); i < Display::kRows; ++i) text += "\n";
  return text;
}

inline std::string Blanks(int count) { return std::string(count, ' '); }

// The rows of the digitizing header, then `rows` in the window below it.
inline std::vector<std::string> BelowHeader(const std::vector<std::string>& rows = {}) {
  std::vector<std::string> screen = {"                Begin Digitizing.", "",
                                     "  cursor button 1 = Input Point", "",
                                     "                2 = Quit digitizing, return to main menu", ""};
  screen.insert(screen.end(), rows.begin(), rows.end());
  return screen;
}

// A digitizing mode on fakes, in the middle of a job: the tablet plays a
// script, the alignment is the level line from (1000, 1000) to the right,
// so that a point level with the origin keeps its raw coordinates, and the
// job's file is a string.
class ModeTest : public TrapTest {
 protected:
  // The output languages by their menu answers.
  FeatureWriter& Writer(const std::string& format) {
    if (format == "1") return ascii_;
    if (format == "2") return hpgl_;
    return dmpl_;
  }
  // The tablet from now on plays `script`.
  void Play(const std::string& script) {
    port_.emplace(script);
    port_->Open("tablet");
    tablet_.emplace(*port_, trap_);
  }
  // A new job's file, with the tablet playing `script`: for tables of cases.
  void StartOver(const std::string& script) {
    file_ = StringOutput();
    library_.ResetSymbolDefinitions();
    Play(script);
  }
  DigitizingTools Tools(const std::string& format) {
    return {display_, *tablet_, alignment_, Writer(format)};
  }
  std::string Text() const { return display_.Text(); }
  const std::string& File() const { return file_.text(); }
  const std::string& Sent() const { return port_->sent(); }

  std::optional<ScriptedTabletPort> port_;
  std::optional<TabletLink> tablet_;
  Alignment alignment_ = AlignmentOf(1000, 1000, 9000, 1000);
  StringOutput file_;
  Ascgraph library_{file_};
  SymbolScale scale_;
  AsciiGraphicsWriter ascii_{file_, library_};
  HpglWriter hpgl_{file_, scale_};
  DmplWriter dmpl_{file_, scale_};
};

}  // namespace carvelin
