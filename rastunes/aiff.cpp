/*
 * Reads and writes AIFF sound headers and converts their samples. Parse walks the chunks from
 * offset 12 until it has both a usable COMM and an SSND position, with DecodeRate reading the
 * 80-bit rate. It then checks one second of sound against the block limit and fills in a missing
 * frame count. BuildHeader writes the fixed 54-byte header with EncodeRate, and ConvertSamples
 * changes sample byte order and sign.
 */
#include "aiff.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "aiff_common.hpp"
#include "header_fields.hpp"
#include "kpl/support/tessal_plug.hpp"
#include "picture_io.hpp"

namespace kpl::rastunes::aiff {

void EncodeRate(uint32_t rate, uint8_t out[10]) {
  std::memset(out, 0, 10);
  if (rate == 0) return;
  // Example: 44100 is 0xAC44, so top is 15 and the exponent is 16383 + 15 = 0x400E. The
  // significand moves the leading bit to bit 63, giving bytes 40 0E AC 44 and six zeros.
  const int top = 31 - std::countl_zero(rate);  // the leading 1 bit
  const uint32_t exponent = uint32_t(16383 + top);
  const uint64_t significand = uint64_t(rate) << (63 - top);
  PutBe16(out, exponent);
  PutBe32(out + 2, uint32_t(significand >> 32));
  PutBe32(out + 6, uint32_t(significand));
}

std::optional<uint32_t> DecodeRate(const uint8_t in[10]) {
  const bool negative = in[0] & 0x80;
  const int exponent = int(Be16(in) & 0x7FFF) - 16383;
  const uint64_t significand = uint64_t(Be32(in + 2)) << 32 | Be32(in + 6);
  // A zero significand covers EncodeRate(0)'s all-zero output, and a negative exponent means a
  // value below 1.
  if (negative || significand == 0 || exponent < 0) return 0;  // below 1 truncates to 0
  if (exponent > 63) return std::nullopt;
  // The shift keeps only the integer part; for the 40 0E AC 44 example it shifts by 48 and gives
  // 44100 back.
  const uint64_t whole = significand >> (63 - exponent);
  if (whole >= (uint64_t(1) << 30)) return std::nullopt;
  return uint32_t(whole);
}

namespace {

using bytes::IsFourCC;

}  // namespace

Refusable<Layout> Parse(const File& file) {
  const auto size = file.size();
  if (!size) return Refusal{"not a regular file"};
  const uint64_t fileEnd = *size;
  uint8_t form[12];
  if (!file.readAt(0, form, sizeof form))
    return Refusal{"the file is shorter than its FORM header"};
  if (!IsFourCC(form, "FORM") || !IsFourCC(form + 8, "AIFF"))
    return Refusal{"not a FORM of type AIFF"};
  Layout layout{};
  bool haveCommon = false, haveSound = false, lengthUnknown = false;
  // Why the last COMM chunk seen could not be used, if one was.
  std::string unusableCommon;
  uint64_t at = sizeof form;
  // Other chunks are skipped, and so is a COMM shorter than 18 bytes or an SSND of size 1 to 7. A
  // later usable COMM replaces an earlier one while SSND is still missing.
  while (!(haveCommon && haveSound)) {
    uint8_t chunk[8];
    if (!file.readAt(at, chunk, sizeof chunk)) {
      if (!unusableCommon.empty()) return Refusal{unusableCommon};
      return Refusal{!haveCommon ? "the file ends before a usable COMM chunk"
                                 : "the file ends before a usable SSND chunk"};
    }
    const uint32_t size = Be32(chunk + 4);
    const uint64_t body = at + 8;
    if (IsFourCC(chunk, "FVER")) return Refusal{"an AIFF-C file (FVER chunk)"};
    if (IsFourCC(chunk, "COMM") && size >= CommonChunk::kBytes) {
      uint8_t c[CommonChunk::kBytes];
      if (!file.readAt(body, c, sizeof c)) return Refusal{"the COMM chunk is cut short"};
      const CommonChunk common = ReadFields<CommonChunk>(c);
      const auto rate = DecodeRate(common.sampleRate);
      if (common.channels != 1 && common.channels != 2)
        unusableCommon = Counted(common.channels, "channel");
      else if (common.bitsPerSample != 8 && common.bitsPerSample != 16)
        unusableCommon = "samples of " + Counted(common.bitsPerSample, "bit");
      else if (!rate)
        unusableCommon = "a sample rate of 2^30 or more";
      else if (common.sampleFrames > uint32_t(INT32_MAX))
        unusableCommon = std::to_string(common.sampleFrames) + " sample frames exceed 2^31 - 1";
      else {
        layout.channels = common.channels;
        layout.sampleFrames = common.sampleFrames;
        layout.bitsPerSample = common.bitsPerSample;
        layout.sampleRate = *rate;
        haveCommon = true;
        unusableCommon.clear();
      }
    } else if (IsFourCC(chunk, "SSND") && (size == 0 || size >= 8)) {
      uint8_t s[8];
      if (!file.readAt(body, s, sizeof s)) return Refusal{"the SSND chunk is cut short"};
      // The SSND body begins with a 4-byte offset and a 4-byte block size, and the samples start
      // that offset past both.
      const uint64_t start = body + 8 + Be32(s);
      if (start > UINT32_MAX) return Refusal{"the sound data starts beyond 4 GiB"};
      layout.dataStart = uint32_t(start);
      lengthUnknown = size == 0 || body + size > fileEnd;
      layout.dataEnd = lengthUnknown ? fileEnd : body + size;
      haveSound = true;
      if (lengthUnknown) {
        // After this jump, a COMM placed after such an SSND is never reached, and the file is
        // refused if none came before.
        at = fileEnd;  // nothing but sound follows
        continue;
      }
    }
    // Chunks of an odd size are followed by a pad byte.
    at = body + size + (size & 1);
  }
  // Example: 2 channels of 16 bits make 4 bytes a frame, so 44100 Hz needs 176400 bytes a second
  // against the limit.
  const uint32_t frameBytes = uint32_t(layout.channels) * layout.bitsPerSample / 8;
  if (uint64_t(layout.sampleRate) * frameBytes > kMaxSoundSecondBytes)
    return Refusal{"a second of sound at " + std::to_string(layout.sampleRate) +
                   " Hz exceeds the largest block"};
  if (lengthUnknown || layout.sampleFrames == 0) {
    const uint64_t bytes =
        layout.dataEnd > layout.dataStart ? layout.dataEnd - layout.dataStart : 0;
    // Counts whole frames only, capped at INT32_MAX; data ending before its start counts as none.
    layout.sampleFrames = uint32_t(std::min<uint64_t>(bytes / frameBytes, INT32_MAX));
  }
  return layout;
}

void BuildHeader(uint16_t channels, uint32_t sampleFrames, uint16_t bitsPerSample,
                 uint32_t sampleRate, uint32_t dataBytes, uint8_t out[kHeaderBytes]) {
  std::memset(out, 0, kHeaderBytes);
  std::memcpy(out, "FORM", 4);
  // The 46 bytes are AIFF (4), COMM's header and body (8 + 18) and SSND's header with offset and
  // block size (8 + 8). An odd data length adds its pad byte, and the offset and block size at
  // bytes 46 to 53 stay zero from the memset.
  PutBe32(out + 4, dataBytes + (dataBytes & 1) + 46);
  std::memcpy(out + 8, "AIFFCOMM", 8);
  PutBe32(out + 16, CommonChunk::kBytes);
  CommonChunk common{};
  common.channels = channels;
  common.sampleFrames = sampleFrames;
  common.bitsPerSample = bitsPerSample;
  EncodeRate(sampleRate, common.sampleRate);
  WriteFields(common, out + 20);
  std::memcpy(out + 38, "SSND", 4);
  PutBe32(out + 42, dataBytes + 8);
}

void ConvertSamples(const uint8_t* in, uint8_t* out, size_t bytes, uint16_t bitsPerSample) {
  if (bitsPerSample == 8) {
    for (size_t i = 0; i < bytes; ++i)
      out[i] = uint8_t(in[i] ^ 0x80);
    return;
  }
  const size_t pairs = bytes / 2;
  for (size_t i = 0; i < pairs; ++i) {
    // The low byte is saved before out is written, so in and out may be the same buffer.
    const uint8_t low = in[2 * i];
    out[2 * i] = in[2 * i + 1];
    out[2 * i + 1] = low;
  }
  if (bytes & 1) out[bytes - 1] = in[bytes - 1];
}

}  // namespace kpl::rastunes::aiff
