#pragma once
// What the fuzz targets share: a scratch folder that is the store home of the run, the built
// modules loaded once as a host loads them, the input written to a file a module can open,
// every byte of a block read through, and checks that stop the run when a promise is broken.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "file_bytes.hpp"
#include "kpl/platform/blocks.hpp"
#include "kpl/platform/memory.h"
#include "module_loader.hpp"

namespace fuzz {

using Bytes = file_bytes::Bytes;

// A few hundred bytes can describe a frame up to a reader's cap, whose missing pixels decode as
// zeros: that only costs time. Like a host that refuses pictures beyond what it can show, the
// targets decode no frame larger than this.
inline constexpr int64_t kMaxDecodedPixels = int64_t{1} << 20;

// A broken promise is a finding: say which, then stop as a crash does.
inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The process's own scratch folder, removed when the process ends. It is also the store home,
// so that nothing a target does reaches the user's settings.
class Scratch {
 public:
  static const std::filesystem::path& Folder() {
    static const Scratch scratch;
    return scratch.folder_;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

 private:
  Scratch() {
    std::string pattern = (temporaryFolder() / "kpl-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    folder_ = pattern;
    setenv("KPL_HOME", folder_.c_str(), 1);
  }
  // The store flushes every change to disk; in memory that costs nothing, so the folder is
  // there unless TMPDIR names another place.
  static std::filesystem::path temporaryFolder() {
    std::error_code error;
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", error))
      return "/dev/shm";
    return std::filesystem::temp_directory_path();
  }

  std::filesystem::path folder_;
};

// The input as a file of the scratch folder, rewritten for every input.
class InputFile {
 public:
  InputFile(const uint8_t* data, size_t size, const char* name = "input")
      : path_(Scratch::Folder() / name) {
    file_bytes::WriteBytes(path_, Bytes(data, data + size));
  }
  const char* name() const { return path_.c_str(); }
  // The file name as the exports take it.
  char* argument() { return path_.data(); }

 private:
  std::string path_;
};

// A module as a host keeps it for a whole session: loaded, every type started, and every type
// ended before it is unloaded.
class StartedModule {
 public:
  explicit StartedModule(const std::string& path) : module_(path) {
    for (uint32_t type = 0; type < module_.piCount(); ++type)
      module_.piInit(type);
  }
  ~StartedModule() {
    for (uint32_t type = 0; type < module_.piCount(); ++type)
      module_.piDone(type);
  }
  StartedModule(const StartedModule&) = delete;
  StartedModule& operator=(const StartedModule&) = delete;

  kplhost::Module& get() { return module_; }

 private:
  kplhost::Module module_;
};

// The module NAME.kpl from the build's bin folder, started on first use.
inline kplhost::Module& LoadedModule(const std::string& file) {
  // The store home is set before a module starts, and outlives the modules, which may write
  // their settings when they are unloaded.
  Scratch::Folder();
  static std::map<std::string, std::unique_ptr<StartedModule>> loaded;
  std::unique_ptr<StartedModule>& module = loaded[file];
  if (!module) module = std::make_unique<StartedModule>(std::string(KPL_BIN_DIR) + "/" + file);
  return module->get();
}

// One instance of a type, freed at scope end.
class Instance {
 public:
  Instance(kplhost::Module& module, uint32_t type, uint32_t flags)
      : module_(module), type_(type), local_(module.piLocalInit(type, flags)) {}
  ~Instance() {
    if (local_) module_.piLocalDone(type_, local_);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  explicit operator bool() const { return local_ != 0; }
  uint32_t handle() const { return local_; }

 private:
  kplhost::Module& module_;
  uint32_t type_;
  uint32_t local_;
};

// The whole content of a block, every byte read; empty for a handle that is no block.
inline Bytes BlockContents(uint32_t handle) {
  const size_t size = GlobalSize(handle);
  if (size == 0) return {};
  kpl::BlockLock lock(handle);
  Require(bool(lock), "a live block can be locked");
  const auto* bytes = lock.as<const uint8_t>();
  return Bytes(bytes, bytes + size);
}

// Whether a block holds exactly `text` and its terminator, as a type's pattern block does.
inline bool HoldsText(const Bytes& block, std::string_view text) {
  return block.size() == text.size() + 1 && std::equal(text.begin(), text.end(), block.begin()) &&
         block.back() == 0;
}

// Blocks handed to the host, freed once each when the input is done.
class HostBlocks {
 public:
  HostBlocks() = default;
  ~HostBlocks() {
    for (const uint32_t handle : owned_)
      GlobalFree(handle);
  }
  HostBlocks(const HostBlocks&) = delete;
  HostBlocks& operator=(const HostBlocks&) = delete;

  void take(uint32_t handle) {
    if (handle) owned_.insert(handle);
  }

 private:
  std::set<uint32_t> owned_;
};

// A value that depends on every byte of the input, to pick positions the input does not state.
inline uint32_t InputHash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

}  // namespace fuzz
