#include "tablet/tablet_script.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "text/number_text.h"

namespace carvelin {
namespace {

// The words of a line, its comment left out.
std::vector<std::string_view> Words(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  constexpr std::string_view kBlanks = " \t\r";
  std::size_t start = line.find_first_not_of(kBlanks);
  while (start != std::string_view::npos) {
    const std::size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
    words.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(kBlanks, end);
  }
  return words;
}

class Parser {
 public:
  TabletScript Parse(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      ++line_number_;
      ParseLine(Words(text.substr(start, end - start)));
      start = end + 1;
    }
    if (stroke_start_line_) {
      line_number_ = *stroke_start_line_;
      Fail("stroke has no 'end'");
    }
    return std::move(script_);
  }

 private:
  void ParseLine(const std::vector<std::string_view>& words) {
    if (words.empty()) return;
    if (stroke_start_line_) {
      ParseStrokeLine(words);
    } else {
      ParseTopLine(words);
    }
  }

  void ParseTopLine(const std::vector<std::string_view>& words) {
    if (words[0] == "click") {
      if (words.size() != 4) Fail("click needs X Y BUTTON");
      script_.clicks.push_back(Point(words[1], words[2], words[3]));
    } else if (words[0] == "stroke") {
      if (words.size() != 1) Fail("nothing may follow 'stroke'");
      stroke_start_line_ = line_number_;
      script_.strokes.emplace_back();
    } else if (words[0] == "end") {
      Fail("'end' without 'stroke'");
    } else {
      Fail("expected 'click X Y BUTTON' or 'stroke'");
    }
  }

  void ParseStrokeLine(const std::vector<std::string_view>& words) {
    if (words[0] == "end") {
      if (words.size() != 1) Fail("nothing may follow 'end'");
      if (script_.strokes.back().empty()) Fail("stroke has no points");
      stroke_start_line_.reset();
    } else if (words[0] == "click" || words[0] == "stroke") {
      Fail("'" + std::string(words[0]) + "' inside a stroke: close it with 'end' first");
    } else {
      if (words.size() != 3) Fail("a stroke point needs X Y BUTTON");
      script_.strokes.back().push_back(Point(words[0], words[1], words[2]));
    }
  }

  ScriptPoint Point(std::string_view x, std::string_view y, std::string_view button) {
    return {Number(x, "X", kMaxScriptCoordinate), Number(y, "Y", kMaxScriptCoordinate),
            Number(button, "button", kMaxScriptButton)};
  }

  int Number(std::string_view word, const char* name, int max) {
    int value = -1;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < 0 || value > max) {
      Fail(std::string(name) + " must be 0 to " + NumberText::Trimmed(static_cast<float>(max)));
    }
    return value;
  }

  [[noreturn]] void Fail(const std::string& reason) const {
    throw ScriptError("line " + NumberText::Trimmed(static_cast<float>(line_number_)) + ": " + reason);
  }

  TabletScript script_;
  int line_number_ = 0;
  std::optional<int> stroke_start_line_;
};

}  // namespace

TabletScript ParseTabletScript(std::string_view text) { return Parser().Parse(text); }

}  // namespace carvelin
