/*
 * Reads and replaces store files on POSIX, letting one writer at a time hold an exclusive flock on
 * a sibling ".lock" file. LockedFile::Acquire creates the folder chain, opens the lock file and
 * waits for the lock, which lasts as long as the object holds its descriptor. replace writes the
 * new text to a uniquely named temporary file in the same folder, syncs it and renames it over the
 * target, so a reader sees either the old or the new whole file. setAside renames the current file
 * away under a time-stamped name.
 */
#include "locked_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

namespace kpl::platform {
namespace {

// The folder part of a path: "a/b" gives "a", "b" gives ".", "/b" gives "/".
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Reads from an open descriptor, from its start, up to the store's limit.
FileText readDescriptor(int descriptor) {
  FileText result;
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return {ReadStatus::kFailed, {}};
  // The size is checked before reading and again as the text grows, since the file may grow after
  // fstat.
  if (!FitsStoreFile(size_t(info.st_size))) return {ReadStatus::kTooLarge, {}};
  result.status = ReadStatus::kRead;
  char chunk[65536];
  off_t offset = 0;
  for (;;) {
    // pread reads at an explicit offset, so an EINTR retry repeats the same offset.
    const ssize_t got = pread(descriptor, chunk, sizeof chunk, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {ReadStatus::kFailed, {}};
    }
    if (got == 0) break;
    result.text.append(chunk, size_t(got));
    offset += got;
    if (!FitsStoreFile(result.text.size())) return {ReadStatus::kTooLarge, {}};
  }
  return result;
}

bool writeAll(int descriptor, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    // write may accept fewer bytes than asked; the loop resumes after what was written.
    const ssize_t put = write(descriptor, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(put);
  }
  return true;
}

void syncFolder(const std::string& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  // Syncing the folder makes a rename in it durable; failures here are ignored.
  fsync(descriptor);
  close(descriptor);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How the temporary files of a writer of `path` begin.
std::string temporaryPrefix(const std::string& path) {
  return path + ".tmp-";
}

// Temporary files of writers killed between creating and renaming them. Called under the lock,
// when no other writer can be between the two.
void removeLeftovers(const std::string& path) {
  const std::string folder = folderOf(path), prefix = nameOf(temporaryPrefix(path));
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
  if (!listing) return;
  // Files are removed without regard to age, which is why this must run only while the lock is
  // held.
  while (const dirent* entry = readdir(listing.get()))
    if (std::string_view(entry->d_name).starts_with(prefix))
      unlink((folder + "/" + entry->d_name).c_str());
}

}  // namespace

bool MakeFolders(const std::string& folder) {
  struct stat info {};
  // An existing path counts as success only if it is a folder.
  if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::string parent = folderOf(folder);
  // Parents are made first; the recursion stops at "." or "/", whose folderOf is itself.
  if (parent != folder && !MakeFolders(parent)) return false;
  // EEXIST is accepted for a folder made meanwhile by another process.
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

FileText ReadStoreFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file is told apart from other open failures as kAbsent.
  if (descriptor < 0) return {errno == ENOENT ? ReadStatus::kAbsent : ReadStatus::kFailed, {}};
  FileText result = readDescriptor(descriptor);
  close(descriptor);
  return result;
}

std::optional<LockedFile> LockedFile::Acquire(const std::string& path) {
  if (!MakeFolders(folderOf(path))) return std::nullopt;
  // The lock is taken on a separate ".lock" file because replace swaps the data file for a new one
  // by rename.
  const int descriptor = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (descriptor < 0) return std::nullopt;
  int locked;
  // flock waits until the lock is free; an interrupted wait is retried.
  do
    locked = flock(descriptor, LOCK_EX);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(descriptor);
    return std::nullopt;
  }
  return LockedFile(path, descriptor);
}

LockedFile::~LockedFile() {
  if (descriptor_ >= 0) close(descriptor_);  // releases the lock
}

// The moved-from object is left with -1, so its destructor closes nothing and the lock stays with
// the new owner.
LockedFile::LockedFile(LockedFile&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

FileText LockedFile::read() const {
  FileText content = ReadStoreFile(path_);
  // Under the lock, a file that does not exist yet reads as empty.
  if (content.status == ReadStatus::kAbsent) return {ReadStatus::kRead, {}};
  return content;
}

bool LockedFile::replace(const std::string& text) const {
  removeLeftovers(path_);
  // A name of this writer's own, so that no two writers ever share one temporary file.
  std::string temporary = temporaryPrefix(path_) + "XXXXXX";
  // mkostemp replaces the XXXXXX with a unique suffix and creates the file.
  const int out = mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) return false;
  struct stat current {};
  // The new file keeps the permission bits of the file it replaces, or 0600 on a first write.
  const mode_t mode = stat(path_.c_str(), &current) == 0 ? (current.st_mode & 07777) : 0600;
  const bool written = fchmod(out, mode) == 0 && writeAll(out, text) && fsync(out) == 0;
  // close is checked as well, since a write error may surface only there; any failure removes the
  // temporary and leaves the old file in place.
  if (close(out) != 0 || !written || rename(temporary.c_str(), path_.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  syncFolder(folderOf(path_));
  return true;
}

std::string LockedFile::setAside(const std::string& suffix) const {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path_ + "." + suffix + "-" + stamp;
  // A name already taken gets -1, -2 and so on up to 999; past that nothing is renamed.
  for (int number = 0; number < 1000; ++number) {
    const std::string name = number == 0 ? base : base + "-" + std::to_string(number);
    struct stat existing {};
    if (stat(name.c_str(), &existing) == 0) continue;
    // An empty string means failure, whether the rename fails or no free name is found.
    if (rename(path_.c_str(), name.c_str()) != 0) return "";
    syncFolder(folderOf(path_));
    return name;
  }
  return "";
}

}  // namespace kpl::platform
