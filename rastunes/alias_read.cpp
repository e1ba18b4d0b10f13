// Reading Alias pictures.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "alias.hpp"
#include "header_fields.hpp"
#include "kpl/support/frame24.hpp"

namespace kpl::rastunes {
namespace {

// The size of a 24-bit header with width and height below 32768, or why not (a file shorter
// than the header has none).
Refusable<PictureSize> readHeader(const File& file) {
  uint8_t bytes[AliasHeader::kBytes];
  if (!file.readAt(0, bytes, sizeof bytes))
    return Refusal{"the file is shorter than the 10-byte header"};
  const AliasHeader h = ReadFields<AliasHeader>(bytes);
  if (h.depth != 24) return Refusal{"pixels of " + Counted(h.depth, "bit")};
  if (auto fits = SideAtMost("width", h.width, 32767); !fits) return fits.refusal();
  if (auto fits = SideAtMost("height", h.height, 32767); !fits) return fits.refusal();
  return PictureSize{h.width, h.height};
}

Outcome decodable(const PictureSize& size) {
  if (size.width < 1 || size.height < 1)
    return Refusal{"a picture of " + std::to_string(size.width) + " x " +
                   std::to_string(size.height) + " pixels holds none"};
  if (auto fits = SideAtMost("width", size.width, kAliasMaxSide); !fits) return fits;
  return SideAtMost("height", size.height, kAliasMaxSide);
}

}  // namespace

Refusable<PictureSize> ReadAliasHeader(const char* path) {
  const auto file = OpenToRead(path);
  if (!file) return file.refusal();
  return readHeader(*file);
}

Refusable<uint32_t> ReadAliasPicture(const char* path) {
  const auto opened = OpenToRead(path);
  if (!opened) return opened.refusal();
  const File& file = *opened;
  const auto fileBytes = file.size();
  const auto size = readHeader(file);
  if (!size) return size.refusal();
  if (!fileBytes) return Refusal{"not a regular file"};
  if (auto ok = decodable(*size); !ok) return ok.refusal();
  const size_t width = size_t(size->width), height = size_t(size->height);
  OutputFrame24 frame(size->width, size->height, FrameContents::kWrittenByCaller);
  if (!frame) return NoMemoryFor(size->width, size->height);

  // Whole packets only; the picture is filled row after row from the top, and a packet
  // never carries into the next row. Reading stops once the picture is full.
  const uint64_t packets = (*fileBytes - std::min(*fileBytes, AliasHeader::kBytes)) / 4;
  constexpr size_t kChunkPackets = 16384;
  std::vector<uint8_t> chunk(kChunkPackets * 4);
  size_t x = 0, y = 0;
  uint8_t* row = frame.row(0);
  for (uint64_t done = 0; done < packets && y < height;) {
    const size_t want = size_t(std::min<uint64_t>(kChunkPackets, packets - done)) * 4;
    const size_t got = file.readUpTo(AliasHeader::kBytes + done * 4, chunk.data(), want) / 4;
    if (got == 0) break;
    done += got;
    for (const uint8_t* p = chunk.data(); p < chunk.data() + got * 4 && y < height; p += 4) {
      const size_t count = std::min<size_t>(p[0], width - x);
      uint8_t* out = row + 3 * x;
      for (size_t i = 0; i < count; ++i, out += 3) {
        out[0] = p[1];
        out[1] = p[2];
        out[2] = p[3];
      }
      x += count;
      if (x == width) {
        x = 0;
        if (++y < height) row = frame.row(int32_t(y));
      }
    }
  }
  // Pixels no packet reached stay black.
  if (y < height) {
    std::memset(row + 3 * x, 0, 3 * (width - x));
    for (size_t r = y + 1; r < height; ++r)
      std::memset(frame.row(int32_t(r)), 0, 3 * width);
  }
  return frame.release();
}

}  // namespace kpl::rastunes
