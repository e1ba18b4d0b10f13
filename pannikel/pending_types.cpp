// Title answers for its name, flag word and icons; its instance calls answer 0 until its steps
// exist.
#include "kpl/support/effect_type.hpp"
#include "pannikel_types.hpp"

namespace kpl::pannikel {
namespace {

struct Title {
  static constexpr StringResource kStrings[] = {{500, "Title"}, {501, "Scrolling Title"}};
};

}  // namespace

const TypeOps& TitleType() {
  return EffectType<Title>::ops;
}

}  // namespace kpl::pannikel
