// Reading through the exports: the type table, the format record of mode 0, frames and sound
// blocks, the positions piLocalLength steers, and the close sequence.
#include <cstring>

#include "clipvane_fixture.hpp"
#include "kpl/platform/message_box.h"

namespace clipvane_test {
namespace {

// A 4 x 2 clip of `frames` numbered frames at 25 per second.
VideoStream NumberedVideo(uint32_t frames) {
  // Frame f carries its own number in its pixels, so a test can tell which frame a read handed
  // back.
  VideoStream v;
  for (uint32_t f = 0; f < frames; ++f)
    v.frames.push_back(NumberedFrame(v.width, v.height, f));
  return v;
}

// The block starts with a bitmap header whose first four bytes give its own length, and the pixels
// follow it; a block too short for a header yields nothing, so the comparison fails.
Bytes PixelsOfFrameBlock(const Bytes& block) {
  if (block.size() < 40) return {};
  uint32_t headerBytes = 0;
  std::memcpy(&headerBytes, block.data(), 4);
  return Bytes(block.begin() + headerBytes, block.end());
}

// Reads 16-bit samples in host byte order; an odd last byte is dropped.
std::vector<int16_t> SamplesOf(const Bytes& block) {
  std::vector<int16_t> samples(block.size() / 2);
  std::memcpy(samples.data(), block.data(), samples.size() * 2);
  return samples;
}

using TypeTable = Clipvane;

// One type only: both instance modes below answer with the same name and pattern.
TEST_F(TypeTable, OneTypeWithItsNameFlagsAndPattern) {
  EXPECT_EQ(m().piCount(), 1u);
  ASSERT_NE(m().piName(0), nullptr);
  EXPECT_STREQ(m().piName(0), "AVI files (*.avi)");
  EXPECT_EQ(m().piFlags(0), 0x45070303u);
  // Index 1 is past the only type: no name, and no instance is made for it.
  EXPECT_EQ(m().piName(1), nullptr);
  EXPECT_EQ(m().piLocalInit(1, 0), 0u);
  for (uint32_t mode : {0x100u, 0x200u}) {
    const uint32_t local = instance(mode);
    // An instance's flags are the table's with the 0x0300 bits replaced by the mode it was made
    // with: 0x45070003 | 0x100 in the first pass.
    EXPECT_EQ(m().piLocalFlags(0, local), mode | 0x45070003u);
    EXPECT_STREQ(m().piLocalName(0, local), "AVI files (*.avi)");
    const uint32_t pattern = owned(m().piLocalGetData(0, local));
    const Bytes text = BlockBytes(pattern);
    // Six bytes: the pattern and its terminating zero.
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("*.avi", 6));
    // A second request hands out the same pattern block, not a new one.
    EXPECT_EQ(m().piLocalGetData(0, local), pattern);
    EXPECT_EQ(m().piLocalDlg(0, local, 0), 0);
    EXPECT_EQ(m().piLocalProcessData(0, local), 0);
    EXPECT_EQ(m().piIcon(0, 0), 0u);
  }
}

TEST_F(TypeTable, DoneAnswersThePlatformsResultOfFreeing) {
  // Done is asked twice for one handle: once while it names a block, once after that block was
  // freed.
  const uint32_t local = m().piLocalInit(0, kpl::pifRead);
  ASSERT_NE(local, 0u);
  EXPECT_EQ(m().piLocalDone(0, local), 0) << "freed";
  EXPECT_EQ(GlobalSize(local), 0u);
  EXPECT_EQ(m().piLocalDone(0, local), int32_t(local))
      << "no longer a block: the handle comes back";
}

using Probe = Clipvane;

TEST_F(Probe, FlagsAndSoundFiguresOfTheFormatRecord) {
  AviSpec silent;
  silent.video.push_back(NumberedVideo(10));
  const auto videoOnly = formatOf(writeFile("v.avi", AviFile(silent)));
  ASSERT_TRUE(videoOnly);
  EXPECT_EQ(videoOnly->flags, 0x01000001u);
  EXPECT_EQ(videoOnly->sampleFrames, 0);
  EXPECT_EQ(videoOnly->frameCount, 10);
  // The frame rate is counted in thousandths of a frame per second: 25000 for 25.
  EXPECT_EQ(videoOnly->frameRate, 25000);
  EXPECT_EQ(videoOnly->video.size, 40u);
  EXPECT_EQ(videoOnly->video.width, 4);
  EXPECT_EQ(videoOnly->video.height, 2);
  EXPECT_EQ(videoOnly->video.planes, 1);
  EXPECT_EQ(videoOnly->video.bitCount, 24);
  EXPECT_EQ(videoOnly->blockSize, 0);

  AviSpec withSound = silent;
  // 8820 sample frames of 2 channels x 16 bits: 35280 bytes of zeros.
  withSound.audio.push_back({2, 22050, 16, Bytes(8820 * 4)});
  const auto sound = formatOf(writeFile("av.avi", AviFile(withSound)));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->flags, 0x05000003u);
  EXPECT_EQ(sound->formatTag, 1);
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->sampleRate, 22050u);
  EXPECT_EQ(sound->bitsPerSample, 16);
  EXPECT_EQ(sound->blockAlign, 4);
  // 22050 x 4 bytes a frame = 88200 a second; the block size beneath is an eighth of that, 11025.
  EXPECT_EQ(sound->averageBytesPerSecond, 88200u);
  EXPECT_EQ(sound->blockSize, 11025);
  EXPECT_EQ(sound->sampleFrames, 8820) << "10 frames at 25 per second: 0.4 s";
  // Thirteen longs from byte 76 through 124 stay zero.
  for (size_t offset = 76; offset < 128; offset += 4)
    EXPECT_EQ(LongField(*sound, offset), 0) << offset;
}

TEST_F(Probe, FrameRatesFromTheMainAndTheStreamHeader) {
  struct Case {
    uint32_t microseconds, rate, scale, sampleRate;
    int32_t frameRate, sampleFrames;
  };
  // The sample count is formed in floating point and truncated once: 10 frames at 29.97 per
  // second and 22050 Hz are 7357.35 samples.
  const Case cases[] = {
      {40000, 0, 0, 22050, 25000, 8820},         // no stream rate: the main header's
      {40000, 30000, 1001, 22050, 29970, 7357},  // the stream header replaces it
      {33367, 0, 1, 11025, 29970, 3678},         // 1e9 / 33367 = 29969.7, rounded
      {0, 0, 0, 11025, 0, 0},                    // no rate at all: no duration
  };
  // The third row keeps the main header with scale 1 because the stream rate is zero: 10 frames at
  // 33367 us are 0.33367 s, x 11025 = 3678.7, truncated to 3678.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.microseconds) + " us, " + std::to_string(c.rate) + "/" +
                 std::to_string(c.scale));
    AviSpec spec;
    spec.microSecondsPerFrame = c.microseconds;
    spec.video.push_back(NumberedVideo(10));
    spec.video[0].rate = c.rate;
    spec.video[0].scale = c.scale;
    // Only 100 sample bytes are stored, yet the sample count comes from the frame count and the
    // rate: 8820 in the first row.
    spec.audio.push_back({1, c.sampleRate, 8, Bytes(100, 0x80)});
    const auto record = formatOf(writeFile("rate.avi", AviFile(spec)));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->frameRate, c.frameRate);
    EXPECT_EQ(record->sampleFrames, c.sampleFrames);
  }
}

TEST_F(Probe, LengthFromTheStreamHeaderWhenTheMainHeaderHasNone) {
  AviSpec spec;
  spec.totalFrames = 0;
  spec.video.push_back(NumberedVideo(3));
  spec.video[0].start = 2;
  spec.video[0].length = 9;
  const auto record = formatOf(writeFile("len.avi", AviFile(spec)));
  ASSERT_TRUE(record);
  // 9 - 2 = 7 frames from the stream header; the three frames actually stored do not count.
  EXPECT_EQ(record->frameCount, 7);
}

TEST_F(Probe, WaveFilesAndOtherFilesAreRefused) {
  // Bytes that are no RIFF file, a name with no file behind it, and an AVI cut to its first 40
  // bytes are refused like the WAVE file.
  EXPECT_FALSE(formatOf(writeFile("a.wav", WaveFile({1, 11025, 16, Bytes(200)}))));
  EXPECT_FALSE(formatOf(writeFile("junk.avi", Bytes(300, 'x'))));
  EXPECT_FALSE(formatOf(path("missing.avi")));
  EXPECT_FALSE(formatOf(writeFile("cut.avi", [] {
    AviSpec spec;
    spec.video.push_back(NumberedVideo(2));
    Bytes file = AviFile(spec);
    file.resize(40);
    return file;
  }())));
  // A refused file leaves no record behind: the next piLocalGetData is the pattern block.
  const uint32_t local = instance();
  EXPECT_FALSE(load(local, 0, path("missing.avi")));
  const Bytes pattern = BlockBytes(owned(m().piLocalGetData(0, local)));
  EXPECT_EQ(std::string(pattern.begin(), pattern.end()), std::string("*.avi", 6));
}

TEST_F(Probe, WithoutAFileNameTheFormatCopyIsHandedOut) {
  AviSpec spec;
  spec.video.push_back(NumberedVideo(5));
  const std::string file = writeFile("v.avi", AviFile(spec));
  const uint32_t local = instance();
  ASSERT_TRUE(load(local, 0, file));
  const uint32_t first = owned(m().piLocalGetData(0, local));
  // A load with no file name answers true and hands out the record kept from the last load again.
  ASSERT_EQ(m().piLocalLoadData(0, local, 0, nullptr), kpl::kTrue);
  const uint32_t second = owned(m().piLocalGetData(0, local));
  EXPECT_NE(first, second) << "each mode 0 call hands out a new record";
  EXPECT_EQ(BlockBytes(first), BlockBytes(second));
  EXPECT_EQ(GlobalFlags(second) & 0x2040u, 0x2040u);
}

using Frames = Clipvane;

TEST_F(Frames, TheSameBlockHandleWithEachNextFrame) {
  AviSpec spec;
  spec.video.push_back(NumberedVideo(3));
  const std::string file = writeFile("v.avi", AviFile(spec));
  const uint32_t local = instance();
  // Mode 1 reads follow ProcessDataStart here; each one moves on by a frame and refills the same
  // block.
  ASSERT_TRUE(m().piLocalProcessDataStart(0, local));
  ASSERT_TRUE(load(local, 1, file));
  const uint32_t block = m().piLocalGetData(0, local);
  // The block is copied out after each read, since the next read overwrites it in place.
  const Bytes first = BlockBytes(block);
  ASSERT_TRUE(load(local, 1, file));
  EXPECT_EQ(m().piLocalGetData(0, local), block);
  const Bytes second = BlockBytes(block);
  EXPECT_EQ(PixelsOfFrameBlock(first), NumberedFrame(4, 2, 0));
  EXPECT_EQ(PixelsOfFrameBlock(second), NumberedFrame(4, 2, 1));
  kpl::BitmapInfoHeader header{};
  std::memcpy(&header, second.data(), sizeof header);
  EXPECT_EQ(header.width, 4);
  EXPECT_EQ(header.height, 2);
  EXPECT_EQ(header.bitCount, 24);

  // The close sequence frees the frame block; the result handle no longer names it.
  ASSERT_TRUE(m().piLocalProcessDataEnd(0, local));
  EXPECT_EQ(GlobalSize(block), 0u);
  const uint32_t after = owned(m().piLocalGetData(0, local));
  EXPECT_NE(after, 0u);
  EXPECT_EQ(GlobalSize(after), 6u) << "the pattern block";
}

// 120 numbered frames and two audio streams of 16-bit mono samples counting up from 0 and
// from 10000.
Bytes SteeringClip() {
  // Each sample's value is its position in its stream, plus 10000 in the second stream, so a read
  // shows where it started.
  AviSpec spec;
  spec.video.push_back(NumberedVideo(120));
  spec.audio.push_back({1, 11025, 16, CountingSamples(6000, 0)});
  spec.audio.push_back({1, 11025, 16, CountingSamples(6000, 10000)});
  return AviFile(spec);
}

TEST_F(Frames, LengthSteersTheNextReadOfEitherKind) {
  const std::string file = writeFile("steer.avi", SteeringClip());
  // Block size: 11025 x 2 / 8 = 2756 bytes, 1378 samples.
  const auto record = formatOf(file);
  ASSERT_TRUE(record);
  ASSERT_EQ(record->blockSize, 2756);

  {
    const uint32_t local = instance();
    ASSERT_TRUE(load(local, 0, file));
    owned(m().piLocalGetData(0, local));
    // Length after mode 0 sets the position of whichever read comes next: here frame 100, then
    // 101.
    ASSERT_TRUE(m().piLocalLength(0, local, 100));
    ASSERT_TRUE(load(local, 1, file));
    EXPECT_EQ(PixelsOfFrameBlock(BlockBytes(m().piLocalGetData(0, local))),
              NumberedFrame(4, 2, 100));
    ASSERT_TRUE(load(local, 1, file));
    EXPECT_EQ(PixelsOfFrameBlock(BlockBytes(m().piLocalGetData(0, local))),
              NumberedFrame(4, 2, 101));
  }
  {
    const uint32_t local = instance();
    ASSERT_TRUE(load(local, 0, file));
    owned(m().piLocalGetData(0, local));
    ASSERT_TRUE(m().piLocalLength(0, local, 100));
    // The same position steers a sound read instead: 1378 samples from sample 100, and only that
    // read's position moves.
    ASSERT_TRUE(load(local, 2, file));
    const std::vector<int16_t> samples = SamplesOf(BlockBytes(m().piLocalGetData(0, local)));
    ASSERT_EQ(samples.size(), 1378u);
    EXPECT_EQ(samples.front(), 100);
    EXPECT_EQ(samples.back(), 100 + 1377);
    // The video position was left alone: the next frame is frame 0.
    ASSERT_TRUE(load(local, 1, file));
    EXPECT_EQ(PixelsOfFrameBlock(BlockBytes(m().piLocalGetData(0, local))), NumberedFrame(4, 2, 0));
  }
}

TEST_F(Frames, ModeThreeAfterModeTwoReadsTheSecondStreamOnFromThere) {
  const std::string file = writeFile("two.avi", SteeringClip());
  const uint32_t local = instance();
  ASSERT_TRUE(load(local, 0, file));
  owned(m().piLocalGetData(0, local));
  ASSERT_TRUE(load(local, 2, file));
  const uint32_t sound = m().piLocalGetData(0, local);
  EXPECT_EQ(SamplesOf(BlockBytes(sound)).front(), 0);
  // Mode 3 takes the second stream on from where mode 2 left the first, at sample 1378, and
  // refills the one sound block.
  ASSERT_TRUE(load(local, 3, file));
  EXPECT_EQ(m().piLocalGetData(0, local), sound) << "one sound block per opening";
  const std::vector<int16_t> second = SamplesOf(BlockBytes(sound));
  EXPECT_EQ(second.front(), 10000 + 1378);
  EXPECT_EQ(second.back(), 10000 + 2 * 1378 - 1);
  // Each further mode 3 read moves on by another 1378 samples.
  ASSERT_TRUE(load(local, 3, file));
  EXPECT_EQ(SamplesOf(BlockBytes(sound)).front(), 10000 + 2 * 1378);
  // A stream the file does not have.
  EXPECT_FALSE(load(local, 4, file));
}

TEST_F(Frames, AShortLastBlockReportsItselfAndEndsInSilence) {
  const std::string file = writeFile("steer.avi", SteeringClip());
  const uint32_t local = instance();
  ASSERT_TRUE(load(local, 0, file));
  owned(m().piLocalGetData(0, local));
  // Ten samples before the end, a block of 1378 holds only samples 5990 to 5999.
  ASSERT_TRUE(m().piLocalLength(0, local, 6000 - 10));
  const uint32_t boxes = MessageBoxCount();
  ASSERT_TRUE(load(local, 2, file)) << "the message reports, the read goes on";
  EXPECT_EQ(MessageBoxCount(), boxes + 1) << "Readbytes <> Blocklength";
  const std::vector<int16_t> samples = SamplesOf(BlockBytes(m().piLocalGetData(0, local)));
  EXPECT_EQ(samples[0], 5990);
  EXPECT_EQ(samples[9], 5999);
  EXPECT_EQ(samples[10], 0) << "what the read did not fill is silence";
  EXPECT_EQ(samples.back(), 0);
}

// A read that fails after the decoder opened leaves no frame block behind; the reads after it
// must still make one before they copy a frame into it.
TEST_F(Frames, AFailedFirstDecodeLeavesTheNextReadsWhole) {
  AviSpec spec;
  spec.video.push_back(NumberedVideo(30));
  const std::string file = writeFile("thirty.avi", AviFile(spec));
  const uint32_t local = instance();
  ASSERT_TRUE(load(local, 0, file));
  owned(m().piLocalGetData(0, local));
  // Frame 1000 lies past all 30 frames, so the first decode fails before any frame block exists.
  ASSERT_TRUE(m().piLocalLength(0, local, 1000));
  EXPECT_FALSE(load(local, 1, file)) << "no frame 1000";
  // Back at frame 0, the next read makes the block it copies frame 0 into.
  ASSERT_TRUE(m().piLocalLength(0, local, 0));
  ASSERT_TRUE(load(local, 1, file));
  const uint32_t block = m().piLocalGetData(0, local);
  EXPECT_EQ(PixelsOfFrameBlock(BlockBytes(block)), NumberedFrame(4, 2, 0));
  ASSERT_TRUE(load(local, 1, file));
  EXPECT_EQ(m().piLocalGetData(0, local), block);
  EXPECT_EQ(PixelsOfFrameBlock(BlockBytes(block)), NumberedFrame(4, 2, 1));
  // Past the end again, now with a frame block: false, and the block keeps the last frame.
  ASSERT_TRUE(m().piLocalLength(0, local, 30));
  EXPECT_FALSE(load(local, 1, file));
  EXPECT_EQ(PixelsOfFrameBlock(BlockBytes(block)), NumberedFrame(4, 2, 1));
}

// The sound block is as long as the format's block size, which a header's sample rate makes
// (an eighth of a second) or the host sets; one beyond any second of sound is refused before
// anything is allocated.
TEST_F(Frames, SoundBlocksBeyondAnySecondOfSoundAreRefused) {
  AviSpec fast;
  fast.video.push_back(NumberedVideo(2));
  // A stereo 16-bit stream at 0x7FFFFFFF samples a second, so the block size made from its header
  // is more than 64 MiB.
  fast.audio.push_back({2, 0x7FFFFFFF, 16, CountingSamples(100, 0)});
  const std::string fastFile = writeFile("fast.avi", AviFile(fast));
  const auto record = formatOf(fastFile);
  ASSERT_TRUE(record);
  ASSERT_GT(uint32_t(record->blockSize), uint32_t(64) << 20);
  const uint32_t reader = instance();
  ASSERT_TRUE(load(reader, 0, fastFile));
  owned(m().piLocalGetData(0, reader));
  EXPECT_FALSE(load(reader, 2, fastFile));

  const std::string file = writeFile("steer.avi", SteeringClip());
  const auto normal = formatOf(file);
  ASSERT_TRUE(normal);
  const uint32_t local = instance();
  kpl::FormatRecord large = *normal;
  // 64 << 20 = 67108864 bytes, plus 2: just past the size the first file's block already exceeded.
  large.blockSize = (int32_t(64) << 20) + 2;
  m().piLocalSetFormat(0, local, &large);  // a reader takes the block size
  EXPECT_FALSE(load(local, 2, file));
  // The host's own size after that reads as usual.
  m().piLocalSetFormat(0, local, &*normal);
  ASSERT_TRUE(load(local, 2, file));
  // With the 2756-byte size from the header, the read starts at sample 0.
  EXPECT_EQ(SamplesOf(BlockBytes(m().piLocalGetData(0, local))).front(), 0);
}

TEST_F(Frames, ReadsFailCleanlyWithoutAFileAndWorkLater) {
  const uint32_t local = instance();
  // No such file: neither a frame read nor a load without a file name succeeds.
  EXPECT_FALSE(load(local, 1, path("none.avi")));
  EXPECT_EQ(m().piLocalLoadData(0, local, 1, nullptr), 0);
  // Without a format there is no block size to read sound in.
  EXPECT_FALSE(load(local, 2, path("none.avi")));
  // A negative mode is refused too.
  EXPECT_FALSE(load(local, -1, path("none.avi")));
  AviSpec spec;
  spec.video.push_back(NumberedVideo(2));
  const std::string file = writeFile("later.avi", AviFile(spec));
  // The same instance then reads frame 0 of a real file, with no mode 0 load or ProcessDataStart
  // before it.
  EXPECT_TRUE(load(local, 1, file));
  EXPECT_EQ(PixelsOfFrameBlock(BlockBytes(m().piLocalGetData(0, local))), NumberedFrame(4, 2, 0));
}

}  // namespace
}  // namespace clipvane_test
