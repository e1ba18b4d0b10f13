#pragma once
// SGI pictures: verbatim and run-length files of one or two bytes per value and one to three
// channels (further channels are not read) are read; verbatim one-byte three-channel files are
// written.
#include <cstdint>
#include <optional>

#include "picture_format.hpp"

namespace kpl::rastunes {

inline constexpr char kSgiSignature[] = "Made by RASTUNE.KPL by Tessalbrook";
inline constexpr uint64_t kSgiHeaderBytes = 512;
// A run-length file is read whole; larger ones are refused.
inline constexpr uint64_t kMaxSgiRunLengthFileBytes = kMaxFrameBytes;

// The size of a whole header with the magic and no colour map, or none; the picture read
// asks more (a scale that divides, a frame of bounded size).
std::optional<PictureSize> ReadSgiHeader(const char* path);
// The size the format record gets from whatever header the file holds (missing bytes read as
// zero): x size by y size, whatever the dimension; none when the file cannot be opened.
std::optional<PictureSize> SgiRecordedSize(const char* path);
uint32_t ReadSgiPicture(const char* path);
// The same, telling how many bytes of values it decoded, zeros past the end included.
uint32_t ReadSgiPicture(const char* path, StreamWork& work);
bool WriteSgiPicture(const char* path, const void* frame24, uint64_t bytes);

// How the single-image calls reach SGI: savers of any depth; the format record is made before
// the header is judged.
inline constexpr PictureFormat kSgiFormat = {
    {}, ReadSgiHeader, ReadSgiPicture, WriteSgiPicture, SgiRecordedSize};

}  // namespace kpl::rastunes
