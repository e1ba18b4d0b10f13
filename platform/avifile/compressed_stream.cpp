// A stream that compresses the uncompressed frames written to it through a libavcodec encoder
// and writes the result into a video stream of a file being written. Without a compressor
// ("DIB " or 0) the frames pass through unchanged.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "avi_objects.hpp"
#include "fourcc_codecs.hpp"
#include "picture_convert.hpp"

using namespace kpl::avi;

namespace {

// A handler of "DIB " or 0 means frames are passed through unchanged (see compresses).
constexpr FOURCC kNoCompression = mmioFOURCC('D', 'I', 'B', ' ');
// The options' quality value that means none was given; any value above 10000 is also treated as
// not given.
constexpr uint32_t kDefaultQuality = 0xFFFFFFFF;

// Deleter for the unique_ptrs below: the libavcodec free functions take a pointer to the pointer,
// so the by-value copy is passed.
struct CodecFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

bool compresses(FOURCC handler) {
  return handler && handler != kNoCompression;
}

const AVCodec* encoderFor(FOURCC handler) {
  const AVCodecID id = codecOfFourcc(handler);
  // Raw video counts as no encoder, so a compressing handler that maps to it is refused with
  // AVIERR_NOCOMPRESSOR.
  return id == AV_CODEC_ID_NONE || id == AV_CODEC_ID_RAWVIDEO ? nullptr : avcodec_find_encoder(id);
}

// One frame's duration from the stream's rate, 1/25 s when the stream states none.
AVRational frameDuration(const AVISTREAMINFOA& info) {
  if (!info.dwRate || !info.dwScale) return {1, 25};
  // Scale over rate is the time base: scale 1 and rate 30 give 1/30 s. Both are clamped because
  // AVRational holds ints.
  return {int(std::min<uint32_t>(info.dwScale, INT_MAX)),
          int(std::min<uint32_t>(info.dwRate, INT_MAX))};
}

// The encoder's first pixel format that keeps the most of the input; false when it has none.
bool choosePixelFormat(AVCodecContext& codec, const AVCodec& encoder) {
  const enum AVPixelFormat* formats = encoder.pix_fmts;
  // Picks the least lossy of the encoder's formats for BGR24 input. An encoder listing no formats
  // gets BGR24 itself.
  codec.pix_fmt = formats ? avcodec_find_best_pix_fmt_of_list(formats, AV_PIX_FMT_BGR24, 0, nullptr)
                          : AV_PIX_FMT_BGR24;
  // Motion JPEG in 4:2:0, the form players expect of it.
  if (encoder.id == AV_CODEC_ID_MJPEG) codec.pix_fmt = AV_PIX_FMT_YUVJ420P;
  if (codec.pix_fmt == AV_PIX_FMT_NONE) return false;
  // Full-range JPEG pixel formats also need the colour range set to JPEG.
  if (codec.pix_fmt == AV_PIX_FMT_YUVJ420P || codec.pix_fmt == AV_PIX_FMT_YUVJ422P ||
      codec.pix_fmt == AV_PIX_FMT_YUVJ444P)
    codec.color_range = AVCOL_RANGE_JPEG;
  return true;
}

// Key frames every so many frames; -1 (the options' "every") makes every frame one, 0 only the
// first.
void setKeyFrameInterval(AVCodecContext& codec, const AVCodec& encoder,
                         const AVICOMPRESSOPTIONS& options) {
  // Without the keyframe option, or with 0 or a negative other than -1, the interval stays this
  // large. For example, dwKeyFrameEvery 15 gives gop_size 15 and keyint_min 15, or 14 for
  // Microsoft Video 1.
  int every = INT_MAX / 2;
  if (options.dwFlags & AVICOMPRESSF_KEYFRAMES) {
    const int32_t wanted = int32_t(options.dwKeyFrameEvery);
    if (wanted == -1 || wanted == 1)
      every = 1;
    else if (wanted > 1)
      every = wanted;
  }
  codec.gop_size = every;
  // Microsoft Video 1 counts the frames after a key frame up to the minimum, one more.
  codec.keyint_min = encoder.id == AV_CODEC_ID_MSVIDEO1 ? every - 1 : every;
}

struct Quality {
  bool given = false;  // the options name a quality of 0 to 10000
  int perFrame = 0;    // the quality each frame carries to the encoder, 0 for its default
};

// The options' quality, else their data rate, else a high fixed quality.
Quality setQualityOrRate(AVCodecContext& codec, const AVCodec& encoder,
                         const AVICOMPRESSOPTIONS& options) {
  const uint32_t quality = options.dwQuality;
  // A quality counts as given only when it is not the default value and is at most 10000.
  Quality result{.given = quality != kDefaultQuality && quality <= 10000};
  if (encoder.id == AV_CODEC_ID_CINEPAK) {
    // Cinepak weighs size against distortion by a lambda: quality 5000 gives its default.
    if (result.given)
      result.perFrame = 1 + int(int64_t(10000 - quality) * 4 * FF_LAMBDA_SCALE / 10000);
  } else if (result.given) {
    // 10000 is the best the compressor can do: the smallest quantiser or the least distortion
    // weight.
    codec.flags |= AV_CODEC_FLAG_QSCALE;
    // The quantiser falls from 31 at quality 0 to 1 at quality 10000: quality 7500 gives 31 - 22 =
    // 9.
    const int qscale = 31 - int(quality * 30 / 10000);
    codec.global_quality = FF_QP2LAMBDA * qscale;
    result.perFrame = codec.global_quality;
  } else if ((options.dwFlags & AVICOMPRESSF_DATARATE) && options.dwBytesPerSecond) {
    // Bytes per second become bits per second. The peak rate equals the target, and the buffer
    // holds one second's worth, clamped to int.
    codec.bit_rate = int64_t(options.dwBytesPerSecond) * 8;
    codec.rc_max_rate = codec.bit_rate;
    codec.rc_buffer_size = int(std::min<int64_t>(codec.bit_rate, INT_MAX));
  } else {
    codec.flags |= AV_CODEC_FLAG_QSCALE;
    codec.global_quality = FF_QP2LAMBDA * 3;
    result.perFrame = codec.global_quality;
  }
  return result;
}

// The format of the file's stream, which carries the compressed frames: it names the compressor
// and holds the encoder's extra data.
std::vector<uint8_t> compressedFormat(const AVCodecContext& codec, FOURCC handler) {
  // A 40-byte bitmap header naming the handler, with the image size reckoned at 3 bytes per pixel.
  // The encoder's extra data, known only after it is opened, follows the header.
  BITMAPINFOHEADER compressed{};
  compressed.biSize = 40;
  compressed.biWidth = codec.width;
  compressed.biHeight = codec.height;
  compressed.biPlanes = 1;
  compressed.biBitCount =
      uint16_t(codec.bits_per_coded_sample > 0 ? codec.bits_per_coded_sample : 24);
  compressed.biCompression = handler;
  compressed.biSizeImage = uint32_t(codec.width) * uint32_t(codec.height) * 3;
  std::vector<uint8_t> format(40);
  std::memcpy(format.data(), &compressed, 40);
  if (codec.extradata_size > 0)
    format.insert(format.end(), codec.extradata, codec.extradata + codec.extradata_size);
  return format;
}

class CompressedStream final : public AviStreamObject {
 public:
  // Holds a reference on the target stream until destruction and registers itself, so isLive
  // accepts the handle.
  CompressedStream(FileStream& target, const AVICOMPRESSOPTIONS& options)
      : target_(target), options_(options) {
    registerLive(this);
    target_.addRef();
  }
  ~CompressedStream() override {
    forgetLive(this);
    target_.release();
  }

  uint32_t addRef() override { return ++refs; }
  uint32_t release() override {
    // A release with no references left does nothing and returns 0.
    if (refs == 0) return 0;
    if (--refs) return refs;
    // Flushes the encoder before deleting, so packets it still holds reach the file.
    drain(nullptr);
    std::unique_ptr<CompressedStream> owned(this);
    return 0;
  }
  AVISTREAMINFOA info() const override {
    AVISTREAMINFOA info = target_.info();
    // Reports the compressor's handler even before openEncoder has set it on the target.
    if (compresses(options_.fccHandler)) info.fccHandler = options_.fccHandler;
    return info;
  }
  int32_t start() const override { return target_.start(); }
  int32_t length() const override { return target_.length(); }
  bool isKeyFrame(int32_t position) const override { return target_.isKeyFrame(position); }
  FileStream* stored() override { return &target_; }

  HRESULT setFormat(int32_t position, const void* format, int32_t bytes) override;
  // Once a format is set, this returns the uncompressed input format rather than the target's
  // compressed one. A null format only queries the size. A buffer that is too small gets a
  // truncated copy and the needed size: 40 bytes for a 1064-byte format copies 40 and sets *bytes
  // to 1064.
  HRESULT readFormat(int32_t position, void* format, int32_t* bytes) override {
    if (input_.empty()) return target_.readFormat(position, format, bytes);
    if (!bytes) return AVIERR_BADPARAM;
    const int32_t size = int32_t(input_.size());
    if (format) {
      if (*bytes < 0) return AVIERR_BADPARAM;
      std::memcpy(format, input_.data(), size_t(std::min(*bytes, size)));
      if (*bytes < size) {
        *bytes = size;
        return AVIERR_BUFFERTOOSMALL;
      }
    }
    *bytes = size;
    return AVIERR_OK;
  }
  HRESULT read(int32_t, int32_t, void*, int32_t, int32_t* bytesRead,
               int32_t* samplesRead) override {
    if (bytesRead) *bytesRead = 0;
    if (samplesRead) *samplesRead = 0;
    return AVIERR_UNSUPPORTED;  // frames go in uncompressed and are read back decoded
  }
  HRESULT write(int32_t start, int32_t samples, const void* buffer, int32_t bufferBytes,
                uint32_t flags, int32_t* samplesWritten, int32_t* bytesWritten) override;

 private:
  HRESULT openEncoder();
  HRESULT drain(const AVFrame* frame);

  FileStream& target_;
  AVICOMPRESSOPTIONS options_;
  std::vector<uint8_t> input_;  // the uncompressed format frames arrive in
  BITMAPINFOHEADER header_{};
  std::vector<uint32_t> palette_;
  std::unique_ptr<AVCodecContext, CodecFreer> codec_;
  std::unique_ptr<AVFrame, CodecFreer> frame_;
  std::unique_ptr<AVPacket, CodecFreer> packet_;
  PictureConverter converter_;
  int64_t frames_ = 0;
  int frameQuality_ = 0;  // per-frame quality the encoder reads, 0 for its default
};

HRESULT CompressedStream::setFormat(int32_t position, const void* format, int32_t bytes) {
  // Without compression, the format goes straight to the target and is also kept as the input
  // format.
  if (!format || bytes < 40) return AVIERR_BADPARAM;
  if (!compresses(options_.fccHandler)) {
    HRESULT result = target_.setFormat(position, format, bytes);
    if (result == AVIERR_OK)
      input_.assign(static_cast<const uint8_t*>(format),
                    static_cast<const uint8_t*>(format) + bytes);
    return result;
  }
  // With compression, only the first accepted format counts: it fixes the encoder's size and pixel
  // layout. A failed openEncoder leaves codec_ null, so another format may be tried.
  if (codec_) return AVIERR_UNSUPPORTED;  // the encoder is running in the first format
  BITMAPINFOHEADER header;
  std::memcpy(&header, format, 40);
  const int32_t height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  // Input must be uncompressed BI_RGB at a bit depth dibPixelFormat knows, between 1 and 32768
  // pixels each way. The sign of biHeight is kept in header_ to give the row order.
  if (header.biCompression != BI_RGB || dibPixelFormat(header.biBitCount) == AV_PIX_FMT_NONE ||
      header.biWidth <= 0 || height <= 0 || header.biWidth > 32768 || height > 32768)
    return AVIERR_BADFORMAT;
  header_ = header;
  input_.assign(static_cast<const uint8_t*>(format), static_cast<const uint8_t*>(format) + bytes);
  // Unused entries are opaque black. For 8 bits per pixel, up to 256 entries are copied from after
  // the 40-byte header with alpha forced to 0xFF: 1064 bytes give 256 colours, and 40 bytes give
  // none.
  palette_.assign(256, 0xFF000000u);
  if (header.biBitCount == 8) {
    const size_t colours = std::min<size_t>((size_t(bytes) - 40) / 4, 256);
    for (size_t i = 0; i < colours; ++i) {
      uint32_t entry;
      std::memcpy(&entry, static_cast<const uint8_t*>(format) + 40 + 4 * i, 4);
      palette_[i] = entry | 0xFF000000u;
    }
  }
  return openEncoder();
}

// Sets the size, time base and pixel format, then the key frame and quality settings, and only
// then opens the encoder. The target's format is set from the open codec, because its extra data
// exists only then. codec_ is assigned last, so any failure leaves the stream without an encoder
// and write returns AVIERR_BADFORMAT.
HRESULT CompressedStream::openEncoder() {
  quietCodecLog();
  const AVCodec* encoder = encoderFor(options_.fccHandler);
  if (!encoder) return AVIERR_NOCOMPRESSOR;
  std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(encoder));
  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!codec || !frame_ || !packet_) return AVIERR_MEMORY;
  codec->width = header_.biWidth;
  codec->height = header_.biHeight < 0 ? -header_.biHeight : header_.biHeight;
  codec->time_base = frameDuration(target_.info());
  codec->thread_count = 1;
  if (!choosePixelFormat(*codec, *encoder)) return AVIERR_NOCOMPRESSOR;
  setKeyFrameInterval(*codec, *encoder, options_);
  const Quality quality = setQualityOrRate(*codec, *encoder, options_);
  frameQuality_ = quality.perFrame;
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return AVIERR_COMPRESSOR;

  frame_->format = codec->pix_fmt;
  frame_->width = codec->width;
  frame_->height = codec->height;
  if (av_frame_get_buffer(frame_.get(), 0) < 0) return AVIERR_MEMORY;

  const std::vector<uint8_t> format = compressedFormat(*codec, options_.fccHandler);
  if (HRESULT result = target_.setFormat(0, format.data(), int32_t(format.size()));
      result != AVIERR_OK)
    return result;
  target_.setHandler(options_.fccHandler);
  if (quality.given) target_.track().info.dwQuality = options_.dwQuality;
  codec_ = std::move(codec);
  return AVIERR_OK;
}

// Sends one frame (or, with null, the end) and writes every packet the encoder gives.
HRESULT CompressedStream::drain(const AVFrame* frame) {
  if (!codec_) return AVIERR_OK;
  // At the end, only encoders with delay capability are flushed; the others have already returned
  // every packet.
  if (!frame && !(codec_->codec->capabilities & AV_CODEC_CAP_DELAY)) return AVIERR_OK;
  if (avcodec_send_frame(codec_.get(), frame) < 0) return AVIERR_COMPRESSOR;
  HRESULT result = AVIERR_OK;
  for (;;) {
    const int got = avcodec_receive_packet(codec_.get(), packet_.get());
    // EAGAIN means the encoder wants more input and EOF follows a flush; either ends the loop.
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
    if (got < 0) return AVIERR_COMPRESSOR;
    const uint32_t flags = packet_->flags & AV_PKT_FLAG_KEY ? AVIIF_KEYFRAME : 0;
    // After a failed write, the remaining packets are still received and released but not written,
    // and the first error is returned.
    if (result == AVIERR_OK)
      result = target_.write(-1, 1, packet_->data, packet_->size, flags, nullptr, nullptr);
    av_packet_unref(packet_.get());
  }
  return result;
}

HRESULT CompressedStream::write(int32_t start, int32_t samples, const void* buffer,
                                int32_t bufferBytes, uint32_t flags, int32_t* samplesWritten,
                                int32_t* bytesWritten) {
  if (samplesWritten) *samplesWritten = 0;
  if (bytesWritten) *bytesWritten = 0;
  if (!compresses(options_.fccHandler))
    return target_.write(start, samples, buffer, bufferBytes, flags, samplesWritten, bytesWritten);
  if (!codec_) return AVIERR_BADFORMAT;  // no format set yet
  if (samples != 1 || !buffer || bufferBytes < 0) return AVIERR_BADPARAM;
  // Only appending is accepted: start must be -1 or the target's current end.
  if (start != -1 && start != target_.start() + target_.length()) return AVIERR_BADPARAM;
  const int width = codec_->width, height = codec_->height;
  const uint32_t stride = dibStride(width, header_.biBitCount);
  // The buffer must hold height rows of the bitmap's stride.
  if (uint64_t(bufferBytes) < uint64_t(stride) * uint64_t(height)) return AVIERR_BADSIZE;
  // Makes the frame buffer writable before it is refilled, copying it if it is still referenced
  // elsewhere.
  if (av_frame_make_writable(frame_.get()) < 0) return AVIERR_MEMORY;
  const bool converted =
      converter_.fromBitmapRows(static_cast<const uint8_t*>(buffer), stride, header_.biHeight < 0,
                                dibPixelFormat(header_.biBitCount), palette_.data(), width, height,
                                codec_->pix_fmt, frame_->data, frame_->linesize);
  if (!converted) return AVIERR_COMPRESSOR;
  // pts counts frames, in the time base of one frame's duration.
  frame_->pts = frames_++;
  frame_->quality = frameQuality_;
  // Cleared so the encoder picks frame types from its key frame interval.
  frame_->key_frame = 0;
  frame_->pict_type = AV_PICTURE_TYPE_NONE;
  const int32_t before = target_.length();
  HRESULT result = drain(frame_.get());
  if (result != AVIERR_OK) return result;
  // Counts the packets that reached the file, which may be 0 while the encoder holds frames back.
  if (samplesWritten) *samplesWritten = target_.length() - before;
  if (bytesWritten) *bytesWritten = bufferBytes;
  return AVIERR_OK;
}

}  // namespace

// Wraps a writable video stream in a CompressedStream, checked under the service lock. The new
// stream is returned with one reference, and any exception is reported as AVIERR_MEMORY.
extern "C" HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                           const AVICOMPRESSOPTIONS* options, const void*) {
  if (!compressed) return AVIERR_BADPARAM;
  *compressed = nullptr;
  if (!options) return AVIERR_BADPARAM;
  try {
    std::lock_guard guard(serviceLock());
    // isLive is checked first, so stored() is never called through a stale or foreign pointer.
    if (!isLive(source) || !source->stored()) return AVIERR_BADHANDLE;
    FileStream& target = *source->stored();
    if (!target.file().writer) return AVIERR_READONLY;
    if (target.info().fccType != streamtypeVIDEO) return AVIERR_UNSUPPORTED;
    // An unknown compressor is refused here, before any format is set.
    if (compresses(options->fccHandler) && !encoderFor(options->fccHandler))
      return AVIERR_NOCOMPRESSOR;
    auto stream = std::make_unique<CompressedStream>(target, *options);
    stream->addRef();
    *compressed = stream.release();
    return AVIERR_OK;
  } catch (...) {
    return AVIERR_MEMORY;
  }
}
