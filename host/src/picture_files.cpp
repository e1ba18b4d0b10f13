/*
 * Reads or writes one picture through a module's file type. Each function opens a type session and
 * a local instance, and the local Done struct frees that instance however the function ends.
 * Reading loads mode 0, then mode 1, taking the handed-out block after each. Writing builds a
 * one-frame video format from a HostFrame, hands over the frame bytes and saves in mode 0. Any
 * earlier refusal is taken away first, so a thrown FileRefused carries only the reason this call
 * left.
 */
#include "picture_files.hpp"

#include <cstring>
#include <vector>

#include "errors.hpp"
#include "host_frame.hpp"
#include "kpl/platform/blocks.hpp"
#include "kpl/platform/memory.h"
#include "kpl/support/tessal_plug.hpp"
#include "paths.hpp"
#include "type_session.hpp"

namespace kplhost {
namespace {

// Frees a block the module handed over, once the host is done with it.
struct HandedBlock {
  uint32_t handle;
  // A zero handle means nothing was handed over and is skipped.
  ~HandedBlock() {
    if (handle) GlobalFree(handle);
  }
};

}  // namespace

RgbImage ReadThroughModule(const Module& module, const FileType& type, const std::string& path) {
  const TypeSession session(module, type.index);
  const uint32_t local = module.piLocalInit(type.index, kpl::pifRead | kpl::pifVideo);
  if (!local) throw Failure(type.name + ": no instance to read " + path);
  struct Done {
    const Module& m;
    uint32_t type, local;
    ~Done() { m.piLocalDone(type, local); }
  } done{module, type.index, local};
  std::vector<char> name = FileNameArgument(path);
  TakeRefusal();  // an earlier refusal explains nothing here
  if (module.piLocalLoadData(type.index, local, 0, name.data()) != kpl::kTrue)
    ThrowRefusal(path, path + " is not a file " + type.name + " can read");
  // Kept so the frame handle can be compared with it; both blocks are freed at return.
  const HandedBlock record{module.piLocalGetData(type.index, local)};
  if (module.piLocalLoadData(type.index, local, 1, name.data()) != kpl::kTrue)
    ThrowRefusal(path, type.name + " could not read the picture in " + path);
  const HandedBlock frame{module.piLocalGetData(type.index, local)};
  kpl::BlockLock lock(frame.handle);
  // A frame handle equal to the record's means mode 1 handed out nothing new.
  if (!lock || frame.handle == record.handle)
    throw Failure(type.name + " handed out no frame for " + path);
  // The image is built while the block is locked. The lock, declared after `frame`, is released
  // before the block is freed.
  return ImageFromFrame({lock.as<uint8_t>(), GlobalSize(frame.handle)});
}

void WriteThroughModule(const Module& module, const FileType& type, const RgbImage& image,
                        const std::string& path) {
  const TypeSession session(module, type.index);
  const uint32_t local = module.piLocalInit(type.index, kpl::pifWrite | kpl::pifVideo);
  if (!local) throw Failure(type.name + ": no instance to write " + path);
  struct Done {
    const Module& m;
    uint32_t type, local;
    ~Done() { m.piLocalDone(type, local); }
  } done{module, type.index, local};
  const HostFrame frame(image);
  kpl::FormatRecord format{};
  format.flags = kpl::pifVideo;
  format.frameCount = 1;
  // Copies the leading bytes of the host frame, as many as the video record holds.
  std::memcpy(&format.video, frame.address(), sizeof format.video);
  if (module.piLocalSetFormat(type.index, local, &format) != kpl::kTrue)
    throw Failure(type.name + " refused the format of a " + std::to_string(image.width()) + " x " +
                  std::to_string(image.height()) + " 24-bit picture");
  module.piLocalSetData(type.index, local, frame.address(), frame.bytes(), nullptr, 0);
  EnsureParentDirectory(path);
  std::vector<char> name = FileNameArgument(path);
  // Clears any earlier refusal, as when reading.
  TakeRefusal();
  if (module.piLocalSaveData(type.index, local, 0, name.data()) != kpl::kTrue)
    ThrowRefusal(path, type.name + " could not write " + path);
}

}  // namespace kplhost
