// Blue-Screen's answers to the exports.
#include "blue_screen.hpp"
#include "kpl/support/effect_type.hpp"
#include "pannikel_types.hpp"

namespace kpl::pannikel {
namespace {

constexpr uint32_t kFirstFrame = 1, kLastFrame = 7;  // the frames piIcon cycles through
uint32_t nextFrame = kFirstFrame;                    // shared by every use of the icons

struct BlueScreen {
  using Block = BlueScreenBlock;
  static constexpr bool kTwoClips = true;

  static bool init(uint32_t variant) {
    nextFrame = kFirstFrame;
    const EffectModule::Type type = TypeOf<BlueScreen>(variant);
    type.icons.load(type.row.firstIcon);
    return true;
  }
  static uint32_t icon(uint32_t variant, uint32_t index) {
    const IconSet& icons = TypeOf<BlueScreen>(variant).icons;
    if (index == 0) return icons.get(0);
    // Any other index answers the next frame of the animation, whatever it asks for.
    const uint32_t frame = nextFrame;
    nextFrame = frame >= kLastFrame ? kFirstFrame : frame + 1;
    return icons.get(frame);
  }
  static Block initial(uint32_t, uint32_t) {
    Block block{};
    block.key = kDefaultKey;
    block.tolerance = kDefaultTolerance;
    return block;
  }
  static bool step(Block& block) { return BlueScreenStep(block); }
  static bool save(const Block& block, int32_t index, char* text) {
    if (!text) return false;
    if (index == 0)
      WriteSettingsLine(text, "COLOR", int32_t(block.key));
    else
      WriteSettingsLine(text, "TOLERANCE", block.tolerance);
    return index == 0 || index == 1;
  }
  static bool load(Block& block, int32_t, char* text) {
    if (!text) return false;
    LowerCaseInPlace(text);
    return ApplyBlueScreenLine(block, text);
  }
  // The name buffer as piName last filled it: empty until the type's name was asked for.
  static const char* localName(uint32_t variant, const Block*) {
    return TypeOf<BlueScreen>(variant).name.data();
  }
};

}  // namespace

const TypeOps& BlueScreenType() {
  return EffectType<BlueScreen>::ops;
}

}  // namespace kpl::pannikel
