// The three ways to find a stream's chunks: OpenDML indexes (indx / ix##), the idx1 index, and,
// for files without either, the chunks of the movi lists themselves.
#include <algorithm>

#include "avi_parse.hpp"
#include "kpl/files/byte_order.hpp"
#include "riff_walk.hpp"

namespace kpl::avi {

namespace {

// The stream number of a chunk id "NNxx", or -1.
int streamOfChunk(uint32_t id) {
  // Ids are read little-endian, so the first character sits in the low byte. For "03dc", tens is 0
  // and ones is 3, giving stream 3.
  const int tens = int(id & 0xFF) - '0';
  const int ones = int((id >> 8) & 0xFF) - '0';
  if (tens < 0 || tens > 9 || ones < 0 || ones > 9) return -1;
  return tens * 10 + ones;
}

// Gathers index entries per stream, stops every reader once the total hits kMaxIndexEntries, and
// drops entries that point outside the file.
class EntrySink {
 public:
  EntrySink(uint64_t fileSize, size_t streams) : fileSize_(fileSize), entries_(streams) {}
  // False once the limit is reached.
  bool add(size_t stream, uint64_t offset, uint64_t size, bool key) {
    if (total_ >= kMaxIndexEntries) return false;
    // The check is written as size > fileSize_ - offset so that offset + size cannot overflow.
    // Skipped entries answer true, so reading goes on.
    if (stream >= entries_.size() || size > 0x7FFFFFFF || offset > fileSize_ ||
        size > fileSize_ - offset)
      return true;  // a chunk the file does not hold is left out
    entries_[stream].push_back({offset, uint32_t(size), key});
    ++total_;
    return true;
  }
  size_t total() const { return total_; }
  // entries_ was sized to the stream count, so every stream gets a list, possibly empty.
  void handTo(std::vector<StreamTrack>& streams) {
    for (size_t i = 0; i < streams.size(); ++i)
      streams[i].setIndex(std::move(entries_[i]));
  }

 private:
  uint64_t fileSize_;
  std::vector<std::vector<IndexEntry>> entries_;
  size_t total_ = 0;
};

// A standard index (ix## chunk or an indx holding chunks directly), from its 24-byte header on.
bool readStandardIndex(const files::File& file, uint64_t begin, uint64_t end, size_t stream,
                       EntrySink& sink) {
  uint8_t header[24];
  if (end < begin + 24 || !file.readAt(begin, header, 24)) return false;
  const unsigned longsPerEntry = bytes::Le16(header);
  // The header holds longs per entry at bytes 0 and 1, the index type at byte 3, the entry count
  // at bytes 4 to 7 and a 64-bit base offset at bytes 12 to 19. Only an index of chunks whose
  // entries hold at least an offset and a size is read.
  if (header[3] != 1 || longsPerEntry < 2) return false;  // AVI_INDEX_OF_CHUNKS
  const uint64_t base = bytes::Le64(header + 12);
  const uint64_t entryBytes = longsPerEntry * 4ull;
  // The declared count is capped by what fits between the header and the range's end, so a false
  // count cannot read past the range.
  const uint64_t count =
      std::min<uint64_t>(bytes::Le32(header + 4), (end - begin - 24) / entryBytes);
  std::vector<uint8_t> block;
  constexpr uint64_t kBlockEntries = 4096;
  // Entries are read 4096 at a time, which keeps the buffer small for large indexes.
  for (uint64_t done = 0; done < count;) {
    const uint64_t now = std::min(kBlockEntries, count - done);
    block.resize(size_t(now * entryBytes));
    if (!file.readAt(begin + 24 + done * entryBytes, block.data(), block.size())) return false;
    for (uint64_t i = 0; i < now; ++i) {
      const uint8_t* entry = block.data() + i * entryBytes;
      const uint32_t size = bytes::Le32(entry + 4);
      // The size's top bit marks a frame that is not a key frame. For example, 0x80001000 is 4096
      // bytes and not a key frame.
      if (!sink.add(stream, base + bytes::Le32(entry), size & 0x7FFFFFFF, !(size & 0x80000000)))
        return false;
    }
    done += now;
  }
  return true;
}

bool readSuperIndex(const files::File& file, const IndexSources::Range& range, size_t stream,
                    EntrySink& sink) {
  uint8_t header[24];
  if (range.end < range.begin + 24 || !file.readAt(range.begin, header, 24)) return false;
  // An indx that holds chunks directly is read as a standard index.
  if (header[3] == 1) return readStandardIndex(file, range.begin, range.end, stream, sink);
  if (header[3] != 0 || bytes::Le16(header) != 4) return false;  // AVI_INDEX_OF_INDEXES
  // A real super index names one standard index per gigabyte or so; more is hostile.
  constexpr uint64_t kMaxStandardIndexes = 1 << 16;
  // Each entry is 16 bytes, starting with the 64-bit file offset of an ix## chunk. The count is
  // the smallest of the declared count, what fits in the range, and 65536.
  const uint64_t count = std::min<uint64_t>(
      {bytes::Le32(header + 4), (range.end - range.begin - 24) / 16, kMaxStandardIndexes});
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t entry[16];
    if (!file.readAt(range.begin + 24 + i * 16, entry, 16)) return false;
    const uint64_t chunk = bytes::Le64(entry);
    uint8_t chunkHeader[8];
    if (!file.readAt(chunk, chunkHeader, 8)) return false;
    // The standard index runs from after its 8-byte chunk header to its declared end, clipped to
    // the file's size. An unknown size gives 0, so the read fails.
    const uint64_t end =
        std::min(chunk + 8 + bytes::Le32(chunkHeader + 4), file.size().value_or(0));
    if (!readStandardIndex(file, chunk + 8, end, stream, sink)) return false;
  }
  return true;
}

bool readIdx1(const files::File& file, const IndexSources& sources, EntrySink& sink) {
  // idx1 entries are 16 bytes: id, flags, offset and size.
  const uint64_t count = (sources.idx1.end - sources.idx1.begin) / 16;
  // Offsets count from the movi list's type, or, in some writers' files, from the file's start.
  int64_t base = -1;
  std::vector<uint8_t> block;
  constexpr uint64_t kBlockEntries = 4096;
  for (uint64_t done = 0; done < count;) {
    const uint64_t now = std::min(kBlockEntries, count - done);
    block.resize(size_t(now * 16));
    if (!file.readAt(sources.idx1.begin + done * 16, block.data(), block.size())) return false;
    for (uint64_t i = 0; i < now; ++i) {
      const uint8_t* entry = block.data() + i * 16;
      const uint32_t id = bytes::Le32(entry);
      const int stream = streamOfChunk(id);
      if (stream < 0) continue;
      const uint64_t offset = bytes::Le32(entry + 8);
      // The base is settled once, from the first entry with a stream id: the chunk id is looked
      // for relative to the movi list first, then at the absolute offset, and if neither matches
      // the base falls back to the movi list.
      if (base < 0) {
        uint8_t found[4];
        const uint64_t relative = sources.firstMoviType + offset;
        if (file.readAt(relative, found, 4) && bytes::Le32(found) == id)
          base = int64_t(sources.firstMoviType);
        else if (file.readAt(offset, found, 4) && bytes::Le32(found) == id)
          base = 0;
        else
          base = int64_t(sources.firstMoviType);
      }
      // The + 8 skips the chunk's own header so that the entry points at its data.
      if (!sink.add(size_t(stream), uint64_t(base) + offset + 8, bytes::Le32(entry + 12),
                    (bytes::Le32(entry + 4) & AVIIF_KEYFRAME) != 0))
        return false;
    }
    done += now;
  }
  return true;
}

void scanMovi(const files::File& file, const IndexSources& sources, EntrySink& sink) {
  bool full = false;
  // A LIST found in a movi list is walked one level down. Inside it, a nested LIST makes the
  // callback answer false, and `full` stops every walk once the sink refuses.
  auto visit = [&](const ChunkAt& chunk, auto& self) -> bool {
    if (chunk.id == kList) {
      walkChunks(file, chunk.data + 4, chunk.end,
                 [&](const ChunkAt& inner) { return inner.id != kList && self(inner, self); });
      return !full;
    }
    const int stream = streamOfChunk(chunk.id);
    // With no index to say otherwise, every chunk counts as a key frame.
    if (stream >= 0 && !sink.add(size_t(stream), chunk.data, chunk.size, true)) full = true;
    return !full;
  };
  for (const auto& movi : sources.moviLists) {
    walkChunks(file, movi.begin, movi.end,
               [&](const ChunkAt& chunk) { return visit(chunk, visit); });
    if (full) break;
  }
}

}  // namespace

void buildIndexes(const files::File& file, const IndexSources& sources,
                  std::vector<StreamTrack>& streams) {
  const uint64_t fileSize = file.size().value_or(0);
  // A stream with an empty range has no indx, and then the OpenDML path is skipped.
  const bool everyStreamHasIndx =
      std::all_of(sources.superIndexes.begin(), sources.superIndexes.end(),
                  [](const IndexSources::Range& range) { return range.end > range.begin; });
  if (everyStreamHasIndx) {
    EntrySink sink(fileSize, streams.size());
    bool complete = true;
    for (size_t i = 0; i < streams.size() && complete; ++i)
      complete = readSuperIndex(file, sources.superIndexes[i], i, sink);
    // The OpenDML entries are used only when every stream was read fully and at least one entry
    // was found. Otherwise a fresh sink is built, so partial entries never mix with idx1 ones.
    if (complete && sink.total()) return sink.handTo(streams);
  }
  if (sources.hasIdx1) {
    EntrySink sink(fileSize, streams.size());
    if (readIdx1(file, sources, sink) && sink.total()) return sink.handTo(streams);
  }
  // The last resort always hands over its lists, even empty ones.
  EntrySink sink(fileSize, streams.size());
  scanMovi(file, sources, sink);
  sink.handTo(streams);
}

}  // namespace kpl::avi
