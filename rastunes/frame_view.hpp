#pragma once
// A 24-bit frame in the host's memory, read in place: its rows, once its header and the
// bytes the host vouches for are found to cover them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kpl/support/dib_lib.hpp"
#include "picture_io.hpp"

namespace kpl::rastunes {

struct Frame24View {
  int32_t width;
  int32_t height;
  size_t rowBytes;
  const uint8_t* bottomRow;  // rows lie bottom-up in memory
  const uint8_t* rowFromBottom(size_t r) const { return bottomRow + r * rowBytes; }
};

inline std::optional<Frame24View> ViewFrame24(const void* frame24, uint64_t bytes) {
  if (!frame24 || !IsFrame24(frame24)) return std::nullopt;
  const BitmapInfoHeader h = ReadHeader(frame24);
  const uint64_t rowBytes = RowBytes24(h.width);
  if (bytes < uint64_t(h.size) + rowBytes * uint64_t(h.height)) return std::nullopt;
  return Frame24View{h.width, h.height, size_t(rowBytes),
                     static_cast<const uint8_t*>(frame24) + h.size};
}

// The frame a writer takes: a whole 24-bit frame whose sides a header field of the format holds
// (at most `mostSide`), or why not.
inline Refusable<Frame24View> ViewFrameToWrite(const void* frame24, uint64_t bytes,
                                               int64_t mostSide) {
  const auto frame = ViewFrame24(frame24, bytes);
  if (!frame) return Refusal{"the frame is not a whole 24-bit picture"};
  if (auto fits = SideAtMost("width", frame->width, mostSide); !fits) return fits.refusal();
  if (auto fits = SideAtMost("height", frame->height, mostSide); !fits) return fits.refusal();
  return *frame;
}

// The frame the PCX and Targa writers take: as ViewFrameToWrite, and besides at least one pixel
// and, with rows of an even number of bytes, at most 2 GiB (what a device bitmap holds).
inline Refusable<Frame24View> ViewBitmapSizedFrameToWrite(const void* frame24, uint64_t bytes,
                                                          int64_t mostSide) {
  auto frame = ViewFrameToWrite(frame24, bytes, mostSide);
  if (!frame) return frame;
  const int64_t width = frame->width, height = frame->height;
  if (width <= 0 || height <= 0) return FrameFitsOrWhy(width, height).refusal();
  constexpr uint64_t kLargestBytes = uint64_t{1} << 31;
  if (uint64_t(width * 3 + 1) / 2 * 2 * uint64_t(height) > kLargestBytes)
    return Refusal{"a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels exceeds the largest that is written (2 GiB)"};
  return frame;
}

}  // namespace kpl::rastunes
