// Reading Targa pictures.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "header_fields.hpp"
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
        return convertAs<1>(src, out, count);
      case 16:
        return convertAs<2>(src, out, count);
      case 24:
        return convertAs<3>(src, out, count);
      default:
        return convertAs<4>(src, out, count);
    }
  }

  // The same for pixels of `Bytes` bytes, known where the caller is compiled.
  template <size_t Bytes>
  void convertAs(const uint8_t* src, uint8_t* out, size_t count) const {
    if constexpr (Bytes == 1) {
      for (size_t x = 0; x < count; ++x, out += 3)
        std::memcpy(out, bgr_[src[x]].data(), 3);
    } else if constexpr (Bytes == 2) {
      for (size_t x = 0; x < count; ++x, out += 3, src += 2) {
        const unsigned v = src[0] | src[1] << 8;
        out[0] = uint8_t((v & 31) * 8);
        out[1] = uint8_t(((v >> 5) & 31) * 8);
        out[2] = uint8_t(((v >> 10) & 31) * 8);
      }
    } else if constexpr (Bytes == 3) {
      // Packets hold at most 128 pixels: copies of fixed size, 16 pixels at a time, beat a
      // string move's start-up for them.
      size_t x = 0;
      for (; x + 16 <= count; x += 16)
        std::memcpy(out + 3 * x, src + 3 * x, 48);
      for (; x < count; ++x)
        std::memcpy(out + 3 * x, src + 3 * x, 3);
    } else {  // the fourth byte is dropped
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

// Sets `count` pixels to `colour`: runs are short, so whole groups of 16 pixels are stored
// from a ready pattern rather than copied one from another.
void fillRun(uint8_t* out, size_t count, const uint8_t* colour) {
  size_t i = 0;
  if (count >= 16) {
    uint8_t pattern[48];
    for (size_t k = 0; k < 48; k += 3)
      std::memcpy(pattern + k, colour, 3);
    for (; i + 16 <= count; i += 16)
      std::memcpy(out + 3 * i, pattern, sizeof pattern);
  }
  for (; i < count; ++i)
    std::memcpy(out + 3 * i, colour, 3);
}

// One run-length row of pixels of `Bytes` bytes; packets never carry into the next row. A
// packet that lies whole in the reader's buffer is decoded from there; one across its end goes
// through the reader's calls, which zero-fill past the end of the file.
template <size_t Bytes>
void readRunLengthRow(ZeroFillReader& in, const PixelConverter& pixels, size_t width,
                      std::vector<uint8_t>& stored, uint8_t* row) {
  constexpr size_t kLongestPacket = 1 + 128 * Bytes;
  size_t x = 0;
  while (x < width) {
    uint8_t* out = row + 3 * x;
    uint8_t colour[3];
    if (in.buffered() >= kLongestPacket) {
      const uint8_t* p = in.cursor();
      const size_t count = (p[0] & 0x7F) + 1u;
      const size_t kept = std::min(count, width - x);
      if (p[0] & 0x80) {
        pixels.convertAs<Bytes>(p + 1, colour, 1);
        fillRun(out, kept, colour);
        in.advance(1 + Bytes);
      } else {
        pixels.convertAs<Bytes>(p + 1, out, kept);
        in.advance(1 + count * Bytes);
      }
      x += kept;
      continue;
    }
    const uint8_t h = in.next();
    const size_t count = (h & 0x7F) + 1u;
    const size_t kept = std::min(count, width - x);
    if (h & 0x80) {
      uint8_t value[Bytes];
      in.read(value, Bytes);
      pixels.convertAs<Bytes>(value, colour, 1);
      fillRun(out, kept, colour);
    } else {
      in.read(stored.data(), count * Bytes);
      pixels.convertAs<Bytes>(stored.data(), out, kept);
    }
    x += kept;
  }
}

// One row of stored pixels, run-length coded or not.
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
  switch (bpp) {
    case 1:
      return readRunLengthRow<1>(in, pixels, width, stored, row);
    case 2:
      return readRunLengthRow<2>(in, pixels, width, stored, row);
    case 3:
      return readRunLengthRow<3>(in, pixels, width, stored, row);
    default:
      return readRunLengthRow<4>(in, pixels, width, stored, row);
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

  HandedFrame picture(h.width, h.height);
  if (!picture) return NoMemoryFor(h.width, h.height);
  const PixelConverter pixels(h.depth, palette);
  const bool encoded = h.imageType >= 9;
  const bool topFirst = h.descriptor & Header::kTopFirst;
  const bool mirrored = h.descriptor & Header::kRightToLeft;
  const size_t width = h.width;
  std::vector<uint8_t> stored(128 * 4 + width * pixels.bytesPerPixel());
  if (!encoded && h.depth == 24 && !mirrored && h.height > 1) {
    // Stored exactly as the picture keeps its rows: read them in place.
    const ptrdiff_t down = picture.row(1) - picture.row(0);
    in.readRows(picture.row(topFirst ? 0 : h.height - 1), topFirst ? down : -down, width * 3,
                h.height);
    work.bytes = in.offset();
    return picture.release(in);
  }
  auto rowAt = [&](int32_t r) { return picture.row(topFirst ? r : h.height - 1 - r); };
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
  return picture.release(in);
}

}  // namespace kpl::rastunes
