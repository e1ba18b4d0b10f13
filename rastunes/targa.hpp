#pragma once
// Targa pictures: colour-mapped, true-colour and run-length-coded files of 8, 16, 24 and 32
// bits per pixel in all four orientations are read; uncompressed 24-bit top-left files are
// written.
#include <cstdint>
#include <optional>

#include "picture_format.hpp"

namespace kpl::rastunes {

// The image ID the writer puts after the header: the signature and a zero byte.
inline constexpr char kTargaSignature[] = "Made by RASTUNE.KPL by Tessalbrook";
inline constexpr size_t kTargaIdBytes = sizeof kTargaSignature;  // 35, terminator included

// The size of a header whose type, depth, size, map entry size and descriptor are among those
// the format knows, or why not; the picture read decodes fewer of them.
Refusable<PictureSize> ReadTargaHeader(const char* path);
Refusable<uint32_t> ReadTargaPicture(const char* path);
// The same, telling how far it went through the file's stream.
Refusable<uint32_t> ReadTargaPicture(const char* path, StreamWork& work);
Outcome WriteTargaPicture(const char* path, const void* frame24, uint64_t bytes);

// How the single-image calls reach Targa: savers of 8 and 24 bits.
inline constexpr uint16_t kTargaSaverDepths[] = {8, 24};
inline constexpr PictureFormat kTargaFormat = {kTargaSaverDepths, ReadTargaHeader, ReadTargaPicture,
                                               WriteTargaPicture};

}  // namespace kpl::rastunes
