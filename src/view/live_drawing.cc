#include "view/live_drawing.h"

#include <algorithm>
#include <utility>

namespace carvelin {
namespace {

// The items are kept in blocks of about this size, so that a drawing that
// grows is never copied whole to a larger place.
constexpr std::size_t kBlock = 1 << 20;

}  // namespace

void LiveDrawing::Publish(const Change& change) {
  const std::lock_guard lock(mutex_);
  if (change.start_over) {
    ++drawing_;
    blocks_.clear();
    block_starts_.clear();
    size_ = 0;
  }
  for (const std::string& item : change.items) Add(item);
  if (change.status != status_) {
    status_ = change.status;
    ++status_revision_;
  }
  if (listener_) listener_();
}

void LiveDrawing::Listen(std::function<void()> listener) {
  const std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void LiveDrawing::Add(const std::string& item) {
  if (blocks_.empty() || blocks_.back().size() + item.size() + 1 > kBlock) {
    block_starts_.push_back(size_);
    blocks_.emplace_back().reserve(std::max(kBlock, item.size() + 1));
  }
  blocks_.back() += item;
  blocks_.back() += '\n';
  size_ += item.size() + 1;
}

bool LiveDrawing::IsNewTo(const Cursor& cursor) const {
  return cursor.drawing != drawing_ || cursor.sent < size_ || cursor.status != status_revision_;
}

std::string LiveDrawing::NextEvents(Cursor& cursor, std::size_t most) {
  const std::lock_guard lock(mutex_);
  std::string events;
  if (!IsNewTo(cursor)) return events;
  if (cursor.drawing != drawing_) {
    events += "event: restart\ndata: {}\n\n";
    cursor = {drawing_, 0, 0};
  }
  if (cursor.sent < size_) {
    // Whole items of one block: up to the line end at or after `most` bytes.
    const std::size_t block =
        std::upper_bound(block_starts_.begin(), block_starts_.end(), cursor.sent) - block_starts_.begin() - 1;
    const std::string& items = blocks_[block];
    const std::size_t from = cursor.sent - block_starts_[block];
    const std::size_t end = items.find('\n', std::min(from + most, items.size() - 1)) + 1;
    // One line of data, a JSON list: a browser takes a long line at once
    // faster than many short ones.
    events += "event: items\ndata: [";
    const std::size_t start = events.size();
    events.append(items, from, end - from - 1);
    std::replace(events.begin() + static_cast<std::ptrdiff_t>(start), events.end(), '\n', ',');
    events += "]\n\n";
    cursor.sent += end - from;
  }
  // The status goes with the last of the items it counts.
  if (cursor.sent == size_ && cursor.status != status_revision_) {
    events += "event: status\ndata: ";
    events += status_;
    events += "\n\n";
    cursor.status = status_revision_;
  }
  return events;
}

}  // namespace carvelin
