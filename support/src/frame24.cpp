/*
 * Gives read access to any frame as 24 bits and sets up new 24-bit frames for writing.
 * InputFrame24 reads a 24-bit header in place and otherwise converts it with ToFrame24 into a
 * block it owns and keeps locked. OutputFrame24 allocates through NewFrame24 or
 * NewFrame24Uncleared and keeps that block locked.
 */
#include "kpl/support/frame24.hpp"

#include <cstring>

#include "kpl/support/dib_lib.hpp"

namespace kpl {

InputFrame24::InputFrame24(const void* header) {
  // A null header or a failed conversion returns before any field is set.
  if (!header) return;
  if (IsFrame24(header)) {
    header_ = static_cast<const uint8_t*>(header);
  } else {
    converted_ = OwnedBlock(ToFrame24(header));
    if (!converted_) return;
    lock_.emplace(converted_.get());
    header_ = lock_->as<const uint8_t>();
  }
  const BitmapInfoHeader h = ReadHeader(header_);
  width_ = h.width;
  height_ = h.height;
  rowBytes_ = size_t(RowBytes24(h.width));
  pixels_ = header_ + h.size;
}

OutputFrame24::OutputFrame24(int32_t width, int32_t height, FrameContents contents,
                             uint32_t spareBytes)
    : block_(contents == FrameContents::kBlack ? NewFrame24(width, height, spareBytes)
                                               : NewFrame24Uncleared(width, height, spareBytes)) {
  if (!block_) return;
  lock_.emplace(block_.get());
  height_ = height;
  rowBytes_ = size_t(RowBytes24(width));
  pixels_ = lock_->as<uint8_t>() + ReadHeader(lock_->get()).size;
  // A frame the caller fills gets its row padding and spare bytes zeroed here, since the caller's
  // pixel writes do not cover them.
  if (contents == FrameContents::kWrittenByCaller) {
    const size_t used = size_t(width) * 3;
    if (used < rowBytes_)
      for (int32_t y = 0; y < height; ++y)
        std::memset(row(y) + used, 0, rowBytes_ - used);
    std::memset(pixels_ + pixelBytes(), 0, spareBytes);
  }
}

}  // namespace kpl
