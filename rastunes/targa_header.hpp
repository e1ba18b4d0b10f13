#pragma once
// The 18-byte header at the start of a Targa file, little-endian.
#include <cstddef>
#include <cstdint>

namespace kpl::rastunes {

struct TargaHeader {
  static constexpr size_t kBytes = 18;
  static constexpr bool kBigEndian = false;

  uint8_t idLength;      // bytes of image ID between the header and the colour map
  uint8_t mapType;       // 1 when a colour map follows the image ID
  uint8_t imageType;     // 1 mapped, 2 true colour, 3 grey; 9, 10, 11 the same run-length coded
  uint16_t mapFirst;     // the palette index of the first map entry
  uint16_t mapLength;    // map entries stored
  uint8_t mapEntryBits;  // bits of one map entry: 15, 16, 24 or 32
  uint16_t xOrigin;      // where the picture sits on a screen: not used here
  uint16_t yOrigin;
  uint16_t width;
  uint16_t height;
  uint8_t depth;       // bits per stored pixel
  uint8_t descriptor;  // 0x20: top row first; 0x10: right to left; low 4 bits: alpha bits

  static constexpr uint8_t kTopFirst = 0x20;
  static constexpr uint8_t kRightToLeft = 0x10;

  template <class Self, class Field>
  static void Describe(Self& h, Field field) {
    field(0, h.idLength);
    field(1, h.mapType);
    field(2, h.imageType);
    field(3, h.mapFirst);
    field(5, h.mapLength);
    field(7, h.mapEntryBits);
    field(8, h.xOrigin);
    field(10, h.yOrigin);
    field(12, h.width);
    field(14, h.height);
    field(16, h.depth);
    field(17, h.descriptor);
  }
};

}  // namespace kpl::rastunes
