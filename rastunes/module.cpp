// The module's type list and the routing of the exports over it.
#include <array>
#include <cstring>

#include "alias.hpp"
#include "file_types.hpp"
#include "pcx.hpp"
#include "sgi.hpp"
#include "targa.hpp"

namespace kpl::rastunes {
namespace {

struct FileType {
  const char* name;
  const char* pattern;
  // The calls of the type's format.
  const TypeOps& (*calls)();
};

// Every type of the module, in the order of its index. A format's types stand together.
constexpr FileType kTypes[] = {
    {"PCX files (*.PCX)", "*.PCX", PictureType<kPcxFormat>},
    {"TGA files (*.TGA)", "*.TGA", PictureType<kTargaFormat>},
    {"Alias files (*.ALIAS)", "*.alias", PictureType<kAliasFormat>},
    {"Alias files (*.ALI)", "*.ALI", PictureType<kAliasFormat>},
    {"SGI files (*.SGI)", "*.SGI", PictureType<kSgiFormat>},
    {"SGI files (*.BW)", "*.BW", PictureType<kSgiFormat>},
    {"SGI files (*.RGB)", "*.RGB", PictureType<kSgiFormat>},
    {"SGI files (*.RGBA)", "*.RGBA", PictureType<kSgiFormat>},
    {"AIFF files (*.AIFF)", "*.AIFF", AiffType},
    {"AIFF files (*.AIF)", "*.AIF", AiffType},
};
constexpr uint32_t kTypeCount = uint32_t(std::size(kTypes));

// The names are copied into module-wide buffers when the module starts.
struct NameBuffers {
  char text[kTypeCount][kNameBufferBytes] = {};
  NameBuffers() {
    for (uint32_t i = 0; i < kTypeCount; ++i)
      std::strncpy(text[i], kTypes[i].name, kNameBufferBytes - 1);
  }
};
NameBuffers names;

}  // namespace

uint32_t FirstIndexOf(const TypeOps& (*calls)()) {
  uint32_t i = 0;
  while (i < kTypeCount && kTypes[i].calls != calls)
    ++i;
  return i;
}

const char* TypeNameBuffer(uint32_t index) {
  return index < kTypeCount ? names.text[index] : nullptr;
}

const char* TypePattern(uint32_t index) {
  return index < kTypeCount ? kTypes[index].pattern : nullptr;
}

}  // namespace kpl::rastunes

namespace kpl {

const ModuleTable& ThisModule() {
  static const TypeRanges<rastunes::kTypeCount> ranges = [] {
    TypeRanges<rastunes::kTypeCount> built;
    built.build(rastunes::kTypeCount,
                [](uint32_t index) { return &rastunes::kTypes[index].calls(); });
    return built;
  }();
  // A file type's instance name is its type name, whatever the handle.
  static const ModuleTable table{
      .count = rastunes::kTypeCount, .ranges = ranges.get(), .namesIgnoreInstances = true};
  return table;
}

const ModuleResources& ThisModuleResources() {
  static const ModuleResources resources{nullptr, 0, nullptr, 0};
  return resources;
}

}  // namespace kpl
