#pragma once

// The real digitizer led through its screens as an operator does, for the
// end-to-end tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/pty_session.h"

namespace carvelin {

inline const std::string kMainMenuTitle = "                Main Digitizing Menu.";

inline bool RowIs(const ScreenRows& screen, int row, const std::string& text) {
  return static_cast<int>(screen.size()) >= row && screen[row - 1] == text;
}

inline void AwaitRow(const PtySession& session, int row, const std::string& text) {
  const ScreenRows screen =
      session.WaitForScreen([&](const ScreenRows& shown) { return RowIs(shown, row, text); });
  ASSERT_TRUE(RowIs(screen, row, text)) << "row " << row << " is not \"" << text << "\" in\n"
                                        << ::testing::PrintToString(screen);
}

// From the title screen through the port prompt (port 1), the tablet check
// and the alignment, whose clicks the tablet's script begins with, to the
// output-type menu.
inline void WalkToOutputTypeMenu(PtySession& session) {
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 16, std::string(23, ' ') + "PRESS RETURN TO CONTINUE"));
  session.PressEnter();
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 3, "       Enter 1 for COM1 or 2 for COM2:"));
  session.Answer("1");
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 14, std::string(19, ' ') + "PRESS RETURN TO CONTINUE"));
  session.PressEnter();
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 7, " Return to continue "));
  session.PressEnter();
}

// From the output-type menu to the main digitizing menu of a job in
// `format`.
inline void ChooseOutputType(PtySession& session, const std::string& format) {
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 7, std::string(19, ' ') + "Select Output Type:"));
  session.Answer(format);
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 1, kMainMenuTitle));
}

// The main menu, drawn anew with nothing typed under it yet.
inline void AwaitMainMenuAgain(const PtySession& session) {
  const ScreenRows screen = session.WaitForScreen([](const ScreenRows& shown) {
    return RowIs(shown, 1, kMainMenuTitle) && RowIs(shown, 10, "");
  });
  ASSERT_TRUE(RowIs(screen, 1, kMainMenuTitle) && RowIs(screen, 10, "")) << ::testing::PrintToString(screen);
}

// Answers `mode` at the main menu, and the mode's menus with `answers`;
// the tablet's script leads back to the main menu. The menu must have
// echoed the answer before Enter: until then the screen is the menu still
// waiting, which looks just like the menu drawn again after the mode.
inline void RunMode(PtySession& session, const std::string& mode, const std::vector<std::string>& answers = {}) {
  session.Type(mode);
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 10, mode));
  session.PressEnter();
  for (const std::string& answer : answers) session.Answer(answer);
  ASSERT_NO_FATAL_FAILURE(AwaitMainMenuAgain(session));
}

// Ends the job, renamed to `name` (kept when it is empty), and waits for
// the end-of-job choice.
inline void EndJobAs(PtySession& session, const std::string& name) {
  session.Answer("4");
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 1, "Rename Carvelin.Asc output file? (Y/N)"));
  session.Answer(name.empty() ? "n" : "y");
  if (!name.empty()) {
    ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 2, "Enter New Filename.Ext"));
    session.Answer(name);
  }
  ASSERT_NO_FATAL_FAILURE(AwaitRow(session, 1, "               Choose one:"));
}

}  // namespace carvelin
