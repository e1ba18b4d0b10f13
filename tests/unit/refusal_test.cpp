// The thread's last refusal: what code that refused leaves for the host, read once, cut to
// the reader's buffer, and never seen by another thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kpl/platform/refusal.h"

namespace {

// The reason is 25 characters long. The second take finds nothing, returns 0 and leaves an empty
// string in place of the earlier text.
TEST(Refusal, TakenOnceWithItsWholeLength) {
  KplSetRefusal("width 70000 exceeds 65535");
  char out[64] = "stale";
  EXPECT_EQ(KplTakeRefusal(out, sizeof out), 25u);
  EXPECT_STREQ(out, "width 70000 exceeds 65535");
  EXPECT_EQ(KplTakeRefusal(out, sizeof out), 0u) << "taking clears it";
  EXPECT_STREQ(out, "");

  KplSetRefusal("first");
  KplSetRefusal("second");
  EXPECT_EQ(KplTakeRefusal(out, sizeof out), 6u);
  EXPECT_STREQ(out, "second") << "the last refusal replaces the one before";

  KplSetRefusal("something");
  KplSetRefusal(nullptr);
  EXPECT_EQ(KplTakeRefusal(out, sizeof out), 0u) << "null clears";
}

TEST(Refusal, CutToTheBufferAndClearedWithoutOne) {
  KplSetRefusal("0123456789");
  char small[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(KplTakeRefusal(small, sizeof small), 10u) << "the length of the whole reason";
  // Five bytes hold four characters and the terminator, while the return still gives the full 10.
  EXPECT_STREQ(small, "0123");
  KplSetRefusal("abc");
  // With no buffer the take still reports the length and clears, so the next take sees 0.
  EXPECT_EQ(KplTakeRefusal(nullptr, 0), 3u);
  EXPECT_EQ(KplTakeRefusal(nullptr, 0), 0u);
}

TEST(Refusal, EachThreadKeepsItsOwn) {
  KplSetRefusal("this thread's");
  size_t seenThere = 99;
  std::thread([&] {
    // A new thread starts with no refusal. What it sets stays with it, so after the join the main
    // thread still reads its own.
    seenThere = KplTakeRefusal(nullptr, 0);
    KplSetRefusal("the other thread's");
  }).join();
  EXPECT_EQ(seenThere, 0u);
  char out[32];
  KplTakeRefusal(out, sizeof out);
  EXPECT_STREQ(out, "this thread's");
}

}  // namespace
