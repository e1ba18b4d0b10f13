#pragma once
// SGI pictures: verbatim and run-length files of one or two bytes per value and one to three
// channels (further channels are not read) are read; verbatim one-byte three-channel files are
// written.
#include <cstdint>
#include <optional>

#include "picture_format.hpp"
#include "sgi_header.hpp"

namespace kpl::rastunes {

inline constexpr char kSgiSignature[] = "Made by RASTUNE.KPL by Tessalbrook";
inline constexpr uint64_t kSgiHeaderBytes = SgiHeader::kBytes;
// A run-length file is read whole; larger ones are refused.
inline constexpr uint64_t kMaxSgiRunLengthFileBytes = kMaxFrameBytes;

// The size of a whole header with the magic and no colour map, or why not; the picture read
// asks more (a scale that divides, a frame of bounded size).
Refusable<PictureSize> ReadSgiHeader(const char* path);
// The size the format record gets from whatever header the file holds (missing bytes read as
// zero): x size by y size, whatever the dimension; refused when the file cannot be opened.
Refusable<PictureSize> SgiRecordedSize(const char* path);
Refusable<uint32_t> ReadSgiPicture(const char* path);
// The same, telling how many bytes of values it decoded, zeros past the end included.
Refusable<uint32_t> ReadSgiPicture(const char* path, StreamWork& work);
Outcome WriteSgiPicture(const char* path, const void* frame24, uint64_t bytes);

// How the single-image calls reach SGI: savers of any depth; the format record is made before
// the header is judged.
inline constexpr PictureFormat kSgiFormat = {
    {}, ReadSgiHeader, ReadSgiPicture, WriteSgiPicture, SgiRecordedSize};

}  // namespace kpl::rastunes
