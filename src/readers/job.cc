#include "readers/job.h"

namespace carvelin {

std::string_view LanguageName(Language language) {
  switch (language) {
    case Language::kAsciiGraphics: return "ASCII graphics";
    case Language::kHpgl: return "HPGL";
    case Language::kDmpl: return "DMPL";
  }
  return "";
}

}  // namespace carvelin
