// PCX pictures read through rastunes' exports, as a host reads them.
#include "picture_target.hpp"

namespace {
constexpr uint32_t kPcxType = 0;  // its index in rastunes' type table
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunPictureType(kPcxType, data, size);
}
