// The module's one file type, its routing and its resources.
#include <cstring>
#include <new>

#include "avi_block.hpp"
#include "kpl/support/plug_hdr.hpp"
#include "kpl/support/win_text2.hpp"

namespace kpl::clipvane {
namespace {

// Module-wide, as piLocalName hands out what piName loaded last.
NameBuffer typeName;

// Builds the block in a zeroed shared allocation and returns its handle, or 0 when allocation or
// locking fails. A handle that cannot be locked is freed first.
uint32_t newInstance(uint32_t, uint32_t mode) {
  // Larger than the stack should carry; built in place in the zeroed block instead.
  const uint32_t handle = AllocBlock(kSharedZeroed, sizeof(AviBlock));
  if (!handle) return 0;
  BlockLock lock(handle);
  if (!lock) {
    GlobalFree(handle);
    return 0;
  }
  auto* block = new (lock.get()) AviBlock{};
  block->flags = mode | kInstanceBits;
  // Negative means no position is pending, and takePendingPosition ignores it. A 0 left here would
  // be taken as a seek to the start.
  block->pendingPosition = -1;
  return handle;
}

AviBlock& blockOf(const Instance& i) {
  return i.as<AviBlock>();
}

// init and done bracket the AVIFile library for the whole type. The hooks for each instance all
// reach the same AviBlock through blockOf.
constexpr TypeOps kAvi = {
    .blockBytes = sizeof(AviBlock),
    .init = [](uint32_t) { return AVIFileInit(), true; },
    .done = [](uint32_t) { return AVIFileExit(), true; },
    .name = [](uint32_t) { return typeName.load(kNameString + uint32_t(LanguageOffset())); },
    .flags = [](uint32_t) { return kTypeFlags; },
    .localInit = newInstance,
    // The header buffer lives in the block, so freeing the block frees both; the answer is the
    // platform's, 0 on success.
    .localDone = [](uint32_t, uint32_t local) { return int32_t(GlobalFree(local)); },
    .setFormat = [](const Instance& i,
                    const void* format) { return SetFormat(blockOf(i), format); },
    .length =
        [](const Instance& i, int32_t position) {
          // Only recorded here; the next frame or sound read takes it and resets it to -1.
          blockOf(i).pendingPosition = position;
          return true;
        },
    .setData =
        [](const Instance& i, void* first, int32_t firstSize, void*, int32_t) {
          // Only the first buffer is kept, as a pointer, so it has to stay valid until the save
          // call that uses it.
          blockOf(i).inputData = first;
          blockOf(i).inputSize = firstSize;
          return true;
        },
    .processStart =
        [](const Instance& i) {
          // Rewinding to 0 also makes the next writes set the stream formats again.
          blockOf(i).videoPosition = blockOf(i).audioPosition = 0;
          return true;
        },
    .processEnd = [](const Instance& i) { return CloseInstance(blockOf(i)), true; },
    .getData =
        [](const Instance& i) {
          AviBlock& block = blockOf(i);
          // With no result yet, a pattern block is built from the "*.avi" string resource and kept
          // as the result for later calls.
          if (!block.result) {
            char pattern[64] = {};
            LoadStringA(&ThisModuleResources(), kPatternString, pattern, sizeof pattern);
            block.result = NewPatternBlock(pattern);
          }
          return block.result;
        },
    .saveData = [](const Instance& i, int32_t mode,
                   char* fileName) { return SaveData(blockOf(i), mode, fileName); },
    .loadData = [](const Instance& i, int32_t mode,
                   char* fileName) { return LoadData(blockOf(i), mode, fileName); },
    .localName = [](uint32_t, const Instance*) -> const char* { return typeName.data(); },
};

// A single type range, 0 to 0, is served by kAvi.
const TypeRange kRanges[] = {{0, 0, &kAvi}};

// The name is loaded at kNameString plus LanguageOffset(), so an offset of 4500 picks the second
// name.
const StringResource kStrings[] = {
    {kNameString, "AVI files (*.avi)"},
    {kNameString + 4500, "AVI filer (*.avi)"},
    {kPatternString, "*.avi"},
    {65000, "DAN:4500"},
    {65001, "<end>"},
};

}  // namespace
}  // namespace kpl::clipvane

namespace kpl {

const ModuleTable& ThisModule() {
  static const ModuleTable table{1, clipvane::kRanges};
  return table;
}

const ModuleResources& ThisModuleResources() {
  static const ModuleResources resources{clipvane::kStrings, std::size(clipvane::kStrings), nullptr,
                                         0};
  return resources;
}

}  // namespace kpl
