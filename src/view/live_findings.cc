#include "view/live_findings.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>
#include <string_view>
#include <utility>

#include "checks/geos.h"
#include "view/item_bytes.h"
#include "view/json_text.h"

namespace carvelin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBlock = 1 << 20;

// The findings of `check` as the pages are sent them.
std::string FindingsJson(const JobCheck& check, const std::string& attributes_name) {
  std::string json = "{\"lines\":[";
  const Findings findings = check.Finish();
  const std::string lines = FindingsText(findings, attributes_name, kDefaultEndTolerance);
  std::string_view text = lines;
  for (bool first = true; !text.empty(); first = false) {
    const std::size_t end = text.find('\n');
    if (!first) json += ',';
    AppendJsonString(json, text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  json += "],\"crossings\":[";
  for (std::size_t i = 0; i < findings.crossings.size(); ++i) {
    if (i > 0) json += ',';
    json += '[';
    AppendJsonNumber(json, static_cast<float>(findings.crossings[i].at.x));
    json += ',';
    AppendJsonNumber(json, static_cast<float>(findings.crossings[i].at.y));
    json += ']';
  }
  json += findings.empty() ? "],\"clean\":true}" : "],\"clean\":false}";
  return json;
}

// A feature as the check reads it, in a few bytes: which record it is
// (its index in JobFeature) and its vertices, each as the floats of its x
// and y. A well symbol's and a point marker's codes are not checked, and a
// definition block is no feature.
void Keep(std::string& bytes, const JobFeature& feature) {
  const auto keep = [&](std::span<const MapPoint> points) {
    bytes += static_cast<char>(feature.index());
    AppendCount(bytes, points.size());
    for (const MapPoint& point : points) {
      AppendFloat(bytes, point.x);
      AppendFloat(bytes, point.y);
    }
  };
  std::visit(
      [&](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, LineRecord>) {
          const MapPoint ends[] = {record.first, record.second};
          keep(ends);
        } else if constexpr (std::is_same_v<Record, WellSymbolRecord> || std::is_same_v<Record, PointMarkerRecord>) {
          keep({&record.at, 1});
        } else if constexpr (std::is_same_v<Record, PolyRecord>) {
          keep(record.points);
        } else if constexpr (std::is_same_v<Record, PenPath>) {
          keep(record);
        }
      },
      feature);
}

// The feature kept at the front of `bytes`, which it moves past.
JobFeature Kept(std::string_view& bytes) {
  const auto index = static_cast<std::size_t>(bytes.front());
  bytes.remove_prefix(1);
  std::vector<MapPoint> points(TakeCount(bytes));
  for (MapPoint& point : points) {
    point.x = TakeFloat(bytes);
    point.y = TakeFloat(bytes);
  }
  if (index == JobFeature(LineRecord{}).index()) return LineRecord{points[0], points[1]};
  if (index == JobFeature(WellSymbolRecord{}).index()) return WellSymbolRecord{"", "", points[0]};
  if (index == JobFeature(PointMarkerRecord{}).index()) return PointMarkerRecord{"", "", points[0]};
  if (index == JobFeature(PolyRecord{}).index()) return PolyRecord{std::move(points)};
  return PenPath(std::move(points));
}

std::string FailedJson(const GeosError& error) {
  std::string json = "{\"lines\":[";
  AppendJsonString(json, std::string("the check failed: ") + error.what());
  return json + "],\"crossings\":[],\"clean\":false}";
}

}  // namespace

LiveFindings::LiveFindings(LiveDrawing& drawing, std::string attributes_name)
    : drawing_(drawing), attributes_name_(std::move(attributes_name)) {
  drawing_.PublishFindings("null");
}

void LiveFindings::StartOver() {
  const std::lock_guard lock(mutex_);
  ++start_;
  new_features_.clear();
  checkable_ = false;
  to_check_ = false;
  drawing_.PublishFindings("null");
}

void LiveFindings::Add(const JobFeature& feature) {
  const std::lock_guard lock(mutex_);
  // In blocks, so that the features of a large job are never copied whole
  // to a larger place.
  if (new_features_.empty() || new_features_.back().size() >= kBlock) new_features_.emplace_back().reserve(kBlock);
  Keep(new_features_.back(), feature);
}

void LiveFindings::Changed() {
  const std::lock_guard lock(mutex_);
  checkable_ = true;
  to_check_ = true;
  changed_.notify_all();
}

void LiveFindings::SetRows(const std::vector<AttributeRow>& rows) {
  const std::lock_guard lock(mutex_);
  rows_ = rows;
  rows_changed_ = true;
  to_check_ = checkable_;
  changed_.notify_all();
}

bool LiveFindings::CheckOnce() {
  std::unique_lock lock(mutex_);
  if (!to_check_) return false;
  to_check_ = false;
  const std::uint64_t start = start_;
  std::vector<std::string> fresh = std::exchange(new_features_, {});
  const bool rows_changed = std::exchange(rows_changed_, false);
  const std::optional<std::vector<AttributeRow>> rows = rows_;
  lock.unlock();

  if (start != checked_start_) {
    checked_start_ = start;
    features_.clear();
    check_.reset();
  }
  const auto check = [this](std::string_view kept) {
    while (!kept.empty()) check_->Add(Kept(kept));
  };
  if (rows_changed || !check_) {
    check_.emplace(rows.value_or(std::vector<AttributeRow>{}), kDefaultEndTolerance);
    for (const std::string& block : features_) check(block);
  }
  for (std::string& block : fresh) {
    check(block);
    block.shrink_to_fit();
    features_.push_back(std::move(block));
  }
  std::string findings;
  try {
    findings = FindingsJson(*check_, rows ? attributes_name_ : "");
  } catch (const GeosError& error) {
    findings = FailedJson(error);
  }

  lock.lock();
  if (start == start_) drawing_.PublishFindings(std::move(findings));
  return true;
}

void LiveFindings::Serve() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || to_check_; });
      if (stopping_) return;
    }
    const Clock::time_point began = Clock::now();
    CheckOnce();
    const Clock::duration pause = std::max<Clock::duration>(kLeastPause, Clock::now() - began);
    std::unique_lock lock(mutex_);
    if (changed_.wait_for(lock, pause, [this] { return stopping_; })) return;
  }
}

void LiveFindings::Stop() {
  const std::lock_guard lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

}  // namespace carvelin
