// The module: its type list and its icons.
#include "kpl/platform/never_destroyed.hpp"
#include "pannikel_icons.hpp"
#include "pannikel_types.hpp"

namespace kpl {

EffectModule& ThisEffectModule() {
  // Never destroyed: a host may still end its types from its own teardown at exit.
  static platform::NeverDestroyed<EffectModule> module(pannikel::kTypeList, pannikel::kIcons);
  return module.get();
}

}  // namespace kpl
