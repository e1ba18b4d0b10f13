// An effect module made from its type list: the ranges it routes by, its string table and the
// row each implementation finds for a variant.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kpl/support/effect_module.hpp"

namespace {

using kpl::EffectModule;
using kpl::EffectTypeRow;
using kpl::TypeOps;

constexpr StringResource kKindNames[] = {{100, "Kind A"}, {101, "Kind B"}};
constexpr TypeOps kShared = {.strings = kKindNames};
constexpr TypeOps kSingle = {};
const TypeOps& shared() {
  return kShared;
}
const TypeOps& single() {
  return kSingle;
}

// Three rows share one implementation, then one of its own, then the first one again apart.
constexpr EffectTypeRow kRows[] = {
    {"A", 1, 10, 0x1, shared}, {"B", 2, 20, 0x2, shared}, {"C", 3, 30, 0x3, shared},
    {"D", 4, 40, 0x4, single}, {"E", 5, 50, 0x5, shared},
};

TEST(EffectModule, RoutesEachRunOfRowsToItsImplementation) {
  EffectModule module(kRows, {});
  const kpl::ModuleTable& table = module.table();
  EXPECT_EQ(table.count, 5u);
  ASSERT_EQ(table.ranges.size(), 3u);
  const struct {
    uint32_t first, last;
    const TypeOps* ops;
  } expected[] = {{0, 2, &kShared}, {3, 3, &kSingle}, {4, 4, &kShared}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.ranges[i].first, expected[i].first);
    EXPECT_EQ(table.ranges[i].last, expected[i].last);
    EXPECT_EQ(table.ranges[i].ops, expected[i].ops);
  }
}

TEST(EffectModule, StringTableHoldsEveryNameAndTheImplementationsStrings) {
  EffectModule module(kRows, {});
  const ModuleResources& resources = module.resources();
  auto text = [&](uint32_t id) {
    std::string found;
    for (size_t i = 0; i < resources.stringCount; ++i)
      if (resources.strings[i].id == id) found += resources.strings[i].text;
    return found;
  };
  EXPECT_EQ(text(1), "A");
  EXPECT_EQ(text(3), "C");
  EXPECT_EQ(text(5), "E");
  // An implementation's own strings are there once, though it answers two ranges.
  EXPECT_EQ(text(100), "Kind A");
  EXPECT_EQ(text(101), "Kind B");
}

TEST(EffectModule, AVariantFindsItsRowAndItsOwnBuffers) {
  EffectModule module(kRows, {});
  const EffectModule::Type b = module.type(kShared, 1);
  EXPECT_STREQ(b.row.name, "B");
  EXPECT_EQ(b.row.firstIcon, 20u);
  EXPECT_STREQ(module.type(kSingle, 0).row.name, "D");
  // Each type index has a name buffer of its own.
  EXPECT_NE(&module.type(kShared, 0).name, &b.name);
  EXPECT_NE(&module.type(kShared, 0).icons, &b.icons);
  // A variant beyond its range, or an implementation not in the list, is refused.
  EXPECT_THROW(module.type(kSingle, 1), std::logic_error);
  const TypeOps stranger = {};
  EXPECT_THROW(module.type(stranger, 0), std::logic_error);
}

}  // namespace
