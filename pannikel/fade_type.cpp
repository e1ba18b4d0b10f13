// Fade's answers to the exports.
#include "fade.hpp"
#include "kpl/support/effect_type.hpp"
#include "pannikel_types.hpp"

namespace kpl::pannikel {
namespace {

struct Fade {
  using Block = FadeBlock;
  static constexpr bool kSound = true;
  // Without the type's placement bits: a loaded line adds those of its fade kind.
  static constexpr uint32_t kInstanceBits =
      pifEffect | pifFormat | pifLength | pifDialog | pifWrite;
  // An instance is named after its fade kind.
  static constexpr uint32_t kKindNames = 100;
  static constexpr StringResource kStrings[] = {
      {kKindNames + kFadeIn, "Fade in"},
      {kKindNames + kFadeOut, "Fade out"},
      {kKindNames + kCrossFade, "Cross fade"},
  };

  static Block initial(uint32_t, uint32_t flags) {
    Block block{};
    block.kind = FadeKindFromFlags(flags);
    return block;
  }
  static bool step(Block& block) { return FadeStep(block); }
  static bool save(const Block& block, int32_t index, char* text) {
    if (!text) return false;
    if (const char* line = FadeLineOf(block.kind)) WriteSettingsLine(text, line);
    return index == 0;
  }
  static bool load(Block& block, int32_t index, char* text) {
    if (!text) return false;
    LowerCaseInPlace(text);
    ApplyFadeLine(block, text);
    return index == 0;
  }
  static const char* localName(uint32_t variant, const Block* block) {
    const EffectModule::Type type = TypeOf<Fade>(variant);
    if (!block) return type.name.load(type.row.nameString);
    return block->kind <= kCrossFade ? type.name.load(kKindNames + block->kind) : type.name.data();
  }
};

}  // namespace

const TypeOps& FadeType() {
  return EffectType<Fade>::ops;
}

}  // namespace kpl::pannikel
