/*
 * Reads an AVI file's RIFF layout into a ParsedAvi. parseAvi checks the RIFF "AVI " form and walks
 * its top-level chunks. The hdrl list gives the main header (readMainHeader) and one StreamTrack
 * per strl list (readStreamList, which reads the stream header, format, name and super index
 * position). movi lists and idx1 are recorded in IndexSources, and every other chunk except JUNK
 * is kept as an extra. It then collects the movi lists of any following RIFF forms and passes
 * everything to buildIndexes. Last, it overwrites the main header's counts and timing from what
 * was actually kept.
 */
#include "avi_parse.hpp"

#include <algorithm>
#include <cstring>

#include "kpl/files/byte_order.hpp"
#include "riff_walk.hpp"

namespace kpl::avi {

namespace {

// A strf larger than this is refused with AVIERR_BADFORMAT instead of being allocated.
constexpr uint32_t kMaxFormatBytes = 1 << 20;
// strl lists past this count are skipped rather than refused, so the file still opens with its
// first streams.
constexpr size_t kMaxStreams = 100;  // two decimal digits name a stream's chunks

// Reads at most 56 bytes; a shorter avih leaves the rest of the zeroed buffer at zero. The frame
// time in microseconds becomes scale over a rate of 1000000: 40000 gives dwScale 40000 and dwRate
// 1000000, i.e. 25 frames per second, and a zero time gives rate 0.
void readMainHeader(const files::File& file, const ChunkAt& chunk, AVIFILEINFOA& main) {
  uint8_t header[56] = {};
  file.readUpTo(chunk.data, header, size_t(std::min<uint64_t>(56, chunk.end - chunk.data)));
  const uint32_t microseconds = bytes::Le32(header);
  main.dwMaxBytesPerSec = bytes::Le32(header + 4);
  main.dwFlags = bytes::Le32(header + 12);
  main.dwLength = bytes::Le32(header + 16);
  main.dwStreams = bytes::Le32(header + 24);
  main.dwSuggestedBufferSize = bytes::Le32(header + 28);
  main.dwWidth = bytes::Le32(header + 32);
  main.dwHeight = bytes::Le32(header + 36);
  main.dwScale = microseconds;
  main.dwRate = microseconds ? 1000000 : 0;
}

// Reads at most 64 bytes into a zeroed buffer, so fields beyond a short chunk read as zero.
void readStreamHeader(const files::File& file, const ChunkAt& chunk, AVISTREAMINFOA& info) {
  uint8_t h[64] = {};
  const size_t bytes = size_t(std::min<uint64_t>(64, chunk.end - chunk.data));
  file.readUpTo(chunk.data, h, bytes);
  info.fccType = bytes::Le32(h);
  info.fccHandler = bytes::Le32(h + 4);
  info.dwFlags = bytes::Le32(h + 8);
  info.wPriority = bytes::Le16(h + 12);
  info.wLanguage = bytes::Le16(h + 14);
  info.dwInitialFrames = bytes::Le32(h + 16);
  info.dwScale = bytes::Le32(h + 20);
  info.dwRate = bytes::Le32(h + 24);
  info.dwStart = bytes::Le32(h + 28);
  info.dwLength = bytes::Le32(h + 32);
  info.dwSuggestedBufferSize = bytes::Le32(h + 36);
  info.dwQuality = bytes::Le32(h + 40);
  info.dwSampleSize = bytes::Le32(h + 44);
  // A full 64-byte header holds the frame rectangle as four 32-bit values. A shorter one, such as
  // the 56-byte form the writer produces, holds four signed 16-bit values at offsets 48 to 54; the
  // int16_t cast keeps their sign.
  if (bytes >= 64) {
    info.rcFrame = {int32_t(bytes::Le32(h + 48)), int32_t(bytes::Le32(h + 52)),
                    int32_t(bytes::Le32(h + 56)), int32_t(bytes::Le32(h + 60))};
  } else {
    info.rcFrame = {int16_t(bytes::Le16(h + 48)), int16_t(bytes::Le16(h + 50)),
                    int16_t(bytes::Le16(h + 52)), int16_t(bytes::Le16(h + 54))};
  }
}

// Walks the strl subchunks after the list's 4-byte type. Returning false from the callback stops
// the walk with the error left in result. A repeated strh or strf overwrites the earlier one. For
// indx only its range is recorded, for buildIndexes.
HRESULT readStreamList(const files::File& file, const ChunkAt& list, StreamTrack& track,
                       IndexSources::Range& superIndex) {
  HRESULT result = AVIERR_OK;
  bool hasHeader = false;
  walkChunks(file, list.data + 4, list.end, [&](const ChunkAt& chunk) {
    if (chunk.id == bytes::FourCC("strh")) {
      readStreamHeader(file, chunk, track.info);
      hasHeader = true;
    } else if (chunk.id == bytes::FourCC("strf")) {
      const uint64_t bytes = chunk.end - chunk.data;
      if (bytes > kMaxFormatBytes) {
        result = AVIERR_BADFORMAT;
        return false;
      }
      track.format.resize(size_t(bytes));
      if (!file.readAt(chunk.data, track.format.data(), track.format.size())) {
        result = AVIERR_FILEREAD;
        return false;
      }
    } else if (chunk.id == bytes::FourCC("strn")) {
      const size_t bytes = size_t(std::min<uint64_t>(63, chunk.end - chunk.data));
      file.readUpTo(chunk.data, track.info.szName, bytes);
      // Forcing the last byte to zero keeps a name of 63 bytes or more terminated inside the
      // array.
      track.info.szName[63] = 0;
    } else if (chunk.id == bytes::FourCC("indx")) {
      superIndex = {chunk.data, chunk.end};
    }
    return true;
  });
  // A stream list without strh is refused, even when its other chunks were read.
  if (result == AVIERR_OK && !hasHeader) result = AVIERR_BADFORMAT;
  return result;
}

}  // namespace

HRESULT parseAvi(const files::File& file, ParsedAvi& parsed) {
  // An unknown size counts as 0; riffEnd then clamps to 0, nothing is walked, and the missing main
  // header yields AVIERR_BADFORMAT.
  const uint64_t fileSize = file.size().value_or(0);
  uint8_t riff[12];
  if (!file.readAt(0, riff, 12) || bytes::Le32(riff) != kRiff ||
      bytes::Le32(riff + 8) != bytes::FourCC("AVI "))
    return AVIERR_BADFORMAT;
  // The RIFF size field excludes the 8-byte chunk header: a size of 1000 gives riffEnd 1008.
  uint64_t riffEnd = 8 + uint64_t(bytes::Le32(riff + 4));
  // A writer that stopped early leaves the size short or zero: the file's end then counts.
  if (riffEnd < 12 || riffEnd > fileSize) riffEnd = fileSize;

  IndexSources sources;
  HRESULT result = AVIERR_OK;
  bool hasMainHeader = false;
  walkChunks(file, 12, riffEnd, [&](const ChunkAt& chunk) {
    if (chunk.id == kList && chunk.listType == bytes::FourCC("hdrl")) {
      walkChunks(file, chunk.data + 4, chunk.end, [&](const ChunkAt& inner) {
        if (inner.id == bytes::FourCC("avih")) {
          readMainHeader(file, inner, parsed.main);
          hasMainHeader = true;
        } else if (inner.id == kList && inner.listType == bytes::FourCC("strl")) {
          // Returning true skips this stream list but keeps walking.
          if (parsed.streams.size() >= kMaxStreams) return true;
          StreamTrack track;
          IndexSources::Range superIndex;
          result = readStreamList(file, inner, track, superIndex);
          if (result != AVIERR_OK) return false;
          parsed.streams.push_back(std::move(track));
          // superIndexes is pushed together with streams, so entry i always belongs to stream i.
          sources.superIndexes.push_back(superIndex);
        }
        return true;
      });
    } else if (chunk.id == kList && chunk.listType == bytes::FourCC("movi")) {
      // Only the first movi list's type offset is kept; idx1 offsets are counted from it.
      if (sources.moviLists.empty()) sources.firstMoviType = chunk.data;
      sources.moviLists.push_back({chunk.data + 4, chunk.end});
    } else if (chunk.id == bytes::FourCC("idx1")) {
      sources.hasIdx1 = true;
      sources.idx1 = {chunk.data, chunk.end};
    } else if (chunk.id != bytes::FourCC("JUNK")) {
      // The extra's size is stored in 32 bits.
      parsed.extras.push_back({chunk.id, chunk.data, uint32_t(chunk.end - chunk.data)});
    }
    // A failed stream list inside hdrl also stops this outer walk.
    return result == AVIERR_OK;
  });
  if (result != AVIERR_OK) return result;
  if (!hasMainHeader || parsed.streams.empty()) return AVIERR_BADFORMAT;

  // OpenDML extensions: further RIFF AVIX forms, each with a movi list.
  walkChunks(file, 8 + padded(riffEnd - 8), fileSize, [&](const ChunkAt& chunk) {
    // The scan stops at the first chunk after the first form that is not a RIFF form.
    if (chunk.id != kRiff) return false;
    walkChunks(file, chunk.data + 4, chunk.end, [&](const ChunkAt& inner) {
      if (inner.id == kList && inner.listType == bytes::FourCC("movi"))
        sources.moviLists.push_back({inner.data + 4, inner.end});
      return true;
    });
    return true;
  });

  buildIndexes(file, sources, parsed.streams);
  // The stream count in avih is replaced by the number of streams actually kept.
  parsed.main.dwStreams = uint32_t(parsed.streams.size());
  parsed.main.dwCaps = 1;  // can read
  // The first video stream's timing and length replace those derived from avih; without a video
  // stream, the avih values stay.
  for (const auto& track : parsed.streams) {
    if (track.info.fccType != streamtypeVIDEO) continue;
    parsed.main.dwScale = track.info.dwScale;
    parsed.main.dwRate = track.info.dwRate;
    parsed.main.dwLength = track.info.dwLength;
    break;
  }
  // At most size-1 bytes are copied, so the array's last byte is never written here.
  std::strncpy(parsed.main.szFileType, "AVI", sizeof parsed.main.szFileType - 1);
  return AVIERR_OK;
}

}  // namespace kpl::avi
