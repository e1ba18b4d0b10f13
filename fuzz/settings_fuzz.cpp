// The settings lines of every effect type, as a host restores them from a project file: an
// instance takes arbitrary lines, writes its lines back (which a fresh instance must take back
// to the same lines), names itself, and runs a few steps with what it took.
//
// Input: a first line "MODULE TYPE [FLAGS [LENGTH]]" (pannikel or transvella; numbers as the
// settings lines write them), then one settings line per line.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "kpl/support/dib_lib.hpp"
#include "kpl/support/plug_hdr.hpp"
#include "kpl/support/settings_line.hpp"

namespace {

using fuzz::Require;

// The longest line a module writes is a title text line: "TEXT=" and 1024 characters.
constexpr size_t kSaveBufferBytes = 1100;
constexpr int32_t kMostLines = 64;
constexpr int kSteps = 3;
constexpr uint32_t kSoundFrames = 61;

struct Setup {
  std::string module;
  uint32_t type = 0;
  uint32_t flags = 0;
  int32_t length = 4;
  std::vector<std::string> lines;
};

std::optional<Setup> setupOf(const uint8_t* data, size_t size) {
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  std::string header;
  std::getline(text, header);
  std::istringstream fields(header);
  Setup setup;
  std::string type, flags, length;
  fields >> setup.module >> type >> flags >> length;
  if (setup.module != "pannikel" && setup.module != "transvella") return std::nullopt;
  setup.type = uint32_t(kpl::ReadNumber(type.c_str()));
  setup.flags = uint32_t(kpl::ReadNumber(flags.c_str()));
  if (!length.empty()) setup.length = kpl::ReadNumber(length.c_str());
  for (std::string line; std::getline(text, line) && setup.lines.size() < kMostLines;)
    setup.lines.push_back(line);
  return setup;
}

// Each line in a buffer of exactly its size, as a host hands it over (and may find it changed).
void loadLines(kplhost::Module& m, uint32_t type, uint32_t local,
               const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<char> buffer(lines[i].begin(), lines[i].end());
    buffer.push_back('\0');
    m.piLocalLoadData(type, local, int32_t(i), buffer.data());
  }
}

// Lines 0, 1, 2 ... until the instance answers false.
std::vector<std::string> savedLines(kplhost::Module& m, uint32_t type, uint32_t local) {
  std::vector<std::string> lines;
  for (int32_t index = 0; index < kMostLines; ++index) {
    std::vector<char> buffer(kSaveBufferBytes, '\0');
    if (!m.piLocalSaveData(type, local, index, buffer.data())) break;
    const size_t length = strnlen(buffer.data(), buffer.size());
    Require(length < buffer.size(), "a saved line ends within the host's buffer");
    const std::string line(buffer.data(), length);
    // A type without settings may answer for a line it leaves empty.
    Require(line.empty() || line.find('=') != std::string::npos, "a saved line is KEY=value");
    lines.push_back(line);
  }
  return lines;
}

void checkName(const char* name) {
  if (name)
    Require(strnlen(name, kpl::kNameBufferBytes) < size_t(kpl::kNameBufferBytes),
            "a name ends within its 128-byte buffer");
}

// A 24-bit frame painted with a pattern that holds every colour channel's extremes.
kpl::OwnedBlock paintedFrame(int32_t width, int32_t height, uint32_t seed) {
  kpl::OwnedBlock frame(kpl::NewFrame24(width, height));
  Require(bool(frame), "a small frame can be made");
  kpl::BlockLock lock(frame.get());
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      kpl::WritePixel24(lock.get(), x, y, (seed * uint32_t(x + 1) ^ uint32_t(y * 0x10203)));
  return frame;
}

void runVideoSteps(kplhost::Module& m, uint32_t type, uint32_t local, uint32_t hash) {
  const int32_t width = 1 + int32_t(hash % 37), height = 1 + int32_t((hash >> 8) % 23);
  const kpl::OwnedBlock first = paintedFrame(width, height, hash);
  const kpl::OwnedBlock second = paintedFrame(width, height, ~hash);
  const kpl::BlockLock a(first.get()), b(second.get());
  fuzz::HostBlocks results;
  m.piLocalProcessDataStart(type, local);
  for (int step = 0; step < kSteps; ++step) {
    m.piLocalSetData(type, local, a.get(), 0, b.get(), 0);
    if (!m.piLocalProcessData(type, local)) continue;
    const uint32_t result = m.piLocalGetData(type, local);
    results.take(result);
    const fuzz::Bytes frame = fuzz::BlockContents(result);
    Require(frame.size() >= kpl::kBitmapHeaderBytes, "a result frame holds its header");
    kpl::BitmapInfoHeader header;
    std::memcpy(&header, frame.data(), sizeof header);
    Require(header.bitCount == 24 && header.width == width && header.height == height,
            "a video step gives a 24-bit frame of the first input's size");
    Require(frame.size() >= kpl::kBitmapHeaderBytes + kpl::RowBytes24(width) * uint64_t(height),
            "a result frame holds every row");
  }
  m.piLocalProcessDataEnd(type, local);
}

void runSoundSteps(kplhost::Module& m, uint32_t type, uint32_t local, uint32_t hash) {
  kpl::WaveFormat wave{};
  wave.formatTag = 1;
  wave.channels = uint16_t(1 + (hash & 1));
  wave.bitsPerSample = (hash & 2) ? 16 : 8;
  wave.samplesPerSecond = 22050;
  wave.blockAlign = uint16_t(wave.channels * wave.bitsPerSample / 8);
  wave.averageBytesPerSecond = wave.samplesPerSecond * wave.blockAlign;
  m.piLocalSetFormat(type, local, &wave);
  const size_t bytes = size_t(kSoundFrames) * wave.blockAlign;
  std::vector<uint8_t> first(bytes), second(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    first[i] = uint8_t(hash >> (i % 24));
    second[i] = uint8_t(i * 37);
  }
  fuzz::HostBlocks results;
  m.piLocalProcessDataStart(type, local);
  for (int step = 0; step < kSteps; ++step) {
    m.piLocalSetData(type, local, first.data(), kSoundFrames, second.data(), kSoundFrames);
    if (!m.piLocalProcessData(type, local)) continue;
    const uint32_t result = m.piLocalGetData(type, local);
    results.take(result);
    Require(fuzz::BlockContents(result).size() >= bytes,
            "a sound step gives a block of the input's samples");
  }
  m.piLocalProcessDataEnd(type, local);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<Setup> setup = setupOf(data, size);
  if (!setup) return 0;
  kplhost::Module& m = fuzz::LoadedModule(setup->module + ".kpl");
  const uint32_t type = setup->type % m.piCount();

  const fuzz::Instance local(m, type, setup->flags);
  if (!local) return 0;  // a type without instances
  loadLines(m, type, local.handle(), setup->lines);
  const std::vector<std::string> saved = savedLines(m, type, local.handle());
  checkName(m.piName(type));
  checkName(m.piLocalName(type, local.handle()));

  // What an instance wrote, a fresh one takes back to the same lines.
  const fuzz::Instance restored(m, type, setup->flags);
  Require(bool(restored), "a second instance can be made");
  loadLines(m, type, restored.handle(), saved);
  Require(savedLines(m, type, restored.handle()) == saved,
          "saved lines loaded into a fresh instance give the same lines");

  const uint32_t hash = fuzz::InputHash(data, size);
  m.piLocalLength(type, local.handle(), setup->length);
  // Sound goes to an instance made for sound of a type that takes it, frames to video types.
  const uint32_t typeFlags = m.piFlags(type);
  if ((setup->flags & kpl::pifAudio) && (typeFlags & kpl::pifAudio))
    runSoundSteps(m, type, local.handle(), hash);
  else if (typeFlags & kpl::pifVideo)
    runVideoSteps(m, type, local.handle(), hash);
  return 0;
}
