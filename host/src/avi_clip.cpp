/*
 * Reads and writes AVI clips through the first file type of the clipvane module, the one the
 * messages call the AVI type. AviModule loads clipvane once and hands the same module to every
 * reader and writer while any of them still holds it. AviReader loads the file with mode 0 and
 * copies out its format record. It then fetches frames with mode 1 after setting the position with
 * piLocalLength, and fetches sound in blocks with mode 2. AviWriter sets a format record, creates
 * the file with save mode 0, then appends frames with mode 1 and interleaves sound with mode 2
 * until finish closes it. Each instance is opened by openInstance and closed by closeInstance,
 * either from a destructor or when a constructor fails.
 */
#include "avi_clip.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "errors.hpp"
#include "kpl/platform/blocks.hpp"
#include "kpl/platform/memory.h"
#include "kpl/support/dib_lib.hpp"
#include "paths.hpp"

namespace kplhost {
namespace {

// Every call in this file addresses this type index.
constexpr uint32_t kAviType = 0;

// piInit and a fresh instance; piLocalProcessDataEnd, piLocalDone and piDone when done.
uint32_t openInstance(const Module& module, uint32_t flags, const std::string& what) {
  // Only the low byte of piInit's answer counts, so an answer such as 0x100 is taken as a refusal.
  if (!(module.piInit(kAviType) & 0xFF)) throw Failure("the AVI type refused to start");
  const uint32_t local = module.piLocalInit(kAviType, flags);
  // piDone undoes the piInit above before throwing, so the module's start and stop calls stay
  // paired.
  if (!local) {
    module.piDone(kAviType);
    throw Failure("the AVI type made no instance to " + what);
  }
  return local;
}

// Ends processing, frees the instance, then stops the type, in the reverse order of openInstance
// and the ProcessDataStart that follows it.
void closeInstance(const Module& module, uint32_t local) {
  module.piLocalProcessDataEnd(kAviType, local);
  module.piLocalDone(kAviType, local);
  module.piDone(kAviType);
}

}  // namespace

bool IsAviPath(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The extension is lowered first, so "clip.AVI" matches; "clip.avi.bak" gives ".bak" and does
  // not.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension == ".avi";
}

std::shared_ptr<const Module> AviModule() {
  // Only a weak reference is cached: once the last reader or writer lets go, the module unloads,
  // and the next call loads it again.
  static std::weak_ptr<const Module> loaded;
  if (auto module = loaded.lock()) return module;
  auto module = std::make_shared<const Module>(ResolveModulePath("clipvane").string());
  loaded = module;
  return module;
}

RgbImage ImageFromAnyFrame(std::span<const uint8_t> frame) {
  if (frame.size() < kpl::kBitmapHeaderBytes) throw Failure("a frame shorter than its header");
  // 24-bit frames go straight through; every other depth is checked and then converted with
  // ToFrame24.
  if (kpl::IsFrame24(frame.data())) return ImageFromFrame(frame);
  const kpl::BitmapInfoHeader h = kpl::ReadHeader(frame.data());
  if (h.size < kpl::kBitmapHeaderBytes || h.compression != 0 || h.width <= 0 || h.height <= 0 ||
      h.bitCount == 0 || h.bitCount > 32)
    throw Failure("a frame in a form kplhost cannot show (" + std::to_string(h.bitCount) +
                  " bits, compression " + std::to_string(h.compression) + ")");
  // The palette length is clrUsed when set, else 2^bitCount for 8 bits or fewer (256 entries, 1024
  // bytes, at 8 bits), else none.
  const uint64_t entries = h.clrUsed ? h.clrUsed : h.bitCount <= 8 ? 1u << h.bitCount : 0;
  // Rows are padded to 4 bytes; a 3-pixel row at 8 bits takes (24 + 31) / 32 * 4 = 4 bytes.
  const uint64_t rowBytes = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4;
  // The header, palette and rows must all lie inside the span before ToFrame24 reads the frame;
  // the sum is in 64 bits so large header values cannot wrap.
  if (uint64_t(h.size) + 4 * entries + rowBytes * uint64_t(h.height) > frame.size())
    throw Failure("a frame that does not fit its block");
  const kpl::OwnedBlock copy(kpl::ToFrame24(frame.data()));
  const kpl::BlockLock lock(copy.get());
  // An empty lock means ToFrame24 gave no block for this depth.
  if (!lock) throw Failure("a " + std::to_string(h.bitCount) + "-bit frame kplhost cannot convert");
  return ImageFromFrame({lock.as<const uint8_t>(), GlobalSize(copy.get())});
}

AviReader::AviReader(const std::string& path) : module_(AviModule()), path_(path) {
  local_ = openInstance(*module_, kpl::pifRead, "read " + path);
  try {
    std::vector<char> name = FileNameArgument(path_);
    TakeRefusal();  // an earlier refusal explains nothing here
    // Mode 0 opens the file by name; only an exact kTrue counts as success.
    if (module_->piLocalLoadData(kAviType, local_, 0, name.data()) != kpl::kTrue)
      ThrowRefusal(path, path + " is not an AVI file clipvane reads");
    // The format record is owned here and freed at the end of the scope, unlike the frame blocks
    // in frame().
    const kpl::OwnedBlock record(module_->piLocalGetData(kAviType, local_));
    const kpl::BlockLock lock(record.get());
    if (!lock || GlobalSize(record.get()) < sizeof format_)
      throw Failure("clipvane handed out no format record for " + path);
    std::memcpy(&format_, lock.get(), sizeof format_);
    // A constructed reader therefore always reports at least one frame.
    if (format_.frameCount <= 0) throw Failure(path + " holds no frames");
    module_->piLocalProcessDataStart(kAviType, local_);
  } catch (...) {
    closeInstance(*module_, local_);
    throw;
  }
}

AviReader::~AviReader() {
  closeInstance(*module_, local_);
}

RgbImage AviReader::frame(int32_t index) {
  // The frame position is set through piLocalLength before the mode 1 load; the index is not
  // range-checked here, so the type decides what an out-of-range index means.
  module_->piLocalLength(kAviType, local_, index);
  std::vector<char> name = FileNameArgument(path_);
  TakeRefusal();
  if (module_->piLocalLoadData(kAviType, local_, 1, name.data()) != kpl::kTrue)
    ThrowRefusal(path_, "clipvane could not read frame " + std::to_string(index) + " of " + path_);
  // The frame block stays the instance's own: read it, never free it.
  const uint32_t block = module_->piLocalGetData(kAviType, local_);
  const kpl::BlockLock lock(block);
  if (!lock) throw Failure("clipvane handed out no frame for " + path_);
  // The decoder may deliver any depth, so the general conversion is used.
  return ImageFromAnyFrame({lock.as<const uint8_t>(), GlobalSize(block)});
}

SoundClip AviReader::sound() {
  SoundClip clip{format_.channels, format_.sampleRate, format_.bitsPerSample, {}};
  if (!hasSound()) return clip;
  // The record's block alignment must equal the clip's own frame size, for example 4 for 16-bit
  // stereo, and only 8-bit or 16-bit samples are taken.
  if (format_.blockAlign == 0 || clip.frameBytes() != format_.blockAlign ||
      (clip.bitsPerSample != 8 && clip.bitsPerSample != 16))
    throw Failure(path_ + " has sound kplhost does not take (" +
                  std::to_string(format_.bitsPerSample) + "-bit)");
  // The clip's duration in sound, but never more than the file could hold.
  const uint64_t total = SoundBytesTheFileCanHold(
      path_, uint64_t(std::max(format_.sampleFrames, 0)) * format_.blockAlign, format_.blockAlign);
  // A zero total gives a clip with its format and no samples.
  if (total == 0) return clip;
  clip.pcm.reserve(total);
  // Reads of kplhost's block in whole sample frames (the record proposes an eighth of a second,
  // which need not be whole frames), or of the whole sound when it is shorter. The type keeps
  // the block size whatever it answers.
  kpl::FormatRecord reading = format_;
  reading.blockSize =
      int32_t(std::min<uint64_t>(SoundBlockBytes(format_.sampleRate, format_.blockAlign), total));
  if (format_.sampleRate == 0) throw Failure(path_ + " has sound without a sample rate");
  // The format with the chosen block size is set first, then the position is set to 0, so reading
  // begins at the start of the sound.
  module_->piLocalSetFormat(kAviType, local_, &reading);
  module_->piLocalLength(kAviType, local_, 0);
  std::vector<char> name = FileNameArgument(path_);
  TakeRefusal();
  // Each mode 2 load hands out the next block. The block is cut to whole sample frames and the
  // last one is trimmed to the total. With a 4408-byte block and a 10000-byte total, the reads
  // give 4408, 4408 and then 1184 bytes.
  while (clip.pcm.size() < total) {
    if (module_->piLocalLoadData(kAviType, local_, 2, name.data()) != kpl::kTrue)
      ThrowRefusal(path_, "clipvane could not read the sound of " + path_);
    const uint32_t block = module_->piLocalGetData(kAviType, local_);
    const kpl::BlockLock lock(block);
    const size_t bytes = GlobalSize(block) / format_.blockAlign * format_.blockAlign;
    // An empty block is treated as a failure, since otherwise the loop would never advance.
    if (!lock || bytes == 0) throw Failure("clipvane handed out no sound for " + path_);
    const auto* at = lock.as<const uint8_t>();
    clip.pcm.insert(clip.pcm.end(), at, at + std::min<uint64_t>(bytes, total - clip.pcm.size()));
  }
  return clip;
}

AviWriter::AviWriter(const std::string& path, const AviLayout& layout)
    : module_(AviModule()), path_(path), layout_(layout) {
  kpl::FormatRecord format{};
  format.flags = kpl::pifVideo | kpl::pifStream;
  format.frameCount = layout.frames;
  format.frameRate = layout.frameRate;
  // A 40-byte uncompressed 24-bit header of one plane with the layout's size; every field after
  // the bit count stays zero.
  format.video = {40, layout.width, layout.height, 1, 24, 0, 0, 0, 0, 0, 0};
  if (layout.sound) {
    const SoundClip& s = *layout.sound;
    format.flags |= kpl::pifAudio;
    // The record's sample count is 32-bit, so longer clips are capped at INT32_MAX.
    format.sampleFrames = int32_t(std::min<int64_t>(s.frames(), INT32_MAX));
    kpl::SetWaveFormat(format, WaveFormatOf(s));
  }
  local_ = openInstance(*module_, kpl::pifWrite, "write " + path);
  try {
    if (module_->piLocalSetFormat(kAviType, local_, &format) != kpl::kTrue)
      throw Failure("clipvane does not write " + std::to_string(layout.width) + "x" +
                    std::to_string(layout.height) + " frames" +
                    (layout.sound
                         ? " with " + std::to_string(layout.sound->sampleRate) + " Hz " +
                               std::to_string(layout.sound->bitsPerSample) +
                               "-bit sound (it takes 11025, 22050 or 44100 Hz, 8 or 16 bits)"
                         : std::string()));
    // The directory must exist before save mode 0 creates the file.
    EnsureParentDirectory(path);
    std::vector<char> name = FileNameArgument(path_);
    if (module_->piLocalSaveData(kAviType, local_, 0, name.data()) != kpl::kTrue)
      throw Failure("clipvane could not create " + path);
    module_->piLocalProcessDataStart(kAviType, local_);
  } catch (...) {
    closeInstance(*module_, local_);
    throw;
  }
}

AviWriter::~AviWriter() {
  // After finish has run, the type is already stopped, so nothing is closed a second time.
  if (!finished_) closeInstance(*module_, local_);
}

void AviWriter::writeSoundUpTo(int64_t sampleFrame) {
  if (!layout_.sound) return;
  const SoundClip& s = *layout_.sound;
  const int64_t end = std::min(sampleFrame, s.frames());
  // Blocks of at most a second, so no single call carries an unbounded size.
  while (soundWritten_ < end) {
    // At most sampleRate frames, one second, go out per call: 50000 frames at 22050 Hz go out as
    // 22050, 22050 and 5900.
    const int64_t count = std::min<int64_t>(end - soundWritten_, s.sampleRate);
    std::vector<uint8_t> block(s.pcm.begin() + ptrdiff_t(soundWritten_ * s.frameBytes()),
                               s.pcm.begin() + ptrdiff_t((soundWritten_ + count) * s.frameBytes()));
    // The size is given in bytes, and the second input stays empty.
    module_->piLocalSetData(kAviType, local_, block.data(), int32_t(block.size()), nullptr, 0);
    std::vector<char> name = FileNameArgument(path_);
    // Save mode 2 appends the block set just before it as sound.
    if (module_->piLocalSaveData(kAviType, local_, 2, name.data()) != kpl::kTrue)
      throw Failure("clipvane could not write the sound into " + path_);
    soundWritten_ += count;
  }
}

void AviWriter::addFrame(const RgbImage& picture) {
  if (picture.width() != layout_.width || picture.height() != layout_.height)
    throw Failure("a " + std::to_string(picture.width()) + "x" + std::to_string(picture.height()) +
                  " picture in a " + std::to_string(layout_.width) + "x" +
                  std::to_string(layout_.height) + " clip");
  const HostFrame frame(picture);
  module_->piLocalSetData(kAviType, local_, frame.address(), frame.bytes(), nullptr, 0);
  std::vector<char> name = FileNameArgument(path_);
  // Save mode 1 appends the frame set just before it.
  if (module_->piLocalSaveData(kAviType, local_, 1, name.data()) != kpl::kTrue)
    throw Failure("clipvane could not write frame " + std::to_string(framesWritten_) + " into " +
                  path_);
  ++framesWritten_;
  // Frame n begins at n * 1000 / frameRate seconds, so the sound is written up to the sample frame
  // where the next frame starts. At 25000 (25 per second) and 22050 Hz, the first frame carries 1
  // * 1000 * 22050 / 25000 = 882 sample frames.
  if (layout_.sound)
    writeSoundUpTo(int64_t(framesWritten_) * 1000 * layout_.sound->sampleRate / layout_.frameRate);
}

void AviWriter::finish() {
  if (layout_.sound) writeSoundUpTo(layout_.sound->frames());
  // This is set before the closing calls, so the destructor never repeats them, even when closing
  // fails. When the sound write above throws, it stays unset and the destructor closes the
  // instance.
  finished_ = true;
  // The answer of ProcessDataEnd tells whether the file was closed; the instance and type are
  // released either way before that answer is acted on.
  const bool closed = module_->piLocalProcessDataEnd(kAviType, local_) == kpl::kTrue;
  module_->piLocalDone(kAviType, local_);
  module_->piDone(kAviType);
  if (!closed) throw Failure("clipvane could not close " + path_);
}

}  // namespace kplhost
