// Reading PCX pictures.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "header_fields.hpp"
#include "kpl/support/dib_lib.hpp"
#include "pcx.hpp"
#include "pcx_header.hpp"

namespace kpl::rastunes {
namespace {

constexpr size_t kTrailingPaletteBytes = 768;

// The fixed 16 colours of a version 3 file, 6 bits per component.
constexpr std::array<std::array<uint8_t, 3>, 16> kVersion3Palette = {{
    {0, 0, 0},
    {0, 0, 32},
    {0, 32, 0},
    {0, 32, 32},
    {32, 0, 0},
    {32, 0, 32},
    {32, 32, 0},
    {42, 42, 42},
    {21, 21, 21},
    {0, 0, 63},
    {0, 63, 0},
    {0, 63, 63},
    {63, 0, 0},
    {63, 0, 63},
    {63, 63, 0},
    {63, 63, 63},
}};

using Header = PcxHeader;

bool monochromeOrPlanar(const Header& h) {
  return h.bitsPerPixel == 1 && h.planes >= 1 && h.planes <= 4;
}
bool indexed256(const Header& h) {
  return h.bitsPerPixel == 8 && h.planes == 1;
}
bool trueColour(const Header& h) {
  return h.bitsPerPixel == 8 && h.planes == 3;
}

Refusal linesTooShort(const Header& h, uint64_t bitsNeeded) {
  return Refusal{"lines of " + Counted(h.bytesPerLine, "byte") + " cannot hold " +
                 Counted(h.width(), "pixel") + " (" + Counted(int64_t(bitsNeeded), "bit") + ")"};
}

// The kinds the reader decodes, with lines long enough for the picture and a frame of
// bounded size.
Outcome decodable(const Header& h, uint64_t fileBytes) {
  if (auto fits = FrameFitsOrWhy(h.width(), h.height()); !fits) return fits;
  if (auto fits = SideAtMost("width", h.width(), 65535); !fits) return fits;
  if (auto fits = SideAtMost("height", h.height(), 65535); !fits) return fits;
  const uint64_t width = uint64_t(h.width());
  if (monochromeOrPlanar(h))
    return uint64_t(h.bytesPerLine) * 8 >= width ? Outcome(Done{}) : linesTooShort(h, width);
  if (indexed256(h)) {
    if (h.bytesPerLine < width) return linesTooShort(h, 8 * width);
    if (fileBytes < kTrailingPaletteBytes + 1)
      return Refusal{"a 256-colour file too short to end in its palette"};
    return Done{};
  }
  if (trueColour(h)) return h.bytesPerLine >= width ? Outcome(Done{}) : linesTooShort(h, 8 * width);
  return Refusal{"pixels of " + Counted(h.bitsPerPixel, "bit") + " in " +
                 Counted(h.planes, "plane") + " are not read"};
}

// Reads and checks the header of an open file.
Refusable<Header> readHeader(const File& file, uint64_t& fileBytes) {
  const auto size = file.size();
  if (!size) return Refusal{"not a regular file"};
  uint8_t bytes[Header::kBytes];
  if (*size < Header::kBytes || !file.readAt(0, bytes, Header::kBytes))
    return Refusal{"the file is shorter than the 128-byte header"};
  const Header h = ReadFields<Header>(bytes);
  if (h.manufacturer != Header::kManufacturer)
    return Refusal{"the first byte is " + std::to_string(h.manufacturer) + ", not 10"};
  fileBytes = *size;
  if (auto ok = decodable(h, fileBytes); !ok) return ok.refusal();
  return h;
}

// A palette component as stored: 6 bits, version 2 files scaling their small values first.
uint8_t component(uint8_t c, uint8_t version) {
  if (version == 2 && c < 4) c = uint8_t(c * 85);
  return c / 4;
}

using Palette = std::array<std::array<uint8_t, 3>, 256>;  // red, green, blue, 6 bits each

bool loadPalette(const Header& h, const File& file, uint64_t fileBytes, Palette& palette) {
  palette = {};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c)
      palette[i][c] = component(h.palette[3 * i + c], h.version);
  if (h.version == 3) std::copy(kVersion3Palette.begin(), kVersion3Palette.end(), palette.begin());
  if (h.bitsPerPixel == 1 && h.planes == 1) {
    palette[0] = {0, 0, 0};
    palette[1] = {63, 63, 63};
  }
  if (indexed256(h)) {
    // The marker byte before the trailing palette is not trusted: some writers omit it.
    uint8_t bytes[kTrailingPaletteBytes];
    if (!file.readAt(fileBytes - kTrailingPaletteBytes, bytes, sizeof bytes)) return false;
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c)
        palette[i][c] = component(bytes[3 * i + c], h.version);
  }
  return true;
}

// Decodes one line of `bytes` bytes; runs never carry into the next line.
void decodeLine(ZeroFillReader& in, uint8_t* line, size_t bytes) {
  size_t position = 0;
  while (position < bytes) {
    const uint8_t b = in.next();
    if ((b & 0xC0) == 0xC0) {
      const size_t count = std::min<size_t>(b & 0x3F, bytes - position);
      const uint8_t value = in.next();
      std::memset(line + position, value, count);
      position += count;
    } else {
      line[position++] = b;
    }
  }
}

}  // namespace

// The header step judges nothing: it only needs the window, which a file shorter than the
// window fields does not hold.
Refusable<PictureSize> ReadPcxHeader(const char* path) {
  const auto file = OpenToRead(path);
  if (!file) return file.refusal();
  uint8_t bytes[Header::kBytes] = {};
  if (file->readUpTo(0, bytes, sizeof bytes) < Header::kWindowEnd)
    return Refusal{"the file is too short to hold the picture window"};
  const Header h = ReadFields<Header>(bytes);
  return PictureSize{h.width(), h.height()};
}

Refusable<uint32_t> ReadPcxPicture(const char* path) {
  StreamWork work;
  return ReadPcxPicture(path, work);
}

Refusable<uint32_t> ReadPcxPicture(const char* path, StreamWork& work) {
  const auto opened = OpenToRead(path);
  if (!opened) return opened.refusal();
  const File& file = *opened;
  uint64_t fileBytes = 0;
  const auto header = readHeader(file, fileBytes);
  if (!header) return header.refusal();
  const Header& h = *header;
  Palette palette;
  if (!loadPalette(h, file, fileBytes, palette)) return ReadFailure();

  // Blue, green, red of every palette index: 4 x v + 3 from the 6-bit components.
  std::array<std::array<uint8_t, 3>, 256> bgr;
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c)
      bgr[i][2 - c] = uint8_t(4 * palette[i][c] + 3);

  HandedFrame picture(h.width(), h.height());
  if (!picture) return NoMemoryFor(h.width(), h.height());
  const size_t bpl = h.bytesPerLine;
  std::vector<uint8_t> line(size_t(h.planes) * bpl);
  ZeroFillReader in(file.descriptor());
  in.skip(Header::kBytes);
  const size_t width = size_t(h.width());
  // A line of zero bytes: black, or palette entry 0.
  const uint8_t black[3] = {};
  const uint8_t* zeroColour = trueColour(h) ? black : bgr[0].data();
  for (int32_t y = 0; y < h.height(); ++y) {
    if (in.exhausted()) {
      // Past the end of the file every line is zeros: no need to decode them.
      FillRows([&](size_t i) { return picture.row(y + int32_t(i)); }, size_t(h.height() - y), width,
               zeroColour);
      break;
    }
    decodeLine(in, line.data(), line.size());
    uint8_t* row = picture.row(y);
    if (trueColour(h)) {
      const uint8_t *red = line.data(), *green = red + bpl, *blue = green + bpl;
      for (size_t x = 0; x < width; ++x, row += 3) {
        row[0] = blue[x];
        row[1] = green[x];
        row[2] = red[x];
      }
    } else if (indexed256(h)) {
      for (size_t x = 0; x < width; ++x, row += 3)
        std::memcpy(row, bgr[line[x]].data(), 3);
    } else {
      // Plane p carries bit p of the palette index.
      for (size_t x = 0; x < width; ++x, row += 3) {
        unsigned index = 0;
        for (unsigned p = 0; p < h.planes; ++p)
          index |= ((line[p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1u) << p;
        std::memcpy(row, bgr[index].data(), 3);
      }
    }
  }
  work.bytes = in.offset();
  return picture.release(in);
}

}  // namespace kpl::rastunes
