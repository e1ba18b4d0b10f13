/*
 * Reads and writes sound through a module's streaming file type. Stream owns the local instance
 * and, once started, the processing pair, ending processing before freeing the instance. Reading
 * loads mode 0 for the format record, checks it, sends it back with a block size the host chose,
 * starts processing, then loads mode 2 repeatedly, one block each time. Writing sets a PCM format
 * and starts processing, then sends the clip a block at a time, each by piLocalSetData followed by
 * a mode-2 save.
 */
#include "sound_file.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "errors.hpp"
#include "kpl/platform/blocks.hpp"
#include "kpl/platform/memory.h"
#include "kpl/support/tessal_plug.hpp"
#include "paths.hpp"
#include "type_session.hpp"

namespace kplhost {
namespace {

// The instance of one stream: ended and freed however the work ends.
class Stream {
 public:
  Stream(const Module& module, const FileType& type, uint32_t direction, const std::string& path)
      : m_(module), type_(type.index), local_(module.piLocalInit(type.index, direction)) {
    // Throwing here means no destructor runs for an instance that was never made.
    if (!local_) throw Failure(type.name + ": no instance for " + path);
  }
  ~Stream() {
    // Processing is ended only after a start the module accepted.
    if (started_) m_.piLocalProcessDataEnd(type_, local_);
    m_.piLocalDone(type_, local_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  uint32_t local() const { return local_; }
  // Records the outcome, so a refused start is never paired with an end.
  bool start() { return started_ = m_.piLocalProcessDataStart(type_, local_) == kpl::kTrue; }

 private:
  const Module& m_;
  uint32_t type_, local_;
  bool started_ = false;
};

// Copies the record only when the block is at least record-sized. Otherwise the zeroed record is
// returned, and its bitsPerSample of 0 fails the format check. The handle is freed in every case.
kpl::FormatRecord takeRecord(uint32_t handle) {
  kpl::FormatRecord record{};
  {
    kpl::BlockLock lock(handle);
    if (lock && GlobalSize(handle) >= sizeof record)
      std::memcpy(&record, lock.get(), sizeof record);
  }
  if (handle) GlobalFree(handle);  // format records are the host's
  return record;
}

}  // namespace

SoundClip ReadSoundThroughModule(const Module& module, const FileType& type,
                                 const std::string& path) {
  const TypeSession session(module, type.index);
  Stream stream(module, type, kpl::pifRead | kpl::pifAudio, path);
  std::vector<char> name = FileNameArgument(path);
  TakeRefusal();  // an earlier refusal explains nothing here
  // The format block is taken before `known` is checked, so it is freed even when the load was
  // refused.
  const bool known =
      module.piLocalLoadData(type.index, stream.local(), 0, name.data()) == kpl::kTrue;
  const kpl::FormatRecord format = takeRecord(module.piLocalGetData(type.index, stream.local()));
  if (!known) ThrowRefusal(path, path + " is not a file " + type.name + " can read");
  // Requires blockAlign to be one whole frame: 2 channels at 16 bits must give 4.
  if ((format.bitsPerSample != 8 && format.bitsPerSample != 16) || format.channels == 0 ||
      format.blockAlign != format.channels * format.bitsPerSample / 8 || format.blockSize <= 0)
    throw Failure(type.name + " gave a sound format kplhost cannot take for " + path);
  // The type reads blocks of the size its format says; kplhost chooses it, not the header.
  kpl::FormatRecord reading = format;
  // At 44100 Hz with 4-byte frames, one second is 176400 bytes, and that becomes the block. At
  // 384000 Hz with 16-byte frames, one second is 6144000 bytes, so the block is capped at 1048576.
  reading.blockSize = int32_t(SoundBlockBytes(format.sampleRate, format.blockAlign));
  if (module.piLocalSetFormat(type.index, stream.local(), &reading) != kpl::kTrue ||
      !stream.start())
    throw Failure(type.name + " could not start reading " + path);

  SoundClip clip;
  clip.channels = format.channels;
  clip.sampleRate = format.sampleRate;
  clip.bitsPerSample = format.bitsPerSample;
  // A negative header count is taken as zero.
  const uint64_t promised = uint64_t(std::max(format.sampleFrames, 0)) * format.blockAlign;
  // The header's count is capped by the file's size, so the reserve cannot grow past what the file
  // could hold.
  const uint64_t total = SoundBytesTheFileCanHold(path, promised, format.blockAlign);
  clip.pcm.reserve(size_t(total));
  // Each read delivers one block from where the last one ended; the last is cut to the length.
  while (clip.pcm.size() < total) {
    if (module.piLocalLoadData(type.index, stream.local(), 2, name.data()) != kpl::kTrue) break;
    const uint32_t buffer = module.piLocalGetData(type.index, stream.local());
    kpl::BlockLock lock(buffer);
    // The smallest of the chosen block size, the bytes still wanted and the block's real size. A
    // block that cannot be locked gives 0, which ends the loop.
    const size_t bytes = std::min<uint64_t>(
        {uint64_t(reading.blockSize), total - clip.pcm.size(), lock ? GlobalSize(buffer) : 0});
    if (bytes == 0) break;
    const uint8_t* block = lock.as<uint8_t>();
    clip.pcm.insert(clip.pcm.end(), block, block + bytes);
  }
  // Compared against the header's count rather than the capped total, so a file shorter than its
  // header claims also warns.
  if (clip.pcm.size() < promised)
    Warn(path + " holds " + std::to_string(clip.pcm.size() / format.blockAlign) + " of the " +
         std::to_string(format.sampleFrames) + " sample frames its header announces");
  return clip;
}

void WriteSoundThroughModule(const Module& module, const FileType& type, const SoundClip& clip,
                             const std::string& path) {
  const TypeSession session(module, type.index);
  Stream stream(module, type, kpl::pifWrite | kpl::pifAudio, path);
  const kpl::WaveFormat wave = WaveFormatOf(clip);
  kpl::FormatRecord format{};
  format.flags = kpl::pifAudio;
  // The frame count is clamped to fit the record's 32-bit field.
  format.sampleFrames = int32_t(std::min<int64_t>(clip.frames(), INT32_MAX));
  kpl::SetWaveFormat(format, wave);
  // Each block the module expects is one second of bytes.
  format.blockSize = int32_t(wave.averageBytesPerSecond);
  if (module.piLocalSetFormat(type.index, stream.local(), &format) != kpl::kTrue)
    throw Failure(type.name + " refused the format of " + std::to_string(clip.frames()) +
                  " sample frames of " + std::to_string(clip.bitsPerSample) + "-bit sound, " +
                  std::to_string(clip.channels) + " channels");
  if (!stream.start()) throw Failure(type.name + " could not start writing " + path);
  EnsureParentDirectory(path);
  std::vector<char> name = FileNameArgument(path);
  // The samples go out a block at a time from a copy the module may change.
  const size_t blockBytes = SoundBlockBytes(clip.sampleRate, clip.frameBytes());
  // Any partial trailing frame is dropped. For example, 10 bytes of 4-byte frames gives 2 frames,
  // or 8 bytes. A clip with zero frame bytes gives a total of 0, so the loop never runs.
  const size_t total = size_t(format.sampleFrames) * wave.blockAlign;
  std::vector<uint8_t> block;
  TakeRefusal();
  for (size_t at = 0; at < total; at += blockBytes) {
    const size_t bytes = std::min(blockBytes, total - at);
    block.assign(clip.pcm.begin() + ptrdiff_t(at), clip.pcm.begin() + ptrdiff_t(at + bytes));
    module.piLocalSetData(type.index, stream.local(), block.data(), int32_t(bytes), nullptr, 0);
    // A refused save throws, and the Stream's destructor still ends processing and frees the
    // instance.
    if (module.piLocalSaveData(type.index, stream.local(), 2, name.data()) != kpl::kTrue)
      ThrowRefusal(path, type.name + " could not write " + path);
  }
}

}  // namespace kplhost
