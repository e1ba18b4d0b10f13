// A host as most hosts are: it loads every module, uses each of its types, and returns from
// main without unloading a module, ending an instance or freeing a block. The modules' own
// teardown (the settings store's write at unload among it) then runs while the process exits,
// and the host's own teardown ends every type after the modules' static objects are gone.
//
//   exit_without_unload MODULE_FOLDER SCRATCH_FOLDER
//
// Exits 0 when every use went through; names each use that did not on stderr.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kpl/platform/memory.h"
#include "kpl/support/dib_lib.hpp"
#include "kpl/support/plug_hdr.hpp"
#include "kpl/support/tessal_plug.hpp"

namespace {

using namespace kpl;

int failures = 0;

void check(bool passed, const std::string& what) {
  if (passed) return;
  std::fprintf(stderr, "exit_without_unload: %s failed\n", what.c_str());
  ++failures;
}

// The exports of a module that stays loaded until the process ends.
struct Module {
  std::string name;
  piCountFn piCount = nullptr;
  piInitFn piInit = nullptr;
  piDoneFn piDone = nullptr;
  piFlagsFn piFlags = nullptr;
  piLocalInitFn piLocalInit = nullptr;
  piLocalSetFormatFn piLocalSetFormat = nullptr;
  piLocalLengthFn piLocalLength = nullptr;
  piLocalSetDataFn piLocalSetData = nullptr;
  piLocalProcessDataStartFn piLocalProcessDataStart = nullptr;
  piLocalProcessDataFn piLocalProcessData = nullptr;
  piLocalProcessDataEndFn piLocalProcessDataEnd = nullptr;
  piLocalGetDataFn piLocalGetData = nullptr;
  piLocalSaveDataFn piLocalSaveData = nullptr;
  piLocalLoadDataFn piLocalLoadData = nullptr;
};

bool loadModule(const std::string& folder, const std::string& name, Module& module) {
  // Never closed: the process ends with the module loaded.
  void* library = dlopen((folder + "/" + name + ".kpl").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    std::fprintf(stderr, "exit_without_unload: %s\n", why ? why : name.c_str());
    return false;
  }
  bool bound = true;
  auto bind = [&](auto& slot, const char* export_) {
    void* address = dlsym(library, export_);
    bound = bound && address;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
  };
  module.name = name;
  bind(module.piCount, "piCount");
  bind(module.piInit, "piInit");
  bind(module.piDone, "piDone");
  bind(module.piFlags, "piFlags");
  bind(module.piLocalInit, "piLocalInit");
  bind(module.piLocalSetFormat, "piLocalSetFormat");
  bind(module.piLocalLength, "piLocalLength");
  bind(module.piLocalSetData, "piLocalSetData");
  bind(module.piLocalProcessDataStart, "piLocalProcessDataStart");
  bind(module.piLocalProcessData, "piLocalProcessData");
  bind(module.piLocalProcessDataEnd, "piLocalProcessDataEnd");
  bind(module.piLocalGetData, "piLocalGetData");
  bind(module.piLocalSaveData, "piLocalSaveData");
  bind(module.piLocalLoadData, "piLocalLoadData");
  check(bound, name + ": binding the exports");
  return bound;
}

std::string typeLabel(const Module& module, uint32_t type) {
  return module.name + " type " + std::to_string(type);
}

// An input as a host hands it over: an address and a size (bytes of a frame, sample frames
// of a sound). Frames stay locked for the rest of the run.
struct Input {
  void* address = nullptr;
  int32_t size = 0;
};

Input makePicture(int32_t width, int32_t height, uint32_t seed) {
  const uint32_t frame = NewFrame24(width, height);
  void* address = GlobalLock(frame);
  if (!address) return {};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      WritePixel24(address, x, y, ColourValue(uint8_t(x * 40 + seed), uint8_t(y * 50), 90));
  return {address, int32_t(GlobalSize(frame))};
}

// The bytes of a block the module handed out, or nothing for a handle that is no block.
std::vector<uint8_t> blockBytes(uint32_t block) {
  const void* address = GlobalLock(block);
  if (!address) return {};
  const auto* first = static_cast<const uint8_t*>(address);
  std::vector<uint8_t> bytes(first, first + GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

std::vector<uint8_t> pixelsOf(const void* frame) {
  const BitmapInfoHeader header = ReadHeader(frame);
  const auto* first = static_cast<const uint8_t*>(frame) + header.size;
  return std::vector<uint8_t>(first, first + RowBytes24(header.width) * uint64_t(header.height));
}

WaveFormat monoSound() {
  return {1, 1, 22050, 44100, 2, 16};
}

// One step of an effect, leaving the instance, its result and its inputs as they are.
void effectStep(const Module& module, uint32_t type, uint32_t typeFlags, uint32_t media) {
  const std::string what = typeLabel(module, type) + (media == pifVideo ? " video" : " sound");
  const uint32_t placement = (typeFlags & pifTwoClips) ? pifTwoClips : pifOneClip;
  const uint32_t edge = (typeFlags & pifAtStart) ? pifAtStart : pifAtEnd;
  const uint32_t local = module.piLocalInit(type, media | placement | edge);
  if (!local) {
    std::printf("%s: no instance (a type still to come)\n", what.c_str());
    return;
  }
  std::vector<int16_t> samples[2] = {std::vector<int16_t>(400, 1000),
                                     std::vector<int16_t>(400, -3000)};
  const WaveFormat sound = monoSound();
  Input first, second;
  if (media == pifVideo) {
    first = makePicture(8, 6, 0);
    second = makePicture(8, 6, 100);
  } else {
    check(module.piLocalSetFormat(type, local, &sound) == kTrue, what + ": the sound format");
    // Effects count sound in sample frames.
    first = {samples[0].data(), int32_t(samples[0].size())};
    second = {samples[1].data(), int32_t(samples[1].size())};
  }
  module.piLocalLength(type, local, 4);
  check(module.piLocalProcessDataStart(type, local) == kTrue, what + ": the start");
  check(module.piLocalSetData(type, local, first.address, first.size, second.address,
                              second.size) == kTrue,
        what + ": the inputs");
  check(module.piLocalProcessData(type, local) == kTrue, what + ": the step");
  check(module.piLocalGetData(type, local) != 0, what + ": the result");
}

void useEffects(const Module& module) {
  for (uint32_t type = 0; type < module.piCount(); ++type) {
    check((module.piInit(type) & 0xFF) == 1, typeLabel(module, type) + ": piInit");
    const uint32_t flags = module.piFlags(type);
    for (const uint32_t media : {pifVideo, pifAudio})
      if (flags & media) effectStep(module, type, flags, media);
  }
}

std::vector<char> nameText(const std::string& file) {
  std::vector<char> text(file.begin(), file.end());
  text.push_back('\0');
  return text;
}

FormatRecord pictureFormat(int32_t width, int32_t height) {
  FormatRecord format{};
  format.flags = pifVideo;
  format.frameCount = 1;
  format.video.size = 40;
  format.video.width = width;
  format.video.height = height;
  format.video.planes = 1;
  format.video.bitCount = 24;
  return format;
}

// A picture saved and read back through a picture type.
void pictureRoundTrip(const Module& module, uint32_t type, const std::string& file) {
  const std::string what = typeLabel(module, type) + " " + file;
  std::vector<char> name = nameText(file);
  const Input picture = makePicture(5, 4, 7);
  const FormatRecord format = pictureFormat(5, 4);
  const uint32_t writer = module.piLocalInit(type, pifWrite);
  check(module.piLocalSetFormat(type, writer, &format) == kTrue, what + ": the saver's format");
  check(module.piLocalSetData(type, writer, picture.address, picture.size, nullptr, 0) == kTrue,
        what + ": the frame to save");
  check(module.piLocalSaveData(type, writer, 0, name.data()) == kTrue, what + ": the save");

  const uint32_t reader = module.piLocalInit(type, pifRead);
  check(module.piLocalLoadData(type, reader, 0, name.data()) == kTrue, what + ": the header");
  check(module.piLocalGetData(type, reader) != 0, what + ": the format record");
  check(module.piLocalLoadData(type, reader, 1, name.data()) == kTrue, what + ": the picture");
  const void* loaded = GlobalLock(module.piLocalGetData(type, reader));
  check(loaded && pixelsOf(loaded) == pixelsOf(picture.address), what + ": the pixels read back");
}

FormatRecord soundFormat(int32_t frames) {
  FormatRecord format{};
  format.flags = pifAudio;
  format.sampleFrames = frames;
  SetWaveFormat(format, monoSound());
  format.blockSize = frames * 2;
  return format;
}

// Sound saved and read back through a sound file type.
void soundRoundTrip(const Module& module, uint32_t type, const std::string& file) {
  const std::string what = typeLabel(module, type) + " " + file;
  std::vector<char> name = nameText(file);
  std::vector<int16_t> samples(300);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(i * 97 - 12000);
  const FormatRecord format = soundFormat(int32_t(samples.size()));
  const uint32_t writer = module.piLocalInit(type, pifWrite);
  check(module.piLocalSetFormat(type, writer, &format) == kTrue, what + ": the writer's format");
  check(module.piLocalProcessDataStart(type, writer) == kTrue, what + ": the writer's start");
  module.piLocalSetData(type, writer, samples.data(), int32_t(samples.size() * 2), nullptr, 0);
  check(module.piLocalSaveData(type, writer, 2, name.data()) == kTrue, what + ": the block");
  check(module.piLocalProcessDataEnd(type, writer) == kTrue, what + ": the writer's end");

  const uint32_t reader = module.piLocalInit(type, pifRead);
  check(module.piLocalSetFormat(type, reader, &format) == kTrue, what + ": the reader's format");
  check(module.piLocalProcessDataStart(type, reader) == kTrue, what + ": the reader's start");
  check(module.piLocalLoadData(type, reader, 2, name.data()) == kTrue, what + ": the read");
  const std::vector<uint8_t> read = blockBytes(module.piLocalGetData(type, reader));
  check(read.size() >= samples.size() * 2 &&
            std::memcmp(read.data(), samples.data(), samples.size() * 2) == 0,
        what + ": the samples read back");
}

void useFileTypes(const Module& module) {
  for (uint32_t type = 0; type < module.piCount(); ++type) {
    check((module.piInit(type) & 0xFF) == 1, typeLabel(module, type) + ": piInit");
    check(module.piLocalInit(type, pifRead) != 0, typeLabel(module, type) + ": an instance");
  }
}

FormatRecord clipFormat(int32_t frames) {
  FormatRecord format = pictureFormat(6, 3);
  format.flags = pifVideo | pifStream;
  format.frameCount = frames;
  format.frameRate = 25000;
  return format;
}

// A clip written and its frames read back; the writer registers its settings in the store.
void clipRoundTrip(const Module& module, const std::string& file) {
  const std::string what = typeLabel(module, 0) + " " + file;
  std::vector<char> name = nameText(file);
  const FormatRecord format = clipFormat(2);
  const Input frames[2] = {makePicture(6, 3, 1), makePicture(6, 3, 2)};
  const uint32_t writer = module.piLocalInit(0, pifWrite);
  check(module.piLocalSetFormat(0, writer, &format) == kTrue, what + ": the writer's format");
  check(module.piLocalSaveData(0, writer, 0, name.data()) == kTrue, what + ": the preparation");
  check(module.piLocalProcessDataStart(0, writer) == kTrue, what + ": the writer's start");
  for (const Input& frame : frames) {
    module.piLocalSetData(0, writer, frame.address, frame.size, nullptr, 0);
    check(module.piLocalSaveData(0, writer, 1, name.data()) == kTrue, what + ": a frame");
  }
  check(module.piLocalProcessDataEnd(0, writer) == kTrue, what + ": the writer's end");

  const uint32_t reader = module.piLocalInit(0, pifRead);
  check(module.piLocalLoadData(0, reader, 0, name.data()) == kTrue, what + ": the header");
  check(module.piLocalGetData(0, reader) != 0, what + ": the format record");
  for (const Input& frame : frames) {
    check(module.piLocalLoadData(0, reader, 1, name.data()) == kTrue, what + ": a frame read");
    const void* loaded = GlobalLock(module.piLocalGetData(0, reader));
    check(loaded && pixelsOf(loaded) == pixelsOf(frame.address), what + ": the pixels read back");
  }
}

// The modules, kept in static storage: its destructor, which runs at exit after those of the
// modules' own static objects, ends every type as a host's teardown would.
struct LoadedModules {
  Module pannikel, transvella, rastunes, clipvane;
  ~LoadedModules() {
    for (const Module* module : {&pannikel, &transvella, &rastunes, &clipvane}) {
      if (!module->piDone) continue;
      for (uint32_t type = 0; type < module->piCount(); ++type)
        module->piDone(type);
    }
  }
};
LoadedModules modules;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: exit_without_unload MODULE_FOLDER SCRATCH_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1], scratch = argv[2];
  auto& [pannikel, transvella, rastunes, clipvane] = modules;
  if (!loadModule(folder, "pannikel", pannikel) || !loadModule(folder, "transvella", transvella) ||
      !loadModule(folder, "rastunes", rastunes) || !loadModule(folder, "clipvane", clipvane))
    return 1;

  useEffects(pannikel);
  useEffects(transvella);

  constexpr uint32_t kPcx = 0, kAiff = 8;
  useFileTypes(rastunes);
  pictureRoundTrip(rastunes, kPcx, scratch + "/picture.pcx");
  soundRoundTrip(rastunes, kAiff, scratch + "/sound.aiff");

  useFileTypes(clipvane);
  clipRoundTrip(clipvane, scratch + "/clip.avi");
  return failures == 0 ? 0 : 1;
}
