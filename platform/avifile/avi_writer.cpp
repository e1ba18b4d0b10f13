/*
 * Writes an AVI 1.0 file in two phases. On the first sample, or at finish if no sample came,
 * startSamples reserves a header area rounded to 512 bytes. That area is sized from every stream's
 * format (at least kFormatAllowance each), the extras and a spare margin. writeSample then appends
 * each sample as a chunk at end_ and records an idx1 entry and the stream's largest chunk. Callers
 * use headersFit to check that a changed format or a new stream still fits the reserved area.
 * finish builds the hdrl list from the streams' current state, places extra chunks in the header
 * gap or after the index and fills the rest of the gap with JUNK. It then writes the RIFF and movi
 * headers, the idx1 index and the remaining extras.
 */
#include "avi_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "avi_objects.hpp"
#include "kpl/files/byte_order.hpp"
#include "riff_walk.hpp"

namespace kpl::avi {

namespace {

// Offsets in idx1 and the RIFF size are 32-bit: an AVI 1.0 file stays below 4 GiB.
constexpr uint64_t kMaxFileBytes = 0xFFFFFF00ull;
// Room for a stream's format not yet set when the first sample is written: a bitmap header
// with a full palette, more than any wave format needs.
constexpr size_t kFormatAllowance = 40 + 256 * 4;
// Room for extra data chunks (a comment, ...) and a stream added late.
constexpr size_t kSpareHeaderBytes = 4096;
// The avih flag written into every header, since finish always appends an idx1 index.
constexpr uint32_t kHasIndex = 0x10;

// Builds little-endian RIFF bytes in memory. open writes the id and a zero size and returns where
// the data starts; close patches that size with the data length, excluding any pad byte, then pads
// to an even total. For example, open at size 0 returns 8, and after 5 data bytes close writes
// size 5 and pads out to 14 bytes. Inner chunks must be closed before outer ones, and a pad byte
// counts toward the enclosing chunk's size.
class Bytes {
 public:
  void u16(uint32_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void raw(const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
  }
  // Starts a chunk; finish it with close(start).
  size_t open(uint32_t id) {
    u32(id);
    u32(0);
    return out.size();
  }
  void close(size_t start) {
    bytes::PutLe32(out.data() + start - 4, uint32_t(out.size() - start));
    if (out.size() & 1) out.push_back(0);
  }
  std::vector<uint8_t> out;

 private:
  void put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
      out.push_back(uint8_t(v >> (8 * i)));
  }
};

// Chunk ids are the stream number's last two decimal digits plus a type. Audio gets "wb". Video
// whose bitmap format has a biCompression (offset 16) of 0 gets "db", and everything else gets
// "dc". Stream 7 audio gives "07wb".
uint32_t chunkIdFor(const FileStream& stream) {
  const size_t n = stream.number();
  const char tens = char('0' + n / 10 % 10), ones = char('0' + n % 10);
  const auto& info = stream.track().info;
  const auto& format = stream.track().format;
  if (info.fccType == streamtypeAUDIO) return mmioFOURCC(tens, ones, 'w', 'b');
  if (info.fccType == streamtypeVIDEO && format.size() >= 20 &&
      bytes::Le32(format.data() + 16) == 0)
    return mmioFOURCC(tens, ones, 'd', 'b');
  return mmioFOURCC(tens, ones, 'd', 'c');
}

size_t streamListBytes(const FileStream& stream, size_t formatBytes) {
  size_t name = std::strlen(stream.track().info.szName);
  // Sums the strl list header (12), strh header and its 56 data bytes, the strf header and padded
  // format, and a strn chunk with the name and its terminator when a name is set.
  return 12 + 8 + 56 + 8 + padded(formatBytes) + (name ? 8 + padded(name + 1) : 0);
}

}  // namespace

// Before the first sample nothing is reserved, so anything fits. Otherwise the total counts the
// RIFF header and the hdrl and avih chunks, and the stream lists with stream changed's format
// replaced. A new stream adds a list with 64 bytes allowed for its name. The 8 extra bytes are the
// JUNK header that finish needs in front of moviList_.
bool AviWriter::headersFit(const std::vector<std::unique_ptr<FileStream>>& streams, size_t changed,
                           size_t formatBytes) const {
  if (!started_) return true;
  size_t bytes = 12 + 12 + 8 + 56;
  for (size_t i = 0; i < streams.size(); ++i)
    bytes += streamListBytes(*streams[i],
                             i == changed ? formatBytes : streams[i]->track().format.size());
  if (changed >= streams.size()) bytes += 12 + 8 + 56 + 8 + padded(formatBytes) + 8 + 64;
  return bytes + 8 <= moviList_;
}

void AviWriter::startSamples(const std::vector<std::unique_ptr<FileStream>>& streams) {
  // Example: one stream with a 40-byte format and no name needs 4184 + (12+8+56+8+1064) = 5332
  // bytes. That rounds up to moviList_ 5632, and the first chunk then goes at 5644, past the LIST
  // header and its "movi" type.
  size_t bytes = 12 + 12 + 8 + 56 + kSpareHeaderBytes;
  for (const auto& stream : streams)
    bytes += streamListBytes(*stream, std::max(stream->track().format.size(), kFormatAllowance));
  for (const auto& extra : extras_)
    bytes += 8 + padded(extra.data.size());
  moviList_ = (bytes + 511) / 512 * 512;
  end_ = moviList_ + 12;
  started_ = true;
}

HRESULT AviWriter::writeSample(FileStream& stream, const void* data, uint32_t bytes, bool key) {
  auto& streams = stream.file().streams;
  if (!started_) startSamples(streams);
  const uint64_t chunkBytes = 8 + padded(bytes);
  const uint64_t indexBytes = 8 + 16 * (index_.size() + 1);
  // The check counts the index grown by one entry and the pending extras, so finish can still
  // complete below the 32-bit limit. Nothing is written or recorded when it fails.
  if (end_ + chunkBytes + indexBytes + extraBytes_ > kMaxFileBytes) return AVIERR_FILEWRITE;

  uint8_t header[8];
  const uint32_t id = chunkIdFor(stream);
  bytes::PutLe32(header, id);
  bytes::PutLe32(header + 4, bytes);
  const uint8_t pad = 0;
  // The pad piece is 1 byte for an odd size and 0 otherwise, so the next chunk starts at an even
  // offset.
  const std::span<const uint8_t> pieces[] = {
      {header, 8}, {static_cast<const uint8_t*>(data), bytes}, {&pad, size_t(bytes & 1)}};
  if (!file_.writeAt(end_, pieces)) return AVIERR_FILEWRITE;

  // idx1 offsets count from the "movi" type at moviList_+8, so the first chunk, at moviList_+12,
  // gets offset 4. Nothing is recorded after a failed write, so the index and end_ only cover
  // chunks written to the file.
  index_.push_back({id, key ? AVIIF_KEYFRAME : 0u, uint32_t(end_ - (moviList_ + 8)), bytes});
  if (largestChunk_.size() <= stream.number()) largestChunk_.resize(stream.number() + 1);
  largestChunk_[stream.number()] = std::max(largestChunk_[stream.number()], bytes);
  // The track gets the absolute offset of the data, past the 8-byte chunk header.
  stream.track().append({end_ + 8, bytes, key});
  end_ += chunkBytes;
  return AVIERR_OK;
}

// Extras are copied and kept in memory until finish, capped at 16 MiB in total (AVIERR_MEMORY).
// Once samples have started, each one is also checked against the file size limit together with
// the current index.
HRESULT AviWriter::addExtra(uint32_t id, const void* data, uint32_t bytes) {
  if (extraBytes_ + 8 + padded(bytes) > (16u << 20)) return AVIERR_MEMORY;
  if (started_ && end_ + extraBytes_ + 8 + padded(bytes) + 8 + 16 * index_.size() > kMaxFileBytes)
    return AVIERR_FILEWRITE;
  auto* p = static_cast<const uint8_t*>(data);
  extras_.push_back({id, std::vector<uint8_t>(p, p + bytes)});
  extraBytes_ += 8 + padded(bytes);
  return AVIERR_OK;
}

// Builds the hdrl list from the streams' current headers and formats. The first video stream
// supplies the frame time, frame count and picture size.
std::vector<uint8_t> AviWriter::headerList(
    const std::vector<std::unique_ptr<FileStream>>& streams) const {
  const FileStream* video = nullptr;
  for (const auto& stream : streams)
    if (!video && stream->track().info.fccType == streamtypeVIDEO) video = stream.get();

  Bytes b;
  const size_t hdrl = b.open(kList);
  b.u32(bytes::FourCC("hdrl"));
  const size_t avih = b.open(bytes::FourCC("avih"));
  uint32_t microseconds = 0, width = 0, height = 0, frames = 0, largest = 0;
  double bytesPerSecond = 0;
  for (const auto& stream : streams) {
    const auto& info = stream->track().info;
    const uint32_t chunk =
        stream->number() < largestChunk_.size() ? largestChunk_[stream->number()] : 0;
    largest = std::max(largest, chunk);
    // Each stream adds its samples per second times the sample size, or for varying-size streams
    // its largest chunk. For example, scale 1, rate 25 and a largest chunk of 10000 add 250000
    // bytes per second.
    if (info.dwScale && info.dwRate) {
      const double perSecond = double(info.dwRate) / info.dwScale;
      bytesPerSecond += perSecond * (info.dwSampleSize ? info.dwSampleSize : chunk);
    }
  }
  if (video) {
    const auto& info = video->track().info;
    if (info.dwRate)
      microseconds = uint32_t(std::llround(1e6 * double(info.dwScale) / double(info.dwRate)));
    frames = info.dwLength;
    const auto& format = video->track().format;
    // With at least 12 format bytes, the size comes from the bitmap header's width and the
    // absolute height, since a top-down bitmap has a negative height. Otherwise it comes from the
    // frame rectangle.
    if (format.size() >= 12) {
      width = bytes::Le32(format.data() + 4);
      height = uint32_t(std::abs(int64_t(int32_t(bytes::Le32(format.data() + 8)))));
    } else {
      width = uint32_t(info.rcFrame.right - info.rcFrame.left);
      height = uint32_t(info.rcFrame.bottom - info.rcFrame.top);
    }
  }
  b.u32(microseconds);
  b.u32(uint32_t(std::min(bytesPerSecond, 4e9)));
  b.u32(0);  // padding granularity
  b.u32(kHasIndex);
  b.u32(frames);
  b.u32(0);  // initial frames
  b.u32(uint32_t(streams.size()));
  // The suggested buffer is the largest chunk plus its 8-byte header, or 0 before any sample.
  b.u32(largest ? largest + 8 : 0);
  b.u32(width);
  b.u32(height);
  // Four reserved zero words complete the 56-byte avih.
  for (int i = 0; i < 4; ++i)
    b.u32(0);
  b.close(avih);

  for (const auto& stream : streams) {
    const auto& info = stream->track().info;
    const size_t strl = b.open(kList);
    b.u32(bytes::FourCC("strl"));
    const size_t strh = b.open(bytes::FourCC("strh"));
    b.u32(info.fccType);
    b.u32(info.fccHandler);
    b.u32(info.dwFlags);
    b.u16(info.wPriority);
    b.u16(info.wLanguage);
    b.u32(info.dwInitialFrames);
    b.u32(info.dwScale);
    b.u32(info.dwRate);
    b.u32(info.dwStart);
    b.u32(info.dwLength);
    const uint32_t chunk =
        stream->number() < largestChunk_.size() ? largestChunk_[stream->number()] : 0;
    // The suggested buffer is never below the largest chunk actually written.
    b.u32(std::max(info.dwSuggestedBufferSize, chunk));
    b.u32(info.dwQuality);
    b.u32(info.dwSampleSize);
    // The rectangle is written as 16-bit values, giving the 56-byte strh that readStreamHeader
    // reads in its short form.
    b.u16(uint16_t(info.rcFrame.left));
    b.u16(uint16_t(info.rcFrame.top));
    b.u16(uint16_t(info.rcFrame.right));
    b.u16(uint16_t(info.rcFrame.bottom));
    b.close(strh);
    const size_t strf = b.open(bytes::FourCC("strf"));
    b.raw(stream->track().format.data(), stream->track().format.size());
    b.close(strf);
    if (size_t name = strnlen(info.szName, sizeof info.szName - 1)) {
      const size_t strn = b.open(bytes::FourCC("strn"));
      b.raw(info.szName, name);
      // Appending four zeros and dropping three leaves exactly one terminator after the name:
      // "abc" becomes 4 bytes, and close then pads them to an even length.
      b.u32(0);
      b.out.resize(b.out.size() - 3);
      b.close(strn);
    }
    b.close(strl);
  }
  b.close(hdrl);
  return std::move(b.out);
}

bool AviWriter::finish(const std::vector<std::unique_ptr<FileStream>>& streams) {
  // When no sample was written, this reserves the header area now so an empty file still gets the
  // same layout.
  if (!started_) startSamples(streams);
  std::vector<uint8_t> front = headerList(streams);
  const uint64_t room = moviList_ - 12;
  if (front.size() + 8 > room) return false;  // SetFormat and CreateStream keep this from happening

  // Extra chunks go after the headers while they fit there, the others after the index.
  std::vector<uint8_t> back;
  for (const auto& extra : extras_) {
    // Each extra is tested in turn and stays in front only if the JUNK header still fits after it.
    // A later small extra can still go in front after a large one went to the back.
    auto& into = front.size() + 8 + padded(extra.data.size()) + 8 <= room ? front : back;
    uint8_t header[8];
    bytes::PutLe32(header, extra.id);
    bytes::PutLe32(header + 4, uint32_t(extra.data.size()));
    into.insert(into.end(), header, header + 8);
    into.insert(into.end(), extra.data.begin(), extra.data.end());
    if (extra.data.size() & 1) into.push_back(0);
  }
  uint8_t junk[8];
  bytes::PutLe32(junk, bytes::FourCC("JUNK"));
  // JUNK covers the rest of the gap: room 5620 and front 300 give size 5312. The zero fill then
  // makes the movi header land exactly at moviList_.
  bytes::PutLe32(junk + 4, uint32_t(room - front.size() - 8));
  front.insert(front.end(), junk, junk + 8);
  front.resize(size_t(room), 0);

  // One 16-byte entry per chunk, in write order.
  std::vector<uint8_t> index(8 + 16 * index_.size());
  bytes::PutLe32(index.data(), bytes::FourCC("idx1"));
  bytes::PutLe32(index.data() + 4, uint32_t(16 * index_.size()));
  for (size_t i = 0; i < index_.size(); ++i) {
    uint8_t* entry = index.data() + 8 + 16 * i;
    bytes::PutLe32(entry, index_[i].id);
    bytes::PutLe32(entry + 4, index_[i].flags);
    bytes::PutLe32(entry + 8, index_[i].offset);
    bytes::PutLe32(entry + 12, index_[i].size);
  }
  // After the movi data come the index and then the extras that did not fit in front.
  const uint64_t fileEnd = end_ + index.size() + back.size();

  uint8_t riff[12], movi[12];
  bytes::PutLe32(riff, kRiff);
  // The RIFF size excludes its own 8-byte header; the movi list size counts its "movi" type and
  // all chunks up to end_.
  bytes::PutLe32(riff + 4, uint32_t(fileEnd - 8));
  bytes::PutLe32(riff + 8, bytes::FourCC("AVI "));
  bytes::PutLe32(movi, bytes::FourCC("LIST"));
  bytes::PutLe32(movi + 4, uint32_t(end_ - (moviList_ + 8)));
  bytes::PutLe32(movi + 8, bytes::FourCC("movi"));
  const std::span<const uint8_t> head[] = {{riff, 12}, {front.data(), front.size()}, {movi, 12}};
  const std::span<const uint8_t> tail[] = {{index.data(), index.size()},
                                           {back.data(), back.size()}};
  // head covers 12 + room + 12 bytes, ending at moviList_+12 where the first chunk starts; tail
  // goes at end_. Both writes must succeed.
  return file_.writeAt(0, head) && file_.writeAt(end_, tail);
}

}  // namespace kpl::avi
