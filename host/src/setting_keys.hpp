#pragma once
// Settings given by key: a module reads its lines by index, so each KEY=value is handed to the
// index at which the instance itself saves a line with that key.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kplhost {

// A settings line for piLocalLoadData at a given index.
struct IndexedLine {
  int32_t index = 0;
  std::string text;
};

// The key of a line: the text before its first "=", none for a line without one.
std::optional<std::string_view> KeyOf(std::string_view line);

// Each KEY=value of `settings` at the index of the saved line with that key (keys compared
// without regard to case), in the order given. A key the type does not save is a UsageError
// naming the type's keys.
std::vector<IndexedLine> PlaceByKey(std::string_view typeName,
                                    std::span<const std::string> savedLines,
                                    std::span<const std::string> settings);

}  // namespace kplhost
