// The registry store file: its text parsed as it stands, what parses written out and parsed
// again to the same text, and a store that parses read through the registry calls as the
// modules read it (every key, every value), then changed and read back.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "kpl/platform/registry.h"
#include "registry/registry_tree.hpp"

namespace {

using fuzz::Require;
using kpl::platform::registry::Tree;

constexpr HKEY kRootKeys[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS,
                              HKEY_CURRENT_CONFIG};
// Every call reads the store again; a deep or wide store is walked this far.
constexpr int kMostCalls = 256;
constexpr int kDeepest = 16;

void readValues(HKEY key, int& calls) {
  std::vector<char> name(kMaxRegistryValueNameChars + 1);
  for (uint32_t index = 0; calls-- > 0; ++index) {
    uint32_t chars = uint32_t(name.size()), type = 0, bytes = 0;
    // The size first, then the data into a buffer of exactly that size.
    if (RegEnumValueA(key, index, name.data(), &chars, nullptr, &type, nullptr, &bytes) !=
        ERROR_SUCCESS)
      return;
    Require(type == REG_SZ || type == REG_DWORD, "a stored value is text or a number");
    std::vector<uint8_t> data(bytes);
    uint32_t got = bytes;
    chars = uint32_t(name.size());
    Require(RegEnumValueA(key, index, name.data(), &chars, nullptr, &type, data.data(), &got) ==
                    ERROR_SUCCESS &&
                got == bytes,
            "a value fits the size its first answer stated");
    if (type == REG_SZ) Require(bytes > 0 && data.back() == 0, "a text value ends with its zero");
  }
}

void readKey(HKEY key, int depth, int& calls) {
  readValues(key, calls);
  char name[kMaxRegistryKeyNameChars + 1];
  for (uint32_t index = 0; calls-- > 0; ++index) {
    uint32_t chars = sizeof name;
    if (RegEnumKeyExA(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      return;
    HKEY sub = 0;
    Require(RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS,
            "a listed key can be opened");
    if (depth < kDeepest) readKey(sub, depth + 1, calls);
    RegCloseKey(sub);
  }
}

// A value set through the calls reads back as it was given.
void changeAndReadBack(const std::string& text) {
  HKEY key = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  const std::string value = text.substr(0, strnlen(text.c_str(), 64));
  if (RegSetValueExA(key, "Value", 0, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                     uint32_t(value.size() + 1)) == ERROR_SUCCESS) {
    std::vector<uint8_t> read(value.size() + 1);
    uint32_t bytes = uint32_t(read.size()), type = 0;
    Require(RegQueryValueExA(key, "Value", nullptr, &type, read.data(), &bytes) == ERROR_SUCCESS &&
                type == REG_SZ && std::memcmp(read.data(), value.c_str(), read.size()) == 0,
            "a text value set reads back");
  }
  RegCloseKey(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Tree::ParseError error{};
  const std::optional<Tree> tree = Tree::Parse(text, error);
  if (!tree) return 0;  // an unreadable store is set aside whole, never read in part
  const std::string written = tree->serialise();
  const std::optional<Tree> again = Tree::Parse(written, error);
  Require(again.has_value(), "a written store parses");
  Require(again->serialise() == written, "a written store reads back to the same store");

  const fuzz::InputFile store(data, size, "registry.reg");
  int calls = kMostCalls;
  for (const HKEY root : kRootKeys)
    readKey(root, 0, calls);
  changeAndReadBack(text);
  Require(RegOpenKeyCount() == 0, "every key opened was closed");
  return 0;
}
