// The module: its type list and its icons.
#include "transvella_icons.hpp"
#include "transvella_types.hpp"

namespace kpl {

EffectModule& ThisEffectModule() {
  static EffectModule module(transvella::kTypeList, transvella::kIcons);
  return module;
}

}  // namespace kpl
