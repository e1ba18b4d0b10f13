// Writing Alias pictures: runs of at most 255 equal pixels, none across a row's end.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "alias.hpp"
#include "frame_view.hpp"
#include "header_fields.hpp"

namespace kpl::rastunes {
namespace {

// Appends the packets of one top-down row of blue, green, red pixels; the bytes appended.
size_t encodeRow(const uint8_t* pixel, size_t width, uint8_t* out) {
  uint8_t* start = out;
  size_t x = 0;
  while (x < width) {
    const uint8_t* first = pixel + 3 * x;
    size_t count = 1;
    while (count < 255 && x + count < width && std::memcmp(first + 3 * count, first, 3) == 0)
      ++count;
    out[0] = uint8_t(count);
    out[1] = first[0];
    out[2] = first[1];
    out[3] = first[2];
    out += 4;
    x += count;
  }
  return size_t(out - start);
}

}  // namespace

Outcome WriteAliasPicture(const char* path, const void* frame24, uint64_t bytes) {
  // The header holds 16-bit sizes: a larger frame cannot be described.
  const auto frame = ViewFrameToWrite(frame24, bytes, 65535);
  if (!frame) return frame.refusal();
  const size_t width = size_t(frame->width), height = size_t(frame->height);

  auto created = CreateToWrite(path);
  if (!created) return created.refusal();
  File& file = *created;
  AliasHeader header{};
  header.width = uint16_t(width);
  header.height = uint16_t(height);
  header.depth = 24;
  BufferedWriter out(file.descriptor());
  WriteHeader(out, header);
  std::vector<uint8_t> packets(width * 4);  // a row never codes to more than a packet a pixel
  for (size_t y = 0; y < height; ++y)
    out.write(packets.data(),
              encodeRow(frame->rowFromBottom(height - 1 - y), width, packets.data()));
  const bool written = out.flush();
  if (file.close() && written) return Done{};
  ::unlink(path);  // a file cut short is not left behind
  return WriteFailure();
}

}  // namespace kpl::rastunes
