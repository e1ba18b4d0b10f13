#pragma once
// The 512-byte header at the start of an SGI picture, big-endian.
#include <cstddef>
#include <cstdint>

namespace kpl::rastunes {

struct SgiHeader {
  static constexpr size_t kBytes = 512;
  static constexpr bool kBigEndian = true;
  static constexpr uint16_t kMagic = 474;

  uint16_t magic;         // kMagic
  uint8_t storage;        // 0 verbatim planes, 1 run-length coded rows
  uint8_t bytesPerValue;  // 1; anything else is read as 2
  uint16_t dimension;     // 1 one row, 2 one channel, 3 several channels
  uint16_t xSize;         // width
  uint16_t ySize;         // rows (when the dimension is 2 or more)
  uint16_t zSize;         // channels (when the dimension is 3)
  int32_t minimum;        // the value shown as 0
  int32_t maximum;        // the value shown as 255
  uint32_t dummy;
  char name[80];       // the picture's name, terminated
  uint32_t colourMap;  // 0: plain values; other maps are not read

  template <class Self, class Field>
  static void Describe(Self& h, Field field) {
    field(0, h.magic);
    field(2, h.storage);
    field(3, h.bytesPerValue);
    field(4, h.dimension);
    field(6, h.xSize);
    field(8, h.ySize);
    field(10, h.zSize);
    field(12, h.minimum);
    field(16, h.maximum);
    field(20, h.dummy);
    field(24, h.name);
    field(104, h.colourMap);
  }
};

}  // namespace kpl::rastunes
