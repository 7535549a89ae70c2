#include "readers/job_reader.h"

#include <variant>

#include "readers/job_stream.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Gathers the features of a stream into the records of a job.
class JobCollector {
 public:
  void operator()(const PenPath& path) { plotter_.paths.push_back(path); }
  template <typename Record>
  void operator()(const Record& record) {
    ascii_.records.emplace_back(record);
  }

  Job Take(Language language) {
    if (language == Language::kAsciiGraphics) return std::move(ascii_);
    plotter_.language = language;
    return std::move(plotter_);
  }

 private:
  AsciiJob ascii_;
  PlotterJob plotter_;
};

}  // namespace

Language DetectLanguage(std::string_view bytes) {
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

Job ReadJob(std::string_view bytes) {
  JobCollector collector;
  const FeatureSink collect = [&](const JobFeature& feature) { std::visit(collector, feature); };
  JobStream stream;
  stream.Feed(bytes, collect);
  stream.Finish(collect);
  return collector.Take(*stream.language());
}

}  // namespace carvelin
