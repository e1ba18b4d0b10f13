/*
 * Turns KEY=value settings into indexed lines. A key is matched against the keys of the lines an
 * instance saves, ignoring case, and the position of the matching line becomes the index.
 */
#include "setting_keys.hpp"

#include <algorithm>
#include <cctype>

#include "errors.hpp"

namespace kplhost {
namespace {

bool sameKey(std::string_view a, std::string_view b) {
  // The lengths must also be equal. Each byte is widened as unsigned char before tolower, so
  // "Color" matches "COLOR".
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Lines without "=" or with an empty key are left out of the list.
std::string keyList(std::span<const std::string> savedLines) {
  std::string list;
  for (const std::string& line : savedLines)
    if (const auto key = KeyOf(line); key && !key->empty())
      list += (list.empty() ? "" : ", ") + std::string(*key);
  return list;
}

}  // namespace

std::optional<std::string_view> KeyOf(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return line.substr(0, equals);
}

std::vector<IndexedLine> PlaceByKey(std::string_view typeName,
                                    std::span<const std::string> savedLines,
                                    std::span<const std::string> settings) {
  std::vector<IndexedLine> placed;
  for (const std::string& setting : settings) {
    // A setting without "=" uses its whole text as the key.
    const std::string_view key = KeyOf(setting).value_or(setting);
    const auto saved = std::ranges::find_if(savedLines, [&](const std::string& line) {
      const auto savedKey = KeyOf(line);
      // When several saved lines share a key, the first one wins.
      return savedKey && !savedKey->empty() && sameKey(*savedKey, key);
    });
    if (saved == savedLines.end()) {
      const std::string keys = keyList(savedLines);
      throw UsageError("effect: " + std::string(typeName) + " has no setting " + std::string(key) +
                       (keys.empty() ? "; it has no settings" : "; its settings are " + keys));
    }
    // With saved lines COLOR=... and TOLERANCE=20, the setting TOLERANCE=5 gets index 1. The whole
    // setting text is passed on unchanged.
    placed.push_back({int32_t(saved - savedLines.begin()), setting});
  }
  return placed;
}

}  // namespace kplhost
