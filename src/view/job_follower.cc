#include "view/job_follower.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/error.h"
#include "readers/read_error.h"
#include "view/json_text.h"

namespace carvelin {
namespace {

long long Milliseconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

}  // namespace

JobFollower::JobFollower(WatchedFile& file, std::string shown_name, JobGeometry& geometry, LiveDrawing& drawing,
                         FeatureObserver* observer, LiveFindings* findings)
    : file_(file),
      shown_name_(std::move(shown_name)),
      geometry_(geometry),
      drawing_(drawing),
      observer_(observer),
      findings_(findings) {}

void JobFollower::Look() {
  LiveDrawing::Change change;
  try {
    const std::unique_ptr<OpenedFile> file = file_.Open();
    access_error_.reset();
    present_ = file != nullptr;
    directory_present_ = file_.DirectoryPresent();
    if (file) {
      const FileStatus status = file->Status();
      if (IsAnotherFile(*file, status)) StartOver(change);
      identity_ = status.identity;
      modified_ = status.modified;
      if (!read_error_) ReadUpTo(*file, status.size, change);
    }
    if (unchecked_ && stream_.language() && findings_) {
      findings_->Changed();
      unchecked_ = false;
    }
  } catch (const PlatformError& error) {
    access_error_ = error.detail().empty() ? error.what() : error.detail();
  }
  Publish(change);
}

bool JobFollower::IsAnotherFile(OpenedFile& file, const FileStatus& status) {
  if (!identity_) return false;
  return status.identity != *identity_ || status.size < offset_ ||
         file.Read(0, beginning_.size()) != beginning_ ||
         (offset_ > beginning_.size() && file.Read(offset_ - end_.size(), end_.size()) != end_);
}

void JobFollower::StartOver(LiveDrawing::Change& change) {
  change = {};
  change.start_over = true;
  offset_ = 0;
  beginning_.clear();
  end_.clear();
  stream_ = JobStream();
  items_.emplace();
  geometry_.StartOver();
  unchecked_ = true;
  read_error_.reset();
  if (observer_) observer_->StartOver();
  if (findings_) findings_->StartOver();
}

void JobFollower::ReadUpTo(OpenedFile& file, std::uint64_t size, LiveDrawing::Change& change) {
  while (offset_ < size && !read_error_) {
    const std::string bytes =
        file.Read(offset_, static_cast<std::size_t>(std::min<std::uint64_t>(size - offset_, kReadPiece)));
    if (bytes.empty()) break;
    if (beginning_.size() < kBeginningKept) {
      beginning_ += std::string_view(bytes).substr(0, kBeginningKept - beginning_.size());
    }
    end_.append(bytes, bytes.size() - std::min(bytes.size(), kEndKept));
    if (end_.size() > kEndKept) end_.erase(0, end_.size() - kEndKept);
    offset_ += bytes.size();
    try {
      stream_.Feed(bytes, [&](const JobFeature& feature) {
        const JobGeometry::Added added = geometry_.Add(feature);
        if (std::optional<std::string> stamp = items_->Add(feature, added)) change.stamps.push_back(std::move(*stamp));
        unchecked_ = true;
        if (observer_) observer_->Add(feature);
      });
    } catch (const ReadError& error) {
      read_error_ = shown_name_ + ": " + error.what();
    } catch (const std::length_error& error) {
      read_error_ = shown_name_ + ": " + error.what();
    }
    if (offset_ < size) Publish(change);
  }
}

void JobFollower::Publish(LiveDrawing::Change& change) {
  still_drawn_.reset();
  if (!read_error_) {
    stream_.PenStillDown([&](const JobFeature& path) {
      still_drawn_.emplace();
      AppendFeatureJson(*still_drawn_, {FeatureKind::kPenPath, std::get<PenPath>(path), 0});
    });
  }
  change.status = Status();
  change.extent = items_->extent();
  change.features = geometry_.Now();
  if (observer_) observer_->Flush();
  drawing_.Publish(change);
  change = {};
}

std::string JobFollower::Status() const {
  std::string json = "{\"file\":";
  AppendJsonString(json, shown_name_);
  json += present_ ? ",\"present\":true" : ",\"present\":false";
  json += directory_present_ ? ",\"directory\":true" : ",\"directory\":false";
  json += ",\"language\":";
  if (stream_.language()) {
    AppendJsonString(json, LanguageName(*stream_.language()));
  } else {
    json += "null";
  }
  json += stream_.ended() ? ",\"ended\":true" : ",\"ended\":false";
  json += ",\"counts\":{";
  for (std::size_t kind = 0; kind < kFeatureKinds; ++kind) {
    if (kind > 0) json += ',';
    AppendJsonString(json, KindName(static_cast<FeatureKind>(kind)));
    json += ':';
    const bool still = still_drawn_ && kind == static_cast<std::size_t>(FeatureKind::kPenPath);
    AppendJsonInteger(json, static_cast<long long>(items_->counts()[kind] + (still ? 1 : 0)));
  }
  json += "},\"modified\":";
  if (modified_) {
    AppendJsonInteger(json, Milliseconds(*modified_));
  } else {
    json += "null";
  }
  json += ",\"error\":";
  const std::optional<std::string>& error = access_error_ ? access_error_ : read_error_;
  if (error) {
    AppendJsonString(json, *error);
  } else {
    json += "null";
  }
  json += ",\"drawing\":[";
  if (still_drawn_) json += *still_drawn_;
  json += "]}";
  return json;
}

}  // namespace carvelin
