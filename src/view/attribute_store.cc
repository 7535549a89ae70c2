#include "view/attribute_store.h"

#include <cmath>
#include <utility>

#include "checks/geos.h"
#include "checks/profile_crossings.h"
#include "platform/whole_files.h"
#include "readers/read_error.h"
#include "view/claimed_file.h"
#include "view/json_text.h"

namespace carvelin {
namespace {

WriteAnswer Line(int status, std::string line) { return {status, std::move(line) + "\n"}; }

void AppendRow(std::string& json, std::size_t feature, const FeatureAttributes& attributes) {
  json += "{\"feature\":";
  AppendJsonInteger(json, static_cast<long long>(feature));
  json += ",\"elevation\":";
  if (attributes.elevation) {
    AppendJsonNumber(json, *attributes.elevation);
  } else {
    json += "null";
  }
  json += ",\"name\":";
  AppendJsonString(json, attributes.name);
  json += attributes.withdrawn ? ",\"withdrawn\":true}" : ",\"withdrawn\":false}";
}

FeatureAttributes Edited(FeatureAttributes attributes, const AttributeEdit& edit) {
  if (edit.elevation) attributes.elevation = *edit.elevation;
  if (edit.name) attributes.name = *edit.name;
  if (edit.withdrawn) attributes.withdrawn = *edit.withdrawn;
  return attributes;
}

// A profile's answer: the contours crossed, in order, each with the
// elevation it was given, if any.
std::string ProfileJson(std::uint64_t version, const std::vector<ProfileCrossing>& crossed,
                        const std::vector<AttributeEdit>& given) {
  std::string json = "{\"version\":";
  AppendJsonInteger(json, static_cast<long long>(version));
  json += ",\"contours\":[";
  for (std::size_t k = 0; k < crossed.size(); ++k) {
    if (k > 0) json += ',';
    json += "{\"feature\":";
    AppendJsonInteger(json, static_cast<long long>(crossed[k].feature));
    if (k < given.size()) {
      json += ",\"elevation\":";
      AppendJsonNumber(json, **given[k].elevation);
    }
    json += ",\"crossings\":";
    AppendJsonInteger(json, static_cast<long long>(crossed[k].times));
    json += '}';
  }
  return json + "]}";
}

}  // namespace

AttributeStore::AttributeStore(KeptFile& file, std::string file_name, std::string job_name,
                               const JobGeometry& geometry, LiveDrawing& drawing, Say say, RowsTaker take_rows)
    : file_(file),
      file_name_(std::move(file_name)),
      job_name_(std::move(job_name)),
      drawing_(drawing),
      say_(std::move(say)),
      take_rows_(std::move(take_rows)),
      features_(geometry) {}

void AttributeStore::Open() {
  const std::lock_guard lock(mutex_);
  read_only_ = ReadOnlyUnlessClaimed(file_, file_name_);
  if (read_only_) Notice(*read_only_);
  try {
    const std::optional<std::string> text = file_.Read();
    if (text) {
      file_rows_ = ParseAttributes(*text);
      if (take_rows_) take_rows_(file_rows_);
    }
  } catch (const FileError& error) {
    read_only_ = std::string(error.what()) + "; nothing is applied from it, and it is not written";
  } catch (const ReadError& error) {
    read_only_ = file_name_ + ": " + error.what() + "; nothing is applied from it, and it is not written";
  }
  if (read_only_ && !notice_) Notice(*read_only_);
  for (const AttributeRow& row : file_rows_) row_features_.insert(row.feature);
  matcher_ = JobAttributes(file_rows_);
  Publish(true);
}

void AttributeStore::StartOver() {
  const std::lock_guard lock(mutex_);
  matcher_ = JobAttributes(file_rows_);
  features_.StartOver();
  current_.clear();
  changed_.clear();
  undo_.clear();
  redo_.clear();
  whole_ = true;
}

void AttributeStore::Add(const JobFeature& feature) {
  if (!KindOf(feature)) return;
  const std::lock_guard lock(mutex_);
  features_.Add();
  const std::size_t number = features_.size();
  const FeatureAttributes& attributes = matcher_.Next(feature);
  if (!attributes.empty()) {
    current_[number] = attributes;
    changed_.insert(number);
  } else if (row_features_.contains(number) && !stale_) {
    stale_ = true;
    Notice(file_name_ + " does not match " + job_name_ + " (its row of feature " + std::to_string(number) +
           " names another feature): rows that do not match are not applied");
    whole_ = true;
  }
}

void AttributeStore::Flush() {
  const std::lock_guard lock(mutex_);
  features_.Flush();
  if (whole_ || !changed_.empty()) Publish(whole_);
}

std::optional<WriteAnswer> AttributeStore::Refusal(std::uint64_t version) const {
  if (read_only_) return Line(403, *read_only_);
  if (version != version_) {
    return Line(409, "the attributes have changed since version " + std::to_string(version) + " (now " +
                         std::to_string(version_) + "): take the new ones and try again");
  }
  return std::nullopt;
}

WriteAnswer AttributeStore::Set(std::uint64_t version, const std::vector<AttributeEdit>& edits) {
  const std::lock_guard lock(mutex_);
  return SetLocked(version, edits);
}

WriteAnswer AttributeStore::SetLocked(std::uint64_t version, const std::vector<AttributeEdit>& edits) {
  if (const std::optional<WriteAnswer> refusal = Refusal(version)) return *refusal;
  std::map<std::size_t, FeatureAttributes> after;
  for (const AttributeEdit& edit : edits) {
    if (edit.feature < 1 || edit.feature > features_.size()) {
      return Line(400, "there is no feature " + std::to_string(edit.feature) + " in " + job_name_ + " (it has " +
                           std::to_string(features_.size()) + ")");
    }
    if (edit.elevation && *edit.elevation && !std::isfinite(**edit.elevation)) {
      return Line(400, "feature " + std::to_string(edit.feature) + ": the elevation is not a finite number");
    }
    if (edit.name) {
      if (const std::optional<std::string> fault = NameFault(*edit.name)) {
        return Line(400, "feature " + std::to_string(edit.feature) + ": " + *fault);
      }
    }
    const auto known = after.find(edit.feature);
    const auto now = current_.find(edit.feature);
    const FeatureAttributes& base = known != after.end() ? known->second
                                   : now != current_.end() ? now->second
                                                           : FeatureAttributes{};
    after[edit.feature] = Edited(base, edit);
  }
  Change change;
  for (const auto& [feature, attributes] : after) {
    const auto now = current_.find(feature);
    const FeatureAttributes before = now != current_.end() ? now->second : FeatureAttributes{};
    if (before != attributes) change.push_back({feature, before, attributes});
  }
  if (change.empty()) return Line(200, "{\"version\":" + std::to_string(version_) + "}");
  const WriteAnswer answer = Make(change, true);
  if (answer.status == 200) {
    undo_.push_back(std::move(change));
    redo_.clear();
  }
  return answer;
}

WriteAnswer AttributeStore::Profile(std::uint64_t version, Position from, Position to,
                                    const std::optional<ProfileSteps>& steps) {
  const std::lock_guard lock(mutex_);
  if (steps) {
    if (const std::optional<WriteAnswer> refusal = Refusal(version)) return *refusal;
  }
  const JobGeometry::Snapshot features = features_.Now();
  std::vector<ProfileContour> contours;
  for (std::size_t index = 0; index < features_.size(); ++index) {
    const JobGeometry::Feature feature = features[index];
    if (feature.kind != FeatureKind::kContour) continue;
    const auto now = current_.find(index + 1);
    if (now == current_.end() || !now->second.withdrawn) contours.push_back({index + 1, feature.points});
  }
  std::vector<ProfileCrossing> crossed;
  try {
    crossed = ContoursCrossed(contours, from, to);
  } catch (const GeosError& error) {
    return Line(500, std::string("the profile failed: ") + error.what());
  }
  std::vector<AttributeEdit> edits;
  for (std::size_t k = 0; steps && k < crossed.size(); ++k) {
    const double elevation = steps->start + static_cast<double>(k) * steps->interval;
    edits.push_back({.feature = crossed[k].feature, .elevation = static_cast<float>(elevation)});
  }
  if (!edits.empty()) {
    const WriteAnswer answer = SetLocked(version, edits);
    if (answer.status != 200) return answer;
  }
  return Line(200, ProfileJson(version_, crossed, edits));
}

WriteAnswer AttributeStore::Undo(std::uint64_t version) {
  return Replay(version, undo_, redo_, false, "there is nothing to undo");
}

WriteAnswer AttributeStore::Redo(std::uint64_t version) {
  return Replay(version, redo_, undo_, true, "there is nothing to redo");
}

// Undo and redo alike: the last change of `from` made again (`forward`)
// or taken back, and moved to `to` once it is on the disk.
WriteAnswer AttributeStore::Replay(std::uint64_t version, std::vector<Change>& from, std::vector<Change>& to,
                                   bool forward, std::string_view nothing) {
  const std::lock_guard lock(mutex_);
  if (const std::optional<WriteAnswer> refusal = Refusal(version)) return *refusal;
  if (from.empty()) return Line(409, std::string(nothing));
  const WriteAnswer answer = Make(from.back(), forward);
  if (answer.status == 200) {
    to.push_back(std::move(from.back()));
    from.pop_back();
  }
  return answer;
}

WriteAnswer AttributeStore::Make(const Change& change, bool forward) {
  std::map<std::size_t, FeatureAttributes> current = current_;
  for (const Step& step : change) {
    const FeatureAttributes& attributes = forward ? step.after : step.before;
    if (attributes.empty()) {
      current.erase(step.feature);
    } else {
      current[step.feature] = attributes;
    }
  }
  std::vector<AttributeRow> rows = RowsOf(current);
  try {
    if (stale_ && !file_rows_.empty()) {
      const std::string aside = file_.MoveAside();
      file_rows_.clear();
      Notice(file_name_ + " did not match " + job_name_ + ": it is kept as " + aside);
    }
    stale_ = false;
    file_.Replace(AttributesText(rows));
  } catch (const FileError& error) {
    return Line(500, error.what());
  }
  file_rows_ = std::move(rows);
  if (take_rows_) take_rows_(file_rows_);
  current_ = std::move(current);
  for (const Step& step : change) changed_.insert(step.feature);
  Publish(false);
  return Line(200, "{\"version\":" + std::to_string(version_) + "}");
}

std::vector<AttributeRow> AttributeStore::RowsOf(const std::map<std::size_t, FeatureAttributes>& current) const {
  const JobGeometry::Snapshot features = features_.Now();
  std::vector<AttributeRow> rows;
  for (const auto& [feature, attributes] : current) {
    const JobGeometry::Feature kept = features[feature - 1];
    rows.push_back({feature, KeyOf(kept.kind, kept.points.front()), attributes});
  }
  // The rows of features the job has not come to yet stay for them, unless
  // the file is of another job.
  if (!stale_) {
    for (const AttributeRow& row : file_rows_) {
      if (row.feature > features_.size()) rows.push_back(row);
    }
  }
  return rows;
}

void AttributeStore::Publish(bool whole) {
  ++version_;
  drawing_.PublishAttributes(version_, Json(true), whole ? std::string() : Json(false));
  changed_.clear();
  whole_ = false;
}

std::string AttributeStore::Json(bool whole) const {
  std::string json = "{\"version\":";
  AppendJsonInteger(json, static_cast<long long>(version_));
  json += whole ? ",\"whole\":true" : ",\"whole\":false";
  json += read_only_ ? ",\"readOnly\":true" : ",\"readOnly\":false";
  json += ",\"notice\":";
  if (notice_) {
    AppendJsonString(json, *notice_);
  } else {
    json += "null";
  }
  json += ",\"rows\":[";
  const auto append = [&](std::size_t feature, const FeatureAttributes& attributes) {
    if (json.back() != '[') json += ',';
    AppendRow(json, feature, attributes);
  };
  if (whole) {
    for (const auto& [feature, attributes] : current_) append(feature, attributes);
  } else {
    for (const std::size_t feature : changed_) {
      const auto now = current_.find(feature);
      append(feature, now != current_.end() ? now->second : FeatureAttributes{});
    }
  }
  json += "]}";
  return json;
}

std::uint64_t AttributeStore::version() const {
  const std::lock_guard lock(mutex_);
  return version_;
}

std::map<std::size_t, FeatureAttributes> AttributeStore::Current() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

void AttributeStore::Notice(std::string line) {
  say_(line);
  notice_ = std::move(line);
}

}  // namespace carvelin
