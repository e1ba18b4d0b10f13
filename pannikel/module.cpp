// The module: its type list and its icons.
#include "pannikel_icons.hpp"
#include "pannikel_types.hpp"

namespace kpl {

EffectModule& ThisEffectModule() {
  static EffectModule module(pannikel::kTypeList, pannikel::kIcons);
  return module;
}

}  // namespace kpl
