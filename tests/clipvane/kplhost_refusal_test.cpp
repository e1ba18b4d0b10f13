// kplhost says why clipvane turns a clip down: the command, the file and the reason, on one
// line, with the exit code of a job that could not be done.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "command_run.hpp"
#include "file_bytes.hpp"
#include "hostile_clips.hpp"

namespace clipvane_test {
namespace {

using kplhost::test::CommandResult;
using kplhost::test::RunKplhost;
using kplhost::test::ScratchDir;

// Finds the hostile clip by its exact reason text; a reason no clip gives is reported as a test
// failure.
const HostileClip& clipRefusedWith(const std::vector<HostileClip>& clips, const char* reason) {
  const auto found = std::find_if(clips.begin(), clips.end(),
                                  [&](const HostileClip& c) { return c.reason == reason; });
  EXPECT_NE(found, clips.end()) << reason;
  return *found;
}

TEST(KplhostClipRefusals, AnEffectOnARefusedClipSaysWhy) {
  const ScratchDir dir;
  const std::vector<HostileClip> clips = HostileClips();
  // The WAVE file is refused at the format read and the other two at the first frame, so both
  // points of refusal must reach the message.
  for (const char* reason : {"a RIFF file of form WAVE, not AVI", "no video stream",
                             "no decoder for the video of fourcc 'QQQ9' at 4 x 2"}) {
    SCOPED_TRACE(reason);
    // Each pass overwrites the same clip.avi, so the command line stays the same and only the
    // reason changes.
    file_bytes::WriteBytes(dir / "clip.avi", clipRefusedWith(clips, reason).file);
    const CommandResult result = RunKplhost(
        {"effect", "pannikel", "Fade", "--in", "clip.avi", "--out", "out.avi"}, dir.path());
    EXPECT_EQ(result.exitCode, 1);
    // One line: the command, the file name as passed, the clip's reason and a newline.
    EXPECT_EQ(result.err, std::string("kplhost effect: clip.avi: ") + reason + "\n");
  }
}

TEST(KplhostClipRefusals, AConversionOfARefusedClipSaysWhy) {
  const ScratchDir dir;
  file_bytes::WriteBytes(dir / "clip.avi", clipRefusedWith(HostileClips(), "not a RIFF file").file);
  const CommandResult result =
      RunKplhost({"convert", "--module", "clipvane", "clip.avi", "out.png"}, dir.path());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "kplhost convert: clip.avi: not a RIFF file\n");
  // A refused conversion writes nothing to standard output.
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace clipvane_test
