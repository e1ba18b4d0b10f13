#pragma once
// Alias pictures: a 10-byte header and 4-byte run-length packets of 24-bit colour, both ways.
#include <cstdint>
#include <optional>

#include "alias_header.hpp"
#include "picture_format.hpp"

namespace kpl::rastunes {

inline constexpr int32_t kAliasMaxSide = 4095;  // the largest width or height the reader takes

// The size of a 24-bit header with width and height below 32768, 0 included, or why not; the
// picture read takes 1 to 4095 only.
Refusable<PictureSize> ReadAliasHeader(const char* path);
Refusable<uint32_t> ReadAliasPicture(const char* path);
Outcome WriteAliasPicture(const char* path, const void* frame24, uint64_t bytes);

// How the single-image calls reach Alias: 24-bit savers only.
inline constexpr uint16_t kAliasSaverDepths[] = {24};
inline constexpr PictureFormat kAliasFormat = {kAliasSaverDepths, ReadAliasHeader, ReadAliasPicture,
                                               WriteAliasPicture};

}  // namespace kpl::rastunes
