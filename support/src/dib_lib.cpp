/*
 * Converts frames into 24-bit frames and into and out of the platform's bitmaps, and reads and
 * writes 24-bit pixels; a frame here is a packed bitmap made of a header, an optional colour table
 * and bottom-up pixel rows. ToFrame24 checks a header, copies a 24-bit frame whole and otherwise
 * decodes each row through decodeRow into a black frame from NewFrame24. ReadPixel24, WritePixel24
 * and PixelWriter count y from the top, so row y lives at stored row height-1-y. A PixelWriter is
 * placed with SeekWriter and then moved one pixel per PutPixel, wrapping to the row below at each
 * row's end.
 */
#include "kpl/support/dib_lib.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "kpl/platform/bitmaps.h"
#include "kpl/platform/blocks.hpp"
#include "kpl/platform/memory.h"
#include "kpl/platform/sound.h"

namespace kpl {
namespace {

// The largest header version a frame may carry; anything else is not a frame we can read.
constexpr uint32_t kLargestHeaderBytes = 124;

// The pixels start right after the header, so this only fits frames without a colour table, such
// as those newFrame24 makes.
uint8_t* pixelsOf(void* header) {
  return static_cast<uint8_t*>(header) + ReadHeader(header).size;
}

// Depths whose rows have a defined layout; 15 bits are stored as 16.
bool knownDepth(uint32_t bitCount) {
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 15:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

// Bytes of one stored row of a known depth, padded to a multiple of 4.
uint64_t rowBytesFor(int64_t width, uint32_t bitCount) {
  // Example: width 5 at 4 bits is 20 bits, rounded up to 3 bytes, then padded to 4; width 3 at 24
  // bits is 9 bytes, padded to 12.
  const uint64_t bits = uint64_t(width) * (bitCount == 15 ? 16 : bitCount);
  return ((bits + 7) / 8 + 3) & ~uint64_t{3};
}

// Only depths up to 8 carry a table here; a clrUsed of 0 means the full table, e.g. 256 entries at
// 8 bits or 2 at 1 bit.
uint32_t colourTableEntries(const BitmapInfoHeader& h) {
  if (h.bitCount > 8) return 0;
  return h.clrUsed != 0 ? h.clrUsed : (1u << h.bitCount);
}

// Decodes one source row of any readable depth into blue, green, red triples.
void decodeRow(const uint8_t* src, uint8_t* out, int64_t width, uint16_t bitCount,
               const std::array<uint32_t, 256>& table) {
  // Table entries are read as little-endian words, so an entry's low byte goes to the output's
  // first byte.
  auto putEntry = [&](uint8_t*& o, uint32_t entry) {  // table entries: blue, green, red, 0
    o[0] = uint8_t(entry);
    o[1] = uint8_t(entry >> 8);
    o[2] = uint8_t(entry >> 16);
    o += 3;
  };
  uint8_t* o = out;
  switch (bitCount) {
    // At 1 bit the leftmost pixel is a byte's top bit: x = 9 reads byte 1, bit 6.
    case 1:
      for (int64_t x = 0; x < width; ++x)
        putEntry(o, table[(src[x >> 3] >> (7 - (x & 7))) & 1]);
      break;
    // At 4 bits even columns take the high nibble and odd columns the low one.
    case 4:
      for (int64_t x = 0; x < width; ++x)
        putEntry(o, table[(x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4)]);
      break;
    case 8:
      // Indices past the entries ToFrame24 copied find zeroed table words and come out black.
      for (int64_t x = 0; x < width; ++x)
        putEntry(o, table[src[x]]);
      break;
    // Five bits per channel, the lowest five going to the first output byte; each is scaled by 8,
    // so 31 becomes 248.
    case 16:
      for (int64_t x = 0; x < width; ++x) {
        const unsigned v = src[2 * x] | src[2 * x + 1] << 8;
        o[0] = uint8_t((v & 31) * 8);
        o[1] = uint8_t(((v >> 5) & 31) * 8);
        o[2] = uint8_t(((v >> 10) & 31) * 8);
        o += 3;
      }
      break;
    case 32:
      // The fourth byte of each 32-bit pixel is dropped.
      for (int64_t x = 0; x < width; ++x) {
        o[0] = src[4 * x];
        o[1] = src[4 * x + 1];
        o[2] = src[4 * x + 2];
        o += 3;
      }
      break;
    default:
      break;  // unknown depth: the row stays black
  }
}

}  // namespace

// Copying makes no alignment demand on `header`, which must still hold at least
// sizeof(BitmapInfoHeader) readable bytes.
BitmapInfoHeader ReadHeader(const void* header) {
  BitmapInfoHeader h;
  std::memcpy(&h, header, sizeof h);
  return h;
}

// Example: width 5 gives 15 bytes, padded to 16.
uint64_t RowBytes24(int64_t width) {
  return (uint64_t(width) * 3 + 3) & ~uint64_t{3};
}

// Callers keep the height non-negative; ToFrame24 checks that before calling.
uint64_t ImageBytes(const void* header) {
  const BitmapInfoHeader h = ReadHeader(header);
  const uint64_t height = uint64_t(int64_t(h.height));
  if (!knownDepth(h.bitCount)) return uint64_t(int64_t(h.width)) * height;
  return rowBytesFor(h.width, h.bitCount) * height;
}

// True only for uncompressed bottom-up 24-bit frames whose header size lies between the base
// header and the largest known version; such frames need no conversion.
bool IsFrame24(const void* header) {
  const BitmapInfoHeader h = ReadHeader(header);
  return h.bitCount == 24 && h.compression == 0 && h.size >= kBitmapHeaderBytes &&
         h.size <= kLargestHeaderBytes && h.width >= 0 && h.height >= 0;
}

namespace {
// The new frame is the base header directly followed by pixels, with no colour table, then
// `spareBytes` after the pixels; the size test keeps all three within kMaxGlobalBlockBytes.
uint32_t newFrame24(int32_t width, int32_t height, uint32_t allocationFlags, uint32_t spareBytes) {
  if (width < 0 || height < 0) return 0;
  const uint64_t imageBytes = RowBytes24(width) * uint64_t(height);
  if (imageBytes > kMaxGlobalBlockBytes - kBitmapHeaderBytes - spareBytes) return 0;
  const uint32_t handle =
      GlobalAlloc(allocationFlags, kBitmapHeaderBytes + imageBytes + spareBytes);
  if (!handle) return 0;
  BlockLock lock(handle);
  BitmapInfoHeader h{};
  h.size = kBitmapHeaderBytes;
  h.width = width;
  h.height = height;
  h.planes = 1;
  h.bitCount = 24;
  h.sizeImage = uint32_t(imageBytes);
  std::memcpy(lock.get(), &h, sizeof h);
  return handle;
}
}  // namespace

// Zero-filled, so pixels, row padding and spare bytes all start at 0, which is black.
uint32_t NewFrame24(int32_t width, int32_t height, uint32_t spareBytes) {
  return newFrame24(width, height, GMEM_MOVEABLE | GMEM_ZEROINIT, spareBytes);
}

// Without zero-filling, pixel, padding and spare bytes start undefined; the caller must write them
// all, as OutputFrame24 does for padding and spare bytes.
uint32_t NewFrame24Uncleared(int32_t width, int32_t height, uint32_t spareBytes) {
  return newFrame24(width, height, GMEM_MOVEABLE, spareBytes);
}

uint32_t ToFrame24(const void* header) {
  if (!header) return 0;
  const BitmapInfoHeader h = ReadHeader(header);
  // Frames outside what the reader understands are refused instead of misread.
  if (h.size < kBitmapHeaderBytes || h.size > kLargestHeaderBytes || h.width < 0 || h.height < 0 ||
      h.compression != 0)
    return 0;
  // Example: a 4-bit frame 5 wide and 2 high with clrUsed 0 and a 40-byte header has 16 entries, a
  // 64-byte table, 4-byte rows and 8 image bytes, so 112 source bytes.
  const uint64_t imageBytes = ImageBytes(header);
  const uint32_t entries = colourTableEntries(h);
  const uint64_t tableBytes = uint64_t(entries) * 4;
  const uint64_t sourceBytes = imageBytes + tableBytes + h.size;
  const uint64_t frame24Bytes = kBitmapHeaderBytes + RowBytes24(h.width) * uint64_t(h.height);
  if (sourceBytes > kMaxGlobalBlockBytes || frame24Bytes > kMaxGlobalBlockBytes) return 0;

  // A 24-bit source keeps its own header size and bytes; the caller's block must hold all
  // sourceBytes.
  if (h.bitCount == 24) {
    OwnedBlock copy(GMEM_MOVEABLE, std::max(frame24Bytes, sourceBytes));
    if (!copy) return 0;
    BlockLock lock(copy.get());
    std::memcpy(lock.get(), header, sourceBytes);
    return copy.release();
  }

  // The table starts zeroed and at most 256 entries are copied however large clrUsed is, while
  // tableBytes still uses the full count to find the pixels.
  std::array<uint32_t, 256> table{};
  const auto* bytes = static_cast<const uint8_t*>(header);
  std::memcpy(table.data(), bytes + h.size, std::min<uint64_t>(entries, 256) * 4);
  const uint8_t* sourcePixels = bytes + h.size + tableBytes;
  // With a stride of 0 an unknown depth reads every row from the same place, and decodeRow leaves
  // those rows black.
  const uint64_t sourceRowBytes = knownDepth(h.bitCount) ? rowBytesFor(h.width, h.bitCount) : 0;

  // NewFrame24 zero-fills, which is what gives undecoded rows their black.
  OwnedBlock frame(NewFrame24(h.width, h.height));
  if (!frame) return 0;
  BlockLock lock(frame.get());
  uint8_t* pixels = pixelsOf(lock.get());
  const uint64_t rowBytes = RowBytes24(h.width);
  // Rows keep their bottom-up order, so row i of the source becomes row i of the copy.
  for (int64_t row = 0; row < h.height; ++row)
    decodeRow(sourcePixels + sourceRowBytes * uint64_t(row), pixels + rowBytes * uint64_t(row),
              h.width, h.bitCount, table);
  return frame.release();
}

// The source stays locked only while it is converted; the answer is a new handle and `frame`
// itself is not changed.
uint32_t ToFrame24FromHandle(uint32_t frame) {
  BlockLock lock(frame);
  return lock ? ToFrame24(lock.get()) : 0;
}

namespace {
// Coordinates are not checked: callers keep 0 <= x < width and 0 <= y < height. Example: width 5,
// height 4 puts (2, 0) at header size + 16 * 3 + 6, inside the last stored row.
uint8_t* pixelAddress(void* header, int32_t x, int32_t y) {
  const BitmapInfoHeader h = ReadHeader(header);
  return static_cast<uint8_t*>(header) + h.size +
         RowBytes24(h.width) * uint64_t(int64_t(h.height) - 1 - y) + 3 * uint64_t(x);
}
}  // namespace

uint32_t ReadPixel24(const void* header, int32_t x, int32_t y) {
  const uint8_t* p = pixelAddress(const_cast<void*>(header), x, y);
  // The first stored byte lands in bits 16 to 23 and the third in bits 0 to 7; WritePixel24 splits
  // a word the same way.
  return p[0] * 65536u + p[1] * 256u + p[2];
}

void WritePixel24(void* header, int32_t x, int32_t y, uint32_t colour) {
  uint8_t* p = pixelAddress(header, x, y);
  p[0] = uint8_t(colour >> 16);
  p[1] = uint8_t(colour >> 8);
  p[2] = uint8_t(colour);
}

// Only pixel bytes are written and each row's padding keeps its value; row order does not matter,
// since every row gets the same colour.
void FillFrame24(void* header, uint32_t colour) {
  const BitmapInfoHeader h = ReadHeader(header);
  const uint64_t rowBytes = RowBytes24(h.width);
  uint8_t* row = pixelsOf(header);
  for (int64_t y = 0; y < h.height; ++y, row += rowBytes) {
    for (int64_t x = 0; x < h.width; ++x) {
      row[3 * x] = uint8_t(colour >> 16);
      row[3 * x + 1] = uint8_t(colour >> 8);
      row[3 * x + 2] = uint8_t(colour);
    }
  }
}

// The writer starts at the top visible row, which is the last stored one. Example: width 5 gives
// rowBytes 16 and padding 1.
PixelWriter::PixelWriter(void* header, uint32_t lockedHandle)
    : header_(static_cast<uint8_t*>(header)), handle_(lockedHandle) {
  const BitmapInfoHeader h = ReadHeader(header);
  width_ = h.width;
  rowBytes_ = int64_t(RowBytes24(h.width));
  bottomRow_ = int64_t(h.height) - 1;
  padding_ = rowBytes_ - 3 * width_;
  address_ = header_ + h.size + rowBytes_ * bottomRow_;
}

// Taking the handle from `other` leaves exactly one writer to unlock the block.
PixelWriter::PixelWriter(PixelWriter&& other) noexcept
    : header_(other.header_),
      handle_(std::exchange(other.handle_, 0)),
      column_(other.column_),
      row_(other.row_),
      address_(other.address_),
      bottomRow_(other.bottomRow_),
      rowBytes_(other.rowBytes_),
      width_(other.width_),
      padding_(other.padding_) {}

// Only a writer from OpenWriterOnHandle holds a handle; writers from OpenWriter leave the caller's
// lock alone.
PixelWriter::~PixelWriter() {
  if (handle_) GlobalUnlock(handle_);
}

// Only depth and compression are checked, and the caller keeps `header` locked for the writer's
// life.
std::optional<PixelWriter> OpenWriter(void* header) {
  if (!header) return std::nullopt;
  const BitmapInfoHeader h = ReadHeader(header);
  if (h.bitCount != 24 || h.compression != 0) return std::nullopt;
  return PixelWriter(header, 0);
}

// The lock taken here passes to the writer, which releases it when destroyed.
std::optional<PixelWriter> OpenWriterOnHandle(uint32_t frame) {
  void* header = GlobalLock(frame);
  if (!header) return std::nullopt;
  auto writer = OpenWriter(header);
  if (writer)
    writer->handle_ = frame;
  else
    GlobalUnlock(frame);  // a refused frame must not stay locked for ever
  return writer;
}

// Leaves the writer one pixel before (x, y), so that the next PutPixel writes (x, y) itself. A new
// row recomputes the address from the frame's start, while on the same row it moves relative to
// the current column. Example: height 4, (0, 2) puts the address 3 bytes before stored row 1.
void SeekWriter(PixelWriter& w, int32_t x, int32_t y) {
  const uint32_t headerBytes = ReadHeader(w.header_).size;
  if (y != w.row_)
    w.address_ = w.header_ + headerBytes + w.rowBytes_ * (w.bottomRow_ - y) + 3 * (int64_t(x) - 1);
  else
    w.address_ += 3 * (int64_t(x) - 1 - w.column_);
  w.column_ = int64_t(x) - 1;
  w.row_ = y;
}

// Moves first and then writes, which is why SeekWriter stops one pixel back.
void PutPixel(PixelWriter& w, uint32_t colour) {
  const int64_t next = w.column_ + 1;
  if (next == w.width_) {
    ++w.row_;
    w.column_ = 0;
    // At a row's end the next pixel is column 0 of the row below, stored one row earlier. Example:
    // width 5, rowBytes 16: from column 4 at row start + 12, adding 1 - 32 + 3 = -28 reaches the
    // previous stored row's start.
    w.address_ += w.padding_ - 2 * w.rowBytes_ + 3;
  } else {
    w.address_ += 3;
    w.column_ = next;
  }
  w.address_[0] = uint8_t(colour >> 16);
  w.address_[1] = uint8_t(colour >> 8);
  w.address_[2] = uint8_t(colour);
}

}  // namespace kpl

// ---- Frames and the platform's bitmaps ----

namespace kpl {
namespace {

// The logical palette made of the system palette's first entries, as FrameFromBitmap asks.
uint32_t systemPaletteCopy(uint32_t dc, uint32_t entries) {
  // The storage is zero-filled and sized for the header plus `entries` entries; the returned
  // palette belongs to the caller, and ScreenContext deletes it.
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY), 0);
  auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = uint16_t(entries);
  GetSystemPaletteEntries(dc, 0, entries, palette->palPalEntry);
  return CreatePalette(palette);
}

// The screen's context for one scope, with a palette realised in it if one is given.
class ScreenContext {
 public:
  // If GetDC fails, dc_ stays 0 and the destructor releases nothing.
  ScreenContext() : dc_(GetDC(0)) {}
  ~ScreenContext() {
    // The old palette is selected back before the palette made here is deleted, since a palette
    // still selected into a context must not be deleted.
    if (selected_) {
      SelectPalette(dc_, previous_, 1);
      RealizePalette(dc_);
    }
    if (made_) DeleteObject(made_);
    if (dc_) ReleaseDC(0, dc_);
  }
  ScreenContext(const ScreenContext&) = delete;
  ScreenContext& operator=(const ScreenContext&) = delete;

  uint32_t get() const { return dc_; }
  void usePalette(uint32_t palette, uint32_t depth) {
    // A `palette` of 1 asks for a copy of the system palette's first 2^depth entries, owned by
    // this object; 0 selects nothing.
    if (palette == 1) palette = made_ = systemPaletteCopy(dc_, 1u << depth);
    if (!palette) return;
    previous_ = SelectPalette(dc_, palette, 0);
    RealizePalette(dc_);
    selected_ = true;
  }

 private:
  uint32_t dc_;
  uint32_t made_ = 0;
  uint32_t previous_ = 0;
  bool selected_ = false;
};

}  // namespace

// Copies a platform bitmap into a new frame of 1, 4, 8 or 24 bits, with a colour table for depths
// up to 8; a failed GetObjectA beeps and answers 0.
uint32_t FrameFromBitmap(uint32_t bitmap, uint32_t palette) {
  BITMAP description{};
  if (!GetObjectA(bitmap, sizeof description, &description)) {
    MessageBeep(MB_OK);
    return 0;
  }
  const uint32_t p = uint32_t(description.bmPlanes) * description.bmBitsPixel;
  // Planes times bits per pixel is rounded up to a frame depth: 2 becomes 4, and 16 and 32 become
  // 24.
  const uint32_t depth = p <= 1 ? 1 : p <= 4 ? 4 : p <= 8 ? 8 : 24;
  const int64_t width = description.bmWidth, height = description.bmHeight;
  // Rows are padded to 32 bits: width 10 at 4 bits is 40 bits, so two words or 8 bytes.
  const uint64_t rowBytes = uint64_t((width * depth + 31) / 32) * 4;
  const uint64_t tableBytes = depth <= 8 ? 4u << depth : 0;
  const uint64_t bytes = rowBytes * uint64_t(height) + tableBytes + 44;
  if (width <= 0 || height <= 0 || bytes > kMaxGlobalBlockBytes) return 0;

  OwnedBlock frame(GMEM_MOVEABLE, bytes);
  if (!frame) return 0;
  BlockLock lock(frame.get());
  if (!lock) return 0;
  BitmapInfoHeader h{};
  h.size = kBitmapHeaderBytes;
  h.width = int32_t(width);
  h.height = int32_t(height);
  h.sizeImage = uint32_t(rowBytes * uint64_t(height));
  h.planes = 1;
  h.bitCount = uint16_t(depth);
  std::memcpy(lock.get(), &h, sizeof h);

  ScreenContext screen;
  // Only paletted depths realise a palette, so that GetDIBits fills the colour table from it.
  if (depth <= 8) screen.usePalette(palette, depth);
  auto* block = lock.as<uint8_t>();
  // GetDIBits reads the header's fields through `block` and writes the colour table and pixels
  // after the header.
  const int32_t rows = GetDIBits(screen.get(), bitmap, 0, uint32_t(height),
                                 block + kBitmapHeaderBytes + tableBytes, block, DIB_RGB_COLORS);
  // A short read answers 0, and the unreleased OwnedBlock frees the block.
  if (rows != height) return 0;
  return frame.release();
}

// The block's size is passed on so that BitmapFromFrame24 can check that the frame fits in it.
uint32_t BitmapFromFrame(uint32_t frame) {
  BlockLock lock(frame);
  return lock ? BitmapFromFrame24(lock.get(), GlobalSize(frame)) : 0;
}

uint32_t BitmapFromFrame24(const void* header, uint64_t bytes) {
  if (!header || !IsFrame24(header)) return 0;
  const BitmapInfoHeader h = ReadHeader(header);
  // Refuses a block shorter than its header plus pixel rows.
  if (bytes < h.size + ImageBytes(header)) return 0;
  ScreenContext screen;
  BITMAPINFOHEADER info;
  std::memcpy(&info, header, sizeof info);
  info.biSize = sizeof info;  // the pixels are found through the frame's own header size
  return CreateDIBitmap(screen.get(), &info, CBM_INIT, static_cast<const uint8_t*>(header) + h.size,
                        &info, DIB_RGB_COLORS);
}

}  // namespace kpl
