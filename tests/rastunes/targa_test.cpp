// Targa through the module's exports: the image types and depths the reader decodes, colour
// maps, orientations, run-length packets, the headers it turns away, and the files it writes.
#include "targa.hpp"
#include "rastunes_fixture.hpp"

namespace rastunes_test {
namespace {

// Builds a Targa file byte by byte: an 18-byte header, then the image id, the colour map and the
// pixel bytes, written verbatim with nothing checked. The defaults describe one uncompressed
// 24-bit pixel (type 2) stored top row first (descriptor 0x20), so each test sets only the fields
// it varies.
struct TgaFile {
  Bytes id;
  uint8_t mapType = 0;
  uint8_t imageType = 2;
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapBits = 0;
  uint16_t width = 1, height = 1;
  uint8_t depth = 24;
  uint8_t descriptor = 0x20;
  Bytes map;
  Bytes pixels;

  // Multi-byte fields are little-endian; bytes 8 to 11 (the origin) stay 0. The default file is 18
  // + 0 + 0 + 3 = 21 bytes, and byte 0 always equals the id length, so readers skip exactly the id
  // that was appended.
  Bytes bytes() const {
    Bytes b(18, 0);
    b[0] = uint8_t(id.size());
    b[1] = mapType;
    b[2] = imageType;
    PutLe16(b, 3, mapFirst);
    PutLe16(b, 5, mapLength);
    b[7] = mapBits;
    PutLe16(b, 12, width);
    PutLe16(b, 14, height);
    b[16] = depth;
    b[17] = descriptor;
    b.resize(18 + id.size() + map.size() + pixels.size());
    auto at = std::copy(id.begin(), id.end(), b.begin() + 18);
    at = std::copy(map.begin(), map.end(), at);
    std::copy(pixels.begin(), pixels.end(), at);
    return b;
  }
};

// Pixel data of rows given top first, each pixel blue, green, red.
Bytes Rows24(const std::vector<std::vector<Bgr>>& rows) {
  // Rows are appended in the order given, so the first row lands first in the file; which row
  // becomes the top is left to the descriptor.
  Bytes b;
  for (const auto& row : rows)
    for (const Bgr& c : row)
      b.insert(b.end(), {c.blue, c.green, c.red});
  return b;
}

// Four distinct colours, so each corner of a decoded 2 x 2 picture shows which stored pixel was
// placed there.
const Bgr A = FromRgb(200, 10, 20), B = FromRgb(1, 2, 3), C = FromRgb(90, 80, 70),
          D = FromRgb(255, 254, 253);

using TargaRead = Rastunes;

// Descriptor 0x00 reads bottom-up, so the stored A B row becomes the bottom row; 0x30 keeps it on
// top but mirrors it to B A; 0x10 does both, giving D C over B A.
TEST_F(TargaRead, TheFourOrientations) {
  // Stored rows: A B / C D. Bit 5 puts the first stored row on top, bit 4 mirrors each row.
  struct Case {
    uint8_t descriptor;
    Bgr topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case cases[] = {
      {0x00, C, D, A, B}, {0x20, A, B, C, D}, {0x30, B, A, D, C},
      {0x10, D, C, B, A}, {0x0F, C, D, A, B},  // the alpha bits change nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.descriptor));
    TgaFile f;
    f.width = 2;
    f.height = 2;
    f.descriptor = c.descriptor;
    f.pixels = Rows24({{A, B}, {C, D}});
    const auto p = loadBytes(kTarga, f.bytes());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), c.topLeft);
    EXPECT_EQ(p->at(1, 0), c.topRight);
    EXPECT_EQ(p->at(0, 1), c.bottomLeft);
    EXPECT_EQ(p->at(1, 1), c.bottomRight);
  }
}

// A 7-byte id precedes each pixel and must be skipped. In the 16-bit cases each 5-bit field is
// shifted up by 3: in 0x7C1F red and blue are 31, giving 248, and green is 0. A 32-bit pixel's
// fourth byte is dropped.
TEST_F(TargaRead, DepthsAndTheImageIdSkipped) {
  struct Case {
    uint8_t depth;
    Bytes pixel;
    Bgr expected;
  };
  const Case cases[] = {
      {24, {10, 20, 30}, FromRgb(30, 20, 10)},
      {32, {10, 20, 30, 40}, FromRgb(30, 20, 10)},
      {16, {0x1F, 0x7C}, FromRgb(248, 0, 248)},  // 0x7C1F
      {16, {0xE0, 0x83}, FromRgb(0, 248, 0)},    // 0x83E0: bit 15 ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.depth));
    TgaFile f;
    f.id = Bytes(7, 0xAB);
    f.depth = c.depth;
    f.pixels = c.pixel;
    const auto p = loadBytes(kTarga, f.bytes());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), c.expected);
  }
}

// These cases pin the values the reader gives for mapped and grey 8-bit pixels, which are not the
// raw entry bytes: the 24-bit entry blue 100, green 150, red 200 reads back as red 203, green 151,
// blue 103. Maps of 15 or 32 bits, and an index past what the map supplies, give the same colour
// as grey index 0.
TEST_F(TargaRead, ColourMapsAndTheGreyRamp) {
  struct Case {
    const char* what;
    uint8_t mapType, mapBits;
    uint16_t first, length;
    Bytes map;
    uint8_t index;
    Bgr expected;
  };
  const Case cases[] = {
      {"16-bit entry 0x7C00", 1, 16, 0, 1, {0x00, 0x7C}, 0, FromRgb(251, 3, 3)},
      {"16-bit entry 0x03FF", 1, 16, 0, 1, {0xFF, 0x03}, 0, FromRgb(3, 251, 251)},
      {"24-bit entry", 1, 24, 0, 2, {0, 0, 0, 100, 150, 200}, 1, FromRgb(203, 151, 103)},
      {"entries from index 5", 1, 24, 5, 1, {7, 8, 9}, 5, FromRgb(11, 11, 7)},
      {"grey index 255", 0, 0, 0, 0, {}, 255, FromRgb(255, 255, 255)},
      {"grey index 0", 0, 0, 0, 0, {}, 0, FromRgb(3, 3, 3)},
      {"grey index 128", 0, 0, 0, 0, {}, 128, FromRgb(127, 127, 127)},
      {"32-bit map skipped", 1, 32, 0, 2, Bytes(8, 0x77), 1, FromRgb(3, 3, 3)},
      {"15-bit map skipped", 1, 15, 0, 3, Bytes(6, 0x77), 1, FromRgb(3, 3, 3)},
      {"entries past 255 dropped", 1, 24, 255, 2, {1, 2, 3, 4, 5, 6}, 255, FromRgb(3, 3, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TgaFile f;
    // Mapped cases use image type 1; the others stay type 2 with 8-bit pixels and no map, which
    // the reader turns into the grey ramp.
    f.imageType = c.mapType ? 1 : 2;
    f.mapType = c.mapType;
    f.mapBits = c.mapBits;
    f.mapFirst = c.first;
    f.mapLength = c.length;
    f.map = c.map;
    f.depth = 8;
    f.pixels = {c.index};
    const auto p = loadBytes(kTarga, f.bytes());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), c.expected);
  }
}

// A true-colour picture with a colour map it does not use: the map's entries take whole bytes
// each, so the pixels start right after the last entry.
TEST_F(TargaRead, AMapBeforeTrueColourPixelsIsSkippedEntryByEntry) {
  struct Case {
    uint8_t mapBits;
    uint16_t length;
    size_t entryBytes;
  };
  const Case cases[] = {{15, 8, 2}, {15, 1, 2}, {16, 3, 2}, {24, 5, 3}, {32, 2, 4}, {8, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.mapBits) << " bits x " << c.length);
    TgaFile f;
    f.mapType = 1;
    f.mapBits = c.mapBits;
    f.mapLength = c.length;
    f.map = Bytes(c.length * c.entryBytes, 0x55);
    f.width = 2;
    f.pixels = Rows24({{FromRgb(30, 20, 10), FromRgb(60, 50, 40)}});
    const auto p = loadBytes(kTarga, f.bytes());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->at(0, 0), FromRgb(30, 20, 10));
    EXPECT_EQ(p->at(1, 0), FromRgb(60, 50, 40));
  }
}

// A packet byte's top bit marks a run and its low seven bits plus one give the count. 0x83 is a
// run of four in a row three wide, so the extra pixel must not spill into row 1.
TEST_F(TargaRead, RunLengthPacketsStopAtEachRow) {
  // 3 x 2, 24 bits: row 0 is a run packet 0x83 (four pixels, one dropped) of A; row 1 a raw
  // packet of B, C and a run of one D.
  TgaFile f;
  f.imageType = 10;
  f.width = 3;
  f.height = 2;
  f.pixels = {0x83,   A.blue,  A.green, A.red, 0x01,   B.blue,  B.green, B.red,
              C.blue, C.green, C.red,   0x80,  D.blue, D.green, D.red};
  const auto p = loadBytes(kTarga, f.bytes());
  ASSERT_TRUE(p);
  for (int x = 0; x < 3; ++x)
    EXPECT_EQ(p->at(x, 0), A);
  EXPECT_EQ(p->at(0, 1), B);
  EXPECT_EQ(p->at(1, 1), C);
  EXPECT_EQ(p->at(2, 1), D);

  // Colour-mapped (9) and grey (11) run-length files, 8 bits.
  for (uint8_t type : {uint8_t(9), uint8_t(11)}) {
    SCOPED_TRACE(int(type));
    TgaFile g;
    g.imageType = type;
    g.depth = 8;
    g.width = 4;
    if (type == 9) {
      g.mapType = 1;
      g.mapBits = 24;
      g.mapLength = 2;
      g.map = {0, 0, 0, 40, 80, 120};
    }
    // 0x81 repeats index 1 twice, then 0x01 gives two raw indexes, 0 and 1. With the map, index 1
    // is entry blue 40, green 80, red 120, read back as red 123, green 83, blue 43.
    g.pixels = {0x81, 1, 0x01, 0, 1};
    const auto q = loadBytes(kTarga, g.bytes());
    ASSERT_TRUE(q);
    const Bgr one = type == 9 ? FromRgb(123, 83, 43) : FromRgb(3, 3, 3);
    const Bgr zero = FromRgb(3, 3, 3);
    EXPECT_EQ(q->at(0, 0), one);
    EXPECT_EQ(q->at(1, 0), one);
    EXPECT_EQ(q->at(2, 0), zero);
    EXPECT_EQ(q->at(3, 0), one);
  }
}

// The header step passes every type, depth and size the format knows, also those the picture
// read does not decode; a header either step refuses makes no format record and no frame.
TEST_F(TargaRead, WhatTheHeaderStepAndThePictureReadTake) {
  struct Case {
    const char* what;
    uint8_t imageType, depth, descriptor;
    uint16_t width, height;
    uint8_t mapBits;
    bool header, picture;
    const char* refusal = nullptr;  // the picture read's reason
  };
  const Case cases[] = {
      {"24 bits", 2, 24, 0x20, 3, 2, 0, true, true},
      {"run-length grey", 11, 8, 0x20, 3, 2, 0, true, true},
      {"map entries of 32 bits", 2, 24, 0x20, 3, 2, 32, true, true},
      {"type 4", 4, 8, 0x20, 3, 2, 0, true, false, "image type 4 is not decoded"},
      {"depth 1", 2, 1, 0x20, 3, 2, 0, true, false, "pixels of 1 bit are not decoded"},
      {"depth 4", 1, 4, 0x20, 3, 2, 0, true, false, "pixels of 4 bits are not decoded"},
      {"width 0", 2, 24, 0x20, 0, 2, 0, true, false, "a picture of 0 x 2 pixels holds none"},
      {"height 0", 2, 24, 0x20, 3, 0, 0, true, false, "a picture of 3 x 0 pixels holds none"},
      {"32767 x 32767, a frame above 1 GiB", 2, 24, 0x20, 32767, 32767, 0, true, false,
       "a picture of 32767 x 32767 pixels exceeds the largest frame (1 GiB)"},
      {"grey uncompressed type 3", 3, 8, 0x20, 1, 1, 0, false, false,
       "image type 3 is not a picture type read"},
      {"type 7", 7, 24, 0x20, 1, 1, 0, false, false, "image type 7 is not a picture type read"},
      {"type 0", 0, 24, 0x20, 1, 1, 0, false, false, "image type 0 is not a picture type read"},
      {"depth 15", 2, 15, 0x20, 1, 1, 0, false, false, "pixels of 15 bits"},
      {"descriptor 0x40", 2, 24, 0x40, 1, 1, 0, false, false,
       "interleaved rows (descriptor bits 0xC0)"},
      {"descriptor 0x80", 2, 24, 0x80, 1, 1, 0, false, false,
       "interleaved rows (descriptor bits 0xC0)"},
      {"width 32768", 2, 24, 0x20, 32768, 1, 0, false, false, "width 32768 exceeds 32767"},
      {"height 32768", 2, 24, 0x20, 1, 32768, 0, false, false, "height 32768 exceeds 32767"},
      {"map entries of 33 bits", 2, 24, 0x20, 1, 1, 33, false, false,
       "colour map entries of 33 bits"},
  };
  std::vector<StepCase> steps;
  for (const Case& c : cases) {
    TgaFile f;
    f.imageType = c.imageType;
    f.depth = c.depth;
    f.descriptor = c.descriptor;
    f.width = c.width;
    f.height = c.height;
    f.mapBits = c.mapBits;
    // 64 filler bytes follow each header, so a refusal comes from the header values and not from a
    // short file.
    f.pixels = Bytes(64, 0x11);
    steps.push_back({c.what, f.bytes(), c.header, c.width, c.height, c.picture, c.refusal});
  }
  // The last case cuts the first, accepted file to 17 bytes, one short of the header. Its width
  // and height are 0 because no record is expected.
  const Bytes whole = steps.front().file;
  steps.push_back({"shorter than its header", Bytes(whole.begin(), whole.begin() + 17), false, 0, 0,
                   false, "the file is shorter than the 18-byte header"});
  expectSteps(kTarga, steps);
}

using TargaWrite = Rastunes;

// The saved file must have a 35-byte id (34 characters of text and a 0 byte), no colour map, and
// uncompressed 24-bit pixels stored top row first.
TEST_F(TargaWrite, SignedUncompressedTopLeftFile) {
  const Picture picture = MakePicture(3, 2, Varied);
  const std::string file = path("w.tga");
  ASSERT_TRUE(save(kTarga, picture, file));
  const Bytes b = ReadBytes(file);
  // 18 + 35 + 3 rows' worth... the total is 18 + 35 + 18 = 71 bytes, which shows the rows carry no
  // padding: each row is exactly 3 pixels x 3 bytes.
  ASSERT_EQ(b.size(), 18u + 35u + 3u * 2u * 3u) << "nothing follows the last row";
  // Byte 7, the map entry size, is 24 even though no map follows; bytes 12 to 15 hold width 3 and
  // height 2 little-endian.
  const Bytes header = {35, 0, 2, 0, 0, 0, 0, 24, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20};
  EXPECT_TRUE(std::equal(header.begin(), header.end(), b.begin()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[18]), 34),
            "Made by RASTUNE.KPL by Tessalbrook");
  EXPECT_EQ(b[52], 0);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      // Pixel data begins at 53 (18 + 35), in blue, green, red order with the top row first,
      // matching descriptor 0x20.
      const size_t at = 53 + size_t(y * 3 + x) * 3;
      EXPECT_EQ((Bgr{b[at], b[at + 1], b[at + 2]}), picture.at(x, y)) << x << "," << y;
    }
  // Reading the file back closes the loop: the writer's orientation and byte order must agree with
  // the reader's.
  const auto back = load(kTarga, file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, picture.pixels);
}

}  // namespace
}  // namespace rastunes_test
