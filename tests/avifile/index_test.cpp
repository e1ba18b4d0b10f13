// Finding a stream's chunks: idx1 with relative or absolute offsets, OpenDML super and standard
// indexes across RIFF AVIX extensions, and files with no index at all; hostile indexes and
// headers fail cleanly or are cut to what the file holds.
#include <gtest/gtest.h>

#include <functional>

#include "avi_fixture.hpp"
#include "avi_handles.hpp"
#include "riff_bytes.hpp"

using namespace avitest;

namespace {

// Each row is 8 pixels of 3 bytes, 24 bytes, already a multiple of 4, so two rows make the 48
// bytes of kFrameBytes.
constexpr int kWidth = 8, kHeight = 2, kFrames = 3;
constexpr uint32_t kFrameBytes = 48;  // 8 x 2 pixels of 24 bits

// How the built file finds its chunks: idx1 offsets from the movi list's type, idx1 offsets from
// the file's start, no index, or OpenDML super and standard indexes.
enum class Index { Relative, Absolute, None, OpenDml };

struct Built {
  std::vector<uint8_t> bytes;
  std::vector<size_t> frameData;  // where each frame's data lies
};

// Frame n is filled with the byte n * 40 + 1 (1, 41, 81), so a frame read from the wrong place is
// noticed.
std::vector<uint8_t> frameBytes(int n) {
  return std::vector<uint8_t>(kFrameBytes, uint8_t(n * 40 + 1));
}

// Writes the low 32 bits of `v` little-endian over 4 bytes that must already exist.
void put32At(std::vector<uint8_t>& bytes, size_t at, uint64_t v) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = uint8_t(v >> (8 * i));
}

// One video stream of three frames; frame 1 is not a key frame. With OpenDML, frame 2 lies in
// a RIFF AVIX extension and each part of the file has its own ix00 standard index.
Built buildAvi(Index index, uint32_t streamCount = 1) {
  Built built;
  Riff riff;
  size_t indxAt = 0;
  // The RIFF size is written as 0 and patched once the first RIFF is complete.
  riff.id("RIFF").u32(0).id("AVI ");
  riff.chunk(
      "LIST",
      [&](Riff& hdrl) {
        // The 56-byte main header is zeros except the frame count, stream count, width and height
        // at byte offsets 16, 24, 32 and 36.
        hdrl.data("avih", std::vector<uint8_t>(56, 0));
        put32At(hdrl.bytes, hdrl.bytes.size() - 56 + 16, kFrames);
        put32At(hdrl.bytes, hdrl.bytes.size() - 56 + 24, streamCount);
        put32At(hdrl.bytes, hdrl.bytes.size() - 56 + 32, kWidth);
        put32At(hdrl.bytes, hdrl.bytes.size() - 56 + 36, kHeight);
        hdrl.chunk(
            "LIST",
            [&](Riff& strl) {
              strl.chunk("strh", [](Riff& h) {
                h.id("vids").u32(0).u32(0).u32(0).u32(0).u32(1).u32(25).u32(0).u32(kFrames);
                h.u32(kFrameBytes).u32(10000).u32(0).u16(0).u16(0).u16(kWidth).u16(kHeight);
              });
              strl.data("strf", bitmapFormat(kWidth, kHeight, 24));
              if (index == Index::OpenDml) {
                // Super index: two entries, filled in once the standard indexes have their places.
                strl.chunk("indx", [&](Riff& i) {
                  // The header asks for 2 entries of chunk id 00db; indxAt marks, as a file
                  // offset, where the two 16-byte entries start so they can be patched later.
                  i.u16(4).u16(0).u32(2).id("00db").u32(0).u32(0).u32(0);
                  indxAt = i.bytes.size();
                  for (int e = 0; e < 2; ++e)
                    i.u32(0).u32(0).u32(0).u32(0);
                });
              }
            },
            "strl");
      },
      "hdrl");
  size_t moviType = 0;
  std::vector<size_t> ixAt;
  // Writes frames first to last-1 as 00db chunks and, with OpenDML, an ix00 index after them in
  // the same movi list.
  auto addFrames = [&](Riff& movi, int first, int last) {
    for (int n = first; n < last; ++n) {
      // The 8 skips the chunk's id and size, so frameData points at the data.
      built.frameData.push_back(movi.bytes.size() + 8);
      movi.data("00db", frameBytes(n));
    }
    if (index == Index::OpenDml) {
      ixAt.push_back(movi.bytes.size());
      movi.chunk("ix00", [&](Riff& ix) {
        ix.u16(2)
            .u16(0x0100)
            .u32(uint32_t(last - first))  // AVI_INDEX_OF_CHUNKS
            .id("00db");
        ix.u32(0).u32(0).u32(0);  // base offset 0: entries hold file offsets
        // Entry offsets point at frame data, and frame 1's size carries the top bit that marks it
        // as no key frame.
        for (int n = first; n < last; ++n)
          ix.u32(uint32_t(built.frameData[size_t(n)]))
              .u32(kFrameBytes | (n == 1 ? 0x80000000u : 0));
      });
    }
  };
  riff.chunk(
      "LIST",
      [&](Riff& movi) {
        // The offset of the movi list's form type, from which relative idx1 offsets are counted.
        moviType = movi.bytes.size() - 4;
        // With OpenDML the first movi holds frames 0 and 1, and frame 2 goes to the AVIX part.
        addFrames(movi, 0, index == Index::OpenDml ? 2 : kFrames);
      },
      "movi");
  if (index == Index::Relative || index == Index::Absolute) {
    riff.chunk("idx1", [&](Riff& idx) {
      for (int n = 0; n < kFrames; ++n) {
        const size_t chunk = built.frameData[size_t(n)] - 8;
        // Each idx1 entry holds the chunk id, flags (none for frame 1, so it is no key frame), the
        // offset of the chunk's header and the size.
        idx.id("00db").u32(n == 1 ? 0 : AVIIF_KEYFRAME);
        idx.u32(uint32_t(index == Index::Relative ? chunk - moviType : chunk)).u32(kFrameBytes);
      }
    });
  }
  // Patched before the AVIX part is appended, so the first RIFF's size leaves that part out.
  put32At(riff.bytes, 4, riff.bytes.size() - 8);
  if (index == Index::OpenDml) {
    riff.chunk(
        "RIFF",
        [&](Riff& avix) {
          avix.chunk(
              "LIST", [&](Riff& movi) { addFrames(movi, 2, 3); }, "movi");
        },
        "AVIX");
    // Each super entry gets its ix00 chunk's offset with the high half left 0, a size field of 64
    // and a duration equal to its part's frames: 2, then 1.
    for (int e = 0; e < 2; ++e) {
      put32At(riff.bytes, indxAt + 16 * e, ixAt[size_t(e)]);
      put32At(riff.bytes, indxAt + 16 * e + 8, 64);
      put32At(riff.bytes, indxAt + 16 * e + 12, e == 0 ? 2 : 1);
    }
  }
  built.bytes = std::move(riff.bytes);
  return built;
}

// Reads every frame; "" when the file does not open, else one letter per frame: K (key) or .
// (not), x when the data differ from what was written.
std::string readFrames(const std::string& path) {
  AviFile file = openAvi(path);
  if (!file) return "";
  AviStream video = getStream(file, streamtypeVIDEO, 0);
  if (!video) return "no stream";
  std::string seen;
  // Every frame gets one letter, and a failed read or wrong data gives x whatever the key-frame
  // flag says.
  for (int n = 0; n < AVIStreamLength(video.get()); ++n) {
    std::vector<uint8_t> data(kFrameBytes);
    int32_t bytes = 0;
    if (AVIStreamRead(video.get(), n, 1, data.data(), kFrameBytes, &bytes, nullptr) != AVIERR_OK ||
        data != frameBytes(n))
      seen += 'x';
    else
      seen += AVIStreamIsKeyFrame(video.get(), n) ? 'K' : '.';
  }
  return seen;
}

}  // namespace

TEST(AviIndex, FindsChunksThroughEveryKindOfIndex) {
  TempDir dir;
  const struct {
    const char* name;
    Index index;
    const char* frames;
  } cases[] = {
      {"idx1 relative to movi", Index::Relative, "K.K"},
      {"idx1 from the file's start", Index::Absolute, "K.K"},
      {"no index: the movi list scanned", Index::None, "KKK"},
      {"OpenDML across RIFF AVIX", Index::OpenDml, "K.K"},
  };
  // Without an index every scanned chunk reads as a key frame, so only the indexed cases mark
  // frame 1 as no key frame.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("index.avi");
    // Each case overwrites the same file.
    writeFile(path, buildAvi(c.index).bytes);
    EXPECT_EQ(readFrames(path), c.frames);
  }
}

// Frame 2 lies only in the AVIX part, so decoding it shows that the super index reaches the second
// RIFF.
TEST(AviIndex, DecodesOpenDmlFramesFromTheExtension) {
  TempDir dir;
  const std::string path = dir.file("odml.avi");
  writeFile(path, buildAvi(Index::OpenDml).bytes);
  AviFile file = openAvi(path);
  AviStream video = getStream(file, streamtypeVIDEO, 0);
  ASSERT_TRUE(video);
  FrameDecoder decoder(AVIStreamGetFrameOpen(video.get(), nullptr));
  ASSERT_TRUE(decoder);
  auto* bitmap = static_cast<const uint8_t*>(AVIStreamGetFrame(decoder.get(), 2));
  ASSERT_TRUE(bitmap);
  // Byte 40 is the first pixel byte after a 40-byte header.
  EXPECT_EQ(bitmap[40], frameBytes(2)[0]);
  // Frames 3 and -1 lie outside 0 to 2 and give null.
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), 3), nullptr);
  EXPECT_EQ(AVIStreamGetFrame(decoder.get(), -1), nullptr);
}

TEST(AviIndex, HostileIndexesAndHeadersFailCleanly) {
  TempDir dir;
  const std::string path = dir.file("hostile.avi");
  struct Case {
    const char* name;
    std::function<void(Built&)> spoil;
    const char* frames;  // "" when the file must not open
  };
  // Offsets assume idx1 is the file's last chunk: 3 entries of 16 bytes after an 8-byte header, so
  // size - 16 + 8 is the last entry's offset field and size - 48 - 4 is the chunk's size field.
  const Case cases[] = {
      {"idx1 entry past the end: left out, the others read",
       [](Built& b) { put32At(b.bytes, b.bytes.size() - 16 + 8, 0x7FFFFFF0); }, "K."},
      {"idx1 size of 4 GiB",
       [](Built& b) { put32At(b.bytes, b.bytes.size() - 48 - 4, 0xFFFFFFF0); }, "K.K"},
      {"truncated in the last frame: scanned entries stop at the end",
       [](Built& b) { b.bytes.resize(b.frameData[2] + 10); }, "KK"},
      {"truncated in the headers", [](Built& b) { b.bytes.resize(100); }, ""},
      {"RIFF size of 4 GiB", [](Built& b) { put32At(b.bytes, 4, 0xFFFFFFFF); }, "K.K"},
      {"not an AVI form", [](Built& b) { b.bytes[8] = 'W'; }, ""},
      {"format chunk of 4 GiB: cut at its list's end",
       [](Built& b) {
         // Overwrites the size field 4 bytes after every strf id.
         for (size_t i = 0; i + 4 < b.bytes.size(); ++i)
           if (!std::memcmp(&b.bytes[i], "strf", 4)) put32At(b.bytes, i + 4, 0xFFFFFFF0);
       },
       "K.K"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Built built = buildAvi(
        std::string(c.name).find("scanned") != std::string::npos ? Index::None : Index::Relative);
    c.spoil(built);
    writeFile(path, built.bytes);
    EXPECT_EQ(readFrames(path), c.frames);
  }

  // OpenDML indexes that lie: counts of four billion, entries pointing anywhere.
  const Case odml[] = {
      {"super index count of 4 billion",
       [](Built& b) {
         // Byte 12 after the indx id is the super index's entry count.
         for (size_t i = 0; i + 4 < b.bytes.size(); ++i)
           if (!std::memcmp(&b.bytes[i], "indx", 4)) put32At(b.bytes, i + 12, 0xFFFFFFFF);
       },
       "K.K"},
      {"standard index count of 4 billion",
       [](Built& b) {
         // The same offset in each ix00 chunk is its entry count, so both parts are spoiled.
         for (size_t i = 0; i + 4 < b.bytes.size(); ++i)
           if (!std::memcmp(&b.bytes[i], "ix00", 4)) put32At(b.bytes, i + 12, 0xFFFFFFFF);
       },
       "K.K"},
      {"super index entry pointing past the end: the movi lists are scanned instead",
       [](Built& b) {
         // The first super entry's offset field lies after the id, the size and 24 header bytes.
         for (size_t i = 0; i + 4 < b.bytes.size(); ++i)
           if (!std::memcmp(&b.bytes[i], "indx", 4)) put32At(b.bytes, i + 8 + 24, 0xFFFFFF00);
       },
       "KKK"},
  };
  for (const auto& c : odml) {
    SCOPED_TRACE(c.name);
    Built built = buildAvi(Index::OpenDml);
    c.spoil(built);
    writeFile(path, built.bytes);
    EXPECT_EQ(readFrames(path), c.frames);
  }
}

TEST(AviIndex, StreamWithoutFormatChunkHasAnEmptyFormat) {
  TempDir dir;
  const std::string path = dir.file("no-format.avi");
  Built built = buildAvi(Index::Relative);
  for (size_t i = 0; i + 4 < built.bytes.size(); ++i)
    if (!std::memcmp(&built.bytes[i], "strf", 4)) built.bytes[i + 3] = 'x';  // an unknown chunk
  writeFile(path, built.bytes);
  AviFile file = openAvi(path);
  ASSERT_TRUE(file);
  AviStream video = getStream(file, streamtypeVIDEO, 0);
  ASSERT_TRUE(video);
  int32_t bytes = -1;
  EXPECT_EQ(AVIStreamReadFormat(video.get(), 0, nullptr, &bytes), AVIERR_OK);
  // A missing format reads as 0 bytes, both when only the size is asked for and when a buffer is
  // given.
  EXPECT_EQ(bytes, 0);
  BITMAPINFOHEADER header{};
  bytes = sizeof header;
  EXPECT_EQ(AVIStreamReadFormat(video.get(), 0, &header, &bytes), AVIERR_OK);
  EXPECT_EQ(bytes, 0);
  // With no format, no decoder opens.
  EXPECT_EQ(AVIStreamGetFrameOpen(video.get(), nullptr), nullptr);
}
