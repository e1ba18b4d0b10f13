#pragma once
// How an effect type answers the exports, written once for every effect module. A kind of
// effect gives only what is its own; EffectType<Kind>::ops is its implementation in the
// module's type list, which supplies its name, flag word and icon ids.
//
// A kind that processes gives:
//   using Block;                                     its instance block (see EffectCalls)
//   static bool step(Block&);                        one processing step
// A kind without a Block answers only the calls made before an instance exists.
// A new instance's flag word is the host's flags with the type's flag word less pifVideo and
// pifAudio. Where it has them:
//   static Block initial(uint32_t variant, uint32_t flags);   its settings at the start
//                                                    (default: all zero)
//   static constexpr uint32_t kInstanceBits;         the bits added to the host's flags instead
//   static constexpr bool kTwoClips = true;          piLocalSetData is true only with both inputs
//   static constexpr bool kSound = true;             piLocalSetFormat takes the sound format
//   static constexpr uint32_t kAllocation;           the block's allocation (default: fixed,
//                                                    shareable, not zero-filled)
//   static constexpr SettingLine<Block> kLines[];    its settings lines, by index
//   static bool save(const Block&, int32_t index, char* text);   instead of kLines' saving
//   static bool load(Block&, int32_t index, char* text);         instead of kLines' loading
//   static int suffix(char* text, size_t room, const Block&);    instance name = name + suffix
//   static const char* localName(uint32_t variant, const Block*);  any other instance name
//                                                    (the block is null for a null handle)
//   static bool init(uint32_t variant); static bool done(uint32_t variant);
//                                                    instead of loading / destroying its icons
//   static uint32_t icon(uint32_t variant, uint32_t index);   instead of its icon by index
//   static constexpr StringResource kStrings[];      strings it loads besides its name
//   static bool dialog(Block&, uint32_t parentWindow);   its configuration dialog
// Without settings lines piLocalSaveData and piLocalLoadData answer false; without a suffix
// or a localName an instance is named with the type name.
#include <cstdint>
#include <cstring>
#include <span>

#include "kpl/platform/memory.h"
#include "kpl/support/effect_calls.hpp"
#include "kpl/support/effect_module.hpp"
#include "kpl/support/settings_line.hpp"

namespace kpl {

// One settings line: its index is its place in the kind's list. The key is written; loading
// goes by the index alone.
template <class Block>
struct SettingLine {
  const char* key;
  int32_t (*get)(const Block&);
  void (*set)(Block&, int32_t);
};

template <class Block>
inline constexpr SettingLine<Block> kDegreeLine = {
    "DEGREE", [](const Block& b) { return b.degree; }, [](Block& b, int32_t v) { b.degree = v; }};

// The index `variant` of the range `Kind` answers: its row, name buffer and icons.
template <class Kind>
EffectModule::Type TypeOf(uint32_t variant);

namespace effect_type_detail {

// The kind's settings line of an index; null for an index it has no line for.
template <class Kind>
const SettingLine<typename Kind::Block>* lineAt(int32_t index) {
  if constexpr (requires { Kind::kLines; }) {
    constexpr std::span<const SettingLine<typename Kind::Block>> lines = Kind::kLines;
    if (index >= 0 && size_t(index) < lines.size()) return &lines[size_t(index)];
  }
  return nullptr;
}

template <class Kind>
bool saveLine(const Instance& i, int32_t index, char* text) {
  using Calls = EffectCalls<typename Kind::Block>;
  if constexpr (requires { Kind::save(Calls::of(i), index, text); }) {
    return Kind::save(Calls::of(i), index, text);
  } else {
    const auto* line = lineAt<Kind>(index);
    if (!text || !line) return false;
    WriteSettingsLine(text, line->key, line->get(Calls::of(i)));
    return true;
  }
}

template <class Kind>
bool loadLine(const Instance& i, int32_t index, char* text) {
  using Calls = EffectCalls<typename Kind::Block>;
  if constexpr (requires { Kind::load(Calls::of(i), index, text); }) {
    return Kind::load(Calls::of(i), index, text);
  } else {
    // The index alone says which setting the value is for; the key is not examined.
    const auto* line = lineAt<Kind>(index);
    if (!text || !line) return false;
    LowerCaseInPlace(text);
    line->set(Calls::of(i), ReadNumber(ValueOf(text)));
    return true;
  }
}

template <class Kind>
const char* instanceName(uint32_t variant, const Instance* i) {
  using Block = typename Kind::Block;
  if constexpr (requires(const Block* b) { Kind::localName(variant, b); }) {
    return Kind::localName(variant, i ? &EffectCalls<Block>::of(*i) : nullptr);
  } else {
    const EffectModule::Type type = TypeOf<Kind>(variant);
    const char* bare = type.name.load(type.row.nameString);
    if constexpr (requires(char* text, const Block& b) { Kind::suffix(text, size_t(1), b); }) {
      if (!i) return bare;
      char* text = type.name.data();
      const size_t used = std::strlen(text);
      Kind::suffix(text + used, kNameBufferBytes - used, EffectCalls<Block>::of(*i));
      return text;
    } else {
      return bare;
    }
  }
}

template <class Kind>
constexpr TypeOps make() {
  TypeOps ops;
  if constexpr (requires { Kind::init(0u); })
    ops.init = Kind::init;
  else
    ops.init = [](uint32_t variant) {
      const EffectModule::Type type = TypeOf<Kind>(variant);
      return type.icons.load(type.row.firstIcon), true;
    };
  if constexpr (requires { Kind::done(0u); })
    ops.done = Kind::done;
  else
    ops.done = [](uint32_t variant) { return TypeOf<Kind>(variant).icons.destroy(), true; };
  ops.name = [](uint32_t variant) {
    const EffectModule::Type type = TypeOf<Kind>(variant);
    return type.name.load(type.row.nameString);
  };
  ops.flags = [](uint32_t variant) { return TypeOf<Kind>(variant).row.flags; };
  if constexpr (requires { Kind::icon(0u, 0u); })
    ops.icon = Kind::icon;
  else
    ops.icon = [](uint32_t variant, uint32_t index) {
      return TypeOf<Kind>(variant).icons.get(index);
    };
  if constexpr (requires { Kind::kStrings; }) ops.strings = Kind::kStrings;

  if constexpr (requires { typename Kind::Block; }) {
    using Block = typename Kind::Block;
    using Calls = EffectCalls<Block>;
    ops.blockBytes = sizeof(Block);
    ops.localInit = [](uint32_t variant, uint32_t flags) {
      Block block{};
      if constexpr (requires { Kind::initial(variant, flags); })
        block = Kind::initial(variant, flags);
      if constexpr (requires { Kind::kInstanceBits; })
        block.flags = flags | Kind::kInstanceBits;
      else
        block.flags = flags | (TypeOf<Kind>(variant).row.flags & ~(pifVideo | pifAudio));
      constexpr uint32_t kAllocation = [] {
        if constexpr (requires { Kind::kAllocation; })
          return Kind::kAllocation;
        else
          return uint32_t(GMEM_FIXED | GMEM_SHARE);
      }();
      return NewInstanceBlock(kAllocation, block);
    };
    if constexpr (requires { requires Kind::kSound; }) ops.setFormat = Calls::setSoundFormat;
    ops.length = Calls::setLength;
    if constexpr (requires(Block & b) { Kind::dialog(b, 0u); })
      ops.dialog = [](const Instance& i, uint32_t parent) {
        return Kind::dialog(Calls::of(i), parent);
      };
    if constexpr (requires { requires Kind::kTwoClips; })
      ops.setData = Calls::setBothData;
    else
      ops.setData = Calls::setAnyData;
    ops.processStart = Calls::resetCounter;
    ops.process = [](const Instance& i) { return Kind::step(Calls::of(i)); };
    ops.processEnd = Calls::resetCounter;
    ops.getData = Calls::result;
    constexpr bool kSaves = requires(const Block& b, char* t) {
      Kind::save(b, 0, t);
    };
    constexpr bool kLoads = requires(Block & b, char* t) {
      Kind::load(b, 0, t);
    };
    constexpr bool kHasLines = requires {
      Kind::kLines;
    };
    if constexpr (kSaves || kHasLines) ops.saveData = saveLine<Kind>;
    if constexpr (kLoads || kHasLines) ops.loadData = loadLine<Kind>;
    ops.localName = instanceName<Kind>;
  }
  return ops;
}

}  // namespace effect_type_detail

template <class Kind>
struct EffectType {
  static constexpr TypeOps ops = effect_type_detail::make<Kind>();
};

template <class Kind>
EffectModule::Type TypeOf(uint32_t variant) {
  return ThisEffectModule().type(EffectType<Kind>::ops, variant);
}

}  // namespace kpl
