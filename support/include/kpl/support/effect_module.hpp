#pragma once
// An effect module made from its type list, one row per type index. The routing table (the
// count, and one index range per run of rows sharing an implementation), the string table (the
// types' names and the strings their implementations load) and what each type answers before
// an instance exists (name, flags, icons) all come from the rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "kpl/support/type_routing.hpp"

namespace kpl {

struct EffectTypeRow {
  const char* name;  // what piName answers: the text of the module's string `nameString`
  uint32_t nameString;
  uint32_t firstIcon;       // piIcon's nine icons: resources firstIcon .. firstIcon + 8
  uint32_t flags;           // what piFlags answers
  const TypeOps& (*ops)();  // neighbouring rows with the same implementation form one range;
                            // the variant tells the implementation which row it answers for
};

class EffectModule {
 public:
  EffectModule(std::span<const EffectTypeRow> rows, std::span<const IconResource> icons);
  EffectModule(const EffectModule&) = delete;
  EffectModule& operator=(const EffectModule&) = delete;

  const ModuleTable& table() const { return table_; }
  const ModuleResources& resources() const { return resources_; }

  // One type index: its row, and its name buffer and icons (module-wide, as the host expects).
  struct Type {
    const EffectTypeRow& row;
    NameBuffer& name;
    IconSet& icons;
  };
  // The type that `ops` answers as `variant`; throws for an implementation not in the list.
  Type type(const TypeOps& ops, uint32_t variant);

 private:
  // Fixed storage, so that the module has nothing to destroy: a host may still call the exports
  // from its own teardown at exit, after the module's static objects are gone.
  static constexpr size_t kMostTypes = 32;
  static constexpr size_t kMostStrings = 64;

  std::span<const EffectTypeRow> rows_;
  TypeRanges<kMostTypes> ranges_;
  std::array<StringResource, kMostStrings> strings_{};
  size_t stringCount_ = 0;
  std::array<NameBuffer, kMostTypes> names_{};
  std::array<IconSet, kMostTypes> icons_{};
  ModuleTable table_{};
  ModuleResources resources_{};
};

static_assert(std::is_trivially_destructible_v<EffectModule>,
              "an effect module's table must outlive the module's static objects");

// Defined by each effect module: its type list made into a module.
EffectModule& ThisEffectModule();

// The icon ids of a list in index order, for tools that draw the icons without the module.
template <size_t kCount>
consteval std::array<uint32_t, kCount> FirstIconsOf(const EffectTypeRow (&rows)[kCount]) {
  std::array<uint32_t, kCount> ids{};
  for (size_t i = 0; i < kCount; ++i)
    ids[i] = rows[i].firstIcon;
  return ids;
}

// The first icon id of the row named `name`; a name not in the list does not compile.
template <size_t kCount>
consteval uint32_t FirstIconOf(const EffectTypeRow (&rows)[kCount], std::string_view name) {
  for (const EffectTypeRow& row : rows)
    if (name == row.name) return row.firstIcon;
  throw "no type of that name";
}

}  // namespace kpl
