// Reading SGI pictures.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "header_fields.hpp"
#include "kpl/support/frame24.hpp"
#include "sgi.hpp"
#include "sgi_header.hpp"

namespace kpl::rastunes {
namespace {

// The header as read, with what the reader makes of it.
struct Header : SgiHeader {
  bool complete;  // all 512 bytes were there

  uint8_t valueBytes() const { return bytesPerValue == 1 ? 1 : 2; }
  bool runLength() const { return storage == 1; }
  int32_t rows() const { return dimension < 2 ? 1 : ySize; }
  uint32_t channels() const { return dimension < 3 ? 1 : zSize; }
  uint32_t channelsRead() const { return std::min<uint32_t>(channels(), 3); }
};

// The header, missing bytes read as zero.
Header readHeader(const File& file) {
  std::array<uint8_t, kSgiHeaderBytes> b{};
  const size_t got = file.readUpTo(0, b.data(), b.size());
  return Header{ReadFields<SgiHeader>(b.data()), got == b.size()};
}

// What the header step asks of a file: the whole header, the magic and no colour map.
Outcome plausible(const Header& h) {
  if (!h.complete) return Refusal{"the file is shorter than the 512-byte header"};
  if (h.magic != SgiHeader::kMagic)
    return Refusal{"the magic number is " + std::to_string(h.magic) + ", not 474"};
  if (h.colourMap != 0)
    return Refusal{"colour map " + std::to_string(h.colourMap) + " is not read"};
  return Done{};
}

// A header the reader decodes into a frame of bounded size, with a scale that divides.
Outcome decodable(const Header& h, uint64_t fileBytes) {
  if (auto ok = plausible(h); !ok) return ok;
  if (h.maximum == h.minimum)
    return Refusal{"the minimum and maximum are both " + std::to_string(h.minimum)};
  if (auto fits = FrameFitsOrWhy(h.xSize, h.rows()); !fits) return fits;
  if (h.runLength() && fileBytes > kMaxSgiRunLengthFileBytes)
    return Refusal{"a run-length file of more than 1 GiB"};
  return Done{};
}

// Channel intensity of every value: (v - minimum) / (maximum - minimum) x 255 in extended
// precision, truncated toward zero, clamped to 0..255.
std::vector<uint8_t> intensities(const Header& h) {
  std::vector<uint8_t> table(h.valueBytes() == 1 ? 256 : 65536);
  const long double range = (long double)(int64_t(h.maximum) - int64_t(h.minimum));
  for (size_t v = 0; v < table.size(); ++v) {
    const long double scaled =
        (long double)(int64_t(v) - int64_t(h.minimum)) / range * (long double)255;
    table[v] = scaled <= 0 ? 0 : scaled >= 255 ? 255 : uint8_t(std::trunc(scaled));
  }
  return table;
}

// Where a channel's intensity goes in a blue, green, red pixel: channel 1 red, 2 green,
// 3 blue; a one-channel picture is grey.
struct Placement {
  size_t firstByte;  // 2 for red, 1 green, 0 blue
  bool grey;
};
Placement placementOf(uint32_t channel, uint32_t channels) {
  return {2 - size_t(channel), channels == 1};
}

template <size_t BytesPerValue>
uint32_t valueAt(const uint8_t* p) {
  if constexpr (BytesPerValue == 1)
    return p[0];
  else
    return Be16(p);
}

// One stored row of a verbatim plane into its place in a frame row.
template <size_t BytesPerValue>
void placeRow(const uint8_t* values, size_t width, const uint8_t* table, Placement at,
              uint8_t* row) {
  if (at.grey) {
    for (size_t x = 0; x < width; ++x, row += 3)
      row[0] = row[1] = row[2] = table[valueAt<BytesPerValue>(values + x * BytesPerValue)];
    return;
  }
  row += at.firstByte;
  for (size_t x = 0; x < width; ++x, row += 3)
    *row = table[valueAt<BytesPerValue>(values + x * BytesPerValue)];
}

// Verbatim planes, read in bands of rows so that each band of each plane is one read;
// values past the end of the file read as 0.
void readVerbatim(const File& file, uint64_t fileBytes, const Header& h, const uint8_t* table,
                  OutputFrame24& frame, StreamWork& work) {
  const size_t width = h.xSize, rows = size_t(h.rows());
  const size_t rowBytes = width * h.valueBytes();
  const uint32_t channels = h.channelsRead();
  // The pixel that values of 0 in every channel read make.
  uint8_t zeroPixel[3] = {};
  for (uint32_t c = 0; c < channels; ++c) {
    const Placement at = placementOf(c, channels);
    if (at.grey)
      zeroPixel[0] = zeroPixel[1] = zeroPixel[2] = table[0];
    else
      zeroPixel[at.firstByte] = table[0];
  }
  constexpr size_t kBandRows = 32;
  std::vector<uint8_t> band(kBandRows * rowBytes * 3);
  for (size_t first = 0; first < rows; first += kBandRows) {
    // The first plane lies before the others: once its rows start past the end of the file,
    // every value left is 0, and the rest of the picture is filled rather than decoded.
    if (kSgiHeaderBytes + uint64_t(first) * rowBytes >= fileBytes) {
      FillRows([&](size_t i) { return frame.row(int32_t(rows - 1 - (first + i))); }, rows - first,
               width, zeroPixel);
      return;
    }
    const size_t count = std::min(kBandRows, rows - first);
    const size_t bytes = count * rowBytes;
    uint8_t* planes[3] = {band.data(), band.data() + bytes, band.data() + 2 * bytes};
    for (uint32_t c = 0; c < channels; ++c) {
      const uint64_t at = kSgiHeaderBytes + (uint64_t(c) * rows + first) * rowBytes;
      const size_t got = file.readUpTo(at, planes[c], bytes);
      std::fill(planes[c] + got, planes[c] + bytes, 0);
      work.bytes += bytes;
    }
    for (size_t r = 0; r < count; ++r) {
      uint8_t* row = frame.row(int32_t(rows - 1 - (first + r)));
      if (channels == 3 && h.valueBytes() == 1) {
        // The common file: three one-byte planes interleaved in one pass.
        const uint8_t *red = planes[0] + r * width, *green = planes[1] + r * width,
                      *blue = planes[2] + r * width;
        for (size_t x = 0; x < width; ++x, row += 3) {
          row[0] = table[blue[x]];
          row[1] = table[green[x]];
          row[2] = table[red[x]];
        }
        continue;
      }
      for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* values = planes[c] + r * rowBytes;
        if (h.valueBytes() == 1)
          placeRow<1>(values, width, table, placementOf(c, channels), row);
        else
          placeRow<2>(values, width, table, placementOf(c, channels), row);
      }
    }
  }
}

// Decodes one run-length row from `in` until a value whose low seven bits are 0, until its
// `length` bytes are used up, or until the row is full (pixels beyond the width are dropped).
template <size_t B, bool Grey>
void decodeRunLengthRow(const uint8_t* in, size_t length, size_t width, const uint8_t* table,
                        size_t firstByte, uint8_t* row) {
  auto put = [&](size_t x, uint8_t intensity) {
    uint8_t* pixel = row + 3 * x;
    if constexpr (Grey)
      pixel[0] = pixel[1] = pixel[2] = intensity;
    else
      pixel[firstByte] = intensity;
  };
  const uint8_t* const end = in + length / B * B;
  size_t x = 0;
  while (x < width && in < end) {
    const uint32_t c = valueAt<B>(in);
    in += B;
    const size_t count = c & 0x7F;
    if (count == 0) return;
    if (c & 0x80) {
      const size_t values = size_t(end - in) / B;
      const size_t n = std::min({count, width - x, values});
      for (size_t i = 0; i < n; ++i)
        put(x + i, table[valueAt<B>(in + i * B)]);
      if (n < std::min(count, width - x)) return;  // the row's bytes ran out
      in += count * B > size_t(end - in) ? size_t(end - in) : count * B;
      x += n;
    } else {
      if (in == end) return;
      const uint8_t intensity = table[valueAt<B>(in)];
      in += B;
      for (const size_t last = std::min(width, x + count); x < last; ++x)
        put(x, intensity);
    }
  }
}

void readRunLength(const File& file, uint64_t fileBytes, const Header& h, const uint8_t* table,
                   OutputFrame24& frame, StreamWork& work) {
  const size_t width = h.xSize, B = h.valueBytes();
  // Bytes past the end of the file read as 0, which ends a row where a count would be. A row
  // that runs past the end meets such a count within one packet (a count and at most 127
  // values) and one more count: zeros that far beyond the end stand for all the others.
  constexpr size_t kZeroTail = 2 * 129 * 2;
  std::vector<uint8_t> whole(static_cast<size_t>(fileBytes) + kZeroTail);
  const size_t got = file.readUpTo(0, whole.data(), static_cast<size_t>(fileBytes));
  whole.resize(got + kZeroTail);
  // Table entry i of the starts and of the lengths; 0 where the file ends first.
  const uint64_t entries = uint64_t(h.ySize) * h.zSize;
  auto entry = [&](uint64_t table, uint64_t i) -> uint64_t {
    const uint64_t at = kSgiHeaderBytes + 4 * (table * entries + i);
    return at + 4 <= got ? Be32(whole.data() + at) : 0;
  };
  // A row never uses more than a count and a value for each pixel and a last count.
  const uint64_t mostBytes = (2 * uint64_t(width) + 1) * B;
  const uint32_t channels = h.channelsRead();
  const bool grey = h.channels() == 1;
  const int32_t rows = h.rows();
  for (uint32_t c = 0; c < channels; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      const uint64_t i = uint64_t(c) * h.ySize + uint64_t(r);
      const uint64_t start = entry(0, i);
      // A row starting past the end of the file ends before its first pixel.
      if (start >= got) continue;
      const size_t length = size_t(std::min({entry(1, i), mostBytes, whole.size() - start}));
      work.bytes += length;
      const uint8_t* in = whole.data() + start;
      uint8_t* row = frame.row(rows - 1 - r);
      const size_t firstByte = 2 - c;
      if (B == 1)
        grey ? decodeRunLengthRow<1, true>(in, length, width, table, firstByte, row)
             : decodeRunLengthRow<1, false>(in, length, width, table, firstByte, row);
      else
        grey ? decodeRunLengthRow<2, true>(in, length, width, table, firstByte, row)
             : decodeRunLengthRow<2, false>(in, length, width, table, firstByte, row);
    }
}

}  // namespace

Refusable<PictureSize> SgiRecordedSize(const char* path) {
  const auto file = OpenToRead(path);
  if (!file) return file.refusal();
  const Header h = readHeader(*file);
  return PictureSize{h.xSize, h.ySize};
}

Refusable<PictureSize> ReadSgiHeader(const char* path) {
  const auto file = OpenToRead(path);
  if (!file) return file.refusal();
  const Header h = readHeader(*file);
  if (auto ok = plausible(h); !ok) return ok.refusal();
  return PictureSize{h.xSize, h.ySize};
}

Refusable<uint32_t> ReadSgiPicture(const char* path) {
  StreamWork work;
  return ReadSgiPicture(path, work);
}

Refusable<uint32_t> ReadSgiPicture(const char* path, StreamWork& work) {
  const auto opened = OpenToRead(path);
  if (!opened) return opened.refusal();
  const File& file = *opened;
  const auto size = file.size();
  const Header h = readHeader(file);
  if (!size) return Refusal{"not a regular file"};
  if (auto ok = decodable(h, *size); !ok) return ok.refusal();
  // Three channels of a verbatim file set every byte of the frame.
  const bool everyByte = !h.runLength() && h.channelsRead() == 3;
  OutputFrame24 frame(h.xSize, h.rows(),
                      everyByte ? FrameContents::kWrittenByCaller : FrameContents::kBlack);
  if (!frame) return NoMemoryFor(h.xSize, h.rows());
  const std::vector<uint8_t> table = intensities(h);
  if (h.runLength())
    readRunLength(file, *size, h, table.data(), frame, work);
  else
    readVerbatim(file, *size, h, table.data(), frame, work);
  return frame.release();
}

}  // namespace kpl::rastunes
