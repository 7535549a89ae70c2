#include "readers/job_stream.h"

#include <utility>

#include "readers/ascii_graphics_reader.h"
#include "readers/dmpl_reader.h"
#include "readers/hpgl_reader.h"
#include "readers/language_reader.h"
#include "readers/quoted.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

bool IsProperPrefix(std::string_view bytes, std::string_view of) {
  return bytes.size() < of.size() && of.starts_with(bytes);
}

std::unique_ptr<LanguageReader> ReaderOf(Language language) {
  if (language == Language::kHpgl) return HpglReader();
  if (language == Language::kDmpl) return DmplReader();
  return AsciiGraphicsReader();
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The language of a file, told from its first bytes: the HPGL header's
// "DF;", the DMPL header's ";:", or a letter that starts an ASCII graphics
// record keyword. Throws ReadError when it is none of them, or the file is
// empty.
Language LanguageOf(std::string_view bytes) {
  if (bytes.empty()) throw ReadError(ReadError::Place::kByte, 1, "the file is empty");
  if (bytes.starts_with("DF;")) return Language::kHpgl;
  if (bytes.starts_with(";:")) return Language::kDmpl;
  if (IsLetter(bytes[0])) return Language::kAsciiGraphics;
  // The message shows the first line, as for a first line of ASCII
  // graphics that is no record keyword.
  const std::size_t line_end = bytes.find('\n');
  std::string_view first_line = bytes.substr(0, line_end);
  if (line_end != std::string_view::npos && first_line.ends_with('\r')) first_line.remove_suffix(1);
  throw NotAJobFile(first_line);
}

std::string_view EndOf(Language language) {
  if (language == Language::kHpgl) return "no trailer \";SP;\"";
  if (language == Language::kDmpl) return "no trailer \"U P0\"";
  return "no end record \"EOF\"";
}

}  // namespace

JobStream::JobStream() = default;
JobStream::~JobStream() = default;
JobStream::JobStream(JobStream&&) noexcept = default;
JobStream& JobStream::operator=(JobStream&&) noexcept = default;

bool JobStream::ended() const { return reader_ && reader_->ended(); }

void JobStream::Feed(std::string_view bytes, const FeatureSink& sink) {
  if (failure_) throw *failure_;
  if (pending_.empty() && reader_) {
    const std::size_t taken = Read(bytes, false, sink);
    pending_.assign(bytes.substr(taken));
    return;
  }
  pending_.append(bytes);
  pending_.erase(0, Read(pending_, false, sink));
}

void JobStream::Finish(const FeatureSink& sink) {
  if (failure_) throw *failure_;
  const std::size_t taken = Read(pending_, true, sink);
  cut_short_ = taken < pending_.size() || reader_->inside_record();
  pending_.clear();
  reader_->End(Counted(sink));
}

void JobStream::PenStillDown(const FeatureSink& sink) const {
  if (reader_ && !failure_) reader_->PenStillDown(sink);
}

FeatureSink JobStream::Counted(const FeatureSink& sink) {
  return [this, &sink](const JobFeature& feature) {
    count_.Add(feature);
    sink(feature);
  };
}

std::size_t JobStream::Read(std::string_view bytes, bool at_end, const FeatureSink& sink) {
  try {
    if (!reader_ && !Detect(bytes, at_end)) return 0;
    return reader_->Read(bytes, at_end, Counted(sink));
  } catch (const ReadError& error) {
    failure_ = error;
    throw;
  }
}

bool JobStream::Detect(std::string_view bytes, bool at_end) {
  if (!at_end && bytes.empty()) return false;
  // The two plotter headers need their first bytes to be told from the
  // rest; a file that ends inside them is a plotter file cut short.
  if (!bytes.empty() && (IsProperPrefix(bytes, "DF;") || IsProperPrefix(bytes, ";:"))) {
    if (!at_end) return false;
    language_ = bytes[0] == 'D' ? Language::kHpgl : Language::kDmpl;
  } else {
    try {
      // It names an empty file, too.
      language_ = LanguageOf(bytes);
    } catch (const ReadError&) {
      // The message shows what the first line begins with: it waits for
      // that, and for the line end that a CR at the end may begin.
      std::string_view line = bytes;
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!at_end && line.size() <= kQuotedLength && line.find('\n') == std::string_view::npos) return false;
      throw;
    }
  }
  reader_ = ReaderOf(*language_);
  return true;
}

std::string JobStream::EndWarning() const {
  if (ended() || !language_) return "";
  const std::size_t features = count_.features();
  std::string warning = "the job did not end (" + std::string(EndOf(*language_)) + "): " +
                        std::to_string(features) + (features == 1 ? " feature" : " features") +
                        " read";
  if (cut_short_) warning += "; the record cut short at the end is left out";
  return warning;
}

}  // namespace carvelin
