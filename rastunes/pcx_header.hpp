#pragma once
// The 128-byte header at the start of a PCX file, little-endian.
#include <cstddef>
#include <cstdint>

namespace kpl::rastunes {

struct PcxHeader {
  static constexpr size_t kBytes = 128;
  static constexpr bool kBigEndian = false;
  static constexpr uint8_t kManufacturer = 10;  // the first byte of every PCX file
  static constexpr size_t kWindowEnd = 12;      // the fields up to the window's last corner

  uint8_t manufacturer;  // kManufacturer
  uint8_t version;       // 2 and 3 change how the 16-colour palette is read; 5 is written
  uint8_t encoding;      // 1: run-length coded lines, the only coding there is
  uint8_t bitsPerPixel;  // bits of one pixel in one plane
  uint16_t xMin;         // the picture window, corners included
  uint16_t yMin;
  uint16_t xMax;
  uint16_t yMax;
  uint16_t xDpi;  // resolution: written, never read
  uint16_t yDpi;
  uint8_t palette[48];  // 16 colours, red, green, blue
  uint8_t reserved;
  uint8_t planes;         // colour planes of each line
  uint16_t bytesPerLine;  // of one plane line, even when the width needs fewer
  uint16_t paletteInfo;   // 1: colour, 2: grey; written, never read

  int32_t width() const { return int32_t(xMax) - int32_t(xMin) + 1; }
  int32_t height() const { return int32_t(yMax) - int32_t(yMin) + 1; }

  template <class Self, class Field>
  static void Describe(Self& h, Field field) {
    field(0, h.manufacturer);
    field(1, h.version);
    field(2, h.encoding);
    field(3, h.bitsPerPixel);
    field(4, h.xMin);
    field(6, h.yMin);
    field(8, h.xMax);
    field(10, h.yMax);
    field(12, h.xDpi);
    field(14, h.yDpi);
    field(16, h.palette);
    field(64, h.reserved);
    field(65, h.planes);
    field(66, h.bytesPerLine);
    field(68, h.paletteInfo);
  }
};

// The byte before the 256-colour palette at the end of a file (readers do not rely on it).
inline constexpr uint8_t kPcxPaletteMarker = 12;

}  // namespace kpl::rastunes
