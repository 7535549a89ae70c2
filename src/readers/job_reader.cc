#include "readers/job_reader.h"

#include "readers/ascii_graphics_reader.h"
#include "readers/dmpl_reader.h"
#include "readers/hpgl_reader.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

Language DetectLanguage(std::string_view bytes) {
  if (bytes.empty()) throw ReadError(ReadError::Place::kByte, 1, "the file is empty");
  if (bytes.starts_with("DF;")) return Language::kHpgl;
  if (bytes.starts_with(";:")) return Language::kDmpl;
  if (IsLetter(bytes[0])) return Language::kAsciiGraphics;
  throw ReadError(ReadError::Place::kByte, 1,
                  "not a file of ASCII graphics (a record keyword), HPGL (DF;) or DMPL (;:)");
}

Job ReadJob(std::string_view bytes) {
  const Language language = DetectLanguage(bytes);
  if (language == Language::kHpgl) return ReadHpgl(bytes);
  if (language == Language::kDmpl) return ReadDmpl(bytes);
  return ReadAsciiGraphics(bytes);
}

}  // namespace carvelin
