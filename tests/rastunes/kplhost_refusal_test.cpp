// kplhost says why a file is refused: for every hostile file of the codecs' tables, the one
// line it prints is the command, the file and the reason the format code gave.
#include <gtest/gtest.h>

#include <string>

#include "command_run.hpp"
#include "hostile_files.hpp"
#include "png_io.hpp"

namespace rastunes_test {
namespace {

using kplhost::test::CommandResult;
using kplhost::test::RunKplhost;
using kplhost::test::ScratchDir;

// A name whose pattern picks the type.
std::string nameFor(uint32_t type) {
  switch (type) {
    case kPcx:
      return "hostile.pcx";
    case kTarga:
      return "hostile.tga";
    case kAlias:
      return "hostile.alias";
    default:
      return "hostile.sgi";
  }
}

void expectRefusal(const CommandResult& result, const std::string& file, const char* reason) {
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "kplhost convert: " + file + ": " + reason + "\n");
  EXPECT_EQ(result.out, "");
}

TEST(KplhostRefusals, EveryRefusedHostileFileIsReportedWithItsReason) {
  const ScratchDir dir;
  int refused = 0;
  for (const Hostile& c : HostilePictures()) {
    if (c.refusal == kLoads) continue;
    SCOPED_TRACE(c.what);
    const std::string name = nameFor(c.type);
    WriteBytes(dir / name, c.file);
    expectRefusal(RunKplhost({"convert", name, "out.png"}, dir.path()), name, c.refusal);
    ++refused;
  }
  for (const HostileSoundFile& c : HostileSounds()) {
    if (c.refusal == kLoads) continue;
    SCOPED_TRACE(c.what);
    WriteBytes(dir / "hostile.aiff", c.file);
    expectRefusal(RunKplhost({"convert", "hostile.aiff", "out.wav"}, dir.path()), "hostile.aiff",
                  c.refusal);
    ++refused;
  }
  EXPECT_GT(refused, 30) << "the tables hold the refused files";
}

TEST(KplhostRefusals, AWriterSaysWhyItRefusesAPicture) {
  const ScratchDir dir;
  kplhost::WritePng(dir / "wide.png", kplhost::RgbImage(70000, 1));
  for (const char* out : {"wide.tga", "wide.sgi", "wide.alias"}) {
    SCOPED_TRACE(out);
    expectRefusal(RunKplhost({"convert", "wide.png", out}, dir.path()), out,
                  "width 70000 exceeds 65535");
  }
}

}  // namespace
}  // namespace rastunes_test
