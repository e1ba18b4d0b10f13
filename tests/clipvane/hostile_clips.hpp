#pragma once
// AVI files that clipvane turns down, each with the reason it gives and the read that gives it:
// the format (mode 0) or, for a file whose headers pass, the first frame (mode 1).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "riff_writer.hpp"

namespace clipvane_test {

struct HostileClip {
  const char* what;
  Bytes file;
  int32_t refusedMode;  // 0: the format read refuses it; 1: the first frame read does
  std::string reason;
};

// A 4 x 2 clip of one frame whose video format says `compression` and carries `strfBytes` of
// its 40-byte header.
inline Bytes ClipWithVideoFormat(const char* compression, size_t strfBytes = 40) {
  AviSpec spec;
  spec.video.push_back({});
  spec.video[0].frames.push_back(NumberedFrame(4, 2, 0));
  Bytes file = AviFile(spec);
  const size_t strf = *FindTag(file, "strf");
  std::memcpy(&file[strf + 8 + 16], compression, 4);
  if (strfBytes < 40) {
    // The chunk shrinks; its bytes stay and the list that holds it skips them as padding.
    file[strf + 4] = uint8_t(strfBytes);
    std::memcpy(&file[strf], "strf", 4);
    Bytes junk;
    PutId(junk, "JUNK");
    Put32(junk, uint32_t(40 - strfBytes - 8));
    std::copy(junk.begin(), junk.end(), file.begin() + long(strf + 8 + strfBytes));
  }
  return file;
}

inline std::vector<HostileClip> HostileClips() {
  Bytes notRiff(64, 'x');
  std::memcpy(notRiff.data(), "RIFX", 4);

  AviSpec soundOnly;
  soundOnly.totalFrames = 3;
  soundOnly.audio.push_back(
      {1, 11025, 16, CountingSamples(2000, 0)});  // more than the 3 frames play
  AviSpec noStreams;
  noStreams.totalFrames = 3;

  return {
      {"bytes that are no RIFF file", notRiff, 0, "not a RIFF file"},
      {"a WAVE file", WaveFile({1, 11025, 16, CountingSamples(10, 0)}), 0,
       "a RIFF file of form WAVE, not AVI"},
      {"a RIFF file of another form", List("RIFF", "CDXA", {Chunk("fmt ", Bytes(16))}), 0,
       "a RIFF file of form CDXA, not AVI"},
      {"an AVI file without headers", List("RIFF", "AVI ", {Chunk("JUNK", Bytes(8))}), 0,
       "no header list (hdrl) in the AVI file"},
      {"headers without a main header",
       List("RIFF", "AVI ", {List("LIST", "hdrl", {Chunk("JUNK", Bytes(8))})}), 0,
       "no main header (avih) in the AVI file"},
      {"a main header cut short",
       List("RIFF", "AVI ", {List("LIST", "hdrl", {Chunk("avih", Bytes(20))})}), 0,
       "the AVI main header is cut short"},
      {"a main header with no stream behind it", AviFile(noStreams), 1,
       "the AVI services cannot open the file (error 0x80044066)"},
      {"sound without video", AviFile(soundOnly), 1, "no video stream"},
      {"video of a fourcc no decoder takes", ClipWithVideoFormat("QQQ9"), 1,
       "no decoder for the video of fourcc 'QQQ9' at 4 x 2"},
      {"a video format cut short", ClipWithVideoFormat("\0\0\0\0", 24), 1,
       "the video stream's format is cut short"},
      {"a first frame that is no JPEG picture", ClipWithVideoFormat("MJPG"), 1,
       "frame 0 cannot be decoded"},
  };
}

}  // namespace clipvane_test
