#pragma once
// PCX pictures: monochrome, 2- to 16-colour planar, 256-colour and 24-bit three-plane files
// are read; the 24-bit three-plane form is written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "picture_format.hpp"

namespace kpl::rastunes {

// The picture size of any file that holds the header's window fields, or why not; the fields
// are judged by the picture read.
Refusable<PictureSize> ReadPcxHeader(const char* path);
// A new 24-bit frame, or why not.
Refusable<uint32_t> ReadPcxPicture(const char* path);
// The same, telling how far it went through the file's stream.
Refusable<uint32_t> ReadPcxPicture(const char* path, StreamWork& work);
// Writes the 24-bit frame `frame24` (a handle) as a 24-bit three-plane file.
Outcome WritePcxPicture(const char* path, const void* frame24, uint64_t bytes);

// Run-length codes one plane line: runs of at most 63 equal bytes, a run longer than 1 or a
// single byte of 0xC0 or above as a count byte and the value, any other byte as itself.
// The first form writes at most 2 x bytes into `out` and answers how many it wrote.
size_t EncodePcxLine(const uint8_t* line, size_t bytes, uint8_t* out);
void EncodePcxLine(const uint8_t* line, size_t bytes, std::vector<uint8_t>& out);

// How the single-image calls reach PCX: savers of 1, 4, 8 and 24 bits.
inline constexpr uint16_t kPcxSaverDepths[] = {1, 4, 8, 24};
inline constexpr PictureFormat kPcxFormat = {kPcxSaverDepths, ReadPcxHeader, ReadPcxPicture,
                                             WritePcxPicture};

}  // namespace kpl::rastunes
