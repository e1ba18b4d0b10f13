#pragma once
// The body of an AIFF file's COMM chunk, big-endian: what the sound data is.
#include <cstddef>
#include <cstdint>

namespace kpl::rastunes::aiff {

struct CommonChunk {
  static constexpr size_t kBytes = 18;
  static constexpr bool kBigEndian = true;

  uint16_t channels;
  uint32_t sampleFrames;  // one sample of every channel a frame
  uint16_t bitsPerSample;
  uint8_t sampleRate[10];  // an 80-bit extended number (EncodeRate, DecodeRate)

  template <class Self, class Field>
  static void Describe(Self& c, Field field) {
    field(0, c.channels);
    field(2, c.sampleFrames);
    field(6, c.bitsPerSample);
    field(8, c.sampleRate);
  }
};

}  // namespace kpl::rastunes::aiff
