// Multimedia file I/O: a read position over a file, and RIFF chunk navigation from it.
#include <cstring>
#include <exception>
#include <memory>

#include "kpl/files/byte_order.hpp"
#include "kpl/files/file.hpp"
#include "kpl/platform/avifile.h"
#include "riff_walk.hpp"

// The object behind an HMMIO handle. It holds the open file, the file's size taken at open, and
// the read position that mmioSeek, mmioDescend and mmioAscend move. It also keeps a read-ahead
// window.
struct MmioFile {
  kpl::files::File file;
  uint64_t size = 0;
  // May lie past `size`, since a seek may go up to kMaxPosition; reads from there return nothing.
  uint64_t position = 0;
  // One window of the file, so that the many small reads of a header walk do not each reach
  // the system.
  uint8_t window[4096];
  // The window holds the file bytes [windowStart, windowStart + windowBytes); a windowBytes of 0
  // means it holds nothing.
  uint64_t windowStart = 0;
  size_t windowBytes = 0;

  // Reads up to `bytes` bytes at `position` and advances the position by the count returned. The
  // count is first cut to what is left before `size`. Bytes the window covers are copied from it.
  // A remainder of at least a window's size is read straight into `out`, and a smaller one refills
  // the window first.
  size_t read(uint8_t* out, size_t bytes) {
    if (position >= size) return 0;
    if (bytes > size - position) bytes = size_t(size - position);
    size_t done = 0;
    while (done < bytes) {
      uint64_t at = position + done;
      if (at >= windowStart && at < windowStart + windowBytes) {
        size_t take = std::min(bytes - done, size_t(windowStart + windowBytes - at));
        std::memcpy(out + done, window + (at - windowStart), take);
        done += take;
      } else if (bytes - done >= sizeof window) {
        size_t got = file.readUpTo(at, out + done, bytes - done);
        done += got;
        break;
      } else {
        windowStart = at;
        windowBytes = file.readUpTo(at, window, sizeof window);
        // Nothing read at this point: end of file or failure, so the read returns the bytes it
        // already has.
        if (!windowBytes) break;
      }
    }
    position += done;
    return done;
  }
};

namespace {

// The largest position that mmioSeek's int32_t result can report; seeks and chunk steps refuse to
// go beyond it.
constexpr uint64_t kMaxPosition = 0x7FFFFFFF;

// Runs `call` and turns any exception into `failure`. The result takes failure's type, so the C
// entry points never throw.
template <class Call>
auto guarded(auto failure, Call&& call) noexcept -> decltype(failure) {
  try {
    return call();
  } catch (...) {
    return failure;
  }
}

}  // namespace

extern "C" {

HMMIO mmioOpenA(const char* fileName, void*, uint32_t) {
  return guarded(HMMIO(nullptr), [&]() -> HMMIO {
    auto file = kpl::files::File::OpenForReading(fileName, kpl::files::File::Kind::kRegularOnly);
    if (!file) return nullptr;
    auto mmio = std::make_unique<MmioFile>();
    // An unknown size counts as 0, so every read of that handle returns 0 bytes.
    mmio->size = file.size().value_or(0);
    mmio->file = std::move(file);
    return mmio.release();
  });
}

MMRESULT mmioClose(HMMIO file, uint32_t) {
  if (!file) return MMSYSERR_INVALHANDLE;
  std::unique_ptr<MmioFile> owned(file);
  return MMSYSERR_NOERROR;
}

int32_t mmioSeek(HMMIO file, int32_t offset, int32_t origin) {
  if (!file) return -1;
  // Any other origin gives base -1 and fails the seek.
  int64_t base = origin == SEEK_SET   ? 0
                 : origin == SEEK_CUR ? int64_t(file->position)
                 : origin == SEEK_END ? int64_t(file->size)
                                      : -1;
  if (base < 0) return -1;
  // For example, size 100 with SEEK_END and offset -8 gives 92.
  int64_t target = base + offset;
  if (target < 0 || uint64_t(target) > kMaxPosition) return -1;
  file->position = uint64_t(target);
  return int32_t(target);
}

int32_t mmioRead(HMMIO file, char* buffer, int32_t bytes) {
  if (!file || bytes < 0 || (!buffer && bytes > 0)) return -1;
  return guarded(int32_t(-1), [&] {
    return int32_t(file->read(reinterpret_cast<uint8_t*>(buffer), size_t(bytes)));
  });
}

MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, uint32_t flags) {
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  return guarded(MMRESULT(MMIOERR_CANNOTREAD), [&]() -> MMRESULT {
    const FOURCC wantedId = chunk->ckid;
    const FOURCC wantedType = chunk->fccType;
    uint64_t end = file->size;
    // Children are searched only within the parent's data. A parent with data at 12 and size 100
    // bounds the search at 112.
    if (parent) end = std::min(end, uint64_t(parent->dwDataOffset) + parent->cksize);
    // Every step moves at least one chunk header forward, so the walk ends at `end`.
    while (file->position + 8 <= end) {
      const uint64_t start = file->position;
      uint8_t header[12];
      if (file->read(header, 8) != 8) return MMIOERR_CHUNKNOTFOUND;
      MMCKINFO found;
      found.ckid = kpl::bytes::Le32(header);
      found.cksize = kpl::bytes::Le32(header + 4);
      // The data starts right after the 8-byte header; for RIFF and LIST chunks, the 4-byte form
      // type read next is the first part of that data.
      found.dwDataOffset = uint32_t(start + 8);
      const bool isForm = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
      if (isForm) {
        if (file->read(header + 8, 4) != 4) return MMIOERR_CHUNKNOTFOUND;
        found.fccType = kpl::bytes::Le32(header + 8);
      }
      bool matches = true;
      // With no find flag, the first chunk reached matches. On a match, the position stays after
      // the header (after the form type, for RIFF and LIST), ready to read the data or to descend
      // into it.
      if (flags & MMIO_FINDCHUNK)
        matches = found.ckid == wantedId;
      else if (flags & MMIO_FINDRIFF)
        matches = found.ckid == FOURCC_RIFF && (!wantedType || found.fccType == wantedType);
      else if (flags & MMIO_FINDLIST)
        matches = found.ckid == FOURCC_LIST && (!wantedType || found.fccType == wantedType);
      if (matches) {
        *chunk = found;
        return MMSYSERR_NOERROR;
      }
      // The next header follows this chunk's data at its padded length; the walk moves there.
      const uint64_t next = start + 8 + kpl::avi::padded(found.cksize);
      if (next > kMaxPosition) return MMIOERR_CHUNKNOTFOUND;
      file->position = next;
    }
    return MMIOERR_CHUNKNOTFOUND;
  });
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, uint32_t) {
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  // Moves to the end of the chunk's padded data, where the next sibling header would be, whatever
  // the current position.
  const uint64_t next = uint64_t(chunk->dwDataOffset) + kpl::avi::padded(chunk->cksize);
  if (next > kMaxPosition) return MMIOERR_CANNOTSEEK;
  file->position = next;
  return MMSYSERR_NOERROR;
}

}  // extern "C"
