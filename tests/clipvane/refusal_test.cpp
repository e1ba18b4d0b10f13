// Files clipvane turns down: the export answers as it always has, and the reason is left for
// the host; reads that are no refusal of the file leave none.
#include <algorithm>

#include "clipvane_fixture.hpp"
#include "hostile_clips.hpp"
#include "kpl/platform/refusal.h"

namespace clipvane_test {
namespace {

std::string TakeRefusalText() {
  char reason[1024];
  const size_t length = KplTakeRefusal(reason, sizeof reason);
  return std::string(reason, std::min(length, sizeof reason - 1));
}

using Refusals = Clipvane;

TEST_F(Refusals, EveryHostileClipIsRefusedWithItsReason) {
  for (const HostileClip& c : HostileClips()) {
    SCOPED_TRACE(c.what);
    const std::string file = writeFile("hostile.avi", c.file);
    const uint32_t local = instance();
    TakeRefusalText();
    const bool format = load(local, 0, file);
    EXPECT_EQ(format, c.refusedMode != 0);
    if (c.refusedMode == 0) {
      EXPECT_EQ(TakeRefusalText(), c.reason);
      continue;
    }
    owned(m().piLocalGetData(0, local));
    EXPECT_EQ(TakeRefusalText(), "") << "the format was read";
    EXPECT_FALSE(load(local, 1, file));
    EXPECT_EQ(TakeRefusalText(), c.reason);
  }
}

TEST_F(Refusals, AMissingFileIsOneTheReadCannotOpen) {
  const uint32_t local = instance();
  TakeRefusalText();
  EXPECT_FALSE(load(local, 0, path("absent.avi")));
  EXPECT_EQ(TakeRefusalText(), "the file cannot be opened");
  EXPECT_FALSE(load(local, 1, path("absent.avi")));
  EXPECT_EQ(TakeRefusalText(), "the AVI services cannot open the file (error 0x8004406F)");
}

TEST_F(Refusals, ASoundReadOfAStreamTheClipLacksSaysWhich) {
  AviSpec spec;
  spec.video.push_back({});
  spec.video[0].frames.push_back(NumberedFrame(4, 2, 0));
  spec.audio.push_back({1, 11025, 16, CountingSamples(2000, 0)});
  const std::string file = writeFile("one-sound.avi", AviFile(spec));
  const uint32_t local = instance();
  ASSERT_TRUE(load(local, 0, file));
  owned(m().piLocalGetData(0, local));
  m().piLocalProcessDataStart(0, local);
  TakeRefusalText();
  EXPECT_TRUE(load(local, 2, file));
  EXPECT_EQ(TakeRefusalText(), "");
  EXPECT_FALSE(load(local, 3, file));
  EXPECT_EQ(TakeRefusalText(), "no audio stream 2");
}

TEST_F(Refusals, ReadingPastTheLastFrameIsTheEndNotARefusal) {
  AviSpec spec;
  spec.video.push_back({});
  for (uint32_t f = 0; f < 2; ++f)
    spec.video[0].frames.push_back(NumberedFrame(4, 2, f));
  const std::string file = writeFile("two.avi", AviFile(spec));
  const uint32_t local = instance();
  ASSERT_TRUE(load(local, 0, file));
  owned(m().piLocalGetData(0, local));
  m().piLocalProcessDataStart(0, local);
  TakeRefusalText();
  EXPECT_TRUE(load(local, 1, file));
  EXPECT_TRUE(load(local, 1, file));
  EXPECT_FALSE(load(local, 1, file)) << "a third frame of two";
  EXPECT_EQ(TakeRefusalText(), "");
  // Nor when the first read of an opening lies past the end.
  const uint32_t seeking = instance();
  ASSERT_TRUE(load(seeking, 0, file));
  owned(m().piLocalGetData(0, seeking));
  m().piLocalProcessDataStart(0, seeking);
  m().piLocalLength(0, seeking, 5);
  EXPECT_FALSE(load(seeking, 1, file));
  EXPECT_EQ(TakeRefusalText(), "");
}

}  // namespace
}  // namespace clipvane_test
