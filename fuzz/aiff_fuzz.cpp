// AIFF sound streamed through rastunes' exports as a host streams it: the format (mode 0),
// the start of the stream, blocks read from positions the host sets, and the end.
#include <algorithm>
#include <cstring>
#include <optional>

#include "fuzz_support.hpp"
#include "kpl/support/tessal_plug.hpp"

namespace {

constexpr uint32_t kAiffType = 8;  // its index in rastunes' type table
constexpr const char* kPattern = "*.AIFF";
constexpr uint32_t kReads = kpl::pifRead;

void checkSoundRecord(const kpl::FormatRecord& record) {
  fuzz::Require(record.flags == (kpl::pifStream | kpl::pifAudio), "a sound record streams sound");
  fuzz::Require(record.formatTag == 1 && (record.channels == 1 || record.channels == 2) &&
                    (record.bitsPerSample == 8 || record.bitsPerSample == 16),
                "a read header describes 8- or 16-bit PCM, mono or stereo");
  fuzz::Require(record.blockAlign == record.channels * record.bitsPerSample / 8 &&
                    record.averageBytesPerSecond == record.sampleRate * record.blockAlign,
                "the wave fields agree with each other");
  fuzz::Require(record.sampleFrames >= 0, "a sound has no negative length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kplhost::Module& rastunes = fuzz::LoadedModule("rastunes.kpl");
  fuzz::InputFile file(data, size);
  fuzz::HostBlocks blocks;
  const fuzz::Instance local(rastunes, kAiffType, kReads);
  fuzz::Require(bool(local), "an instance can be made");
  const uint32_t h = local.handle();

  const bool headerRead = rastunes.piLocalLoadData(kAiffType, h, 0, file.argument()) != 0;
  const uint32_t recordBlock = rastunes.piLocalGetData(kAiffType, h);
  blocks.take(recordBlock);
  const fuzz::Bytes recordBytes = fuzz::BlockContents(recordBlock);
  fuzz::Require(recordBytes.size() >= sizeof(kpl::FormatRecord), "mode 0 hands out a record");
  kpl::FormatRecord record;
  std::memcpy(&record, recordBytes.data(), sizeof record);
  if (headerRead) checkSoundRecord(record);

  // The block size is the host's choice: the one second proposed, or an odd size that is no
  // whole number of sample frames.
  const uint32_t hash = fuzz::InputHash(data, size);
  if (hash & 1) record.blockSize = int32_t(record.blockAlign) * int32_t(hash % 97) + 1;
  rastunes.piLocalSetFormat(kAiffType, h, &record);
  rastunes.piLocalProcessDataStart(kAiffType, h);

  // Three blocks on from the start, then the positions a host's seeks reach: the start, the
  // last frame, the end and beyond, the middle, one the input picks, and a negative one.
  const int64_t frames = std::max(record.sampleFrames, 0);
  const std::optional<int64_t> seeks[] = {std::nullopt,
                                          std::nullopt,
                                          std::nullopt,
                                          0,
                                          frames - 1,
                                          frames,
                                          frames + 5,
                                          frames / 2,
                                          hash % uint32_t(frames + 1),
                                          INT32_MIN};
  // The read buffer stays the instance's; a pattern block handed out instead is the host's.
  auto fetch = [&] {
    const uint32_t handle = rastunes.piLocalGetData(kAiffType, h);
    fuzz::Bytes block = fuzz::BlockContents(handle);
    if (fuzz::HoldsText(block, kPattern)) blocks.take(handle);
    return block;
  };
  for (const std::optional<int64_t>& position : seeks) {
    if (position) rastunes.piLocalLength(kAiffType, h, int32_t(*position));
    const bool blockRead = rastunes.piLocalLoadData(kAiffType, h, 2, file.argument()) != 0;
    const fuzz::Bytes block = fetch();
    if (blockRead)
      fuzz::Require(block.size() >= size_t(std::max(record.blockSize, 0)),
                    "a sound block holds the block size the host set");
  }
  rastunes.piLocalProcessDataEnd(kAiffType, h);
  fetch();
  return 0;
}
