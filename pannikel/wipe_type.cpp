// Wipe's answers to the exports.
#include <cstdio>

#include "kpl/support/effect_type.hpp"
#include "pannikel_types.hpp"
#include "wipe.hpp"

namespace kpl::pannikel {
namespace {

struct Wipe {
  using Block = DegreeBlock;
  static constexpr bool kTwoClips = true;
  static constexpr SettingLine<Block> kLines[] = {kDegreeLine<Block>};

  static bool step(Block& block) { return WipeStep(block); }
  // The DEGREE line is written whatever the index; only line 0 exists.
  static bool save(const Block& block, int32_t index, char* text) {
    if (!text) return false;
    WriteSettingsLine(text, "DEGREE", block.degree);
    return index == 0;
  }
  // "Wipe (90°)".
  static int suffix(char* text, size_t room, const Block& block) {
    return std::snprintf(text, room, " (%d\xB0)", int(block.degree));
  }
};

}  // namespace

const TypeOps& WipeType() {
  return EffectType<Wipe>::ops;
}

}  // namespace kpl::pannikel
