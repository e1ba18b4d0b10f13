/*
 * Supplies the picture codecs' size limits, refusal messages, a zero-filling reader and a
 * buffering writer. ZeroFillReader zeroes its buffer before each refill, so input past the end of
 * the file arrives as zeros. Its end_ grows by whole buffers or whole direct reads, so offset()
 * counts those zeros too. Large reads and row batches bypass the buffer only once it is drained,
 * which keeps the file's order. BufferedWriter flushes before each writev batch; after a failed
 * write it discards output and reports false.
 */
#include "picture_io.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "kpl/platform/memory.h"
#include "kpl/support/dib_lib.hpp"

namespace kpl::rastunes {

bool FrameFits(int64_t width, int64_t height) {
  return width > 0 && height > 0 &&
         kBitmapHeaderBytes + RowBytes24(width) * uint64_t(height) <= kMaxFrameBytes;
}

Outcome FrameFitsOrWhy(int64_t width, int64_t height) {
  // Empty sizes are reported as empty here; FrameFits alone would only say they exceed the frame.
  if (width <= 0 || height <= 0)
    return Refusal{"a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels holds none"};
  if (!FrameFits(width, height))
    return Refusal{"a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels exceeds the largest frame (1 GiB)"};
  return Done{};
}

Outcome SideAtMost(const char* side, int64_t value, int64_t most) {
  if (value > most)
    return Refusal{std::string(side) + " " + std::to_string(value) + " exceeds " +
                   std::to_string(most)};
  return Done{};
}

std::string Counted(int64_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

Refusable<File> OpenToRead(const char* path) {
  if (!path) return Refusal{"no file name"};
  File file = File::OpenForReading(path);
  if (!file) return Refusal{std::string("cannot be opened: ") + std::strerror(errno)};
  return file;
}

Refusable<File> CreateToWrite(const char* path) {
  if (!path) return Refusal{"no file name"};
  File file = File::Create(path);
  if (!file) return Refusal{std::string("cannot be created: ") + std::strerror(errno)};
  return file;
}

Refusal ReadFailure() {
  return Refusal{"the file could not be read"};
}

Refusal NoMemoryFor(int64_t width, int64_t height) {
  return Refusal{"no memory for a picture of " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels"};
}

Refusable<uint32_t> HandedFrame::release(const ZeroFillReader& in) {
  // A read error refuses the picture even though the frame was decoded; reaching the end of the
  // file does not, since that reads as zeros.
  if (in.failed()) return ReadFailure();
  return frame_->release();
}

Refusal WriteFailure() {
  return Refusal{"the file could not be written in full"};
}

template <class Step>
size_t ZeroFillReader::readAll(size_t bytes, Step step) {
  // After the end or a failure, later reads get nothing and callers zero-fill what they asked for.
  if (atEnd_ || failed_) return 0;
  const files::Transfer t = files::TransferAll(bytes, step);
  failed_ = t.failed;
  atEnd_ = t.done < bytes;
  return t.done;
}

size_t ZeroFillReader::readUpTo(uint8_t* out, size_t bytes) {
  return readAll(bytes, [&](size_t done) { return ::read(fd_, out + done, bytes - done); });
}

void ZeroFillReader::refill() {
  buffer_.fill(0);
  position_ = 0;
  // end_ grows by the whole buffer, not by valid_, so offset() counts zeros served past the end.
  end_ += kBufferBytes;
  valid_ = readUpTo(buffer_.data(), kBufferBytes);
}

void ZeroFillReader::readAcross(uint8_t* out, size_t bytes) {
  const size_t buffered = kBufferBytes - position_;
  std::memcpy(out, buffer_.data() + position_, buffered);
  position_ = kBufferBytes;
  out += buffered;
  bytes -= buffered;
  // Example: at position 8000 a 3000-byte read takes 192 buffered bytes and leaves 2808, at least
  // kDirectBytes, so it is read directly; a 2000-byte read leaves 1808 and goes through a refill.
  if (bytes < kDirectBytes) {
    refill();
    std::memcpy(out, buffer_.data(), bytes);
    position_ = bytes;
    return;
  }
  // Large reads go straight to the caller, zero-filled past the end as a refill would serve
  // them; the file is read in the same order either way.
  const size_t filled = readUpTo(out, bytes);
  std::memset(out + filled, 0, bytes - filled);
  end_ += bytes;
}

void ZeroFillReader::readRows(uint8_t* first, ptrdiff_t step, size_t bytes, size_t count) {
  // Rows that start inside the buffer are served from it.
  while (count > 0 && position_ != kBufferBytes) {
    read(first, bytes);
    first += step;
    --count;
  }
  constexpr size_t kBatch = 512;
  iovec parts[kBatch];
  // readv starts only when the buffer is exactly drained, so no buffered byte is skipped.
  while (count > 0) {
    const size_t n = std::min(count, kBatch);
    for (size_t i = 0; i < n; ++i)
      parts[i] = {first + ptrdiff_t(i) * step, bytes};
    const size_t wanted = n * bytes;
    const size_t filled = readAll(wanted, [&](size_t done) {
      // Continue where a short read stopped: skip the rows already complete.
      const size_t row = done / bytes, into = done % bytes;
      // Example: rows of 100 bytes with 250 done resume at row 2, 50 bytes in, for its last 50
      // bytes.
      parts[row].iov_base = first + ptrdiff_t(row) * step + ptrdiff_t(into);
      parts[row].iov_len = bytes - into;
      return ::readv(fd_, parts + row, int(n - row));
    });
    // Past the end of the file the rows read as zeros.
    for (size_t at = filled; at < wanted;) {
      const size_t row = at / bytes, into = at % bytes;
      std::memset(first + ptrdiff_t(row) * step + ptrdiff_t(into), 0, bytes - into);
      at += bytes - into;
    }
    first += ptrdiff_t(n) * step;
    count -= n;
    // The whole batch counts, zeros included, as the buffered path would count it.
    end_ += wanted;
  }
}

void ZeroFillReader::skip(uint64_t bytes) {
  while (bytes > 0) {
    // Skipping past the end still refills, so offset() moves by the full skip.
    if (position_ == kBufferBytes) refill();
    const size_t n = size_t(std::min<uint64_t>(bytes, kBufferBytes - position_));
    position_ += n;
    bytes -= n;
  }
}

void FillPixels(uint8_t* out, size_t count, const uint8_t* pixel) {
  if (count == 0) return;
  if (pixel[0] == pixel[1] && pixel[1] == pixel[2]) {
    std::memset(out, pixel[0], 3 * count);
    return;
  }
  std::memcpy(out, pixel, 3);
  // Each copy doubles what is filled.
  for (size_t filled = 3, total = 3 * count; filled < total; filled *= 2)
    std::memcpy(out + filled, out, std::min(filled, total - filled));
}

void BufferedWriter::write(const void* data, size_t bytes) {
  const auto* d = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    // A failed flush still empties the buffer, so writing goes on but nothing more reaches the
    // file.
    if (buffer_.size() == kBufferBytes) flush();
    const size_t n = std::min(bytes, kBufferBytes - buffer_.size());
    buffer_.insert(buffer_.end(), d, d + n);
    d += n;
    bytes -= n;
  }
}

void BufferedWriter::writeRows(const uint8_t* first, ptrdiff_t step, size_t bytes, size_t count) {
  constexpr size_t kBatch = 256;
  iovec parts[kBatch];
  // Flushing first keeps earlier buffered output ahead of these rows and stops once any write
  // failed.
  while (count > 0 && flush()) {
    const size_t n = std::min(count, kBatch);
    for (size_t i = 0; i < n; ++i, first += step)
      parts[i] = {const_cast<uint8_t*>(first), bytes};
    ssize_t written = ::writev(fd_, parts, int(n));
    // An interrupted writev counts as writing nothing, so every row of the batch goes through the
    // buffer.
    if (written < 0 && errno == EINTR) written = 0;
    if (written < 0) {
      failed_ = true;
      return;
    }
    // Whatever a short write left goes through the buffer.
    size_t done = size_t(written);
    for (size_t i = 0; i < n; ++i) {
      // Example: rows of 100 bytes with 250 written skip rows 0 and 1, then buffer the last 50
      // bytes of row 2 and all later rows.
      const size_t skip = std::min(done, bytes);
      done -= skip;
      if (skip < bytes) write(static_cast<const uint8_t*>(parts[i].iov_base) + skip, bytes - skip);
    }
    count -= n;
  }
}

bool BufferedWriter::flush() {
  // After a failure nothing more is written, and the buffer is cleared either way.
  if (!failed_ && !files::WriteAll(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

}  // namespace kpl::rastunes
