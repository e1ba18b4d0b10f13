#pragma once
// What the single-image calls need of a picture format: the frame depths its saver accepts
// and its codec.
#include <cstdint>
#include <optional>
#include <span>

#include "picture_io.hpp"

namespace kpl::rastunes {

struct PictureFormat {
  std::span<const uint16_t> saverDepths;  // empty: any
  Refusable<PictureSize> (*readHeader)(const char* path);
  // A new 24-bit frame.
  Refusable<uint32_t> (*readPicture)(const char* path);
  // Writes a 24-bit frame of `bytes` bytes.
  Outcome (*writePicture)(const char* path, const void* frame24, uint64_t bytes);
  // Set for a format whose header step makes the format record before judging the header:
  // the size the record gets, refused when the file cannot be opened.
  Refusable<PictureSize> (*recordedSize)(const char* path) = nullptr;
};

}  // namespace kpl::rastunes
