#include "view/live_drawing.h"

#include <algorithm>

namespace carvelin {
namespace {

}  // namespace

void LiveDrawing::Publish(const Change& change) {
  {
    const std::lock_guard lock(mutex_);
    if (change.start_over) {
      ++drawing_;
      items_.clear();
      items_.shrink_to_fit();
    }
    for (const std::string& item : change.items) {
      items_ += item;
      items_ += '\n';
    }
    if (change.status != status_) {
      status_ = change.status;
      ++status_revision_;
    }
  }
  changed_.notify_all();
}

void LiveDrawing::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

bool LiveDrawing::IsNewTo(const Cursor& cursor) const {
  return cursor.drawing != drawing_ || cursor.sent < items_.size() ||
         cursor.status != status_revision_;
}

std::optional<std::string> LiveDrawing::NextEvents(Cursor& cursor, std::chrono::milliseconds limit,
                                                   std::size_t most) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return closed_ || IsNewTo(cursor); });
  if (closed_) return std::nullopt;
  if (!IsNewTo(cursor)) return ": still watching\n\n";
  std::string events;
  if (cursor.drawing != drawing_) {
    events += "event: restart\ndata: {}\n\n";
    cursor = {drawing_, 0, 0};
  }
  if (cursor.sent < items_.size()) {
    // Whole items only: up to the line end at or after `most` bytes.
    std::size_t end = items_.find('\n', std::min(cursor.sent + most, items_.size() - 1));
    end = end == std::string::npos ? items_.size() : end + 1;
    // One line of data, a JSON list: a browser takes a long line at once
    // faster than many short ones.
    events += "event: items\ndata: [";
    const std::size_t start = events.size();
    events.append(items_, cursor.sent, end - cursor.sent - 1);
    std::replace(events.begin() + static_cast<std::ptrdiff_t>(start), events.end(), '\n', ',');
    events += "]\n\n";
    cursor.sent = end;
  }
  // The status goes with the last of the items it counts.
  if (cursor.sent == items_.size() && cursor.status != status_revision_) {
    events += "event: status\ndata: ";
    events += status_;
    events += "\n\n";
    cursor.status = status_revision_;
  }
  return events;
}

}  // namespace carvelin
