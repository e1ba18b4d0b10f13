// Writing: the format a file is made for, its preparation, and frames and sound blocks
// appended to its streams.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "avi_block.hpp"
#include "compressor_settings.hpp"
#include "kpl/support/plug_hdr.hpp"

namespace kpl::clipvane {
namespace {

// Opening with OF_CREATE and OF_READWRITE makes a new, empty file that the AVI services can both
// write and read back.
constexpr uint32_t kCreateReadWrite = OF_CREATE | OF_READWRITE;
// acceptsSound lets through only these sample rates, so a clip at 48000 Hz, for example, is
// refused.
constexpr uint32_t kSampleRates[] = {11025, 22050, 44100};

// Three quarters of a second of frames: frame rate x 0.75 truncated, then / 1000.
int32_t audioLeadOf(int32_t frameRate) {
  // Worked example: at 25000 (25 frames a second), 25000 x 0.75 = 18750, and 18750 / 1000 = 18
  // frames. At 29970 the product is 22477.5, which truncates to 22477 and gives 22.
  return int32_t(int64_t((long double)frameRate * 0.75L) / 1000);
}

// Sound passes only as PCM (tag 1) with at least one channel, 8 or 16 bits, a positive sample
// count and one of kSampleRates.
bool acceptsSound(const FormatRecord& f) {
  if (f.sampleFrames <= 0) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.formatTag != 1 || f.channels == 0) return false;
  return std::find(std::begin(kSampleRates), std::end(kSampleRates), f.sampleRate) !=
         std::end(kSampleRates);
}

// SetFormat calls this after storing the caller's record, so a refused format still stays in the
// block. The version word must be 1 or 2. Frames must be uncompressed, single-plane, 8 or 24 bits,
// with a positive count and rate. The sound part is checked only when pifAudio is set.
bool acceptsFormat(const AviBlock& block) {
  const FormatRecord f = FormatOf(block);
  const int32_t version = FormatLong(block, kRecordVersionAt);
  if (version != 1 && version != 2) return false;
  if (!(f.flags & pifVideo) || !(f.flags & pifStream)) return false;
  if (f.frameCount <= 0) return false;
  // A negative frame rate has no meaning as a stream rate.
  if (f.frameRate <= 0) return false;
  if (f.video.size == 0 || f.video.width == 0 || f.video.height == 0) return false;
  if (f.video.bitCount != 8 && f.video.bitCount != 24) return false;
  if (f.video.planes != 1 || f.video.compression != 0) return false;
  return !(f.flags & pifAudio) || acceptsSound(f);
}

// Takes at most four characters and pads a shorter text with zero bytes, so "iv5" becomes 'i',
// 'v', '5', 0. The text must not be null.
FOURCC fourCharacterCode(const char* text) {
  char code[4] = {};
  std::memcpy(code, text, strnlen(text, 4));
  return mmioFOURCC(code[0], code[1], code[2], code[3]);
}

// Rebuilds the options from nothing each time. The keyframe and data-rate flags are set only when
// the settings turn them on, so the interval and byte rate are written either way.
void fillVideoOptions(AviBlock& block) {
  RegisterCompressorSettings();
  const CompressorSettings& settings = Compressor();
  AVICOMPRESSOPTIONS& o = block.videoOptions;
  o = {};
  o.fccType = streamtypeVIDEO;
  o.fccHandler = fourCharacterCode(settings.codec);
  o.dwKeyFrameEvery = uint32_t(settings.keyframeEvery);
  o.dwQuality = uint32_t(settings.quality);
  o.dwBytesPerSecond = uint32_t(settings.bytesPerSec);
  o.dwFlags = AVICOMPRESSF_VALID | (settings.useKeyframe ? AVICOMPRESSF_KEYFRAMES : 0) |
              (settings.useDatarate ? AVICOMPRESSF_DATARATE : 0);
  block.hasVideoOptions = true;
}

// The video rate is frameRate over a scale of 1000, so 25000 gives 25 frames a second. Audio info
// is filled only when pifAudio is set; its rate is in samples a second, and one sample is
// blockAlign bytes.
void fillStreamInfo(AviBlock& block) {
  const FormatRecord f = FormatOf(block);
  AVISTREAMINFOA& video = block.videoInfo;
  video = {};
  video.fccType = streamtypeVIDEO;
  video.fccHandler = mmioFOURCC('c', 'v', 'i', 'd');
  // The exact frame rate, so picture and sound stay in step: frames per 1000 seconds.
  video.dwScale = 1000;
  video.dwRate = uint32_t(f.frameRate);
  video.dwQuality = 10000;
  video.rcFrame = {0, 0, f.video.width, f.video.height};
  std::snprintf(video.szName, sizeof video.szName, "Video stream #0");
  block.hasVideoInfo = true;
  if (!(f.flags & pifAudio)) return;
  AVISTREAMINFOA& audio = block.audioInfo;
  audio = {};
  audio.fccType = streamtypeAUDIO;
  audio.dwScale = 1;
  audio.dwRate = f.sampleRate;
  // The audio stream starts the lead from audioLeadOf ahead of the picture, for example 18 frames
  // at 25000.
  audio.dwInitialFrames = uint32_t(audioLeadOf(f.frameRate));
  audio.dwQuality = 10000;
  audio.dwSampleSize = f.blockAlign;
  std::snprintf(audio.szName, sizeof audio.szName, "Audio stream #0");
  block.hasAudioInfo = true;
}

// The uncompressed path, taken from prepare, fills the header buffer, the options and the stream
// info from the stored format. The compressed path, taken from ensureFile, only copies the chosen
// codec and quality into the existing video info. Both then create the file, the video stream, the
// audio stream when pifAudio is set and, for the compressed path, a compressing stream over the
// video.
bool createFile(AviBlock& block, const char* fileName, bool compressed) {
  const FormatRecord f = FormatOf(block);
  if (!compressed) {
    std::memcpy(block.headerBuffer, &f.video, kBitmapHeaderBytes);
    fillVideoOptions(block);
    fillStreamInfo(block);
  } else {
    block.videoInfo.fccHandler = block.videoOptions.fccHandler;
    block.videoInfo.dwQuality = block.videoOptions.dwQuality;
  }
  bool created = fileName != nullptr;
  if (created) {
    // Deleting any existing file first makes the new file start empty. A failed delete, as for a
    // name that does not exist yet, is ignored.
    std::remove(fileName);
    created = AVIFileOpenA(&block.file, fileName, kCreateReadWrite, nullptr) == AVIERR_OK;
    if (!created) block.file = nullptr;
  }
  created =
      created && AVIFileCreateStreamA(block.file, &block.video, &block.videoInfo) == AVIERR_OK;
  if ((f.flags & pifAudio) && created)
    created = AVIFileCreateStreamA(block.file, &block.audio, &block.audioInfo) == AVIERR_OK;
  if (compressed && created)
    created = AVIMakeCompressedStream(&block.compressedVideo, block.video, &block.videoOptions,
                                      nullptr) == AVIERR_OK;
  // Any failed step, including a null file name, closes whatever was opened so far.
  if (!created) CloseInstance(block);
  return created;
}

bool prepare(AviBlock& block, const char* fileName) {
  // A second preparation finishes the file of the first rather than abandoning it.
  if (block.file) CloseInstance(block);
  return createFile(block, fileName, false);
}

// Answers true without creating anything when no options were chosen. writeFrame then finds no
// target stream and returns false, while writeSound finds no audio stream and returns true.
bool ensureFile(AviBlock& block, const char* fileName) {
  return block.file || !block.optionsChosen || createFile(block, fileName, true);
}

// Colours in the palette of an 8-bit frame of the accepted format (0 there means all 256).
uint32_t paletteEntries(const FormatRecord& f) {
  // Examples: clrUsed 0 or 300 gives 256, clrUsed 16 gives 16, and a 24-bit frame has no palette.
  if (f.video.bitCount != 8) return 0;
  return f.video.clrUsed == 0 || f.video.clrUsed > 256 ? 256 : f.video.clrUsed;
}

// Where a frame's pixels start and how many bytes they take, when the frame is of the accepted
// format and (when its size is known) holds all it claims.
struct FramePixels {
  const uint8_t* pixels;
  uint32_t bytes;
};
// An inputSize of 0 or less means the size is unknown, and the checks against it are skipped.
// Example: width 3 at 24 bits is (72 + 31) / 32 x 4 = 12 bytes a row, times |height|, so bottom-up
// and top-down frames count alike. The pixels start after the header and 4 bytes per palette
// entry. The total must fit the int32_t length that the write takes.
std::optional<FramePixels> framePixels(const AviBlock& block) {
  if (!block.inputData) return std::nullopt;
  if (block.inputSize > 0 && uint32_t(block.inputSize) < kBitmapHeaderBytes) return std::nullopt;
  const FormatRecord f = FormatOf(block);
  BitmapInfoHeader h{};
  std::memcpy(&h, block.inputData, sizeof h);
  // An 8-bit header with clrUsed 0 counts as 256 colours, the same reading paletteEntries gives
  // the stored format.
  const uint32_t colours = h.bitCount == 8 && h.clrUsed == 0 ? 256 : h.clrUsed;
  if (h.size != kBitmapHeaderBytes || h.width != f.video.width || h.height != f.video.height ||
      h.bitCount != f.video.bitCount || h.compression != 0 || h.planes != 1 ||
      (h.bitCount == 8 && colours != paletteEntries(f)))
    return std::nullopt;
  const uint64_t rowBytes = (uint64_t(uint32_t(h.width)) * h.bitCount + 31) / 32 * 4;
  const uint64_t needed = rowBytes * uint64_t(h.height < 0 ? -int64_t(h.height) : h.height);
  const uint64_t bytes = h.sizeImage ? h.sizeImage : needed;
  const uint64_t offset = kBitmapHeaderBytes + 4ull * paletteEntries(f);
  if (bytes < needed || offset + bytes > uint64_t(std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  if (block.inputSize > 0 && offset + bytes > uint64_t(block.inputSize)) return std::nullopt;
  return FramePixels{static_cast<const uint8_t*>(block.inputData) + offset, uint32_t(bytes)};
}

bool writeFrame(AviBlock& block, const char* fileName) {
  if (!ensureFile(block, fileName)) return false;
  const PAVISTREAM target = block.compressedVideo ? block.compressedVideo : block.video;
  if (!target) return false;
  const std::optional<FramePixels> frame = framePixels(block);
  if (!frame) return false;
  // The flag is set before the stream calls, so it stays set even when they fail.
  block.written = true;
  const FormatRecord f = FormatOf(block);
  if (block.videoPosition == 0) {
    uint32_t headerBytes = kBitmapHeaderBytes;
    if (f.video.bitCount == 8) {
      headerBytes += 4 * paletteEntries(f);
      std::memcpy(block.headerBuffer, block.inputData, headerBytes);
    }
    if (AVIStreamSetFormat(target, 0, block.headerBuffer, int32_t(headerBytes)) != AVIERR_OK)
      return false;
  }
  // An interval of 0 marks every frame; so does the default of -1, which divides every position.
  const int32_t interval = int32_t(block.videoOptions.dwKeyFrameEvery);
  // Example: with an interval of 15, positions 0, 15 and 30 are key frames.
  const bool key = interval == 0 || block.videoPosition % interval == 0;
  int32_t samples = 0;
  const HRESULT status =
      AVIStreamWrite(target, block.videoPosition, 1, frame->pixels, int32_t(frame->bytes),
                     key ? AVIIF_KEYFRAME : 0, &samples, nullptr);
  // The position advances by the samples the write reports rather than by 1. A negative report
  // counts as 0.
  block.videoPosition += std::max(samples, 0);
  return status == AVIERR_OK;
}

// With no audio stream the sound is dropped and the call still succeeds. Example: at blockAlign 4
// (16-bit stereo), 10 input bytes make 2 samples; 8 bytes are written and the last 2 are dropped.
bool writeSound(AviBlock& block, const char* fileName) {
  if (!ensureFile(block, fileName)) return false;
  if (!block.audio) return true;
  const FormatRecord f = FormatOf(block);
  if (block.inputSize < 0 || (block.inputSize > 0 && !block.inputData) || f.blockAlign == 0)
    return false;
  block.written = true;
  // Whole sample frames only: a stray byte would shift every later sample.
  const int32_t samples = block.inputSize / f.blockAlign;
  if (samples == 0) return true;
  // The stream format is set once, at position 0, from the wave part of the stored record
  // beginning at formatTag.
  if (block.audioPosition == 0 &&
      AVIStreamSetFormat(block.audio, 0, block.format + offsetof(FormatRecord, formatTag),
                         int32_t(sizeof(WaveFormat))) != AVIERR_OK)
    return false;
  int32_t written = 0;
  const HRESULT status = AVIStreamWrite(block.audio, block.audioPosition, samples, block.inputData,
                                        samples * f.blockAlign, 0, &written, nullptr);
  block.audioPosition += std::max(written, 0);
  return status == AVIERR_OK;
}

}  // namespace

// The first 4 bytes are read as flags. A long record is copied whole and gets the audio lead and
// an interleave of 1. Its own version word must already be 1 or 2. A short record is copied over a
// zeroed format and marked version 1.
bool SetFormat(AviBlock& block, const void* format) {
  if (!format) return false;
  uint32_t flags = 0;
  std::memcpy(&flags, format, sizeof flags);
  if (flags & pifLongFormat) {
    std::memcpy(block.format, format, kFormatRecordBytes);
    SetFormatLong(block, kAudioLeadAt, audioLeadOf(FormatOf(block).frameRate));
    SetFormatLong(block, kInterleaveAt, 1);
  } else {
    std::memset(block.format, 0, sizeof block.format);
    std::memcpy(block.format, format, kFormatCopyBytes);
    SetFormatLong(block, kRecordVersionAt, 1);
  }
  return acceptsFormat(block);
}

// Mode 0 prepares the file, 1 appends a frame and 2 appends sound; any other mode fails.
bool SaveData(AviBlock& block, int32_t mode, const char* fileName) {
  switch (mode) {
    case 0:
      return prepare(block, fileName);
    case 1:
      return writeFrame(block, fileName);
    case 2:
      return writeSound(block, fileName);
    default:
      return false;
  }
}

}  // namespace kpl::clipvane
