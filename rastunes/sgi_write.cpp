// Writing SGI pictures: verbatim, one byte per value, three channels, signed in the image
// name.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "frame_view.hpp"
#include "header_fields.hpp"
#include "sgi.hpp"
#include "sgi_header.hpp"

namespace kpl::rastunes {

Outcome WriteSgiPicture(const char* path, const void* frame24, uint64_t bytes) {
  // The header holds 16-bit sizes: a larger frame cannot be described.
  const auto frame = ViewFrameToWrite(frame24, bytes, 65535);
  if (!frame) return frame.refusal();
  const size_t width = size_t(frame->width), height = size_t(frame->height);

  SgiHeader header{};
  header.magic = SgiHeader::kMagic;
  header.bytesPerValue = 1;
  header.dimension = 3;
  header.xSize = uint16_t(width);
  header.ySize = uint16_t(height);
  header.zSize = 3;
  header.maximum = 255;
  static_assert(sizeof kSgiSignature <= sizeof header.name);
  std::memcpy(header.name, kSgiSignature, sizeof kSgiSignature);

  // The red, green and blue planes, each from the bottom row up, split in one pass.
  const size_t plane = width * height;
  std::vector<uint8_t> planes(plane * 3);
  uint8_t *red = planes.data(), *green = red + plane, *blue = green + plane;
  for (size_t r = 0; r < height; ++r) {
    const uint8_t* pixel = frame->rowFromBottom(r);
    for (size_t x = 0; x < width; ++x, pixel += 3) {
      blue[x] = pixel[0];
      green[x] = pixel[1];
      red[x] = pixel[2];
    }
    red += width;
    green += width;
    blue += width;
  }

  auto created = CreateToWrite(path);
  if (!created) return created.refusal();
  File& file = *created;
  BufferedWriter out(file.descriptor());
  WriteHeader(out, header);
  if (plane > 0) out.writeRows(planes.data(), ptrdiff_t(plane), plane, 3);
  const bool written = out.flush();
  if (file.close() && written) return Done{};
  ::unlink(path);  // a file cut short is not left behind
  return WriteFailure();
}

}  // namespace kpl::rastunes
