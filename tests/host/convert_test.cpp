// kplhost convert and the file patterns: pictures through the module's picture types and
// sound through its AIFF types, chosen by pattern, with the errors a user meets; and the
// patterns that kplhost info shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "aiff.hpp"
#include "command_run.hpp"
#include "file_types.hpp"
#include "png_io.hpp"
#include "wav_io.hpp"

namespace kplhost::test {
namespace {

RgbImage Pattern(int32_t width, int32_t height) {
  RgbImage image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      image.at(x, y) = {uint8_t(x * 9), uint8_t(y * 13 + x), uint8_t(0xC0 + (x + y) % 60)};
  return image;
}

TEST(ConvertTest, PicturesPassThroughEveryFormatUnchanged) {
  ScratchDir dir;
  const RgbImage picture = Pattern(23, 9);
  WritePng(dir / "in.png", picture);
  // Upper- and lower-case names match the same patterns.
  const std::vector<std::string> chain = {"in.png", "a.pcx", "b.TGA", "c.PCX", "d.tga", "out.png"};
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    SCOPED_TRACE(chain[i] + " -> " + chain[i + 1]);
    const CommandResult result = RunKplhost({"convert", chain[i], chain[i + 1]}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Each conversion must print the picture's size; the leading space keeps a width such as 123
    // from also matching.
    EXPECT_NE(result.out.find(" 23 x 9"), std::string::npos) << result.out;
  }
  EXPECT_EQ(ReadPng(dir / "out.png"), picture);
  // The TGA written along the way must hold 18 + 35 + 621 = 674 bytes, so its 23 × 9 × 3 pixel
  // bytes are stored with no padding at the end of each row.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "b.TGA"), 18u + 35u + 23u * 9u * 3u);

  // Through the SGI and Alias types under each of their patterns.
  const std::vector<std::string> more = {"in.png", "e.sgi",  "f.ALIAS", "g.rgb",   "h.ali",
                                         "i.BW",   "j.rgba", "k.pcx",   "out2.png"};
  // The final comparison holds only if every step in this chain, including the one through i.BW,
  // keeps each pixel exactly.
  for (size_t i = 0; i + 1 < more.size(); ++i) {
    SCOPED_TRACE(more[i] + " -> " + more[i + 1]);
    const CommandResult result = RunKplhost({"convert", more[i], more[i + 1]}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  EXPECT_EQ(ReadPng(dir / "out2.png"), picture);
  // An SGI file here is a 512-byte header followed by the 621 pixel bytes, 1133 bytes in all.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "e.sgi"), 512u + 23u * 9u * 3u);
}

// Runs the three-step round trip for all four formats: 8 or 16 bits, mono or stereo.
TEST(ConvertTest, SoundPassesBetweenWavAndAiffUnchanged) {
  ScratchDir dir;
  for (const uint16_t bits : {8, 16})
    for (const uint16_t channels : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << channels << " channels");
      SoundClip clip;
      clip.channels = channels;
      clip.sampleRate = 22050;
      clip.bitsPerSample = bits;
      // Two and a half seconds: blocks of a second and a last, shorter one.
      clip.pcm.resize(size_t(22050) * 5 / 2 * clip.frameBytes());
      for (size_t i = 0; i < clip.pcm.size(); ++i)
        clip.pcm[i] = uint8_t(i * 7 + i / 300);
      WriteWav(dir / "in.wav", clip);
      // Both mid.aif and back.AIFF must be taken as AIFF, so this also checks the extension case
      // and both AIFF patterns.
      const CommandResult there = RunKplhost({"convert", "in.wav", "mid.aif"}, dir.path());
      ASSERT_EQ(there.exitCode, 0) << there.err;
      EXPECT_NE(there.out.find("55125 sample frames"), std::string::npos) << there.out;
      const CommandResult back = RunKplhost({"convert", "mid.aif", "back.AIFF"}, dir.path());
      ASSERT_EQ(back.exitCode, 0) << back.err;
      const CommandResult wav = RunKplhost({"convert", "back.AIFF", "out.wav"}, dir.path());
      ASSERT_EQ(wav.exitCode, 0) << wav.err;
      const SoundClip out = ReadWav(dir / "out.wav");
      // The three conversions must keep the channels, rate and bit depth, not only the sample
      // bytes.
      EXPECT_TRUE(out.sameFormat(clip));
      EXPECT_EQ(out.pcm, clip.pcm);
    }
}

// An AIFF file of `dataBytes` bytes of sound whose header announces `frames` sample frames.
void WriteAiffPromising(const std::filesystem::path& file, uint16_t channels, uint32_t frames,
                        uint16_t bits, uint32_t rate, uint32_t dataBytes) {
  // BuildHeader writes a header that announces `frames` sample frames, independent of `dataBytes`,
  // and then only `dataBytes` bytes are appended, so the header can promise far more sound than
  // the file holds.
  std::vector<uint8_t> bytes(kpl::rastunes::aiff::kHeaderBytes);
  kpl::rastunes::aiff::BuildHeader(channels, frames, bits, rate, dataBytes, bytes.data());
  for (uint32_t i = 0; i < dataBytes; ++i)
    bytes.push_back(uint8_t(i * 5));
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ConvertTest, ATinyFilePromisingHugeSoundCostsNoMemoryOfThatSize) {
  ScratchDir dir;
  // What converting a small sound costs, measured in the same run.
  WriteAiffPromising(dir.path() / "small.aiff", 1, 35, 8, 8000, 35);
  const CommandResult small = RunKplhost({"convert", "small.aiff", "small.wav"}, dir.path());
  ASSERT_EQ(small.exitCode, 0) << small.err;
  // The limit is the small file's measured peak plus 32 MiB (33,554,432 bytes).
  const uint64_t allowance = small.peakResidentBytes + (uint64_t(32) << 20);
  struct Case {
    const char* what;
    uint16_t channels, bits;
    uint32_t rate, dataBytes;
    int exitCode;
    const char* message;
  };
  // Both announce 83,886,080 sample frames in a file of about 90 bytes.
  const Case cases[] = {
      {"a second of a gigabyte", 1, 8, 1071644661, 35, 1,
       "kplhost convert: t.aiff: a second of sound at 1071644661 Hz exceeds the largest block"},
      {"a second of 64 MB", 2, 16, 16000000, 36, 0, "holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With 83,886,080 frames promised, the first case would need 80 MiB and the second 320 MiB
    // (four bytes per frame), both far above the allowance, so reading the whole promised sound at
    // once would fail the check.
    WriteAiffPromising(dir.path() / "t.aiff", c.channels, 83886080, c.bits, c.rate, c.dataBytes);
    const CommandResult result = RunKplhost({"convert", "t.aiff", "t.wav"}, dir.path());
    // The first case must fail with exit code 1. The second must succeed and still print text
    // containing "holds" on stderr.
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_LT(result.peakResidentBytes, allowance)
        << "the small file took " << small.peakResidentBytes;
  }
}

TEST(ConvertTest, ErrorsNameTheProblem) {
  ScratchDir dir;
  WritePng(dir / "in.png", Pattern(4, 4));
  {
    // These names match picture and sound patterns, but their contents are text, so the failure
    // comes from reading the file, not from choosing its type. The enclosing block closes both
    // streams, which flushes the text to disk before kplhost runs.
    std::ofstream garbage(dir.path() / "junk.pcx");
    garbage << "not a picture";
    std::ofstream noise(dir.path() / "junk.aiff");
    noise << "not a sound";
  }
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Exit code 2 marks an error in the command line or the names, found before any file is opened.
  // For example, junk.pcx to out.aiff is refused by its patterns alone and never reports
  // junk.pcx's contents. Exit code 1 marks a failure while reading the input or loading the
  // module.
  const Case cases[] = {
      {{"convert", "in.png"}, 2, "name IN and OUT"},
      {{"convert", "in.png", "out.xyz"}, 2, "no file type writes 'out.xyz' (patterns: *.png *.PCX"},
      {{"convert", "in.xyz", "out.pcx"}, 2, "no file type reads 'in.xyz'"},
      {{"convert", "junk.pcx", "out.png"},
       1,
       "kplhost convert: junk.pcx: the file is shorter than the 128-byte header"},
      {{"convert", "missing.tga", "out.png"},
       1,
       "kplhost convert: missing.tga: cannot be opened: No such file or directory"},
      {{"convert", "in.png", "out.aif"}, 2, "are not both pictures or both sounds"},
      {{"convert", "in.wav", "out.xyz"}, 2, "no file type writes 'out.xyz'"},
      {{"convert", "junk.pcx", "out.aiff"}, 2, "are not both pictures or both sounds"},
      {{"convert", "junk.aiff", "out.wav"},
       1,
       "kplhost convert: junk.aiff: the file is shorter than its FORM header"},
      {{"convert", "in.png", "out.pcx", "--module", "nosuchmodule"}, 1, "nosuchmodule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CommandResult result = RunKplhost(c.args, dir.path());
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Every error, whatever its cause, must be a single line on stderr.
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
  }
  // None of the failed runs may leave a partial output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.png"));
}

TEST(ConvertTest, InfoShowsThePatternOfEveryFileType) {
  const CommandResult result = RunKplhost({"info", "rastunes"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> patterns;
  for (const std::string& line : Lines(result.out))
    if (line.starts_with("  pattern ")) patterns.push_back(line.substr(10));
  // This is the order in which info lists the file types. The lower-case *.alias still matches
  // upper-case names, as PatternTest shows.
  const std::vector<std::string> expected = {"*.PCX", "*.TGA", "*.alias", "*.ALI",  "*.SGI",
                                             "*.BW",  "*.RGB", "*.RGBA",  "*.AIFF", "*.AIF"};
  EXPECT_EQ(patterns, expected) << result.out;
  // Effect types have no pattern line.
  const CommandResult effects = RunKplhost({"info", "pannikel"});
  EXPECT_EQ(effects.out.find("pattern"), std::string::npos);
}

// Matching ignores case and covers the whole name. For example, *.ALI does not match x.alias, and
// *.AIF does not match song.aiff. *.* needs a dot, * matches the empty name, and the long run of
// a's with no b must still end with no match.
TEST(PatternTest, MatchesNamesAsAFileDialogFilterDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.PCX", "photo.pcx", true},      {"*.PCX", "PHOTO.PCX", true},
      {"*.PCX", "photo.pcx.png", false}, {"*.alias", "x.ALIAS", true},
      {"*.ALI", "x.alias", false},       {"*.RGB", "x.rgba", false},
      {"*.RGBA", "x.RGBA", true},        {"*.AIF", "song.aiff", false},
      {"*.*", "noextension", false},     {"*", "", true},
      {"a?c*", "abcdef", true},          {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PatternMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace kplhost::test
