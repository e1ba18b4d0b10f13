/*
 * Wraps a POSIX file descriptor in a move-only File that owns it, closing it on destruction, on
 * move-assignment and on close(). Reads and writes at an offset pass TransferAll a step that is
 * given the bytes done so far, and use its done count as their result; the descriptor is cleared
 * to -1 once it is given up.
 */
#include "kpl/files/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace kpl::files {

// Answers TransferAll's done count, which can be less than `bytes`; readAt treats anything short
// as failure.
size_t ReadUpTo(int descriptor, uint64_t offset, void* out, size_t bytes) {
  auto* o = static_cast<uint8_t*>(out);
  return TransferAll(bytes,
                     [&](size_t done) -> ssize_t {
                       // Offsets beyond what off_t holds are past any end.
                       if (offset + done > uint64_t(INT64_MAX)) return 0;
                       return ::pread(descriptor, o + done, bytes - done, off_t(offset + done));
                     })
      .done;
}

bool WriteAll(int descriptor, const void* data, size_t bytes) {
  const auto* d = static_cast<const uint8_t*>(data);
  return TransferAll(bytes, [&](size_t done) {
           return ::write(descriptor, d + done, bytes - done);
         }).done == bytes;
}

File File::OpenForReading(const char* path, Kind kind) {
  if (!path) return File();
  File file(::open(path, O_RDONLY | O_CLOEXEC));
  // size() is empty only for a non-regular file or a failed fstat, so an empty regular file is
  // still kept; a rejected file is closed when `file` goes out of scope.
  if (file && kind == Kind::kRegularOnly && !file.size()) return File();
  return file;
}

File File::Create(const char* path, unsigned permissions) {
  if (!path) return File();
  // O_TRUNC empties an existing file; `permissions` applies only when the file is newly created.
  return File(::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode_t(permissions)));
}

File::File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check, self-assignment would close the descriptor and then take back -1.
  if (this != &other) {
    close();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

File::~File() {
  close();
}

// The caller owns the descriptor afterwards; the destructor no longer closes it.
int File::release() {
  return std::exchange(descriptor_, -1);
}

std::optional<uint64_t> File::size() const {
  struct stat status {};
  if (descriptor_ < 0 || ::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  return uint64_t(status.st_size);
}

bool File::readAt(uint64_t offset, void* out, size_t bytes) const {
  return readUpTo(offset, out, bytes) == bytes;
}

bool File::writeAt(uint64_t offset, std::span<const std::span<const uint8_t>> pieces) {
  std::vector<iovec> vectors;
  vectors.reserve(pieces.size());
  size_t total = 0;
  for (auto piece : pieces)
    if (!piece.empty()) {
      vectors.push_back({const_cast<uint8_t*>(piece.data()), piece.size()});
      total += piece.size();
    }
  // Each call starts where the last one stopped: pieces written in full are passed over and
  // the first one left is cut to what it still holds.
  size_t first = 0, accounted = 0;
  auto step = [&](size_t done) -> ssize_t {
    // Example: pieces of 4 and 6 bytes, 7 done: the first is skipped, the second cut to its last
    // 3, written at offset + 7.
    for (size_t advance = done - accounted; advance > 0;) {
      iovec& piece = vectors[first];
      if (advance >= piece.iov_len) {
        advance -= piece.iov_len;
        ++first;
      } else {
        piece.iov_base = static_cast<uint8_t*>(piece.iov_base) + advance;
        piece.iov_len -= advance;
        advance = 0;
      }
    }
    accounted = done;
    return ::pwritev(descriptor_, vectors.data() + first, int(vectors.size() - first),
                     off_t(offset + done));
  };
  return TransferAll(total, step).done == total;
}

bool File::writeAt(uint64_t offset, const void* data, size_t bytes) {
  const std::span<const uint8_t> piece(static_cast<const uint8_t*>(data), bytes);
  return writeAt(offset, std::span(&piece, 1));
}

bool File::close() {
  const int descriptor = std::exchange(descriptor_, -1);
  // Clearing first makes a second close a no-op answering false.
  return descriptor >= 0 && ::close(descriptor) == 0;
}

}  // namespace kpl::files
