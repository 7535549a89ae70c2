#include "view/live_findings.h"

#include <algorithm>
#include <utility>

#include "checks/geos.h"
#include "view/json_text.h"

namespace carvelin {
namespace {

using Clock = std::chrono::steady_clock;

// The findings of `check` as the pages are sent them: the first kListed
// of them, a line that counts the rest, and the line that counts them all;
// a ring for each crossing listed.
std::string FindingsJson(const JobCheck& check, const std::string& attributes_name) {
  const Findings findings = check.Finish();
  const std::size_t all = findings.crossings.size() + findings.dangling_ends.size() +
                          findings.without_elevation.size() + findings.unmatched_rows.size();
  std::string json = "{\"lines\":[";
  std::size_t told = 0;
  const auto add = [&](const std::string& line) {
    if (told > 0) json += ',';
    AppendJsonString(json, line);
  };
  ForEachFindingsLine(findings, attributes_name, kDefaultEndTolerance, [&](const std::string& line) {
    if (told < LiveFindings::kListed || told == all) add(line);
    if (told == LiveFindings::kListed && all > LiveFindings::kListed) {
      add("and " + std::to_string(all - LiveFindings::kListed) + " more: carvelin-convert --check lists them all");
    }
    ++told;
  });
  json += "],\"crossings\":[";
  const std::size_t ringed = std::min(findings.crossings.size(), LiveFindings::kListed);
  for (std::size_t i = 0; i < ringed; ++i) {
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

std::string FailedJson(const GeosError& error) {
  std::string json = "{\"lines\":[";
  AppendJsonString(json, std::string("the check failed: ") + error.what());
  return json + "],\"crossings\":[],\"clean\":false}";
}

}  // namespace

LiveFindings::LiveFindings(LiveDrawing& drawing, const JobGeometry& geometry, std::string attributes_name)
    : drawing_(drawing), geometry_(geometry), attributes_name_(std::move(attributes_name)) {
  drawing_.PublishFindings("null");
}

void LiveFindings::StartOver() {
  const std::lock_guard lock(mutex_);
  ++start_;
  started_over_ = true;
  checkable_ = false;
  to_check_ = false;
  drawing_.PublishFindings("null");
  changed_.notify_all();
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
  if (std::exchange(started_over_, false)) {
    lock.unlock();
    check_.reset();
    checked_.job = {};
    lock.lock();
  }
  if (!to_check_) return false;
  to_check_ = false;
  const std::uint64_t start = start_;
  const bool rows_changed = std::exchange(rows_changed_, false);
  const std::optional<std::vector<AttributeRow>> rows = rows_;
  lock.unlock();

  JobGeometry::Snapshot job = geometry_.Now();
  std::size_t checked = checked_.job.size();
  // A job started over is another job, whose features are checked afresh.
  if (rows_changed || !check_ || job.start() != checked_.job.start()) {
    check_.emplace(rows.value_or(std::vector<AttributeRow>{}), kDefaultEndTolerance, checked_);
    checked = 0;
  }
  checked_.job = std::move(job);
  for (; checked < checked_.job.size(); ++checked) {
    const JobGeometry::Feature feature = checked_.job[checked];
    check_->Add(feature.kind, feature.points);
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
      changed_.wait(lock, [this] { return stopping_ || to_check_ || started_over_; });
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
