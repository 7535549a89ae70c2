#pragma once

#include <cstddef>
#include <string>

namespace carvelin {

// `bytes` bytes from the system's random source (getrandom(2)), as twice as
// many lowercase hex digits: a secret no one else can guess. Throws
// PlatformError when the source fails.
std::string RandomHex(std::size_t bytes);

}  // namespace carvelin
