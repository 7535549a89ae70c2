#include "view/live_drawing.h"

#include <algorithm>
#include <utility>

#include "view/item_bytes.h"
#include "view/json_text.h"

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
    extent_.reset();
  }
  for (const std::string& item : change.items) Add(item);
  if (change.extent) extent_ = change.extent;
  if (change.status != status_) {
    status_ = change.status;
    ++status_revision_;
  }
  if (listener_) listener_();
}

void LiveDrawing::PublishFindings(std::string findings) {
  const std::lock_guard lock(mutex_);
  if (findings == findings_) return;
  findings_ = std::move(findings);
  ++status_revision_;
  if (listener_) listener_();
}

void LiveDrawing::PublishAttributes(std::uint64_t version, std::string whole, std::string change) {
  const std::lock_guard lock(mutex_);
  if (change.empty()) {
    attribute_changes_.clear();
    changes_from_ = version;
  } else {
    attribute_changes_.push_back(std::move(change));
  }
  attributes_version_ = version;
  attributes_ = std::move(whole);
  if (listener_) listener_();
}

void LiveDrawing::PublishCalibration(std::uint64_t version, std::string whole) {
  const std::lock_guard lock(mutex_);
  calibration_version_ = version;
  calibration_ = std::move(whole);
  if (listener_) listener_();
}

void LiveDrawing::Listen(std::function<void()> listener) {
  const std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void LiveDrawing::Add(const std::string& item) {
  std::string kept;
  AppendCount(kept, item.size());
  kept += item;
  if (blocks_.empty() || blocks_.back().size() + kept.size() > kBlock) {
    block_starts_.push_back(size_);
    blocks_.emplace_back().reserve(std::max(kBlock, kept.size()));
  }
  blocks_.back() += kept;
  size_ += kept.size();
}

bool LiveDrawing::IsNewTo(const Cursor& cursor) const {
  return cursor.drawing != drawing_ || cursor.sent < size_ || cursor.status != status_revision_ ||
         cursor.attributes != attributes_version_ || cursor.calibration != calibration_version_;
}

void LiveDrawing::AppendAttributes(std::string& events, Cursor& cursor) const {
  const auto append = [&events](const std::string& data) {
    events += "event: attributes\ndata: ";
    events += data;
    events += "\n\n";
  };
  if (cursor.attributes == 0 || cursor.attributes < changes_from_) {
    append(attributes_);
  } else {
    for (std::uint64_t version = cursor.attributes; version < attributes_version_; ++version) {
      append(attribute_changes_[version - changes_from_]);
    }
  }
  cursor.attributes = attributes_version_;
}

void LiveDrawing::AppendStatus(std::string& events) const {
  events += "event: status\ndata: ";
  // The findings are found apart from the file's status, and go in as the
  // status object's last member.
  const std::size_t end = status_.rfind('}');
  if (findings_.empty() || end == std::string::npos) {
    events += status_;
  } else {
    const std::string_view members = std::string_view(status_).substr(0, end);
    events += members;
    events += members.ends_with('{') ? "\"findings\":" : ",\"findings\":";
    events += findings_;
    events += status_.substr(end);
  }
  events += "\n\n";
}

std::string LiveDrawing::NextEvents(Cursor& cursor, std::size_t most) {
  const std::lock_guard lock(mutex_);
  std::string events;
  if (!IsNewTo(cursor)) return events;
  if (cursor.drawing != drawing_) {
    // The page knows where the whole drawing goes before its first piece,
    // and so draws each piece as it comes, in its place.
    events += "event: restart\ndata: {";
    if (extent_) {
      events += "\"extent\":[";
      for (const float value : {extent_->min.x, extent_->min.y, extent_->max.x, extent_->max.y}) {
        if (events.back() != '[') events += ',';
        AppendJsonNumber(events, value);
      }
      events += ']';
    }
    events += "}\n\n";
    cursor = {drawing_, 0, 0, 0, 0};
  }
  if (cursor.sent < size_) {
    // Whole items of one block, until their JSON reaches `most` bytes.
    const std::size_t block =
        std::upper_bound(block_starts_.begin(), block_starts_.end(), cursor.sent) - block_starts_.begin() - 1;
    const std::string_view items = blocks_[block];
    std::string_view rest = items.substr(cursor.sent - block_starts_[block]);
    // One line of data, a JSON list: a browser takes a long line at once
    // faster than many short ones.
    events += "event: items\ndata: [";
    const std::size_t start = events.size();
    while (!rest.empty() && events.size() - start < most) {
      if (events.size() > start) events += ',';
      const std::size_t size = TakeCount(rest);
      write_item_(events, rest.substr(0, size));
      rest.remove_prefix(size);
    }
    events += "]\n\n";
    cursor.sent = block_starts_[block] + items.size() - rest.size();
  }
  // The status goes with the last of the items it counts.
  if (cursor.sent == size_ && cursor.status != status_revision_) {
    AppendStatus(events);
    cursor.status = status_revision_;
  }
  if (cursor.sent == size_ && cursor.attributes != attributes_version_) AppendAttributes(events, cursor);
  if (cursor.sent == size_ && cursor.calibration != calibration_version_) {
    events += "event: calibration\ndata: ";
    events += calibration_;
    events += "\n\n";
    cursor.calibration = calibration_version_;
  }
  return events;
}

}  // namespace carvelin
