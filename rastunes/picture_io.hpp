#pragma once
// File access of the picture codecs: the zero-filling read buffer (a file that ends early
// reads as zero bytes), a buffered writer that remembers a failed write, and the limits that
// keep a hostile header from making the codecs allocate without bound.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kpl/files/byte_order.hpp"
#include "kpl/files/file.hpp"
#include "kpl/platform/blocks.hpp"
#include "kpl/support/frame24.hpp"
#include "kpl/support/refusal.hpp"

namespace kpl::rastunes {

// The codecs read and write their headers field by field, in the byte order of each format.
using bytes::Be16;
using bytes::Be32;
using bytes::Le16;
using bytes::PutBe16;
using bytes::PutBe32;
using bytes::PutLe16;
using files::File;

// The largest 24-bit frame a loader makes: a header promising more fails before anything
// large is allocated.
inline constexpr uint64_t kMaxFrameBytes = uint64_t{1} << 30;
bool FrameFits(int64_t width, int64_t height);
// The same, with the reason a size does not fit.
Outcome FrameFitsOrWhy(int64_t width, int64_t height);
// A side a header field must hold: refused as "width 70000 exceeds 65535".
Outcome SideAtMost(const char* side, int64_t value, int64_t most);

// "1 bit", "24 bits": a count and its unit, for the reasons a reader gives.
std::string Counted(int64_t count, const char* unit);

// The file to read or to write, or the system's reason it could not be opened or created.
Refusable<File> OpenToRead(const char* path);
Refusable<File> CreateToWrite(const char* path);
// The refusal of a file whose data could not be read or written in full.
Refusal ReadFailure();
Refusal WriteFailure();
Refusal NoMemoryFor(int64_t width, int64_t height);

// The size a picture header promises.
struct PictureSize {
  int32_t width;
  int32_t height;
};

// How far a picture read went through its file's byte stream, the zeros served past the end
// included: the decoders fill what follows the end of a file instead of decoding its zeros,
// and this shows it.
struct StreamWork {
  uint64_t bytes = 0;
};

// Reads a file through an 8192-byte buffer: each refill zeroes the buffer, reads what the
// file still holds and serves the whole buffer, so reading past the end yields zeros.
class ZeroFillReader {
 public:
  static constexpr size_t kBufferBytes = 8192;
  static constexpr size_t kDirectBytes = 2048;  // reads this large skip the buffer
  explicit ZeroFillReader(int fd) : fd_(fd) {}

  // True once every byte the file holds has been served: all that follows is zeros.
  bool exhausted() {
    if (position_ == kBufferBytes && !atEnd_) refill();
    return position_ >= valid_;
  }
  // The bytes served so far, zeros past the end included.
  uint64_t offset() const { return end_ - (kBufferBytes - position_); }

  // The bytes buffered and not yet served, and where they start: a decoder may take them
  // directly, then advance past what it used.
  size_t buffered() const { return kBufferBytes - position_; }
  const uint8_t* cursor() const { return buffer_.data() + position_; }
  void advance(size_t bytes) { position_ += bytes; }

  uint8_t next() {
    if (position_ == kBufferBytes) refill();
    return buffer_[position_++];
  }
  void read(uint8_t* out, size_t bytes) {
    if (bytes <= kBufferBytes - position_) {  // the common case: all of it is buffered
      std::memcpy(out, buffer_.data() + position_, bytes);
      position_ += bytes;
      return;
    }
    readAcross(out, bytes);
  }
  void skip(uint64_t bytes);
  // Reads `count` rows of `bytes` each as read() would, the first to `first` and each next one
  // `step` bytes further, in few system calls.
  void readRows(uint8_t* first, ptrdiff_t step, size_t bytes, size_t count);
  // True after a read error (not after the end of the file, which reads as zeros).
  bool failed() const { return failed_; }

 private:
  void refill();
  void readAcross(uint8_t* out, size_t bytes);
  // Reads until `bytes` are in, the file ends or a read fails; the bytes read.
  size_t readUpTo(uint8_t* out, size_t bytes);
  // The same with `step` making each read (see files::TransferAll); nothing once the end or a
  // failure was met.
  template <class Step>
  size_t readAll(size_t bytes, Step step);
  int fd_;
  std::array<uint8_t, kBufferBytes> buffer_{};
  size_t position_ = kBufferBytes;
  size_t valid_ = 0;  // the buffer's bytes that came from the file
  uint64_t end_ = 0;  // the stream offset just past the buffer
  bool atEnd_ = false;
  bool failed_ = false;
};

// The 24-bit frame a picture read hands out, decoded in place: the bitmap header, the rows
// bottom-up with their padding zeroed, and 4 spare bytes after them: the PCX and Targa
// readers have always handed out frames of that size (made from bitmaps, which add them).
class HandedFrame {
 public:
  HandedFrame(int32_t width, int32_t height) {
    if (width > 0 && height > 0)
      frame_.emplace(width, height, FrameContents::kWrittenByCaller, kSpareBytes);
  }
  explicit operator bool() const { return frame_ && *frame_; }
  // Row y counted from the top.
  uint8_t* row(int32_t y) const { return frame_->row(y); }
  // The frame, once `in` read its picture without a failure.
  Refusable<uint32_t> release(const ZeroFillReader& in);

 private:
  static constexpr uint32_t kSpareBytes = 4;
  std::optional<OutputFrame24> frame_;
};

// Sets `count` pixels of blue, green, red to `pixel`.
void FillPixels(uint8_t* out, size_t count, const uint8_t* pixel);

// Sets the `width` pixels of `rows` rows to `pixel`; row(i) is the first byte of row i.
template <class RowAt>
void FillRows(RowAt row, size_t rows, size_t width, const uint8_t* pixel) {
  if (rows == 0) return;
  uint8_t* const first = row(size_t{0});
  FillPixels(first, width, pixel);
  for (size_t i = 1; i < rows; ++i)
    std::memcpy(row(i), first, 3 * width);
}

// Collects output and writes it in large pieces; remembers the first failure.
class BufferedWriter {
 public:
  explicit BufferedWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
  void put(uint8_t byte) {
    if (buffer_.size() == kBufferBytes) flush();
    buffer_.push_back(byte);
  }
  void write(const void* data, size_t bytes);
  // Writes `count` rows of `bytes` each, the first at `first` and each next one `step` bytes
  // further (a negative step walks a bottom-up picture from its top), without copying them.
  void writeRows(const uint8_t* first, ptrdiff_t step, size_t bytes, size_t count);
  // Writes what is buffered; false if any write failed.
  bool flush();

 private:
  static constexpr size_t kBufferBytes = 1 << 16;
  int fd_;
  std::vector<uint8_t> buffer_;
  bool failed_ = false;
};

}  // namespace kpl::rastunes
