// The logarithmic fades' answers to the exports: one implementation for four neighbouring type
// indexes, the variant being the fade kind.
#include "kpl/support/effect_type.hpp"
#include "log_fade.hpp"
#include "transvella_types.hpp"

namespace kpl::transvella {
namespace {

struct LogFade {
  using Block = LogFadeBlock;
  static constexpr bool kSound = true;

  // Every fade type's start loads (and its end destroys) the icons of all four.
  static bool init(uint32_t) {
    for (uint32_t kind = 0; kind < kLogFadeKinds; ++kind) {
      const EffectModule::Type type = TypeOf<LogFade>(kind);
      type.icons.load(type.row.firstIcon);
    }
    return true;
  }
  static bool done(uint32_t) {
    for (uint32_t kind = 0; kind < kLogFadeKinds; ++kind)
      TypeOf<LogFade>(kind).icons.destroy();
    return true;
  }
  static Block initial(uint32_t variant, uint32_t) {
    Block block{};
    block.kind = uint8_t(variant);
    return block;
  }
  static bool step(Block& block) { return LogFadeStep(block); }
  // No settings lines and no dialog: those calls answer false. An instance's name is its
  // kind's type name as piName last wrote it; a block that holds none of the four kinds is
  // named by the type it was routed to.
  static const char* localName(uint32_t variant, const Block* block) {
    if (!block) {
      const EffectModule::Type type = TypeOf<LogFade>(variant);
      return type.name.load(type.row.nameString);
    }
    return TypeOf<LogFade>(block->kind < kLogFadeKinds ? block->kind : variant).name.data();
  }
};

}  // namespace

const TypeOps& LogFadeType() {
  return EffectType<LogFade>::ops;
}

}  // namespace kpl::transvella
