// SGI pictures read through rastunes' exports, as a host reads them.
#include "picture_target.hpp"

namespace {
constexpr uint32_t kSgiType = 4;  // its index in rastunes' type table
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunPictureType(kSgiType, data, size);
}
