#include "text/screen_lines.h"

#include "platform/utf8.h"

namespace carvelin {
namespace {

constexpr std::string_view kCut = "...";

}  // namespace

std::string RowWithMiddleCut(std::string_view before, std::string_view middle, std::string_view after) {
  const std::size_t fixed = before.size() + after.size();
  const std::size_t room = Display::kColumns > fixed ? Display::kColumns - fixed : 0;
  std::string row(before);
  if (middle.size() <= room) {
    row += middle;
  } else if (room > kCut.size()) {
    std::size_t from = middle.size() - (room - kCut.size());
    while (from < middle.size() && IsUtf8Continuation(middle[from])) ++from;
    row += kCut;
    row += middle.substr(from);
  }
  return row += after;
}

}  // namespace carvelin
