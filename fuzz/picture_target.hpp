#pragma once
// A picture type of rastunes driven as a host reads one picture: the header (mode 0) into a
// format record, then the frame (mode 1), each block the host is handed read to its last byte.
#include <cstring>
#include <optional>

#include "fuzz_support.hpp"
#include "kpl/support/dib_lib.hpp"
#include "kpl/support/tessal_plug.hpp"

namespace fuzz {

// The record a header step hands out, when the block holds one.
inline std::optional<kpl::FormatRecord> FormatRecordIn(const Bytes& block) {
  if (block.size() < sizeof(kpl::FormatRecord)) return std::nullopt;
  kpl::FormatRecord record;
  std::memcpy(&record, block.data(), sizeof record);
  return record;
}

inline void CheckPictureRecord(const kpl::FormatRecord& record) {
  Require(record.flags == kpl::pifVideo && record.frameCount == 1,
          "a picture record has one frame");
  Require(record.video.size == kpl::kBitmapHeaderBytes && record.video.planes == 1 &&
              record.video.bitCount == 24,
          "a picture record announces a 24-bit frame");
  // Header steps judge only what their formats name, so a record may state no pixels (or, for
  // PCX, a window whose corners are swapped); the picture read is where sizes are refused.
  Require(record.sampleFrames == 0, "a picture has no sound");
}

// A frame handed out: a packed 24-bit bitmap whose block holds every row its header states.
inline kpl::BitmapInfoHeader CheckFrame24(const Bytes& frame) {
  Require(frame.size() >= kpl::kBitmapHeaderBytes, "a frame block holds its header");
  kpl::BitmapInfoHeader header;
  std::memcpy(&header, frame.data(), sizeof header);
  Require(header.size == kpl::kBitmapHeaderBytes && header.bitCount == 24 &&
              header.compression == 0 && header.planes == 1,
          "a loaded frame is a packed 24-bit bitmap");
  Require(header.width > 0 && header.height > 0, "a loaded frame has a size");
  Require(frame.size() >=
              kpl::kBitmapHeaderBytes + kpl::RowBytes24(header.width) * uint64_t(header.height),
          "a frame block holds every row of its frame");
  return header;
}

inline int RunPictureType(uint32_t type, const uint8_t* data, size_t size) {
  kplhost::Module& rastunes = LoadedModule("rastunes.kpl");
  InputFile file(data, size);
  HostBlocks blocks;
  const Instance local(rastunes, type, 0);
  Require(bool(local), "an instance can be made");

  const bool headerRead = rastunes.piLocalLoadData(type, local.handle(), 0, file.argument()) != 0;
  const uint32_t first = rastunes.piLocalGetData(type, local.handle());
  blocks.take(first);
  const std::optional<kpl::FormatRecord> record = FormatRecordIn(BlockContents(first));
  if (headerRead) {
    Require(record.has_value(), "a read header hands out a format record");
    CheckPictureRecord(*record);
  }
  // A record made before its header was judged still states the frame a decode would make.
  if (record && int64_t(record->video.width) * record->video.height > kMaxDecodedPixels) return 0;

  const bool frameRead = rastunes.piLocalLoadData(type, local.handle(), 1, file.argument()) != 0;
  const uint32_t second = rastunes.piLocalGetData(type, local.handle());
  blocks.take(second);
  const Bytes frame = BlockContents(second);
  if (frameRead) {
    const kpl::BitmapInfoHeader header = CheckFrame24(frame);
    if (headerRead)
      // An SGI picture of one dimension is one row whatever its y size.
      Require(header.width == record->video.width &&
                  (header.height == record->video.height || header.height == 1),
              "the frame has the size its header step announced");
  }
  return 0;
}

}  // namespace fuzz
