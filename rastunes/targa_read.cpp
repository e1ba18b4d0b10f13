// Reading Targa pictures.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "header_fields.hpp"
#include "kpl/platform/bitmap_object.hpp"
#include "kpl/support/dib_lib.hpp"
#include "targa.hpp"
#include "targa_header.hpp"

namespace kpl::rastunes {
namespace {

using Header = TargaHeader;

// The header step's check. Type 4 and depths 1 and 4 pass it, though no picture read decodes
// them.
Outcome plausible(const Header& h) {
  const bool type = h.imageType == 1 || h.imageType == 2 || h.imageType == 4 || h.imageType == 9 ||
                    h.imageType == 10 || h.imageType == 11;
  if (!type)
    return Refusal{"image type " + std::to_string(h.imageType) + " is not a picture type read"};
  const bool depth = h.depth == 1 || h.depth == 4 || h.depth == 8 || h.depth == 16 ||
                     h.depth == 24 || h.depth == 32;
  if (!depth) return Refusal{"pixels of " + Counted(h.depth, "bit")};
  if (auto fits = SideAtMost("width", h.width, 32767); !fits) return fits;
  if (auto fits = SideAtMost("height", h.height, 32767); !fits) return fits;
  if (h.mapEntryBits > 32)
    return Refusal{"colour map entries of " + Counted(h.mapEntryBits, "bit")};
  if (h.descriptor & 0xC0) return Refusal{"interleaved rows (descriptor bits 0xC0)"};
  return Done{};
}

// Image types and depths whose pixels the reader turns into colours (types 1, 2 and their
// run-length forms 9, 10; type 11 is read like 10), with a frame of bounded size.
Outcome decodable(const Header& h) {
  if (auto ok = plausible(h); !ok) return ok;
  if (h.imageType == 4) return Refusal{"image type 4 is not decoded"};
  if (h.depth < 8) return Refusal{"pixels of " + Counted(h.depth, "bit") + " are not decoded"};
  return FrameFitsOrWhy(h.width, h.height);
}

// The header of a file that holds one; a shorter file has none.
Refusable<Header> readHeader(const File& file) {
  uint8_t bytes[Header::kBytes];
  if (!file.readAt(0, bytes, sizeof bytes))
    return Refusal{"the file is shorter than the 18-byte header"};
  return ReadFields<Header>(bytes);
}

using Palette = std::array<std::array<uint8_t, 3>, 256>;  // red, green, blue, 6 bits each

void readColourMap(const Header& h, ZeroFillReader& in, Palette& palette) {
  if (h.mapEntryBits != 16 && h.mapEntryBits != 24) {
    // Each entry takes whole bytes: a 15-bit entry is stored in two.
    in.skip(uint64_t(h.mapLength) * ((h.mapEntryBits + 7u) / 8));
    return;
  }
  for (uint32_t k = 0; k < h.mapLength; ++k) {
    const uint32_t index = uint32_t(h.mapFirst) + k;
    std::array<uint8_t, 3> rgb;
    if (h.mapEntryBits == 24) {
      const uint8_t blue = in.next(), green = in.next(), red = in.next();
      rgb = {uint8_t(red / 4), uint8_t(green / 4), uint8_t(blue / 4)};
    } else {
      const unsigned v = in.next();
      const unsigned w = v | unsigned(in.next()) << 8;
      rgb = {uint8_t(((w >> 10) & 31) * 2), uint8_t(((w >> 5) & 31) * 2), uint8_t((w & 31) * 2)};
    }
    if (index < 256) palette[index] = rgb;
  }
}

// Turns `count` stored pixels of `depth` bits into blue, green, red.
class PixelConverter {
 public:
  PixelConverter(uint8_t depth, const Palette& palette) : depth_(depth) {
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        bgr_[i][2 - c] = uint8_t(4 * palette[i][c] + 3);
  }
  size_t bytesPerPixel() const { return depth_ / 8; }

  void convert(const uint8_t* src, uint8_t* out, size_t count) const {
    switch (depth_) {
      case 8:
        for (size_t x = 0; x < count; ++x, out += 3)
          std::memcpy(out, bgr_[src[x]].data(), 3);
        break;
      case 16:
        for (size_t x = 0; x < count; ++x, out += 3, src += 2) {
          const unsigned v = src[0] | src[1] << 8;
          out[0] = uint8_t((v & 31) * 8);
          out[1] = uint8_t(((v >> 5) & 31) * 8);
          out[2] = uint8_t(((v >> 10) & 31) * 8);
        }
        break;
      case 24:
        std::memcpy(out, src, count * 3);
        break;
      default:  // 32: the fourth byte is dropped
        for (size_t x = 0; x < count; ++x, out += 3, src += 4) {
          out[0] = src[0];
          out[1] = src[1];
          out[2] = src[2];
        }
    }
  }

 private:
  uint8_t depth_;
  std::array<std::array<uint8_t, 3>, 256> bgr_;
};

// One row of stored pixels, run-length coded or not; packets never carry into the next row.
void readRow(ZeroFillReader& in, bool encoded, const PixelConverter& pixels, size_t width,
             std::vector<uint8_t>& stored, uint8_t* row) {
  const size_t bpp = pixels.bytesPerPixel();
  if (!encoded) {
    if (bpp == 3) {
      in.read(row, width * 3);
      return;
    }
    in.read(stored.data(), width * bpp);
    pixels.convert(stored.data(), row, width);
    return;
  }
  size_t x = 0;
  uint8_t value[4];
  uint8_t colour[3];
  while (x < width) {
    const uint8_t h = in.next();
    const size_t count = (h & 0x7F) + 1u;
    const size_t kept = std::min(count, width - x);
    uint8_t* out = row + 3 * x;
    if (h & 0x80) {
      in.read(value, bpp);
      pixels.convert(value, colour, 1);
      for (size_t i = 0; i < kept; ++i, out += 3) {
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
      }
    } else if (bpp == 3 && kept == count) {
      in.read(out, count * 3);  // stored as the row keeps it
    } else {
      in.read(stored.data(), count * bpp);
      pixels.convert(stored.data(), out, kept);
    }
    x += kept;
  }
}

}  // namespace

Refusable<PictureSize> ReadTargaHeader(const char* path) {
  const auto file = OpenToRead(path);
  if (!file) return file.refusal();
  const auto h = readHeader(*file);
  if (!h) return h.refusal();
  if (auto ok = plausible(*h); !ok) return ok.refusal();
  return PictureSize{h->width, h->height};
}

Refusable<uint32_t> ReadTargaPicture(const char* path) {
  StreamWork work;
  return ReadTargaPicture(path, work);
}

Refusable<uint32_t> ReadTargaPicture(const char* path, StreamWork& work) {
  const auto opened = OpenToRead(path);
  if (!opened) return opened.refusal();
  const File& file = *opened;
  const auto header = readHeader(file);
  if (!header) return header.refusal();
  if (auto ok = decodable(*header); !ok) return ok.refusal();
  const Header& h = *header;

  ZeroFillReader in(file.descriptor());
  in.skip(Header::kBytes + h.idLength);
  Palette palette{};
  if (h.mapType != 0) readColourMap(h, in, palette);
  if (h.depth == 8 && h.mapType == 0)
    for (int i = 0; i < 256; ++i)
      palette[i].fill(uint8_t(i * 63 / 255));

  BitmapObject picture;
  if (!picture.setSize(h.width, h.height, PixelFormat::k24Bit,
                       BitmapObject::Contents::kWrittenByCaller))
    return NoMemoryFor(h.width, h.height);
  const PixelConverter pixels(h.depth, palette);
  const bool encoded = h.imageType >= 9;
  const bool topFirst = h.descriptor & Header::kTopFirst;
  const bool mirrored = h.descriptor & Header::kRightToLeft;
  const size_t width = h.width;
  std::vector<uint8_t> stored(128 * 4 + width * pixels.bytesPerPixel());
  if (!encoded && h.depth == 24 && !mirrored && h.height > 1) {
    // Stored exactly as the picture keeps its rows: read them in place.
    const ptrdiff_t down = picture.scanLine(1) - picture.scanLine(0);
    in.readRows(picture.scanLine(topFirst ? 0 : h.height - 1), topFirst ? down : -down, width * 3,
                h.height);
    work.bytes = in.offset();
    return FrameOfDecodedBitmap(in, picture.handle());
  }
  auto rowAt = [&](int32_t r) { return picture.scanLine(topFirst ? r : h.height - 1 - r); };
  // A pixel of zero bytes, which every row after the end of the file is made of.
  const uint8_t zero[4] = {};
  uint8_t zeroColour[3];
  pixels.convert(zero, zeroColour, 1);
  for (int32_t r = 0; r < h.height; ++r) {
    if (in.exhausted()) {
      // Past the end of the file: no need to decode the zeros one packet after another.
      FillRows([&](size_t i) { return rowAt(r + int32_t(i)); }, size_t(h.height - r), width,
               zeroColour);
      break;
    }
    uint8_t* row = rowAt(r);
    readRow(in, encoded, pixels, width, stored, row);
    if (mirrored)
      for (size_t a = 0, b = width - 1; a < b; ++a, --b)
        std::swap_ranges(row + 3 * a, row + 3 * a + 3, row + 3 * b);
  }
  work.bytes = in.offset();
  return FrameOfDecodedBitmap(in, picture.handle());
}

}  // namespace kpl::rastunes
