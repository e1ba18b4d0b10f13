#pragma once
// Sound as the modules take it: interleaved PCM, 8-bit unsigned around 128 or 16-bit signed
// little-endian.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "kpl/support/plug_hdr.hpp"

namespace kplhost {

struct SoundClip {
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 16;  // 8 or 16
  std::vector<uint8_t> pcm;

  uint32_t frameBytes() const { return uint32_t(channels) * (bitsPerSample / 8); }
  int64_t frames() const { return frameBytes() ? int64_t(pcm.size() / frameBytes()) : 0; }
  bool sameFormat(const SoundClip& other) const {
    return channels == other.channels && sampleRate == other.sampleRate &&
           bitsPerSample == other.bitsPerSample;
  }
};

// The 16-byte PCM format record piLocalSetFormat takes for this clip.
inline kpl::WaveFormat WaveFormatOf(const SoundClip& clip) {
  return {.formatTag = 1,
          .channels = clip.channels,
          .samplesPerSecond = clip.sampleRate,
          .averageBytesPerSecond = clip.sampleRate * clip.frameBytes(),
          .blockAlign = uint16_t(clip.frameBytes()),
          .bitsPerSample = clip.bitsPerSample};
}

// The bytes of each block kplhost reads or writes: a second of sound in whole sample frames,
// or less when a second is large (or has no rate), so that no block grows with the rate a
// header states.
inline constexpr uint32_t kMaxSoundBlockBytes = uint32_t{1} << 20;
inline uint32_t SoundBlockBytes(uint32_t sampleRate, uint32_t frameBytes) {
  if (frameBytes == 0) return 0;
  const uint64_t second = uint64_t(sampleRate) * frameBytes;
  const uint64_t bytes = second > 0 && second <= kMaxSoundBlockBytes ? second : kMaxSoundBlockBytes;
  return uint32_t(std::max<uint64_t>(bytes / frameBytes * frameBytes, frameBytes));
}

// Of the sound bytes a header promises, those the file could hold, in whole sample frames: a
// count in a small file must not make kplhost allocate it.
inline uint64_t SoundBytesTheFileCanHold(const std::filesystem::path& file, uint64_t promised,
                                         uint32_t frameBytes) {
  if (frameBytes == 0) return 0;
  std::error_code noSize;
  const uint64_t fileBytes = std::filesystem::file_size(file, noSize);
  return noSize ? 0 : std::min(promised, fileBytes / frameBytes * frameBytes);
}

}  // namespace kplhost
