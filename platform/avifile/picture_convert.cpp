#include "picture_convert.hpp"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace kpl::avi {

AVPixelFormat dibPixelFormat(int bits) {
  switch (bits) {
    case 8:
      return AV_PIX_FMT_PAL8;
    case 16:
      return AV_PIX_FMT_RGB555LE;
    case 24:
      return AV_PIX_FMT_BGR24;
    case 32:
      return AV_PIX_FMT_BGR0;
    default:
      return AV_PIX_FMT_NONE;
  }
}

void quietCodecLog() {
  // libav's notes (deprecated full-range formats, ...) would otherwise land on the host's
  // stderr for every frame; errors still show.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

PictureConverter::~PictureConverter() {
  sws_freeContext(context_);
}

uint8_t* PictureConverter::scratchRows(AVPixelFormat format, int width, int height) {
  // The converter's vector loops work on whole groups of pixels: they write (and read) past the
  // end of a row of any other width, and some write less than the row when its stride leaves no
  // room for the whole group. Rows of a width padded to kVectorPixels, kVectorBytes-aligned,
  // with a spare vector after the last, as libav's own frames are laid out.
  const int padded =
      av_image_get_linesize(format, (width + kVectorPixels - 1) / kVectorPixels * kVectorPixels, 0);
  if (padded <= 0) return nullptr;
  scratchStride_ = (padded + kVectorBytes - 1) / kVectorBytes * kVectorBytes;
  const size_t bytes = size_t(scratchStride_) * size_t(height) + 2 * kVectorBytes;
  if (scratch_.size() < bytes) scratch_.assign(bytes, 0);
  const auto at = reinterpret_cast<uintptr_t>(scratch_.data());
  return scratch_.data() + (kVectorBytes - at % kVectorBytes) % kVectorBytes;
}

bool PictureConverter::toBitmapRows(const PictureView& source, AVPixelFormat target, uint8_t* rows,
                                    uint32_t stride) {
  context_ =
      sws_getCachedContext(context_, source.width, source.height, source.format, source.width,
                           source.height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context_) return false;
  const int rowBytes = av_image_get_linesize(target, source.width, 0);
  if (rowBytes <= 0 || uint32_t(rowBytes) > stride) return false;
  uint8_t* const scratch = scratchRows(target, source.width, source.height);
  if (!scratch) return false;
  uint8_t* planes[4] = {scratch};
  int linesizes[4] = {scratchStride_};
  if (sws_scale(context_, source.data, source.linesize, 0, source.height, planes, linesizes) !=
      source.height)
    return false;
  // Bitmaps keep the bottom row first.
  for (int y = 0; y < source.height; ++y)
    std::memcpy(rows + size_t(stride) * size_t(source.height - 1 - y),
                scratch + size_t(scratchStride_) * size_t(y), size_t(rowBytes));
  return true;
}

bool PictureConverter::fromBitmapRows(const uint8_t* rows, uint32_t stride, bool topDown,
                                      AVPixelFormat source, const uint32_t* palette, int width,
                                      int height, AVPixelFormat target, uint8_t* const* planes,
                                      const int* linesizes) {
  context_ = sws_getCachedContext(context_, width, height, source, width, height, target,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context_) return false;
  const int rowBytes = av_image_get_linesize(source, width, 0);
  if (rowBytes <= 0 || uint32_t(rowBytes) > stride) return false;
  // The caller's rows end where its buffer does: the converter reads copies of them.
  uint8_t* const scratch = scratchRows(source, width, height);
  if (!scratch) return false;
  for (int y = 0; y < height; ++y)
    std::memcpy(scratch + size_t(scratchStride_) * size_t(y),
                rows + size_t(stride) * size_t(topDown ? y : height - 1 - y), size_t(rowBytes));
  const uint8_t* data[4] = {scratch, reinterpret_cast<const uint8_t*>(palette)};
  const int strides[4] = {scratchStride_};
  return sws_scale(context_, data, strides, 0, height, planes, linesizes) == height;
}

}  // namespace kpl::avi
