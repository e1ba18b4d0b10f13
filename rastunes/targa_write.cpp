// Writing Targa pictures: uncompressed 24-bit, top row first, signed in the image ID.
#include <algorithm>
#include <cstring>
#include <vector>

#include "header_fields.hpp"
#include "kpl/platform/bitmap_object.hpp"
#include "kpl/support/dib_lib.hpp"
#include "targa.hpp"
#include "targa_header.hpp"

namespace kpl::rastunes {

Outcome WriteTargaPicture(const char* path, const void* frame24, uint64_t bytes) {
  BitmapObject picture;
  if (!picture.assignHandle(BitmapFromFrame24(frame24, bytes)))
    return Refusal{"the frame is not a whole 24-bit picture"};
  const int32_t width = picture.width(), height = picture.height();
  // The header holds 16-bit sizes.
  if (auto fits = SideAtMost("width", width, 65535); !fits) return fits;
  if (auto fits = SideAtMost("height", height, 65535); !fits) return fits;

  auto created = CreateToWrite(path);
  if (!created) return created.refusal();
  File& file = *created;
  TargaHeader header{};
  header.idLength = uint8_t(kTargaIdBytes);
  header.imageType = 2;  // true colour, not run-length coded
  header.mapEntryBits = 24;
  header.width = uint16_t(width);
  header.height = uint16_t(height);
  header.depth = 24;
  header.descriptor = TargaHeader::kTopFirst;
  BufferedWriter out(file.descriptor());
  WriteHeader(out, header);
  out.write(kTargaSignature, kTargaIdBytes);
  // Rows go out in bands that stay in the cache.
  constexpr int32_t kBandRows = 64;
  const size_t packed = size_t(width) * 3;
  std::vector<uint8_t> band(packed * kBandRows);
  for (int32_t top = 0; top < height; top += kBandRows) {
    const int32_t rows = std::min(kBandRows, height - top);
    if (!picture.copyRows24(top, rows, band.data()))
      return Refusal{"the frame's rows could not be read"};
    out.writeRows(band.data(), ptrdiff_t(packed), packed, size_t(rows));
  }
  const bool written = out.flush();
  if (!file.close() || !written) return WriteFailure();
  return Done{};
}

}  // namespace kpl::rastunes
