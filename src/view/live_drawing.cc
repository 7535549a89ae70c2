#include "view/live_drawing.h"

#include <algorithm>
#include <utility>

#include "view/feature_items.h"
#include "view/json_text.h"

namespace carvelin {

void LiveDrawing::Publish(const Change& change) {
  const std::lock_guard lock(mutex_);
  if (change.start_over) {
    ++drawing_;
    features_ = {};
    stamps_.clear();
    extent_.reset();
  }
  if (change.features) features_ = *change.features;
  stamps_.insert(stamps_.end(), change.stamps.begin(), change.stamps.end());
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

bool LiveDrawing::IsNewTo(const Cursor& cursor) const {
  return cursor.drawing != drawing_ || cursor.features < features_.size() || cursor.status != status_revision_ ||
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

void LiveDrawing::AppendItems(std::string& events, Cursor& cursor, std::size_t most) const {
  // One line of data, a JSON list: a browser takes a long line at once
  // faster than many short ones.
  events += "event: items\ndata: [";
  const std::size_t start = events.size();
  for (; cursor.features < features_.size() && events.size() - start < most; ++cursor.features) {
    const JobGeometry::Feature feature = features_[cursor.features];
    // A stamp goes just before the first feature that draws through it.
    for (; cursor.stamps < feature.symbol; ++cursor.stamps) {
      if (events.size() > start) events += ',';
      events += stamps_[cursor.stamps];
    }
    if (events.size() > start) events += ',';
    AppendFeatureJson(events, feature);
  }
  events += "]\n\n";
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
    cursor = {drawing_, 0, 0, 0, 0, 0};
  }
  if (cursor.features < features_.size()) AppendItems(events, cursor, most);
  // The status goes with the last of the items it counts.
  if (cursor.features == features_.size() && cursor.status != status_revision_) {
    AppendStatus(events);
    cursor.status = status_revision_;
  }
  if (cursor.features == features_.size() && cursor.attributes != attributes_version_) AppendAttributes(events, cursor);
  if (cursor.features == features_.size() && cursor.calibration != calibration_version_) {
    events += "event: calibration\ndata: ";
    events += calibration_;
    events += "\n\n";
    cursor.calibration = calibration_version_;
  }
  return events;
}

}  // namespace carvelin
