// Global memory: allocation flags, lock counts, answers for bad handles, and the RAII wrappers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "kpl/platform/blocks.hpp"
#include "kpl/platform/memory.h"
#include "kpl/platform/resources.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC marks an address sanitizer build with this macro and Clang answers through __has_feature; in
// other builds the macro stays undefined and the death test skips.
#define KPL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KPL_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Frees every block a test allocated, whatever the test's outcome.
class GlobalMemory : public ::testing::Test {
 protected:
  // Only non-zero handles are kept, so TearDown frees each block this fixture handed out; tests
  // that free a block themselves call GlobalAlloc directly, keeping it out of this list so it is
  // not freed twice.
  uint32_t Alloc(uint32_t flags, size_t bytes) {
    const uint32_t handle = GlobalAlloc(flags, bytes);
    if (handle) handles_.push_back(handle);
    return handle;
  }
  void TearDown() override {
    for (uint32_t h : handles_)
      GlobalFree(h);
  }
  std::vector<uint32_t> handles_;
};

TEST_F(GlobalMemory, AllocationKeepsSizeAndFlags) {
  struct Case {
    uint32_t flags;
    size_t bytes;
  };
  const Case cases[] = {{GMEM_FIXED, 1},       {GMEM_MOVEABLE, 100},
                        {GMEM_ZEROINIT, 4096}, {GMEM_MOVEABLE | GMEM_ZEROINIT, 12345},
                        {GMEM_SHARE, 64},      {GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    const uint32_t h = Alloc(c.flags, c.bytes);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalSize(h), c.bytes);
    EXPECT_EQ(GlobalFlags(h), c.flags);
    EXPECT_EQ(GlobalLockCount(h), 0u);
  }
}

TEST_F(GlobalMemory, ZeroInitBlockIsZeroEvenWhereADirtyBlockLay) {
  // Dirty a block of the same size and free it, so the allocator has dirty memory to reuse.
  constexpr size_t kBytes = 64 * 1024;
  const uint32_t dirty = GlobalAlloc(GMEM_MOVEABLE, kBytes);
  ASSERT_NE(dirty, 0u);
  std::memset(GlobalLock(dirty), 0xAB, kBytes);
  GlobalUnlock(dirty);
  // GlobalFree answers 0 on success; the freed 64 KiB is then free for the zero-filled request
  // below to reuse.
  ASSERT_EQ(GlobalFree(dirty), 0u);

  // GHND asks for a movable, zero-filled block.
  const uint32_t h = Alloc(GHND, kBytes);
  ASSERT_NE(h, 0u);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  // Every byte is counted rather than stopping at the first, so a failure reports how many were
  // left dirty.
  size_t nonzero = 0;
  for (size_t i = 0; i < kBytes; ++i)
    nonzero += p[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  GlobalUnlock(h);
}

TEST_F(GlobalMemory, LargeBlocksFreedDirtyComeBackZeroedAndExactlySized) {
  // Picture-sized blocks, freed dirty one after another: whatever is reused, a zero-filled
  // request reads as zero and every block keeps the size asked for.
  const size_t sizes[] = {6220844, 6220800, size_t{1} << 20, 3u << 20, 6220844};
  for (size_t round = 0; round < 3; ++round)
    for (const size_t bytes : sizes) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << bytes << " bytes");
      const uint32_t dirty = GlobalAlloc(GMEM_MOVEABLE, bytes);
      ASSERT_NE(dirty, 0u);
      EXPECT_EQ(GlobalSize(dirty), bytes);
      std::memset(GlobalLock(dirty), 0xCD, bytes);
      GlobalUnlock(dirty);
      ASSERT_EQ(GlobalFree(dirty), 0u);

      // plain stays allocated and filled while zeroed is requested, so zeroed cannot be given
      // plain's memory and must read as zero wherever else it comes from.
      const uint32_t plain = GlobalAlloc(GMEM_MOVEABLE, bytes);  // may take the dirty one
      ASSERT_NE(plain, 0u);
      EXPECT_EQ(GlobalSize(plain), bytes);
      std::memset(GlobalLock(plain), 0xEF, bytes);
      GlobalUnlock(plain);
      const uint32_t zeroed = GlobalAlloc(GHND, bytes);
      ASSERT_NE(zeroed, 0u);
      EXPECT_EQ(GlobalSize(zeroed), bytes);
      const auto* p = static_cast<const uint8_t*>(GlobalLock(zeroed));
      ASSERT_NE(p, nullptr);
      size_t nonzero = 0;
      for (size_t i = 0; i < bytes; ++i)
        nonzero += p[i] != 0;
      EXPECT_EQ(nonzero, 0u);
      GlobalUnlock(zeroed);
      EXPECT_EQ(GlobalFree(plain), 0u);
      EXPECT_EQ(GlobalFree(zeroed), 0u);
    }
}

// Large freed blocks are kept for reuse in ordinary builds; the sanitizer builds give them back
// at once, so that a use after free is reported instead of landing in a kept block.
TEST(GlobalMemoryDeathTest, UseOfAFreedLargeBlockIsReportedBySanitizerBuilds) {
#ifndef KPL_ADDRESS_SANITIZER
  GTEST_SKIP() << "only a sanitizer build sees a use after free";
#endif
  // The block runs in a child process; the check passes only if its error output matches
  // heap-use-after-free.
  EXPECT_DEATH(
      {
        const uint32_t block = GlobalAlloc(GMEM_MOVEABLE, size_t{2} << 20);
        auto* bytes = static_cast<volatile uint8_t*>(GlobalLock(block));
        GlobalUnlock(block);
        GlobalFree(block);
        bytes[1000] = 1;
      },
      "heap-use-after-free");
}

TEST_F(GlobalMemory, MovableBlockCountsLocksAndUnlockAnswersWhatRemains) {
  const uint32_t h = Alloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(h, 0u);
  void* first = GlobalLock(h);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GlobalLock(h), first);  // the block does not move while locked
  EXPECT_EQ(GlobalLock(h), first);
  EXPECT_EQ(GlobalLockCount(h), 3u);

  // Each unlock answers the locks still held: three locks count down 2, 1, 0.
  EXPECT_EQ(GlobalUnlock(h), 2);
  EXPECT_EQ(GlobalUnlock(h), 1);
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalLockCount(h), 0u);

  // An unlock too many answers 0 and must not wrap the count below zero.
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalLockCount(h), 0u);
  // The count restarts from zero after the unlock too many, so one lock reads 1.
  ASSERT_NE(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalLockCount(h), 1u);
  EXPECT_EQ(GlobalUnlock(h), 0);
}

TEST_F(GlobalMemory, FixedBlockIsNotLockCounted) {
  // None of these includes GMEM_MOVEABLE: locking answers the same address each time, the count
  // stays 0 and an unlock answers 0.
  for (uint32_t flags : {GMEM_FIXED, GMEM_SHARE, GMEM_ZEROINIT | GMEM_SHARE}) {
    SCOPED_TRACE(flags);
    const uint32_t h = Alloc(flags, 8);
    ASSERT_NE(h, 0u);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalLockCount(h), 0u);
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalLockCount(h), 0u);
  }
}

TEST_F(GlobalMemory, LockedBytesPersistAcrossLocks) {
  const uint32_t h = Alloc(GMEM_MOVEABLE, 4);
  ASSERT_NE(h, 0u);
  // Four bytes copy the terminating zero too, so the later STREQ reads exactly "abc".
  std::memcpy(GlobalLock(h), "abc", 4);
  GlobalUnlock(h);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "abc");
  GlobalUnlock(h);
}

TEST_F(GlobalMemory, FreeAnswersZeroOnceThenTheHandle) {
  // Counting from the blocks live before, not from zero, keeps the check true whatever else is
  // allocated.
  const size_t before = GlobalLiveBlocks();
  const uint32_t h = GlobalAlloc(GMEM_MOVEABLE, 32);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GlobalLiveBlocks(), before + 1);
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(GlobalLiveBlocks(), before);
  EXPECT_EQ(GlobalFree(h), h);  // second free fails and answers the handle
  EXPECT_EQ(GlobalLiveBlocks(), before);
}

TEST_F(GlobalMemory, BadHandlesAreAnsweredWithZeroAndNull) {
  const uint32_t stale = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(stale, 0u);
  ASSERT_EQ(GlobalFree(stale), 0u);
  // An icon handle is a live handle of another table, not a memory block.
  static const uint8_t kPixel[] = {0};
  static const IconResource kIcon[] = {{1, 1, 1, kPixel}};
  // A resource table with no strings and one icon, enough for LoadIconA to hand out a live icon
  // handle.
  const ModuleResources module{nullptr, 0, kIcon, 1};
  const uint32_t icon = LoadIconA(&module, 1);
  ASSERT_NE(icon, 0u);

  const size_t live = GlobalLiveBlocks();
  // Zero, small numbers, all bits set, a freed handle and an icon handle: every call answers zero
  // or null, free hands the handle back, and the unchanged live count shows nothing was freed.
  for (uint32_t bad : {0u, 1u, 4u, 0xFFFFFFFFu, stale, icon}) {
    SCOPED_TRACE(testing::Message() << "handle 0x" << std::hex << bad);
    EXPECT_EQ(GlobalLock(bad), nullptr);
    EXPECT_EQ(GlobalUnlock(bad), 0);
    EXPECT_EQ(GlobalSize(bad), 0u);
    EXPECT_EQ(GlobalFlags(bad), 0u);
    EXPECT_EQ(GlobalLockCount(bad), 0u);
    EXPECT_EQ(GlobalFree(bad), bad);
  }
  EXPECT_EQ(GlobalLiveBlocks(), live);
  // The icon is still alive after the GlobalFree aimed at it, so DestroyIcon succeeds.
  EXPECT_EQ(DestroyIcon(icon), 1);
}

TEST_F(GlobalMemory, FreedHandleIsNotHandedOutAgain) {
  const uint32_t old = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_NE(old, 0u);
  ASSERT_EQ(GlobalFree(old), 0u);
  // 200 new blocks go through Alloc, which TearDown frees; none may take the freed handle's
  // number.
  for (int i = 0; i < 200; ++i) {
    const uint32_t h = Alloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(h, 0u);
    ASSERT_NE(h, old) << "a stale handle would reach a new block";
  }
  EXPECT_EQ(GlobalLock(old), nullptr);
}

TEST_F(GlobalMemory, HugeSizesAreRefused) {
  const size_t live = GlobalLiveBlocks();
  // One byte past the largest block, 2 to the 32nd, and SIZE_MAX are each refused for both fixed
  // and zero-filled movable requests, and the live count shows no block was left behind.
  for (size_t bytes : {kMaxGlobalBlockBytes + 1, size_t{0x100000000}, SIZE_MAX}) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(GlobalAlloc(GHND, bytes), 0u);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, bytes), 0u);
  }
  EXPECT_EQ(GlobalLiveBlocks(), live);
}

TEST(BlockLock, LocksForItsScopeOnly) {
  kpl::OwnedBlock block(GMEM_MOVEABLE, 8);
  ASSERT_TRUE(block);
  {
    kpl::BlockLock lock(block.get());
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock.get(), lock.as<char>());
    EXPECT_EQ(GlobalLockCount(block.get()), 1u);
    {
      // A nested lock on the same block answers the same address and counts 2; each BlockLock
      // unlocks once at its scope end.
      kpl::BlockLock inner(block.get());
      EXPECT_EQ(inner.get(), lock.get());
      EXPECT_EQ(GlobalLockCount(block.get()), 2u);
    }
    EXPECT_EQ(GlobalLockCount(block.get()), 1u);
  }
  EXPECT_EQ(GlobalLockCount(block.get()), 0u);
}

TEST(BlockLock, BadHandleGivesNoAddress) {
  kpl::BlockLock lock(0);
  EXPECT_FALSE(lock);
  EXPECT_EQ(lock.get(), nullptr);
}

TEST(OwnedBlock, FreesAtScopeEndUnlessReleased) {
  const size_t live = GlobalLiveBlocks();
  uint32_t kept = 0;
  {
    kpl::OwnedBlock freed(GMEM_MOVEABLE, 8);
    kpl::OwnedBlock handedOut(GMEM_MOVEABLE, 8);
    ASSERT_TRUE(freed);
    ASSERT_TRUE(handedOut);
    EXPECT_EQ(GlobalLiveBlocks(), live + 2);
    // release leaves the block allocated and the OwnedBlock empty, so the scope end frees only
    // freed; the test then frees kept itself.
    kept = handedOut.release();
    EXPECT_FALSE(handedOut);
  }
  EXPECT_EQ(GlobalLiveBlocks(), live + 1);
  EXPECT_NE(GlobalSize(kept), 0u);
  EXPECT_EQ(GlobalFree(kept), 0u);
  EXPECT_EQ(GlobalLiveBlocks(), live);
}

TEST(OwnedBlock, MovesOwnershipAndFreesEachBlockOnce) {
  const size_t live = GlobalLiveBlocks();
  {
    kpl::OwnedBlock a(GMEM_MOVEABLE, 8);
    kpl::OwnedBlock b(GMEM_MOVEABLE, 8);
    const uint32_t first = a.get();
    const uint32_t second = b.get();

    kpl::OwnedBlock c(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(c.get(), first);

    c = std::move(b);  // the block c held is freed, the other one taken over
    // A size of 0 for first shows the move assignment freed it.
    EXPECT_EQ(GlobalSize(first), 0u);
    EXPECT_EQ(c.get(), second);
    EXPECT_FALSE(b);
    EXPECT_EQ(GlobalLiveBlocks(), live + 1);

    // reset frees the held block and leaves c empty, so its destructor has nothing left to free.
    c.reset();
    EXPECT_FALSE(c);
    EXPECT_EQ(GlobalLiveBlocks(), live);
  }
  EXPECT_EQ(GlobalLiveBlocks(), live);
}

TEST(OwnedBlock, FailedAllocationHoldsNothing) {
  // SIZE_MAX is refused, so the wrapper holds handle 0 and tests false.
  kpl::OwnedBlock none(GHND, SIZE_MAX);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.get(), 0u);
}

}  // namespace
