/*
 * Builds in-memory byte images of malformed PCX, Targa, SGI, Alias and AIFF files and pairs each
 * with the refusal text its reader is expected to give. Small header builders write the fields a
 * reader checks into zeroed buffers. Then appends the rest of the data. HostilePictures and
 * HostileSounds assemble these into tables that are rebuilt on every call, so a caller may alter
 * its copy freely. A picture entry that loads also carries the size the read should report.
 */
#pragma once
// Corrupt, truncated and lying files, each with the reason a reader gives for refusing it (or
// kLoads for a file that loads): the codecs' tests and kplhost's both go through them.
#include <cstdint>
#include <vector>

#include "aiff.hpp"
#include "rastunes_fixture.hpp"
#include "sgi_files.hpp"

namespace rastunes_test {

// A null pointer rather than a string, so a test must check for it before comparing refusal texts.
inline constexpr const char* kLoads = nullptr;

// Writes a 128-byte header whose window minimum at bytes 4 and 6 stays 0, so the picture is xmax +
// 1 by ymax + 1. For example, xmax 99 with 8 bits gives 100 pixels, or 800 bits per plane line,
// which a bpl of 10 bytes (80 bits) cannot hold. Byte 0 is 10, the value the reader demands.
inline Bytes PcxHeader(uint8_t bits, uint8_t planes, uint16_t xmax, uint16_t ymax, uint16_t bpl) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = bits;
  PutLe16(b, 8, xmax);
  PutLe16(b, 10, ymax);
  b[65] = planes;
  PutLe16(b, 66, bpl);
  return b;
}

// Writes an 18-byte header with no image id and no colour map; descriptor 0x20 sets the top-left
// origin bit. Width and height are little-endian at bytes 12 and 14.
inline Bytes TgaHeader(uint8_t type, uint8_t depth, uint16_t width, uint16_t height) {
  Bytes b(18, 0);
  b[2] = type;
  PutLe16(b, 12, width);
  PutLe16(b, 14, height);
  b[16] = depth;
  b[17] = 0x20;
  return b;
}

// Takes the first buffer by value, so a call like Then(Then(b, x), y) never alters the caller's b.
inline Bytes Then(Bytes b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
  return b;
}

// Leaves both offset fields 0; only the sides and the bit depth are filled in.
inline Bytes AliasHeader(uint16_t width, uint16_t height, uint16_t bits = 24) {
  Bytes b(10, 0);
  PutBe16(b, 0, width);
  PutBe16(b, 2, height);
  PutBe16(b, 8, bits);
  return b;
}

// A run-length SGI file of `rows` whose every table entry is `start` and `length`.
inline Bytes SgiTables(const SgiSpec& s, uint32_t start, uint32_t length, const Bytes& data) {
  // Every row of every channel gets one entry. Both tables follow the header and hold 4-byte
  // big-endian values: all starts, then all lengths.
  Bytes b = SgiHeader(s);
  // For example, height 3 with 1 channel makes 3 entries: 24 bytes of tables, with the lengths
  // beginning at byte 12.
  const size_t entries = size_t(s.height) * s.channels;
  Bytes tables(entries * 8);
  for (size_t i = 0; i < entries; ++i) {
    PutBe32(tables, 4 * i, start);
    PutBe32(tables, 4 * (entries + i), length);
  }
  return Then(Then(b, tables), data);
}

// One picture case.
struct Hostile {
  const char* what;
  uint32_t type;
  Bytes file;
  const char* refusal;  // the reason the picture read gives, or kLoads
  // Set only for kLoads entries, where they give the size the read must report. Refused entries
  // keep 0 x 0.
  int32_t width = 0, height = 0;
};

inline std::vector<Hostile> HostilePictures() {
  // Colour-mapped type 1 with the map-present flag at byte 1, a map length of 65535 at bytes 5 and
  // 6, and 24-bit entries at byte 7. The file ends after the header, far short of that map.
  Bytes withMap = TgaHeader(1, 8, 2, 2);
  withMap[1] = 1;
  PutLe16(withMap, 5, 65535);  // a colour map far longer than the file
  withMap[7] = 24;
  // An id length of 255 with no id bytes after the header.
  Bytes longId = TgaHeader(2, 24, 2, 2);
  longId[0] = 255;
  return {
      {"empty file", kPcx, {}, "the file is too short to hold the picture window"},
      {"pcx shorter than its header", kPcx, Bytes(127, 10),
       "the file is shorter than the 128-byte header"},
      {"pcx manufacturer 0", kPcx, Then(Bytes{0}, Bytes(200, 0)), "the first byte is 0, not 10"},
      {"pcx 4 bits per pixel", kPcx, PcxHeader(4, 1, 3, 3, 4),
       "pixels of 4 bits in 1 plane are not read"},
      {"pcx 16 bits per pixel", kPcx, PcxHeader(16, 1, 3, 3, 8),
       "pixels of 16 bits in 1 plane are not read"},
      {"pcx 24 bits per pixel", kPcx, PcxHeader(24, 1, 3, 3, 12),
       "pixels of 24 bits in 1 plane are not read"},
      {"pcx 32 bits per pixel", kPcx, PcxHeader(32, 1, 3, 3, 16),
       "pixels of 32 bits in 1 plane are not read"},
      {"pcx 1 bit, 5 planes", kPcx, PcxHeader(1, 5, 3, 3, 2),
       "pixels of 1 bit in 5 planes are not read"},
      {"pcx 1 bit, 0 planes", kPcx, PcxHeader(1, 0, 3, 3, 2),
       "pixels of 1 bit in 0 planes are not read"},
      {"pcx 8 bits, 2 planes", kPcx, PcxHeader(8, 2, 3, 3, 4),
       "pixels of 8 bits in 2 planes are not read"},
      {"pcx 8 bits, 4 planes", kPcx, PcxHeader(8, 4, 3, 3, 4),
       "pixels of 8 bits in 4 planes are not read"},
      {"pcx 8 bits, 255 planes", kPcx, PcxHeader(8, 255, 3, 3, 4),
       "pixels of 8 bits in 255 planes are not read"},
      {"pcx lines shorter than the width", kPcx, PcxHeader(8, 3, 99, 3, 10),
       "lines of 10 bytes cannot hold 100 pixels (800 bits)"},
      {"pcx monochrome lines too short", kPcx, PcxHeader(1, 1, 16, 3, 2),
       "lines of 2 bytes cannot hold 17 pixels (17 bits)"},
      {"pcx bytes per line 0", kPcx, PcxHeader(8, 3, 0, 0, 0),
       "lines of 0 bytes cannot hold 1 pixel (8 bits)"},
      {"pcx window upside down", kPcx,
       [] {
         // The window minimum x of 9 is past the maximum of 5, so the width is 5 - 9 + 1 = -3 and
         // the height is 5 - 0 + 1 = 6.
         Bytes b = PcxHeader(8, 3, 5, 5, 8);
         PutLe16(b, 4, 9);
         return b;
       }(),
       "a picture of -3 x 6 pixels holds none"},
      {"pcx frame above 1 GiB", kPcx, PcxHeader(8, 3, 65535, 65535, 65535),
       "a picture of 65536 x 65536 pixels exceeds the largest frame (1 GiB)"},
      {"pcx 256 colours without room for a palette", kPcx,
       Then(PcxHeader(8, 1, 3, 3, 4), Bytes(600, 0)),
       "a 256-colour file too short to end in its palette"},
      {"pcx huge lines, no data", kPcx, PcxHeader(1, 4, 0, 0, 65535), kLoads, 1, 1},
      {"pcx widest 16-bit picture, no data", kPcx, PcxHeader(1, 1, 65534, 1, 8192), kLoads, 65535,
       2},
      {"pcx only the header", kPcx, PcxHeader(8, 3, 1, 1, 2), kLoads, 2, 2},
      {"tga shorter than its header", kTarga, Bytes(17, 2),
       "the file is shorter than the 18-byte header"},
      {"tga frame above 1 GiB", kTarga, TgaHeader(2, 24, 32767, 16000),
       "a picture of 32767 x 16000 pixels exceeds the largest frame (1 GiB)"},
      {"tga only the header", kTarga, TgaHeader(10, 32, 300, 200), kLoads, 300, 200},
      {"tga colour map past the end", kTarga, withMap, kLoads, 2, 2},
      {"tga image id past the end", kTarga, longId, kLoads, 2, 2},
      {"tga runs of 128 pixels on a 1-pixel row", kTarga,
       Then(TgaHeader(10, 32, 1, 3), Bytes(64, 0xFF)), kLoads, 1, 3},
      {"tga raw packets of 128 pixels on a 1-pixel row", kTarga,
       Then(TgaHeader(9, 8, 1, 3), Bytes(600, 0x7F)), kLoads, 1, 3},
      {"sgi frame above 1 GiB", kSgi, SgiHeader({.width = 65535, .height = 65535}),
       "a picture of 65535 x 65535 pixels exceeds the largest frame (1 GiB)"},
      {"sgi width 0", kSgi, SgiHeader({.width = 0, .height = 5}),
       "a picture of 0 x 5 pixels holds none"},
      {"sgi height 0", kSgi, SgiHeader({.width = 5, .height = 0}),
       "a picture of 5 x 0 pixels holds none"},
      {"sgi maximum equals minimum", kSgi, SgiHeader({.width = 2, .height = 2, .maximum = 0}),
       "the minimum and maximum are both 0"},
      {"sgi extreme minimum and maximum", kSgi,
       SgiHeader({.width = 2, .height = 2, .minimum = INT32_MIN, .maximum = INT32_MAX}), kLoads, 2,
       2},
      {"sgi 65535 channels, only the header", kSgi,
       SgiHeader({.width = 3, .height = 2, .channels = 65535}), kLoads, 3, 2},
      {"sgi 0 channels", kSgi, SgiHeader({.width = 3, .height = 2, .channels = 0}), kLoads, 3, 2},
      {"sgi run-length, only the header", kSgi,
       SgiHeader({.storage = 1, .bytesPerValue = 2, .width = 300, .height = 200}), kLoads, 300,
       200},
      {"sgi run-length rows all at the end of the file", kSgi,
       SgiTables({.storage = 1, .width = 4, .height = 3}, 0xFFFFFFFF, 0xFFFFFFFF, {}), kLoads, 4,
       3},
      {"sgi run-length rows of endless literals", kSgi,
       SgiTables({.storage = 1, .width = 4, .height = 3}, 512 + 72, 0xFFFFFFFF, Bytes(99, 0xFF)),
       kLoads, 4, 3},
      {"sgi run-length rows reading the tables themselves", kSgi,
       SgiTables({.storage = 1, .bytesPerValue = 2, .width = 9, .height = 3}, 0, 600, {}), kLoads,
       9, 3},
      {"sgi run-length tables of 65535 channels", kSgi,
       SgiTables({.storage = 1, .width = 2, .height = 1, .channels = 65535}, 7, 7, {}), kLoads, 2,
       1},
      {"alias header only", kAlias, AliasHeader(4095, 4095), kLoads, 4095, 4095},
      {"alias header cut short", kAlias, Bytes{0, 3, 0, 3, 0, 0, 0, 0, 0},
       "the file is shorter than the 10-byte header"},
      {"alias 65535 x 65535", kAlias, AliasHeader(65535, 65535), "width 65535 exceeds 32767"},
      {"alias packets of count 0 only", kAlias, Then(AliasHeader(2, 2), Bytes(4000, 0)), kLoads, 2,
       2},
      {"alias far more packets than pixels", kAlias, Then(AliasHeader(1, 1), Bytes(40000, 0xFF)),
       kLoads, 1, 1},
  };
}

// Big-endian four bytes, used for the chunk sizes and fields appended below.
inline Bytes Be32Bytes(uint32_t v) {
  Bytes b(4);
  PutBe32(b, 0, v);
  return b;
}

// Makes a 54-byte prefix: FORM, COMM and the SSND chunk's id, size, offset and a zero block size.
// The sample bytes are left for the caller to append. ssndSize counts the 8 bytes of offset and
// block size plus the data, so a size of 4 is shorter than those fields.
inline Bytes AiffHeader(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t ssndSize,
                        uint32_t offset) {
  // The FORM size stays 0 here, and COMM is declared as exactly 18 bytes.
  Bytes b = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18};
  Bytes comm(18, 0);
  PutBe16(comm, 0, channels);
  PutBe32(comm, 2, frames);
  PutBe16(comm, 6, bits);
  // Every hostile sound claims 8000 Hz; only channels, frames, bits and the SSND fields vary.
  kpl::rastunes::aiff::EncodeRate(8000, comm.data() + 8);
  b = Then(b, comm);
  b = Then(b, {'S', 'S', 'N', 'D'});
  b = Then(b, Be32Bytes(ssndSize));
  return Then(Then(b, Be32Bytes(offset)), Be32Bytes(0));
}

// One sound case. Its refusal comes from the header step rather than a picture read.
struct HostileSoundFile {
  const char* what;
  Bytes file;
  const char* refusal;  // the reason the header step gives, or kLoads
};

inline std::vector<HostileSoundFile> HostileSounds() {
  // Builds 5000 empty JUNK chunks of 8 bytes each after the 12-byte form header, 40012 bytes in
  // all. With no COMM among them, the reader has to walk every chunk to the end of the file before
  // it refuses.
  Bytes tinyChunks = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F'};
  for (int i = 0; i < 5000; ++i)
    tinyChunks = Then(tinyChunks, {'J', 'U', 'N', 'K', 0, 0, 0, 0});
  return {
      {"empty", {}, "the file is shorter than its FORM header"},
      {"FORM only", {'F', 'O', 'R', 'M'}, "the file is shorter than its FORM header"},
      {"no chunks",
       {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'},
       "the file ends before a usable COMM chunk"},
      {"a chunk size beyond the file",
       Then({'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'J', 'U', 'N', 'K'},
            Be32Bytes(0xFFFFFFFF)),
       "the file ends before a usable COMM chunk"},
      {"five thousand empty chunks", tinyChunks, "the file ends before a usable COMM chunk"},
      {"SSND shorter than its fields", Then(AiffHeader(1, 10, 8, 4, 0), Bytes(4, 0)),
       "the file ends before a usable SSND chunk"},
      {"SSND size past the end", Then(AiffHeader(2, 1000, 16, 0xFFFFFFF0, 0), Bytes(10, 1)),
       kLoads},
      {"SSND offset past the end", Then(AiffHeader(1, 1000, 8, 100, 0xFFFFFFF0), Bytes(10, 1)),
       "the sound data starts beyond 4 GiB"},
      {"frames beyond 32 bits of bytes", Then(AiffHeader(2, 0xFFFFFFFF, 16, 40, 0), Bytes(32, 1)),
       "4294967295 sample frames exceed 2^31 - 1"},
      {"2^31 - 1 frames", Then(AiffHeader(2, 0x7FFFFFFF, 16, 40, 0), Bytes(32, 1)), kLoads},
      {"0 channels", Then(AiffHeader(0, 10, 8, 18, 0), Bytes(10, 1)), "0 channels"},
  };
}

}  // namespace rastunes_test
