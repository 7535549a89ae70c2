#pragma once

#include <chrono>
#include <string>

#include "testing/pty_session.h"

namespace carvelin {

// A headless Chromium driven through chromedriver by python3-selenium
// (browser.py beside this file), for the tests and benchmarks of web pages.
// It starts with a new, empty profile and ends with the object.
class BrowserSession {
 public:
  // `helper` is the path of browser.py. Throws std::runtime_error when the
  // browser cannot be started.
  explicit BrowserSession(const std::string& helper);
  BrowserSession(const BrowserSession&) = delete;
  BrowserSession& operator=(const BrowserSession&) = delete;

  // Loads the page; throws std::runtime_error when it cannot be loaded.
  void Open(const std::string& url);
  // Runs the function body `script` (one line) in the page and returns what
  // it returns, as text; throws std::runtime_error with the browser's
  // reason when the script fails.
  std::string Evaluate(const std::string& script);
  // Evaluates `condition` (an expression) until it is true, at most
  // `limit`; whether it became true.
  bool WaitFor(const std::string& condition, std::chrono::milliseconds limit = kRunDeadline);
  // Saves what the window shows as PNG.
  void Screenshot(const std::string& path);

 private:
  std::string Command(const std::string& command, const std::string& argument);

  ChildProcess helper_;
};

}  // namespace carvelin
