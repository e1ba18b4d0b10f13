// An effect module's table and resources are those of its type list.
#include "kpl/support/effect_module.hpp"

namespace kpl {

const ModuleTable& ThisModule() {
  return ThisEffectModule().table();
}

const ModuleResources& ThisModuleResources() {
  return ThisEffectModule().resources();
}

}  // namespace kpl
