// Writing PCX pictures: the 24-bit three-plane form, each plane line coded by itself.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "frame_view.hpp"
#include "header_fields.hpp"
#include "pcx.hpp"
#include "pcx_header.hpp"

namespace kpl::rastunes {

namespace {

constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Codes the single bytes among the 8 at `p` (there must be 9) up to the first that starts a
// run (equals the byte after it): each as itself, or after 0xC1 when it is 0xC0 or above and
// would read as a count. Answers how many bytes it took; `o` moves past what it wrote.
size_t codeSingles(const uint8_t* p, uint8_t*& o) {
  // Read with the first byte lowest, so that the lowest flag marks the first byte.
  const uint64_t here = bytes::Le64(p), next = bytes::Le64(p + 1);
  const uint64_t same = here ^ next;  // a zero byte where a byte equals the next
  const uint64_t startsRun = (same - kLowBits) & ~same & kHighBits;
  const size_t singles = startsRun ? size_t(std::countr_zero(startsRun)) / 8 : 8;
  uint64_t looksLikeCount = here & (here << 1) & kHighBits;  // the top two bits set
  if (singles < 8) looksLikeCount &= (uint64_t{1} << (8 * singles)) - 1;
  if (!looksLikeCount) {
    std::memcpy(o, p, 8);
    o += singles;
    return singles;
  }
  for (size_t k = 0; k < singles; ++k) {
    *o = 0xC1;
    o += p[k] >= 0xC0;
    *o++ = p[k];
  }
  return singles;
}

// Where a run of `value` that reaches `from` ends, at `limit` at the latest; eight bytes are
// compared at a time.
size_t runEnd(const uint8_t* line, size_t from, size_t limit, uint8_t value) {
  const uint64_t repeated = kLowBits * value;
  size_t end = from;
  for (; end + 8 <= limit; end += 8) {
    const uint64_t differ = bytes::Le64(line + end) ^ repeated;
    if (differ) return end + size_t(std::countr_zero(differ)) / 8;
  }
  while (end < limit && line[end] == value)
    ++end;
  return end;
}

// Splits a row of blue, green, red pixels into its red, green and blue plane lines.
void splitPlanes(const uint8_t* pixel, size_t width, uint8_t* red, uint8_t* green, uint8_t* blue) {
  size_t x = 0;
  // Four pixels at a time: twelve bytes in, four bytes out to each plane.
  for (; x + 4 <= width; x += 4, pixel += 12) {
    const uint64_t a = bytes::Le64(pixel);      // b0 g0 r0 b1 g1 r1 b2 g2
    const uint32_t b = bytes::Le32(pixel + 8);  // r2 b3 g3 r3
    bytes::PutLe32(blue + x, uint32_t((a & 0xFF) | (a >> 16 & 0xFF00) | (a >> 32 & 0xFF0000)) |
                                 (b & 0xFF00) << 16);
    bytes::PutLe32(green + x,
                   uint32_t((a >> 8 & 0xFF) | (a >> 24 & 0xFF00) | (a >> 40 & 0xFF0000)) |
                       (b & 0xFF0000) << 8);
    bytes::PutLe32(red + x, uint32_t((a >> 16 & 0xFF) | (a >> 32 & 0xFF00)) | (b & 0xFF) << 16 |
                                (b & 0xFF000000));
  }
  for (; x < width; ++x, pixel += 3) {
    blue[x] = pixel[0];
    green[x] = pixel[1];
    red[x] = pixel[2];
  }
}

}  // namespace

size_t EncodePcxLine(const uint8_t* line, size_t bytes, uint8_t* out) {
  uint8_t* o = out;
  size_t i = 0;
  while (i < bytes) {
    // Single bytes, eight at a time where the line holds them, up to where a run starts.
    while (i + 9 <= bytes) {
      const size_t singles = codeSingles(line + i, o);
      i += singles;
      if (singles < 8) break;
    }
    if (i >= bytes) break;
    const uint8_t value = line[i];
    size_t end = i + 1;
    if (end < bytes && line[end] == value) {
      const size_t limit = std::min(bytes, i + 63);
      end = runEnd(line, end + 1, limit, value);
      *o++ = uint8_t(0xC0 + (end - i));
    } else {
      *o = 0xC1;  // kept only in front of a single byte that looks like a count
      o += value >= 0xC0;
    }
    *o++ = value;
    i = end;
  }
  return size_t(o - out);
}

void EncodePcxLine(const uint8_t* line, size_t bytes, std::vector<uint8_t>& out) {
  const size_t before = out.size();
  out.resize(before + 2 * bytes);
  out.resize(before + EncodePcxLine(line, bytes, out.data() + before));
}

Outcome WritePcxPicture(const char* path, const void* frame24, uint64_t bytes) {
  // The header holds width - 1 and height - 1 in 16 bits.
  const auto frame = ViewBitmapSizedFrameToWrite(frame24, bytes, 65536);
  if (!frame) return frame.refusal();
  const int32_t width = frame->width, height = frame->height;
  // A 24-bit picture has no palette: both palette areas stay zero.
  const std::array<uint8_t, 768> palette{};

  auto created = CreateToWrite(path);
  if (!created) return created.refusal();
  File& file = *created;
  PcxHeader header{};
  header.manufacturer = PcxHeader::kManufacturer;
  header.version = 5;
  header.encoding = 1;
  header.bitsPerPixel = 8;
  header.xMax = uint16_t(width - 1);
  header.yMax = uint16_t(height - 1);
  header.xDpi = 96;
  header.yDpi = 96;
  std::memcpy(header.palette, palette.data(), sizeof header.palette);
  header.planes = 3;
  header.bytesPerLine = uint16_t(width);
  header.paletteInfo = 1;

  BufferedWriter out(file.descriptor());
  WriteHeader(out, header);
  std::vector<uint8_t> planes(size_t(width) * 3);
  std::vector<uint8_t> coded(planes.size() * 2);  // a line never codes to more than twice its bytes
  uint8_t *red = planes.data(), *green = red + width, *blue = green + width;
  for (int32_t y = 0; y < height; ++y) {
    splitPlanes(frame->rowFromBottom(size_t(height - 1 - y)), size_t(width), red, green, blue);
    size_t used = EncodePcxLine(red, size_t(width), coded.data());
    used += EncodePcxLine(green, size_t(width), coded.data() + used);
    used += EncodePcxLine(blue, size_t(width), coded.data() + used);
    out.write(coded.data(), used);
  }
  out.put(kPcxPaletteMarker);
  out.write(palette.data(), palette.size());
  const bool written = out.flush();
  if (!file.close() || !written) return WriteFailure();
  return Done{};
}

}  // namespace kpl::rastunes
