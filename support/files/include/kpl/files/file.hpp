#pragma once
// One open file, read and written at explicit 64-bit offsets and closed when the object goes,
// and the one loop that repeats a read or write until all of it is done.
#include <sys/types.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kpl::files {

// What a repeated transfer did: the bytes done, and whether a failure (not the end of the
// file) stopped it.
struct Transfer {
  size_t done = 0;
  bool failed = false;
};

// Calls `step(done)` (one read or write of what is left after `done` bytes, answering the
// system call's result) until `bytes` are done, a call answers 0 (the end of the file) or a
// failure; a call interrupted by a signal is repeated.
template <class Step>
Transfer TransferAll(size_t bytes, Step step) {
  Transfer t;
  while (t.done < bytes) {
    const ssize_t n = step(t.done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) t.failed = true;
    if (n <= 0) break;
    t.done += size_t(n);
  }
  return t;
}

// Reads up to `bytes` at `offset` of an open descriptor, stopping at the end of the file or a
// failure; the bytes read.
size_t ReadUpTo(int descriptor, uint64_t offset, void* out, size_t bytes);
// Writes all `bytes` at the descriptor's position; false on a failure.
bool WriteAll(int descriptor, const void* data, size_t bytes);

class File {
 public:
  // Which files an open for reading takes.
  enum class Kind { kAny, kRegularOnly };

  // An unopened file: false, every read and write fails.
  File() = default;
  // Opens for reading; an unopened file when that fails (or, asked for a regular file, when
  // the name is something else).
  static File OpenForReading(const char* path, Kind kind = Kind::kAny);
  // Creates the file for reading and writing, replacing one that exists.
  static File Create(const char* path, unsigned permissions = 0644);
  // Takes over an open descriptor (a negative one gives an unopened file).
  static File Adopt(int descriptor) { return File(descriptor); }

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  explicit operator bool() const { return descriptor_ >= 0; }
  int descriptor() const { return descriptor_; }
  // Gives the descriptor up without closing it: the caller closes it.
  int release();

  // The size of a regular file; none for anything else.
  std::optional<uint64_t> size() const;
  // Reads exactly `bytes` at `offset`; false when the file holds fewer.
  bool readAt(uint64_t offset, void* out, size_t bytes) const;
  // Reads up to `bytes` at `offset`, stopping at the end of the file or a failure; the bytes
  // read.
  size_t readUpTo(uint64_t offset, void* out, size_t bytes) const {
    return ReadUpTo(descriptor_, offset, out, bytes);
  }
  // Writes the pieces one after the other from `offset`, all or failure.
  bool writeAt(uint64_t offset, std::span<const std::span<const uint8_t>> pieces);
  bool writeAt(uint64_t offset, const void* data, size_t bytes);
  // Closes now; false when there was nothing open or the close reports a failure.
  bool close();

 private:
  explicit File(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace kpl::files
