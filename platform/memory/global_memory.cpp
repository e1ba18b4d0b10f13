// Global memory blocks in the process-wide handle table.
#include <memory>

#include "../common/handle_table.hpp"
#include "../common/never_destroyed.hpp"
#include "../common/recycled_storage.hpp"
#include "kpl/platform/memory.h"

namespace {

// A block's storage is owned by its StoragePtr, which is given the byte count so the storage goes
// back with the size it was taken at; `flags` keeps only the moveable, zero-init and share bits of
// the request, and `locks` is counted for moveable blocks only.
struct Block {
  kpl::platform::StoragePtr<std::byte> data;
  size_t bytes = 0;
  uint32_t flags = 0;
  uint32_t locks = 0;
};

// Multiples of 4 well above small integers, so counts and indexes passed by mistake are never
// mistaken for blocks.
kpl::platform::HandleTable<Block>& blocks() {
  static kpl::platform::NeverDestroyed<kpl::platform::HandleTable<Block>> table(0x10004, 4);
  return table.get();
}

}  // namespace

extern "C" {

uint32_t GlobalAlloc(uint32_t flags, size_t bytes) {
  // Too large a request answers 0, the same as a failed allocation, before any storage is taken.
  if (bytes > kMaxGlobalBlockBytes) return 0;
  void* raw = kpl::platform::AllocateStorage(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!raw) return 0;
  return blocks().add(
      Block{kpl::platform::StoragePtr<std::byte>(static_cast<std::byte*>(raw), {bytes}), bytes,
            flags & (GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE), 0});
}

void* GlobalLock(uint32_t handle) {
  return blocks().with(handle, [](Block* b) -> void* {
    if (!b) return nullptr;
    // A fixed block hands out its pointer without counting, so its lock count stays 0 and
    // GlobalUnlock on it answers 0.
    if (b->flags & GMEM_MOVEABLE) ++b->locks;
    return b->data.get();
  });
}

int32_t GlobalUnlock(uint32_t handle) {
  return blocks().with(handle, [](Block* b) -> int32_t {
    // Unlocking a block with no locks leaves the count at 0 and answers 0; otherwise it answers
    // the locks still held, e.g. two GlobalLock calls and then one unlock answer 1.
    if (!b || b->locks == 0) return 0;
    return static_cast<int32_t>(--b->locks);
  });
}

uint32_t GlobalFree(uint32_t handle) {
  // Answers 0 when the block was removed, and the handle itself when it names no block;
  // outstanding locks do not keep the block alive.
  return blocks().take(handle) ? 0 : handle;
}

size_t GlobalSize(uint32_t handle) {
  return blocks().with(handle, [](const Block* b) -> size_t { return b ? b->bytes : 0; });
}

uint32_t GlobalFlags(uint32_t handle) {
  return blocks().with(handle, [](const Block* b) -> uint32_t { return b ? b->flags : 0; });
}

uint32_t GlobalLockCount(uint32_t handle) {
  return blocks().with(handle, [](const Block* b) -> uint32_t { return b ? b->locks : 0; });
}

size_t GlobalLiveBlocks(void) {
  return blocks().size();
}
}
