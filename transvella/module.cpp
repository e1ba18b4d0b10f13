// The module: its type list and its icons.
#include "kpl/platform/never_destroyed.hpp"
#include "transvella_icons.hpp"
#include "transvella_types.hpp"

namespace kpl {

EffectModule& ThisEffectModule() {
  // Never destroyed: a host may still end its types from its own teardown at exit.
  static platform::NeverDestroyed<EffectModule> module(transvella::kTypeList, transvella::kIcons);
  return module.get();
}

}  // namespace kpl
