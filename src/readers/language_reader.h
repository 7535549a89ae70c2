#pragma once

#include <cstddef>
#include <string_view>

#include "readers/job.h"

namespace carvelin {

// The reading of one language, piece by piece: what JobStream hands its
// bytes to once it knows the language.
class LanguageReader {
 public:
  virtual ~LanguageReader() = default;

  // Reads on from where the last call stopped: `bytes` begins with those it
  // left then. Hands each feature they complete to `sink`, in file order,
  // and returns how many bytes it took; the rest begins an item that these
  // bytes do not complete. `at_end`: no bytes follow. Throws ReadError when
  // the file is not well formed, as soon as the bytes tell it and with a
  // message that more bytes could not change.
  virtual std::size_t Read(std::string_view bytes, bool at_end, const FeatureSink& sink) = 0;
  // The file ends after what Read took: hands on what its end completes.
  virtual void End(const FeatureSink&) {}
  // Hands on the pen path that is still down, as far as Read took it,
  // without ending it; nothing for a language without pen paths.
  virtual void PenStillDown(const FeatureSink&) const {}
  // The end record (or the plotter trailer) was read.
  virtual bool ended() const = 0;
  // A record has begun and is not complete.
  virtual bool inside_record() const = 0;
};

}  // namespace carvelin
