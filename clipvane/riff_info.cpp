/*
 * Probes a RIFF file through the multimedia I/O functions and reports its form and main facts
 * without opening the AVI services. RiffInfo opens the file, descends into the outer RIFF chunk
 * and hands off to probeAvi or probeWave; any other form becomes a refusal that carries a reason.
 * probeAvi reads the main header and then walks the stream headers in the header list. It takes
 * the length and frame rate from video and the sample format from the first audio stream's format
 * chunk. Frame rates come out in frames per 1000 seconds, and MmioCloser closes the file on every
 * return.
 */
#include "riff_info.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "kpl/platform/avifile.h"

namespace kpl::clipvane {
namespace {

constexpr FOURCC kAviForm = mmioFOURCC('A', 'V', 'I', ' ');
constexpr FOURCC kWaveForm = mmioFOURCC('W', 'A', 'V', 'E');

#pragma pack(push, 1)
struct MainHeader {
  uint32_t microSecPerFrame, maxBytesPerSec, paddingGranularity, flags, totalFrames, initialFrames,
      streams, suggestedBufferSize;
  int32_t width, height;
  uint32_t reserved[4];
};
struct StreamHeader {
  FOURCC type, handler;
  uint32_t flags;
  uint16_t priority, language;
  uint32_t initialFrames, scale, rate, start, length, suggestedBufferSize, quality, sampleSize;
  int16_t frame[4];
};
struct PcmFormat {
  uint16_t tag, channels;
  uint32_t sampleRate, averageBytes;
  uint16_t blockAlign, bitsPerSample;
};
#pragma pack(pop)
// Packing keeps each record at its size in the file, so a whole read takes exactly that many
// bytes.
static_assert(sizeof(MainHeader) == 56 && sizeof(StreamHeader) == 56 && sizeof(PcmFormat) == 16);

// Closes the file however the probe ends.
class MmioCloser {
 public:
  explicit MmioCloser(HMMIO file) : file_(file) {}
  ~MmioCloser() {
    if (file_) mmioClose(file_, 0);
  }
  MmioCloser(const MmioCloser&) = delete;
  MmioCloser& operator=(const MmioCloser&) = delete;

 private:
  HMMIO file_;
};

template <class Record>
bool readWhole(HMMIO file, Record& record) {
  return mmioRead(file, reinterpret_cast<char*>(&record), int32_t(sizeof record)) ==
         int32_t(sizeof record);
}

// A stream header chunk may be shorter than the full record; the fields up to its length are
// what the probe needs.
bool readStreamHeader(HMMIO file, const MMCKINFO& chunk, StreamHeader& header) {
  // A chunk must reach at least through the length field. Any fields past what was read stay zero
  // from initialization.
  constexpr int32_t kNeeded = offsetof(StreamHeader, length) + sizeof header.length;
  // The read is capped at the record size, so a longer chunk never runs past the record.
  const int32_t bytes = int32_t(std::min<uint32_t>(chunk.cksize, sizeof header));
  return bytes >= kNeeded && mmioRead(file, reinterpret_cast<char*>(&header), bytes) == bytes;
}

// Both descend helpers search only within the parent, and on success the file stands at the found
// chunk's data.
bool descendList(HMMIO file, MMCKINFO& chunk, const MMCKINFO& parent, FOURCC listType) {
  chunk = {};
  chunk.fccType = listType;
  return mmioDescend(file, &chunk, &parent, MMIO_FINDLIST) == MMSYSERR_NOERROR;
}

bool descendChunk(HMMIO file, MMCKINFO& chunk, const MMCKINFO& parent, FOURCC id) {
  chunk = {};
  chunk.ckid = id;
  return mmioDescend(file, &chunk, &parent, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
}

// 1,000,000,000 / microseconds, rounded half to even; 0 for 0 microseconds.
int32_t rateOfMicroseconds(uint32_t microseconds) {
  // Example: 40000 microseconds give 25000 (25 frames a second), and 33367 give 29969.73, which
  // rounds to 29970.
  if (microseconds == 0) return 0;
  return int32_t(std::nearbyint(1e9 / double(microseconds)));
}

Refusable<RiffFacts> probeAvi(HMMIO file, const MMCKINFO& riff) {
  MMCKINFO headers{}, mainChunk{};
  if (!descendList(file, headers, riff, mmioFOURCC('h', 'd', 'r', 'l')))
    return Refusal{"no header list (hdrl) in the AVI file"};
  if (!descendChunk(file, mainChunk, headers, mmioFOURCC('a', 'v', 'i', 'h')))
    return Refusal{"no main header (avih) in the AVI file"};
  MainHeader main{};
  if (!readWhole(file, main)) return Refusal{"the AVI main header is cut short"};
  mmioAscend(file, &mainChunk, 0);

  RiffFacts facts;
  facts.kind = RiffFacts::kAvi;
  // The main header's total is used first. A stream's length replaces it only when that total
  // reads as 0 or negative.
  facts.length = int32_t(main.totalFrames);
  facts.width = main.width;
  facts.height = main.height;
  facts.frameRate = rateOfMicroseconds(main.microSecPerFrame);

  // The loop is bounded by the stated stream count and stops at the first missing or short header.
  // Each pass ascends out of strh and strl, so the next descend finds the following strl.
  for (uint32_t s = 0; s < main.streams; ++s) {
    MMCKINFO list{}, streamChunk{};
    if (!descendList(file, list, headers, mmioFOURCC('s', 't', 'r', 'l'))) break;
    if (!descendChunk(file, streamChunk, list, mmioFOURCC('s', 't', 'r', 'h'))) break;
    StreamHeader stream{};
    if (!readStreamHeader(file, streamChunk, stream)) break;
    if (stream.type == streamtypeVIDEO) {
      if (facts.length <= 0) facts.length = int32_t(stream.length - stream.start);
      // The stream's rate overrides the main header. Example: rate 30000 over scale 1001 gives
      // 1000 x 30000 / 1001 = 29970, capped at INT32_MAX.
      if (stream.rate >= 1 && stream.scale != 0)
        facts.frameRate = int32_t(
            std::min<int64_t>(1000 * int64_t(stream.rate) / int64_t(stream.scale), INT32_MAX));
    } else if (stream.type == streamtypeAUDIO) {
      // Ascending out of strh first lets the search for strf cover the same list.
      mmioAscend(file, &streamChunk, 0);
      MMCKINFO formatChunk{};
      if (descendChunk(file, formatChunk, list, mmioFOURCC('s', 't', 'r', 'f'))) {
        PcmFormat wave{};
        if (readWhole(file, wave)) {
          facts.sampleRate = wave.sampleRate;
          facts.bitsPerSample = wave.bitsPerSample;
          facts.channels = wave.channels;
        }
        mmioAscend(file, &formatChunk, 0);
      }
      mmioAscend(file, &list, 0);
      // Only the first audio stream is probed; streams after it are not looked at.
      break;
    }
    mmioAscend(file, &streamChunk, 0);
    mmioAscend(file, &list, 0);
  }
  return facts;
}

Refusable<RiffFacts> probeWave(HMMIO file, const MMCKINFO& riff) {
  MMCKINFO formatChunk{}, dataChunk{};
  if (!descendChunk(file, formatChunk, riff, mmioFOURCC('f', 'm', 't', ' ')))
    return Refusal{"a WAVE file without a format chunk"};
  PcmFormat wave{};
  if (formatChunk.cksize < sizeof wave || !readWhole(file, wave) ||
      mmioAscend(file, &formatChunk, 0) != MMSYSERR_NOERROR)
    return Refusal{"a WAVE file whose format is cut short"};
  if (!descendChunk(file, dataChunk, riff, mmioFOURCC('d', 'a', 't', 'a')))
    return Refusal{"a WAVE file without a data chunk"};
  RiffFacts facts;
  facts.kind = RiffFacts::kWave;
  facts.sampleRate = wave.sampleRate;
  facts.bitsPerSample = wave.bitsPerSample;
  facts.channels = wave.channels;
  // A format that states no whole bytes per sample or no channels has no countable length.
  const uint32_t sampleBytes = wave.bitsPerSample / 8;
  // Example: 44100 data bytes of 16-bit stereo are 44100 / 2 / 2 = 11025 sample frames.
  if (sampleBytes != 0 && wave.channels != 0)
    facts.length = int32_t(dataChunk.cksize / sampleBytes / wave.channels);
  return facts;
}

}  // namespace

Refusable<RiffFacts> RiffInfo(const char* fileName) {
  if (!fileName) return Refusal{"no file name"};
  const HMMIO file = mmioOpenA(fileName, nullptr, MMIO_READ | MMIO_DENYWRITE);
  if (!file) return Refusal{"the file cannot be opened"};
  const MmioCloser closer(file);
  // Seeking to the start lets the first descend find the outer chunk.
  mmioSeek(file, 0, SEEK_SET);
  MMCKINFO riff{};
  if (mmioDescend(file, &riff, nullptr, 0) != MMSYSERR_NOERROR || riff.ckid != FOURCC_RIFF)
    return Refusal{"not a RIFF file"};
  if (riff.fccType == kAviForm) return probeAvi(file, riff);
  if (riff.fccType == kWaveForm) return probeWave(file, riff);
  return Refusal{"a RIFF file of form " + FourccText(riff.fccType) + ", not AVI"};
}

// Bytes are read from low to high, with any unprintable byte shown as '?', and trailing spaces are
// trimmed. So 'A', 'V', 'I', ' ' gives "AVI", and four spaces give an empty text.
std::string FourccText(FOURCC code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(code >> (8 * i));
    text += c >= 0x20 && c < 0x7F ? char(c) : '?';
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace kpl::clipvane
