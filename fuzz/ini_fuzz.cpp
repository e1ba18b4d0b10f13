// INI files: their text read as it stands (every section, every key, every value), one key
// changed in the text (it reads back, and no other key changes), and the same file read and
// changed through the profile calls as the modules use them.
#include <string>
#include <tuple>
#include <vector>

#include "common/same_name.hpp"
#include "fuzz_support.hpp"
#include "kpl/platform/profile.h"
#include "profile/ini_text.hpp"

namespace {

using fuzz::Require;
namespace ini = kpl::platform::profile;
using kpl::platform::SameName;

constexpr size_t kMostSections = 16;
constexpr size_t kMostKeys = 16;
constexpr const char* kFileName = "fuzz.ini";

struct Entry {
  std::string section, key, value;
};

std::vector<Entry> entriesOf(const std::string& text) {
  std::vector<Entry> entries;
  const std::vector<std::string> sections = ini::SectionNames(text);
  for (size_t s = 0; s < sections.size() && s < kMostSections; ++s) {
    const std::vector<std::string> keys = ini::KeyNames(text, sections[s]);
    for (size_t k = 0; k < keys.size() && k < kMostKeys; ++k) {
      const std::optional<std::string> value = ini::FindValue(text, sections[s], keys[k]);
      Require(value.has_value(), "every key listed has a value");
      entries.push_back({sections[s], keys[k], *value});
    }
  }
  return entries;
}

// The key to change: one the text has, or a new one; the value: the input's first line.
Entry changeOf(const std::string& text, const std::vector<Entry>& entries, uint32_t hash) {
  Entry change{"Fuzz", "Key", text.substr(0, std::min<size_t>(text.find('\n'), 40))};
  if (!entries.empty()) {
    const Entry& picked = entries[hash % entries.size()];
    change.section = picked.section;
    if (hash & 1) change.key = picked.key;
  }
  return change;
}

// Section names as the profile calls list them: each ended by a zero, the list by another.
std::string listOf(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names)
    list += name + '\0';
  return list;
}

void readThroughCalls(const std::string& text, uint32_t hash) {
  const std::string expected = listOf(ini::SectionNames(text));
  std::vector<char> whole(expected.size() + 1);
  Require(GetPrivateProfileStringA(nullptr, nullptr, "", whole.data(), uint32_t(whole.size()),
                                   kFileName) == expected.size() &&
              std::string(whole.data(), expected.size()) == expected,
          "the profile calls list the sections the text has");
  // Lists and values cut to a small buffer stay within it.
  std::vector<char> small(1 + hash % 12);
  GetPrivateProfileStringA(nullptr, nullptr, "", small.data(), uint32_t(small.size()), kFileName);
  const std::vector<std::string> sections = ini::SectionNames(text);
  for (size_t s = 0; s < sections.size() && s < kMostSections; ++s) {
    GetPrivateProfileStringA(sections[s].c_str(), nullptr, "", small.data(), uint32_t(small.size()),
                             kFileName);
    const std::vector<std::string> keys = ini::KeyNames(text, sections[s]);
    for (size_t k = 0; k < keys.size() && k < kMostKeys; ++k)
      GetPrivateProfileStringA(sections[s].c_str(), keys[k].c_str(), "", small.data(),
                               uint32_t(small.size()), kFileName);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint32_t hash = fuzz::InputHash(data, size);
  const std::vector<Entry> entries = entriesOf(text);

  const Entry change = changeOf(text, entries, hash);
  const bool valid = ini::IsValidSection(change.section) && ini::IsValidKey(change.key) &&
                     ini::IsValidValue(change.value);
  if (valid) {
    std::string changed = text;
    ini::SetValue(changed, change.section, change.key, change.value);
    Require(ini::FindValue(changed, change.section, change.key) == change.value,
            "a value set in the text reads back");
    for (const Entry& entry : entries)
      if (!SameName(entry.section, change.section) || !SameName(entry.key, change.key))
        Require(ini::FindValue(changed, entry.section, entry.key) == entry.value,
                "setting one key leaves every other key as it was");
    std::string removed = text;
    ini::SetValue(removed, change.section, change.key, std::nullopt);
    ini::RemoveSection(removed, change.section);
  }

  const fuzz::InputFile file(data, size, kFileName);
  readThroughCalls(text, hash);
  if (valid && WritePrivateProfileStringA(change.section.c_str(), change.key.c_str(),
                                          change.value.c_str(), kFileName)) {
    std::vector<char> read(change.value.size() + 1);
    Require(
        GetPrivateProfileStringA(change.section.c_str(), change.key.c_str(), "\x01", read.data(),
                                 uint32_t(read.size()), kFileName) == change.value.size() &&
            std::string(read.data()) == change.value,
        "a value written through the profile calls reads back");
  }
  return 0;
}
