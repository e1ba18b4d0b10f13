// The answers every effect type gets from the shared template, on a module of three made-up
// kinds: what comes from the type list, what a kind gives, and what a kind leaves out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kpl/platform/memory.h"
#include "kpl/platform/resources.h"
#include "kpl/support/effect_type.hpp"

namespace {

using kpl::EffectType;
using kpl::Instance;
using kpl::TypeOps;

// Two clips, one DEGREE line, a name suffix and a dialog.
struct Sweep {
  using Block = kpl::DegreeBlock;
  // Two clips make the template's setData refuse a call that brings one frame, as
  // EachKindAnswersOnlyTheCallsItHas expects.
  static constexpr bool kTwoClips = true;
  static constexpr kpl::SettingLine<Block> kLines[] = {kpl::kDegreeLine<Block>};
  // The comma operator stores the counter's current value in result, then advances the counter,
  // and the call answers true; a counter of 4 gives result 4 and leaves 5.
  static bool step(Block& block) { return block.result = uint32_t(block.counter++), true; }
  // Answers snprintf's count; with degree 90 it writes " (90)", and localName shows the row name
  // followed by it, "Sweep (90)" in the settings test.
  static int suffix(char* text, size_t room, const Block& block) {
    return std::snprintf(text, room, " (%d)", int(block.degree));
  }
  // Stands in for a dialog: takes the parent window as the degree.
  static bool dialog(Block& block, uint32_t parent) {
    block.degree = int32_t(parent);
    return true;
  }
};

// Two variants that take sound, with instance bits of their own and a start setting.
struct ToneBlock {
  // localInit fills this word with the caller's flags ORed with the kind's own bits, which the
  // flag test checks on an instance of variant 1.
  uint32_t flags;
  int32_t length;
  uint8_t variant;
  kpl::WaveFormat format;
  kpl::StepInputs inputs;
  int32_t counter;
  uint32_t result;
};
struct Tone {
  using Block = ToneBlock;
  static constexpr bool kSound = true;
  // These bits take the place of the row's in a new instance's flag word, so a Tone instance gets
  // pifEffect and pifFormat but not pifVideo or a clip bit.
  static constexpr uint32_t kInstanceBits = kpl::pifEffect | kpl::pifFormat;
  static constexpr StringResource kStrings[] = {{100, "Tone instance"}};
  // Block{} zeroes every field and only the variant is set; the flag argument is unnamed, so it
  // has no effect on the start setting.
  static Block initial(uint32_t variant, uint32_t) {
    Block block{};
    block.variant = uint8_t(variant);
    return block;
  }
  static bool step(Block&) { return true; }
};

// Not processing yet.
struct Pending {};

const TypeOps& sweep() {
  return EffectType<Sweep>::ops;
}
const TypeOps& tone() {
  return EffectType<Tone>::ops;
}
const TypeOps& pending() {
  return EffectType<Pending>::ops;
}

// pifVideo is a type bit only: the flag test expects a new Sweep instance's word without it.
constexpr uint32_t kSweepFlags = kpl::pifEffect | kpl::pifDialog | kpl::pifTwoClips | kpl::pifVideo;
constexpr uint32_t kToneFlags = kpl::pifEffect | kpl::pifAudio | kpl::pifVideo;
// Tone A and Tone B share tone's ops, so tone() answers variant 0 from the first of them and
// variant 1 from the second, in the order they stand.
constexpr kpl::EffectTypeRow kRows[] = {
    {"Sweep", 1, 10, kSweepFlags, sweep},
    {"Tone A", 2, 20, kToneFlags | kpl::pifOneClip, tone},
    {"Tone B", 3, 30, kToneFlags | kpl::pifTwoClips, tone},
    {"Pending", 4, 40, kpl::pifEffect, pending},
};

// Nine one-pixel icons from id 10, for Sweep; the others have none.
constexpr uint8_t kPixel[] = {1};
// The test expects an icon for indices 0 to 8 of Sweep after init and 0 for index 9, so these nine
// ids are all it has.
constexpr IconResource kIcons[] = {{10, 1, 1, kPixel}, {11, 1, 1, kPixel}, {12, 1, 1, kPixel},
                                   {13, 1, 1, kPixel}, {14, 1, 1, kPixel}, {15, 1, 1, kPixel},
                                   {16, 1, 1, kPixel}, {17, 1, 1, kPixel}, {18, 1, 1, kPixel}};

// A new instance of `ops`, its block locked for the test.
class NewInstance {
 public:
  // view_ reads handle_, which is set first only because it is declared before view_; declared the
  // other way round, the lock would be taken on an unset handle.
  NewInstance(const TypeOps& ops, uint32_t variant, uint32_t flags)
      : handle_(ops.localInit(variant, flags)), view_{variant, handle_, GlobalLock(handle_)} {}
  ~NewInstance() {
    GlobalUnlock(handle_);
    GlobalFree(handle_);
  }
  const Instance& operator*() const { return view_; }
  template <class Block>
  Block& block() const {
    return view_.as<Block>();
  }

 private:
  uint32_t handle_;
  Instance view_;
};

}  // namespace

namespace kpl {
// A function-local static, so the module is built from kRows and kIcons on the first call and the
// same object answers every later one.
EffectModule& ThisEffectModule() {
  static EffectModule module(kRows, kIcons);
  return module;
}
}  // namespace kpl

namespace {

TEST(EffectType, TypeCallsAnswerFromTheRowOfTheirIndex) {
  EXPECT_STREQ(sweep().name(0), "Sweep");
  EXPECT_STREQ(tone().name(1), "Tone B");
  EXPECT_EQ(sweep().flags(0), kSweepFlags);
  EXPECT_EQ(tone().flags(0), kToneFlags | kpl::pifOneClip);
  EXPECT_EQ(tone().flags(1), kToneFlags | kpl::pifTwoClips);
  EXPECT_STREQ(pending().name(0), "Pending");

  // Icons are there only between init and done: after done, index 0 answers 0 again.
  ASSERT_TRUE(sweep().init(0));
  for (uint32_t index = 0; index < 9; ++index)
    EXPECT_NE(sweep().icon(0, index), 0u) << index;
  EXPECT_EQ(sweep().icon(0, 9), 0u);
  ASSERT_TRUE(sweep().done(0));
  EXPECT_EQ(sweep().icon(0, 0), 0u);
}

TEST(EffectType, AnInstanceFlagWordAddsTheTypeBitsOrTheKindsOwn) {
  // The caller's 0x80000000 is kept beside the row's bits; the hex output shows the whole word if
  // they differ.
  const NewInstance sweeping(sweep(), 0, 0x80000000);
  EXPECT_EQ(sweeping.block<kpl::DegreeBlock>().flags,
            0x80000000 | kpl::pifEffect | kpl::pifDialog | kpl::pifTwoClips)  // less pifVideo
      << std::hex << sweeping.block<kpl::DegreeBlock>().flags;
  const NewInstance second(tone(), 1, kpl::pifAudio);
  EXPECT_EQ(second.block<ToneBlock>().flags, kpl::pifAudio | kpl::pifEffect | kpl::pifFormat);
  EXPECT_EQ(second.block<ToneBlock>().variant, 1) << "the kind's start setting";
}

TEST(EffectType, SettingsLinesGoByIndex) {
  const NewInstance i(sweep(), 0, 0);
  // 0x5A is read as hex, 90 in decimal, and saveData below writes it back in decimal.
  char text[64] = "DEGREE=0x5A";
  ASSERT_TRUE(sweep().loadData(*i, 0, text));
  EXPECT_EQ(i.block<kpl::DegreeBlock>().degree, 90);
  EXPECT_STREQ(text, "degree=0x5a") << "the caller's text is lower-cased in place";
  char other[64] = "DEGREE=1";
  // Sweep has one line, so index 1 and -1 are both outside it and the load answers false.
  EXPECT_FALSE(sweep().loadData(*i, 1, other));
  EXPECT_STREQ(other, "DEGREE=1") << "a line that does not exist leaves the text alone";
  EXPECT_FALSE(sweep().loadData(*i, -1, other));

  char saved[64] = {};
  ASSERT_TRUE(sweep().saveData(*i, 0, saved));
  EXPECT_STREQ(saved, "DEGREE=90");
  EXPECT_FALSE(sweep().saveData(*i, 1, saved));
  EXPECT_STREQ(sweep().localName(0, &*i), "Sweep (90)");
  EXPECT_STREQ(sweep().localName(0, nullptr), "Sweep");
  // No lines: both calls are left to the routing, which answers false.
  EXPECT_EQ(tone().saveData, nullptr);
  EXPECT_EQ(tone().loadData, nullptr);
}

TEST(EffectType, EachKindAnswersOnlyTheCallsItHas) {
  const NewInstance sweeping(sweep(), 0, 0);
  int frame = 0;
  EXPECT_FALSE(sweep().setData(*sweeping, &frame, 0, nullptr, 0)) << "two clips are needed";
  EXPECT_EQ(sweep().setFormat, nullptr);
  ASSERT_NE(sweep().dialog, nullptr);
  EXPECT_TRUE(sweep().dialog(*sweeping, 270));
  EXPECT_EQ(sweeping.block<kpl::DegreeBlock>().degree, 270);

  const NewInstance toning(tone(), 0, kpl::pifAudio);
  EXPECT_TRUE(tone().setData(*toning, &frame, 0, nullptr, 0));
  const kpl::WaveFormat format{1, 2, 8000, 32000, 4, 16};
  EXPECT_TRUE(tone().setFormat(*toning, &format));
  const uint32_t rate = toning.block<ToneBlock>().format.samplesPerSecond;  // packed: copy it
  EXPECT_EQ(rate, 8000u);
  EXPECT_EQ(tone().dialog, nullptr);
  EXPECT_STREQ(tone().localName(0, &*toning), "Tone A");

  const TypeOps& waiting = pending();
  // A kind with no Block and no step gets no instance calls, but type calls such as init still
  // come from the template.
  EXPECT_EQ(waiting.blockBytes, 0u);
  EXPECT_EQ(waiting.localInit, nullptr);
  EXPECT_EQ(waiting.process, nullptr);
  EXPECT_NE(waiting.init, nullptr);
}

TEST(EffectType, TheModulesStringsHoldTheKindsOwn) {
  char text[64] = {};
  LoadStringA(&kpl::ThisEffectModule().resources(), 100, text, sizeof text);
  EXPECT_STREQ(text, "Tone instance");
}

}  // namespace
