#pragma once

#include <string>
#include <string_view>

#include "text/line_writer.h"

namespace carvelin {

// A TextOutput that keeps everything in memory: for writers' tests and for
// texts built before they are written.
class StringOutput : public TextOutput {
 public:
  void Write(std::string_view text) override {
    text_ += text;
    column_ += static_cast<int>(text.size());
  }
  void EndLine() override {
    text_ += "\r\n";
    column_ = 0;
  }
  int Column() const override { return column_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int column_ = 0;
};

}  // namespace carvelin
