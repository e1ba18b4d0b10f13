/*
 * Builds an effect module's routing table and resources from its row list. The constructor groups
 * rows into ranges by implementation, then gathers strings: every row's name first, then each
 * distinct implementation's own strings once. type() maps an implementation and a variant back to
 * its row, name buffer and icon set.
 */
#include "kpl/support/effect_module.hpp"

#include <algorithm>
#include <stdexcept>

namespace kpl {

EffectModule::EffectModule(std::span<const EffectTypeRow> rows, std::span<const IconResource> icons)
    : rows_(rows) {
  // Too many rows or ranges throws length_error.
  if (rows.size() > kMostTypes ||
      !ranges_.build(uint32_t(rows.size()), [&](uint32_t index) { return &rows[index].ops(); }))
    throw std::length_error("more effect types than a module holds");
  auto addString = [&](const StringResource& string) {
    if (stringCount_ == kMostStrings) throw std::length_error("more strings than a module holds");
    strings_[stringCount_++] = string;
  };
  for (const EffectTypeRow& row : rows)
    addString({row.nameString, row.name});
  // Each implementation's own strings once, however many rows it answers for.
  const std::span<const TypeRange> ranges = ranges_.get();
  // A later range sharing an earlier range's calls adds no strings.
  for (auto range = ranges.begin(); range != ranges.end(); ++range) {
    const bool seen = std::any_of(ranges.begin(), range,
                                  [&](const TypeRange& other) { return other.ops == range->ops; });
    if (!seen)
      for (const StringResource& string : range->ops->strings)
        addString(string);
  }
  table_ = {uint32_t(rows.size()), ranges};
  resources_ = {strings_.data(), stringCount_, icons.data(), icons.size()};
}

// The first range of `ops` whose length covers `variant` gives the row index; no match throws
// logic_error.
EffectModule::Type EffectModule::type(const TypeOps& ops, uint32_t variant) {
  for (const TypeRange& range : ranges_.get())
    if (range.ops == &ops && variant <= range.last - range.first) {
      const uint32_t index = range.first + variant;
      return {rows_[index], names_[index], icons_[index]};
    }
  throw std::logic_error("an implementation answered for a type outside its module's list");
}

}  // namespace kpl
