#include "kpl/support/effect_module.hpp"

#include <algorithm>
#include <stdexcept>

namespace kpl {

EffectModule::EffectModule(std::span<const EffectTypeRow> rows, std::span<const IconResource> icons)
    : rows_(rows), names_(rows.size()), icons_(rows.size()) {
  for (uint32_t index = 0; index < rows.size(); ++index) {
    const TypeOps* ops = &rows[index].ops();
    if (!ranges_.empty() && ranges_.back().ops == ops)
      ranges_.back().last = index;
    else
      ranges_.push_back({index, index, ops});
    strings_.push_back({rows[index].nameString, rows[index].name});
  }
  for (auto range = ranges_.begin(); range != ranges_.end(); ++range) {
    const bool seen = std::any_of(ranges_.begin(), range,
                                  [&](const TypeRange& other) { return other.ops == range->ops; });
    if (!seen)
      strings_.insert(strings_.end(), range->ops->strings.begin(), range->ops->strings.end());
  }
  table_ = {uint32_t(rows.size()), ranges_};
  resources_ = {strings_.data(), strings_.size(), icons.data(), icons.size()};
}

EffectModule::Type EffectModule::type(const TypeOps& ops, uint32_t variant) {
  for (const TypeRange& range : ranges_)
    if (range.ops == &ops && variant <= range.last - range.first) {
      const uint32_t index = range.first + variant;
      return {rows_[index], names_[index], icons_[index]};
    }
  throw std::logic_error("an implementation answered for a type outside its module's list");
}

}  // namespace kpl
