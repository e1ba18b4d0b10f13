// Mix's answers to the exports.
#include "kpl/support/effect_type.hpp"
#include "mix.hpp"
#include "pannikel_types.hpp"

namespace kpl::pannikel {
namespace {

struct Mix {
  using Block = MixBlock;
  static constexpr bool kSound = true;
  static constexpr uint32_t kAllocation = GMEM_FIXED | GMEM_SHARE | GMEM_ZEROINIT;

  // The type's bits but pifAtStart and pifAudio.
  static constexpr uint32_t kInstanceBits =
      pifEffect | pifFormat | pifLength | pifTwoClips | pifWrite;
  static bool step(Block& block) { return MixStep(block); }
  // Mix has no settings: line 0 exists and is empty, and the text is never touched.
  static bool save(const Block&, int32_t index, char*) { return index == 0; }
  static bool load(Block&, int32_t index, char*) { return index == 0; }
};

}  // namespace

const TypeOps& MixType() {
  return EffectType<Mix>::ops;
}

}  // namespace kpl::pannikel
