// Writing Targa pictures: uncompressed 24-bit, top row first, signed in the image ID.
#include "frame_view.hpp"
#include "header_fields.hpp"
#include "targa.hpp"
#include "targa_header.hpp"

namespace kpl::rastunes {

Outcome WriteTargaPicture(const char* path, const void* frame24, uint64_t bytes) {
  // The header holds 16-bit sizes.
  const auto frame = ViewBitmapSizedFrameToWrite(frame24, bytes, 65535);
  if (!frame) return frame.refusal();
  const int32_t width = frame->width, height = frame->height;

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
  // The rows go out from where they lie, top row first: the frame keeps it last in memory.
  out.writeRows(frame->rowFromBottom(size_t(height - 1)), -ptrdiff_t(frame->rowBytes),
                size_t(width) * 3, size_t(height));
  const bool written = out.flush();
  if (!file.close() || !written) return WriteFailure();
  return Done{};
}

}  // namespace kpl::rastunes
