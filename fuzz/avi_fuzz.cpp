// AVI clips read through clipvane's exports as a host reads them: the format (mode 0), frames
// (mode 1) and sound blocks of the first two audio streams (modes 2 and 3), in order and from
// positions the host sets, then the end of the stream and a second opening.
#include <algorithm>
#include <cstring>
#include <optional>

#include "fuzz_support.hpp"
#include "kpl/platform/avifile.h"
#include "kpl/support/dib_lib.hpp"
#include "kpl/support/tessal_plug.hpp"

namespace {

constexpr uint32_t kAviType = 0;
constexpr const char* kPattern = "*.avi";
// A host reads sound in blocks it can hold; a clip proposing larger ones gets this size.
constexpr int32_t kLargestBlock = 1 << 20;
// Sound reads start from samples below this.
constexpr uint32_t kSampleSeeks = 1000003;

using fuzz::Require;

void checkClipRecord(const kpl::FormatRecord& record) {
  const uint32_t video = kpl::pifStream | kpl::pifVideo;
  const uint32_t sound = kpl::pifLongFormat | kpl::pifAudio;
  Require(record.flags == video || record.flags == (video | sound),
          "a clip record streams video, and sound when the clip has it");
  Require(record.video.size == kpl::kBitmapHeaderBytes && record.video.planes == 1 &&
              record.video.bitCount == 24,
          "a clip record announces 24-bit frames");
  if (record.flags & kpl::pifAudio)
    Require(
        record.formatTag == 1 &&
            record.blockAlign == uint16_t(uint32_t(record.channels) * record.bitsPerSample / 8) &&
            record.blockSize == int32_t(record.averageBytesPerSecond / 8),
        "a clip's sound fields agree with each other");
}

// The pixels of the first video stream's frames, as the platform's services state them.
std::optional<int64_t> framePixels(const char* fileName) {
  PAVIFILE file = nullptr;
  if (AVIFileOpenA(&file, fileName, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK)
    return std::nullopt;
  std::optional<int64_t> pixels;
  PAVISTREAM stream = nullptr;
  if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
    BITMAPINFOHEADER header{};
    int32_t bytes = sizeof header;  // the format's own size on return
    const HRESULT status = AVIStreamReadFormat(stream, 0, &header, &bytes);
    if ((status == AVIERR_OK || status == AVIERR_BUFFERTOOSMALL) && bytes >= int32_t(sizeof header))
      pixels = int64_t(header.biWidth) * std::abs(int64_t(header.biHeight));
    AVIStreamRelease(stream);
  }
  AVIFileRelease(file);
  return pixels;
}

// A frame block: the decoder's packed bitmap, every row its header states within the block.
void checkFrame(const fuzz::Bytes& frame) {
  Require(frame.size() >= kpl::kBitmapHeaderBytes, "a frame block holds its header");
  kpl::BitmapInfoHeader header;
  std::memcpy(&header, frame.data(), sizeof header);
  Require(header.size >= kpl::kBitmapHeaderBytes && header.width > 0 && header.height != 0,
          "a frame block holds a bitmap header");
  const uint64_t rows = uint64_t(std::abs(int64_t(header.height)));
  const uint64_t rowBytes = (uint64_t(header.width) * header.bitCount + 31) / 32 * 4;
  Require(frame.size() >= header.size + 4ull * header.clrUsed + rowBytes * rows,
          "a frame block holds its colour table and every row of its frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kplhost::Module& clipvane = fuzz::LoadedModule("clipvane.kpl");
  fuzz::InputFile file(data, size, "input.avi");
  fuzz::HostBlocks blocks;
  const fuzz::Instance local(clipvane, kAviType, kpl::pifRead);
  Require(bool(local), "an instance can be made");
  const uint32_t h = local.handle();

  // The frame and sound blocks stay the instance's; a record or pattern block is the host's.
  auto fetch = [&] {
    const uint32_t handle = clipvane.piLocalGetData(kAviType, h);
    fuzz::Bytes block = fuzz::BlockContents(handle);
    if (fuzz::HoldsText(block, kPattern)) blocks.take(handle);
    return block;
  };

  const bool formatRead = clipvane.piLocalLoadData(kAviType, h, 0, file.argument()) != 0;
  kpl::FormatRecord record{};
  if (formatRead) {
    const uint32_t recordBlock = clipvane.piLocalGetData(kAviType, h);
    blocks.take(recordBlock);
    const fuzz::Bytes bytes = fuzz::BlockContents(recordBlock);
    Require(bytes.size() >= sizeof record, "mode 0 hands out a whole record");
    std::memcpy(&record, bytes.data(), sizeof record);
    checkClipRecord(record);
    if (record.blockSize > kLargestBlock) {
      record.blockSize = kLargestBlock;
      clipvane.piLocalSetFormat(kAviType, h, &record);
    }
  } else {
    fetch();
  }

  const uint32_t hash = fuzz::InputHash(data, size);
  const int64_t frames = std::max(record.frameCount, 0);
  const std::optional<int64_t> seeks[] = {
      std::nullopt, std::nullopt, std::nullopt, frames - 1, 0, frames, hash % uint32_t(frames + 1)};
  const std::optional<int64_t> pixels = framePixels(file.name());
  const bool decodes = !pixels || *pixels <= fuzz::kMaxDecodedPixels;

  for (int opening = 0; opening < 2; ++opening) {
    clipvane.piLocalProcessDataStart(kAviType, h);
    for (const std::optional<int64_t>& position : seeks) {
      if (!decodes) break;
      if (position) clipvane.piLocalLength(kAviType, h, int32_t(*position));
      const bool frameRead = clipvane.piLocalLoadData(kAviType, h, 1, file.argument()) != 0;
      const fuzz::Bytes frame = fetch();
      if (frameRead) checkFrame(frame);
    }
    // Sound: the first stream on, and from a sample the input picks; the second stream, then
    // the first again.
    const int32_t modes[] = {2, 2, 2, 3, 2};
    for (size_t i = 0; i < std::size(modes); ++i) {
      if (i == 2) clipvane.piLocalLength(kAviType, h, int32_t(hash % kSampleSeeks));
      clipvane.piLocalLoadData(kAviType, h, modes[i], file.argument());
      fetch();
    }
    clipvane.piLocalProcessDataEnd(kAviType, h);
    fetch();
  }
  return 0;
}
