#include "testing/browser_session.h"

#include <stdexcept>
#include <thread>

namespace carvelin {
namespace {

// Starting the browser and loading a page may take longer than a test's
// other waits on a busy machine.
constexpr std::chrono::seconds kBrowserLimit{60};

std::string Unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      plain += text[++i] == 'n' ? '\n' : text[i];
    } else {
      plain += text[i];
    }
  }
  return plain;
}

}  // namespace

BrowserSession::BrowserSession(const std::string& helper) : helper_({"/usr/bin/python3", helper}) {
  // The browser is up when it answers.
  Command("eval", "return 1");
}

void BrowserSession::Open(const std::string& url) { Command("open", url); }

std::string BrowserSession::Evaluate(const std::string& script) { return Command("eval", script); }

bool BrowserSession::WaitFor(const std::string& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (Evaluate("return Boolean(" + condition + ")") == "true") return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void BrowserSession::Screenshot(const std::string& path) { Command("shot", path); }

std::string BrowserSession::Command(const std::string& command, const std::string& argument) {
  if (argument.find('\n') != std::string::npos) {
    throw std::runtime_error("a browser command is one line: " + argument);
  }
  helper_.WriteLine(command + " " + argument);
  const std::optional<std::string> answer =
      helper_.ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(kBrowserLimit));
  if (!answer) throw std::runtime_error("the browser did not answer " + command + " " + argument);
  if (answer->starts_with("ok ")) return Unescaped(std::string_view(*answer).substr(3));
  throw std::runtime_error("the browser failed at " + command + " " + argument + ": " +
                           Unescaped(std::string_view(*answer).substr(answer->find(' ') + 1)));
}

}  // namespace carvelin
