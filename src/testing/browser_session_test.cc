// The browser of the page tests ends with its session: chromedriver and
// every Chromium process with it, however the session ends.

#include "testing/browser_session.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace carvelin {
namespace {

// Whether every process started below this one has ended within `limit`,
// reaping them: with this process their subreaper, a process its parent
// left behind is its child too.
bool AllDescendantsEnd(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t reaped = waitpid(-1, &status, WNOHANG);
    if (reaped < 0 && errno == ECHILD) return true;
    if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(BrowserSessionTest, LeavesNoBrowserProcessBehind) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  {
    BrowserSession browser(CARVELIN_SOURCE_DIR "/src/testing/browser.py");
    browser.Open("about:blank");
    EXPECT_EQ(browser.Evaluate("return 6 * 7"), "42");
  }
  EXPECT_TRUE(AllDescendantsEnd(std::chrono::seconds(20)));
}

}  // namespace
}  // namespace carvelin
