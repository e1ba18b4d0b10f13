#pragma once
// The 10-byte header at the start of an Alias picture, big-endian.
#include <cstddef>
#include <cstdint>

namespace kpl::rastunes {

struct AliasHeader {
  static constexpr size_t kBytes = 10;
  static constexpr bool kBigEndian = true;

  uint16_t width;
  uint16_t height;
  uint16_t xOffset;  // where the picture sits on a screen: not used here
  uint16_t yOffset;
  uint16_t depth;  // bits per pixel: 24 is the only one read and written

  template <class Self, class Field>
  static void Describe(Self& h, Field field) {
    field(0, h.width);
    field(2, h.height);
    field(4, h.xOffset);
    field(6, h.yOffset);
    field(8, h.depth);
  }
};

}  // namespace kpl::rastunes
