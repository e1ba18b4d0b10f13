// The RIFF chunk walk: the whole tree of a file walked with the multimedia file I/O calls
// (descend into every chunk and list, read, ascend), the searches a probe makes from places the
// input picks, the platform's own region walk, and clipvane's probe of a clip's headers.
#include <algorithm>
#include <cstring>

#include "avifile/riff_walk.hpp"
#include "fuzz_support.hpp"
#include "kpl/files/file.hpp"
#include "kpl/platform/avifile.h"
#include "kpl/support/tessal_plug.hpp"

namespace {

using fuzz::Require;

// A tree of empty chunks holds one per eight bytes; it is walked this far.
constexpr int kMostChunks = 4096;
constexpr int kDeepest = 16;

bool isList(FOURCC id) {
  return id == FOURCC_RIFF || id == FOURCC_LIST;
}

void walkTree(HMMIO file, const MMCKINFO* parent, int depth, int& budget) {
  while (budget-- > 0) {
    MMCKINFO chunk{};
    if (mmioDescend(file, &chunk, parent, 0) != MMSYSERR_NOERROR) return;
    if (isList(chunk.ckid) && depth < kDeepest) {
      walkTree(file, &chunk, depth + 1, budget);
    } else {
      char data[64];
      mmioRead(file, data, int32_t(std::min<uint32_t>(chunk.cksize, sizeof data)));
    }
    if (mmioAscend(file, &chunk, 0) != MMSYSERR_NOERROR) return;
  }
}

// The searches of a probe: a form, a list and a chunk by their codes, from where the input says.
void search(HMMIO file, uint32_t hash) {
  static constexpr FOURCC kForms[] = {mmioFOURCC('A', 'V', 'I', ' '),
                                      mmioFOURCC('W', 'A', 'V', 'E'), 0};
  static constexpr FOURCC kLists[] = {mmioFOURCC('h', 'd', 'r', 'l'),
                                      mmioFOURCC('s', 't', 'r', 'l'),
                                      mmioFOURCC('m', 'o', 'v', 'i'), 0};
  static constexpr FOURCC kChunks[] = {
      mmioFOURCC('a', 'v', 'i', 'h'), mmioFOURCC('s', 't', 'r', 'h'),
      mmioFOURCC('s', 't', 'r', 'f'), mmioFOURCC('f', 'm', 't', ' '),
      mmioFOURCC('d', 'a', 't', 'a'), mmioFOURCC('i', 'd', 'x', '1')};
  mmioSeek(file, int32_t(hash % 64), SEEK_SET);
  MMCKINFO form{}, list{}, chunk{};
  form.fccType = kForms[hash % std::size(kForms)];
  if (mmioDescend(file, &form, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return;
  list.fccType = kLists[(hash >> 4) % std::size(kLists)];
  const bool inList = mmioDescend(file, &list, &form, MMIO_FINDLIST) == MMSYSERR_NOERROR;
  chunk.ckid = kChunks[(hash >> 8) % std::size(kChunks)];
  if (mmioDescend(file, &chunk, inList ? &list : &form, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
    char data[16];
    mmioRead(file, data, sizeof data);
    mmioAscend(file, &chunk, 0);
  }
  mmioSeek(file, -int32_t(hash % 9), SEEK_END);
  mmioDescend(file, &chunk, nullptr, 0);
}

void walkRegion(const kpl::files::File& file, uint64_t begin, uint64_t end, int depth,
                int& budget) {
  kpl::avi::walkChunks(file, begin, end, [&](const kpl::avi::ChunkAt& chunk) {
    if (isList(chunk.id) && chunk.end >= chunk.data + 4 && depth < kDeepest)
      walkRegion(file, chunk.data + 4, chunk.end, depth + 1, budget);
    return --budget > 0;
  });
}

// clipvane's header step, which probes the file's RIFF headers.
void probe(fuzz::InputFile& input) {
  kplhost::Module& clipvane = fuzz::LoadedModule("clipvane.kpl");
  const fuzz::Instance local(clipvane, 0, kpl::pifRead);
  Require(bool(local), "an instance can be made");
  fuzz::HostBlocks blocks;
  clipvane.piLocalLoadData(0, local.handle(), 0, input.argument());
  const uint32_t result = clipvane.piLocalGetData(0, local.handle());
  blocks.take(result);  // a format record or the pattern block: the host's either way
  fuzz::BlockContents(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputFile input(data, size, "input.riff");
  const uint32_t hash = fuzz::InputHash(data, size);

  const HMMIO file = mmioOpenA(input.name(), nullptr, MMIO_READ | MMIO_DENYWRITE);
  Require(file != nullptr, "a file can be opened");
  int budget = kMostChunks;
  walkTree(file, nullptr, 0, budget);
  search(file, hash);
  mmioClose(file, 0);

  if (const auto bytes =
          kpl::files::File::OpenForReading(input.name(), kpl::files::File::Kind::kRegularOnly)) {
    budget = kMostChunks;
    walkRegion(bytes, 0, bytes.size().value_or(0), 0, budget);
  }
  probe(input);
  return 0;
}
