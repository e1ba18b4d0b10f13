// Corrupt, truncated and lying files: every one is refused or decoded within what its header
// promises, never read or written out of bounds (the sanitizer build runs these too).
#include "aiff.hpp"
#include "hostile_files.hpp"
#include "pcx.hpp"
#include "rastunes_fixture.hpp"
#include "sgi.hpp"
#include "sgi_files.hpp"
#include "targa.hpp"

namespace rastunes_test {
namespace {

// The header size of each written picture format: shorter files are refused.
size_t HeaderBytes(uint32_t type) {
  switch (type) {
    case kPcx:
      return 128;
    case kTarga:
      return 18;
    case kAlias:
      return 10;
    default:
      return 512;  // SGI
  }
}

using HostileFiles = Rastunes;

TEST_F(HostileFiles, RefusedOrDecodedWithinTheHeader) {
  for (const Hostile& c : HostilePictures()) {
    SCOPED_TRACE(c.what);
    TakeRefusalText();
    const auto p = loadBytes(c.type, c.file);
    ASSERT_EQ(p.has_value(), c.refusal == kLoads);
    if (!p) {
      EXPECT_EQ(TakeRefusalText(), c.refusal);
    }
    if (p) {
      EXPECT_EQ(p->width, c.width);
      EXPECT_EQ(p->height, c.height);
    }
  }
}

TEST_F(HostileFiles, EveryTruncationLoadsOrFailsCleanly) {
  const Picture picture = MakePicture(7, 5, Varied);
  for (uint32_t type : {kPcx, kTarga, kAlias, kSgi}) {
    SCOPED_TRACE(type);
    const std::string file = path("whole");
    ASSERT_TRUE(save(type, picture, file));
    const Bytes whole = ReadBytes(file);
    const size_t header = HeaderBytes(type);
    for (size_t length = 0; length < whole.size(); ++length) {
      SCOPED_TRACE(length);
      const auto p = loadBytes(type, Bytes(whole.begin(), whole.begin() + ptrdiff_t(length)));
      ASSERT_EQ(p.has_value(), length >= header);
      if (p) {
        EXPECT_EQ(p->width, 7);
        EXPECT_EQ(p->height, 5);
      }
    }
  }
}

TEST_F(HostileFiles, MissingPixelBytesReadAsZero) {
  // An uncompressed top-left 24-bit file cut after 10 of its 12 pixels.
  const Picture picture = MakePicture(
      4, 3, [](int32_t x, int32_t y) { return FromRgb(uint8_t(10 + x), uint8_t(20 + y), 30); });
  const std::string file = path("cut.tga");
  ASSERT_TRUE(save(kTarga, picture, file));
  Bytes b = ReadBytes(file);
  b.resize(18 + 35 + 10 * 3);
  const auto p = loadBytes(kTarga, b);
  ASSERT_TRUE(p);
  for (int32_t i = 0; i < 12; ++i)
    EXPECT_EQ(p->at(i % 4, i / 4), i < 10 ? picture.at(i % 4, i / 4) : Bgr{}) << i;

  // A 24-bit PCX whose last line is missing decodes it as literal zero bytes.
  const std::string pcx = path("cut.pcx");
  ASSERT_TRUE(save(kPcx, picture, pcx));
  Bytes c = ReadBytes(pcx);
  c.resize(c.size() - 769);
  // Each line of this picture: red 4 literals, green a run of 4, blue a run of 4 = 8 bytes.
  c.resize(c.size() - 8);
  const auto q = loadBytes(kPcx, c);
  ASSERT_TRUE(q);
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(q->at(x, 1), picture.at(x, 1));
    EXPECT_EQ(q->at(x, 2), Bgr{}) << x;
  }
}

// Once the file is spent, the zeros that follow decode to one known colour: the rest of the
// picture is filled with it instead of decoding them one at a time. The stream a read goes
// through then ends within a line (a row of packets, a band of SGI rows) of the file's end,
// however many lines the header promises.
TEST_F(HostileFiles, ThePixelsAfterTheFileEndsAreFilledNotDecoded) {
  struct Case {
    const char* what;
    uint32_t type;
    Bytes file;
    uint64_t lastLineBytes;  // the most one line decodes from what the file no longer holds
    Bgr rest;                // the colour of a pixel of zeros
  };
  Bytes mappedGrey = TgaHeader(9, 8, 700, 600);  // type 9 without a map: the grey ramp
  // Values of 0 give 100 on the scale from -100 to 155: red and green of two channels.
  const SgiSpec verbatim{
      .width = 1000, .height = 300, .channels = 2, .minimum = -100, .maximum = 155};
  const SgiSpec wide{
      .bytesPerValue = 2, .width = 1000, .height = 300, .minimum = -100, .maximum = 155};
  SgiSpec runLength = wide;
  runLength.storage = 1;
  const Case cases[] = {
      {"pcx monochrome, 6 x 4380, 24832 bytes a line", kPcx, PcxHeader(1, 1, 5, 4379, 24832), 24832,
       FromRgb(3, 3, 3)},
      {"pcx 24 bits, 300 x 2000, 65535 bytes a plane line", kPcx, PcxHeader(8, 3, 299, 1999, 65535),
       3 * 65535, Bgr{}},
      {"pcx 256 colours, 65535 bytes a line", kPcx,
       Then(PcxHeader(8, 1, 0, 1999, 65535), Bytes(769, 0)), 65535, FromRgb(3, 3, 3)},
      {"tga run-length 24 bits, 700 x 600", kTarga, TgaHeader(10, 24, 700, 600), 700 * 4 + 512,
       Bgr{}},
      {"tga run-length 8 bits, 700 x 600", kTarga, mappedGrey, 700 * 2 + 512, FromRgb(3, 3, 3)},
      {"tga uncompressed 16 bits, 700 x 600", kTarga, TgaHeader(2, 16, 700, 600), 700 * 2 + 512,
       Bgr{}},
      {"sgi verbatim, 2 channels", kSgi, SgiHeader(verbatim), 32 * 1000 * 2, FromRgb(100, 100, 0)},
      {"sgi verbatim, 3 channels of two bytes", kSgi, SgiHeader(wide), 32 * 2000 * 3,
       FromRgb(100, 100, 100)},
      // Rows past the end end before their first pixel, which stays black.
      {"sgi run-length, rows past the end", kSgi, SgiTables(runLength, 0xFFFFFFF0, 0xFFFFFFFF, {}),
       0, Bgr{}},
  };
  auto readFile = [](uint32_t type, const std::string& file, kpl::rastunes::StreamWork& work) {
    switch (type) {
      case kPcx:
        return kpl::rastunes::ReadPcxPicture(file.c_str(), work);
      case kTarga:
        return kpl::rastunes::ReadTargaPicture(file.c_str(), work);
      default:
        return kpl::rastunes::ReadSgiPicture(file.c_str(), work);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("short.bin");
    WriteBytes(file, c.file);
    kpl::rastunes::StreamWork work;
    const auto read = readFile(c.type, file, work);
    ASSERT_TRUE(read) << read.reason();
    const uint32_t frame = owned(*read);
    EXPECT_LE(work.bytes, c.file.size() + c.lastLineBytes);
    const Picture p = PictureOfFrame(frame);
    EXPECT_EQ(p.pixels, std::vector<Bgr>(p.pixels.size(), c.rest));
  }
}

// What the file holds is decoded; from the point where it ends, line or packet, the picture
// is the colour of a zero pixel, in every orientation.
TEST_F(HostileFiles, APictureCutShortIsTheZeroColourFromWhereTheFileEnds) {
  // PCX, 8 x 3, 1 bit in 2 planes: header palette entry 0 (40, 80, 120), entry 1 (200, 0, 0).
  // Line 0 is index 1 throughout; the file ends there.
  Bytes pcx = PcxHeader(1, 2, 7, 2, 1);
  const uint8_t palette[6] = {40, 80, 120, 200, 0, 0};
  std::copy(palette, palette + 6, pcx.begin() + 16);
  pcx = Then(pcx, {0xC1, 0xFF, 0x00});
  const auto p = loadBytes(kPcx, pcx);
  ASSERT_TRUE(p);
  for (int32_t x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(p->at(x, 0), FromRgb(203, 3, 3));
    EXPECT_EQ(p->at(x, 1), FromRgb(43, 83, 123));
    EXPECT_EQ(p->at(x, 2), FromRgb(43, 83, 123));
  }

  // Targa, 3 x 4, colour-mapped run-length, entry 0 (200, 150, 100) and entry 1 (4, 8, 12).
  // The first stored row holds one pixel of index 1, then the file ends.
  for (uint8_t descriptor : {uint8_t(0x00), uint8_t(0x20), uint8_t(0x30)}) {
    SCOPED_TRACE(int(descriptor));
    Bytes tga = TgaHeader(9, 8, 3, 4);
    tga[1] = 1;
    PutLe16(tga, 5, 2);
    tga[7] = 24;
    tga[17] = descriptor;
    tga = Then(tga, {100, 150, 200, 12, 8, 4, 0x80, 1});
    const auto q = loadBytes(kTarga, tga);
    ASSERT_TRUE(q);
    const bool topFirst = descriptor & 0x20, mirrored = descriptor & 0x10;
    const Bgr zero = FromRgb(203, 151, 103), one = FromRgb(7, 11, 15);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        const bool first = y == (topFirst ? 0 : 3) && x == (mirrored ? 2 : 0);
        EXPECT_EQ(q->at(x, y), first ? one : zero) << x << "," << y;
      }
  }
}

TEST_F(HostileFiles, EveryTruncationOfARunLengthSgiLoadsOrFailsCleanly) {
  // Two-byte values, three channels of 3 rows: literals, runs and terminators.
  const SgiSpec s{.storage = 1, .bytesPerValue = 2, .width = 5, .height = 3, .maximum = 65535};
  Bytes b = SgiHeader(s);
  const size_t entries = 9, data = 512 + 8 * entries;
  const Bytes row = {0x00, 0x83, 0x12, 0x34, 0xFF, 0xFF, 0x00,
                     0x01, 0x00, 0x05, 0x00, 0x80, 0x00, 0x00};
  Bytes tables(entries * 8);
  for (size_t i = 0; i < entries; ++i) {
    PutBe32(tables, 4 * i, uint32_t(data + i * row.size()));
    PutBe32(tables, 4 * (entries + i), uint32_t(row.size()));
  }
  b = Then(b, tables);
  for (size_t i = 0; i < entries; ++i)
    b = Then(b, row);
  const auto whole = loadBytes(kSgi, b);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->at(4, 0), FromRgb(0, 0, 0));
  EXPECT_EQ(whole->at(1, 2), FromRgb(255, 255, 255));
  for (size_t length = 0; length < b.size(); ++length) {
    SCOPED_TRACE(length);
    const auto p = loadBytes(kSgi, Bytes(b.begin(), b.begin() + ptrdiff_t(length)));
    ASSERT_EQ(p.has_value(), length >= 512);
  }
}

TEST_F(HostileFiles, CorruptHeaderBytesNeverEscapeTheirFrame) {
  const Picture picture = MakePicture(6, 4, Varied);
  for (uint32_t type : {kPcx, kTarga, kAlias, kSgi}) {
    SCOPED_TRACE(type);
    const std::string file = path("good");
    ASSERT_TRUE(save(type, picture, file));
    const Bytes good = ReadBytes(file);
    // The SGI header's used fields are its first 20 bytes and the colour map id.
    const size_t header = type == kSgi ? 108 : HeaderBytes(type);
    for (size_t at = 0; at < header; ++at)
      for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
        Bytes bad = good;
        bad[at] = value;
        SCOPED_TRACE(::testing::Message() << "byte " << at << " = " << int(value));
        const auto p = loadBytes(type, bad);
        if (p) {
          EXPECT_GT(p->width, 0);
          EXPECT_GT(p->height, 0);
          EXPECT_LE(uint64_t(p->width) * uint64_t(p->height) * 3, uint64_t(1) << 30);
        }
      }
  }
}

// AIFF files that lie: every answer is false or a block inside the buffer, never a read or
// write outside it, and nothing waits on a chunk walk that does not end.
class HostileSound : public Rastunes {
 protected:
  // Mode 0, then as many block reads as the header allows (at most a few); the answers.
  std::pair<bool, int> readAll(const Bytes& bytes, int32_t blockSize = 64) {
    const std::string file = path("in.aiff");
    WriteBytes(file, bytes);
    std::vector<char> name = NameOf(file);
    const uint32_t local = instance(kAiff, 0x100);
    TakeRefusalText();
    const bool parsed = m().piLocalLoadData(kAiff, local, 0, name.data()) == -1;
    headerRefusal = TakeRefusalText();
    const uint32_t record = owned(m().piLocalGetData(kAiff, local));
    kpl::FormatRecord f{};
    {
      kpl::BlockLock lock(record);
      if (lock) std::memcpy(&f, lock.get(), sizeof f);
    }
    f.blockSize = blockSize;
    const uint32_t reader = instance(kAiff, 0x100);
    m().piLocalSetFormat(kAiff, reader, &f);
    int blocks = 0;
    if (m().piLocalProcessDataStart(kAiff, reader) == -1)
      while (blocks < 8 && m().piLocalLoadData(kAiff, reader, 2, name.data()) == -1)
        ++blocks;
    m().piLocalProcessDataEnd(kAiff, reader);
    return {parsed, blocks};
  }
  // What the header step of the last readAll gave as its reason.
  std::string headerRefusal;
};

TEST_F(HostileSound, LyingHeadersFailOrStayInsideTheFile) {
  for (const HostileSoundFile& c : HostileSounds()) {
    SCOPED_TRACE(c.what);
    const auto [parsed, blocks] = readAll(c.file);
    EXPECT_EQ(parsed, c.refusal == kLoads);
    if (!parsed) {
      EXPECT_EQ(headerRefusal, c.refusal);
    }
    EXPECT_LE(blocks, 1);
  }
  // A block size no buffer can hold, or larger than any second of sound: the stream does not
  // start, and nothing is read.
  for (const int32_t blockSize : {INT32_MAX, int32_t(kpl::kMaxSoundSecondBytes + 1)}) {
    SCOPED_TRACE(blockSize);
    const auto [parsed, blocks] =
        readAll(Then(AiffHeader(1, 10, 8, 18, 0), Bytes(10, 1)), blockSize);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(blocks, 0);
  }
}

TEST_F(HostileSound, EveryTruncationAndCorruptHeaderByteFailsCleanly) {
  const Bytes good = Then(AiffHeader(2, 50, 16, 208, 0), Bytes(200, 0x5A));
  for (size_t length = 0; length <= good.size(); ++length) {
    SCOPED_TRACE(length);
    const auto [parsed, blocks] = readAll(Bytes(good.begin(), good.begin() + ptrdiff_t(length)));
    EXPECT_EQ(parsed, length >= 54);
    // Only whole sample frames (4 bytes) are delivered, 64 bytes a block.
    EXPECT_EQ(blocks, length > 54 ? int((length - 54) / 4 * 4 + 63) / 64 : 0);
  }
  for (size_t at = 0; at < 54; ++at)
    for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
      SCOPED_TRACE(::testing::Message() << "byte " << at << " = " << int(value));
      Bytes bad = good;
      bad[at] = value;
      const auto [parsed, blocks] = readAll(bad);
      EXPECT_LE(blocks, 8);
    }
}

}  // namespace
}  // namespace rastunes_test
