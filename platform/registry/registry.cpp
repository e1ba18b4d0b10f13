// The registry calls over the store file: reads parse the file as it stands; changes lock it,
// read it again, change it and replace it atomically.
#include "kpl/platform/registry.h"

#include <cstdio>
#include <cstring>
#include <functional>

#include "../common/handle_table.hpp"
#include "../common/locked_file.hpp"
#include "../common/never_destroyed.hpp"
#include "../common/store_home.hpp"
#include "registry_tree.hpp"

namespace kpl::platform::registry {
namespace {

// Answered whenever the store file cannot be read or parsed into a tree, so callers can tell a
// failed read from a failed write (ERROR_CANTWRITE).
constexpr int32_t kErrorCantRead = 1012;

// A handle's entry: the full path from its root and the rights asked for when it was opened.
// Callers work on copies taken from the table, so a concurrent close does not invalidate them.
struct OpenKey {
  KeyPath path;
  uint32_t access = 0;
};

// Values that are 2 modulo 4, apart from memory blocks and icons.
HandleTable<OpenKey>& openKeys() {
  static NeverDestroyed<HandleTable<OpenKey>> table(0x60000002, 4);
  return table.get();
}

// Predefined roots resolve to a one-element path with full access and never enter the table; any
// other handle is copied out of the table, and an unknown or closed one gives nullopt.
std::optional<OpenKey> resolve(HKEY key) {
  switch (key) {
    case HKEY_CLASSES_ROOT:
      return OpenKey{{"HKEY_CLASSES_ROOT"}, KEY_ALL_ACCESS};
    case HKEY_CURRENT_USER:
      return OpenKey{{"HKEY_CURRENT_USER"}, KEY_ALL_ACCESS};
    case HKEY_LOCAL_MACHINE:
      return OpenKey{{"HKEY_LOCAL_MACHINE"}, KEY_ALL_ACCESS};
    case HKEY_USERS:
      return OpenKey{{"HKEY_USERS"}, KEY_ALL_ACCESS};
    case HKEY_CURRENT_CONFIG:
      return OpenKey{{"HKEY_CURRENT_CONFIG"}, KEY_ALL_ACCESS};
    default:
      break;
  }
  return openKeys().with(
      key, [](const OpenKey* open) { return open ? std::optional<OpenKey>(*open) : std::nullopt; });
}

std::string storeFile() {
  return StorePath("registry.reg");
}

// A store file that cannot be read as one is moved aside (under the lock, so only one process
// does it and reports it) and a new store begins; it is never overwritten.
Tree setAsideUnreadable(const LockedFile& file, const std::string& why) {
  // An empty setAside answer means the move failed; either way an empty tree comes back and the
  // message goes to stderr.
  const std::string keptAs = file.setAside("unreadable");
  if (keptAs.empty())
    std::fprintf(stderr, "kpl: the registry store %s cannot be read (%s) nor moved aside\n",
                 storeFile().c_str(), why.c_str());
  else
    std::fprintf(stderr,
                 "kpl: the registry store %s cannot be read (%s); it was kept as %s and a new "
                 "store begun\n",
                 storeFile().c_str(), why.c_str(), keptAs.c_str());
  return Tree();
}

std::string describe(const Tree::ParseError& error) {
  return "line " + std::to_string(error.line) + ": " + error.reason;
}

// The tree under the lock: the file's content, or a new one when the file was set aside.
std::optional<Tree> readLocked(const LockedFile& file) {
  // A file too large to read is set aside like one that does not parse; any other failed read
  // gives nullopt and leaves the file alone.
  const FileText content = file.read();
  if (content.status == ReadStatus::kTooLarge)
    return setAsideUnreadable(file, "larger than any store grows");
  if (content.status != ReadStatus::kRead) return std::nullopt;
  Tree::ParseError error{};
  if (std::optional<Tree> tree = Tree::Parse(content.text, error)) return tree;
  return setAsideUnreadable(file, describe(error));
}

// The store as it stands, for reading.
std::optional<Tree> load() {
  // The lock-free read: an absent file is an empty store, and no file is created just for reading.
  const std::string path = storeFile();
  const FileText content = ReadStoreFile(path);
  if (content.status == ReadStatus::kAbsent) return Tree();
  // A file that parses is answered at once; a parse failure or a too-large file falls through to
  // the locked look below.
  if (content.status == ReadStatus::kRead) {
    Tree::ParseError error{};
    if (std::optional<Tree> tree = Tree::Parse(content.text, error)) return tree;
  } else if (content.status != ReadStatus::kTooLarge) {
    // A read failure other than size answers nullopt, which callers turn into kErrorCantRead.
    return std::nullopt;
  }
  // Unreadable: look again under the lock, where it is set aside if it still is.
  const std::optional<LockedFile> file = LockedFile::Acquire(path);
  // The file is read again under the lock because another process may already have replaced or set
  // it aside; only readLocked sets files aside, so at most one process reports it.
  if (!file) return std::nullopt;
  return readLocked(*file);
}

// Runs `change` on the store under the lock; writes the store when it reports a change.
int32_t modify(const std::function<int32_t(Tree&, bool& changed)>& change) {
  // The lock is taken before the read, so `change` sees the latest content and no other writer can
  // replace the file between the read and the write.
  const std::optional<LockedFile> file = LockedFile::Acquire(storeFile());
  if (!file) return ERROR_CANTWRITE;
  std::optional<Tree> tree = readLocked(*file);
  if (!tree) return kErrorCantRead;
  bool changed = false;
  const int32_t result = change(*tree, changed);
  // A failing change or one that reports nothing changed writes nothing, so opening an existing
  // key leaves the file untouched.
  if (result != ERROR_SUCCESS || !changed) return result;
  // A store its own reader would refuse would be set aside at the next access, and every
  // setting in it lost: such a change is refused instead.
  const std::string text = tree->serialise();
  if (!FitsStoreFile(text.size())) return ERROR_NOT_ENOUGH_QUOTA;
  return file->replace(text) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// Takes `path` by value and appends to that copy, so the parent's path is unchanged.
KeyPath joined(KeyPath path, const KeyPath& below) {
  path.insert(path.end(), below.begin(), below.end());
  return path;
}

// Copies a value's data as the query calls answer it.
int32_t answerData(const Value& value, uint32_t* type, uint8_t* data, uint32_t* dataBytes) {
  // E.g. the text "abc" needs 4 bytes with its zero; a number always needs 4.
  const uint32_t needed = value.type == REG_DWORD ? 4u : uint32_t(value.text.size() + 1);
  if (type) *type = value.type;
  if (!data) {
    if (dataBytes) *dataBytes = needed;
    return ERROR_SUCCESS;
  }
  // Data without a size to check it against is refused before anything is copied.
  if (!dataBytes) return ERROR_INVALID_PARAMETER;
  const uint32_t room = *dataBytes;
  *dataBytes = needed;
  // `*dataBytes` already holds the size needed, so a caller can retry with it; e.g. "abc" with
  // room 3 answers ERROR_MORE_DATA and 4.
  if (room < needed) return ERROR_MORE_DATA;
  if (value.type == REG_DWORD)
    std::memcpy(data, &value.number, 4);
  else
    std::memcpy(data, value.text.c_str(), needed);
  return ERROR_SUCCESS;
}

// The answers are not symmetric: too small a buffer gets the size with the zero, success gets the
// length without it, e.g. "Run" in 3 chars answers ERROR_MORE_DATA and 4, in 4 chars success and
// 3.
int32_t answerName(const std::string& name, char* buffer, uint32_t* chars) {
  if (!buffer || !chars) return ERROR_INVALID_PARAMETER;
  if (*chars < name.size() + 1) {
    *chars = uint32_t(name.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *chars = uint32_t(name.size());
  return ERROR_SUCCESS;
}

// Null and "" both name the key's default value.
std::string valueName(const char* name) {
  return name ? name : "";
}

// Runs `body` with the opened key's stored content, or answers why it cannot.
template <class Body>
int32_t withStoredKey(HKEY key, uint32_t accessNeeded, Body&& body) {
  const std::optional<OpenKey> open = resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  // Rights are checked against the handle's own access mask, not against the key.
  if ((open->access & accessNeeded) != accessNeeded) return ERROR_ACCESS_DENIED;
  const std::optional<Tree> tree = load();
  if (!tree) return kErrorCantRead;
  const Key* stored = tree->find(open->path);
  // A root absent from the file answers ERROR_NO_MORE_ITEMS, so enumerating an empty root ends at
  // once; a missing deeper key answers ERROR_FILE_NOT_FOUND.
  if (!stored) return open->path.size() == 1 ? ERROR_NO_MORE_ITEMS : ERROR_FILE_NOT_FOUND;
  return body(*stored);
}

template <class Body>
int32_t guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace
}  // namespace kpl::platform::registry

using namespace kpl::platform;
using namespace kpl::platform::registry;

extern "C" {

int32_t RegCreateKeyExA(HKEY key, const char* subKey, uint32_t, char*, uint32_t, uint32_t access,
                        const void*, HKEY* result, uint32_t* disposition) {
  return guarded([&]() -> int32_t {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    const std::optional<OpenKey> parent = resolve(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    const std::optional<KeyPath> below = SplitKeyPath(subKey);
    // An unusable path is ERROR_INVALID_PARAMETER here, whereas RegOpenKeyExA answers
    // ERROR_FILE_NOT_FOUND for it.
    if (!below) return ERROR_INVALID_PARAMETER;
    const KeyPath path = joined(parent->path, *below);
    bool created = false;
    const int32_t status = modify([&](Tree& tree, bool& changed) -> int32_t {
      // The create right is checked only when the key is missing, and on the locked content; an
      // existing key opens without KEY_CREATE_SUB_KEY.
      if (!tree.find(path) && !(parent->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      if (!tree.findOrCreate(path, created)) return ERROR_INVALID_PARAMETER;
      changed = created;
      return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    *result = openKeys().add(OpenKey{path, access});
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

int32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t, uint32_t access, HKEY* result) {
  return guarded([&]() -> int32_t {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    const std::optional<OpenKey> parent = resolve(key);
    if (!parent) return ERROR_INVALID_HANDLE;
    const std::optional<KeyPath> below = SplitKeyPath(subKey);
    if (!below) return ERROR_FILE_NOT_FOUND;
    const KeyPath path = joined(parent->path, *below);
    // Roots always exist, so opening one skips reading the store.
    if (path.size() > 1) {
      const std::optional<Tree> tree = load();
      if (!tree) return kErrorCantRead;
      if (!tree->find(path)) return ERROR_FILE_NOT_FOUND;
    }
    *result = openKeys().add(OpenKey{path, access});
    return ERROR_SUCCESS;
  });
}

int32_t RegQueryValueExA(HKEY key, const char* name, uint32_t*, uint32_t* type, uint8_t* data,
                         uint32_t* dataBytes) {
  return guarded([&]() -> int32_t {
    const int32_t status = withStoredKey(key, KEY_QUERY_VALUE, [&](const Key& stored) {
      const Value* value = stored.findValue(valueName(name));
      return value ? answerData(*value, type, data, dataBytes) : ERROR_FILE_NOT_FOUND;
    });
    // A root absent from the store has no values, so the enumeration answer becomes
    // ERROR_FILE_NOT_FOUND for a query.
    return status == ERROR_NO_MORE_ITEMS ? ERROR_FILE_NOT_FOUND : status;
  });
}

int32_t RegSetValueExA(HKEY key, const char* name, uint32_t, uint32_t type, const uint8_t* data,
                       uint32_t dataBytes) {
  return guarded([&]() -> int32_t {
    const std::optional<OpenKey> open = resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    Value value{valueName(name), type, {}, 0};
    // Name, size and type are checked before the lock is taken, so a refused call never touches
    // the file.
    if (value.name.size() > kMaxRegistryValueNameChars) return ERROR_INVALID_PARAMETER;
    if (dataBytes > kMaxRegistryValueBytes || (dataBytes && !data)) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD) {
      if (dataBytes != 4) return ERROR_INVALID_PARAMETER;
      std::memcpy(&value.number, data, 4);
    } else if (type == REG_SZ) {
      const char* text = reinterpret_cast<const char*>(data);
      // The text stops at its first zero or after `dataBytes` bytes, e.g. "ab\0x" with 4 bytes
      // stores "ab"; null data with 0 bytes stores empty text.
      value.text.assign(text, text ? strnlen(text, dataBytes) : 0);
      if (!FitsTextValue(value.text.size())) return ERROR_INVALID_PARAMETER;
    } else {
      return ERROR_INVALID_PARAMETER;
    }
    return modify([&](Tree& tree, bool& changed) -> int32_t {
      bool created = false;
      // A key removed by hand while it was open comes back with the value.
      Key* stored = tree.findOrCreate(open->path, created);
      if (!stored) return ERROR_INVALID_PARAMETER;
      // Replacing a value keeps its place in the list, so enumeration order is unchanged; new
      // values go at the end.
      if (Value* existing = stored->findValue(value.name)) {
        value.name = existing->name;  // the stored spelling stays
        *existing = std::move(value);
      } else {
        stored->values.push_back(std::move(value));
      }
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

int32_t RegDeleteValueA(HKEY key, const char* name) {
  return guarded([&]() -> int32_t {
    const std::optional<OpenKey> open = resolve(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return modify([&](Tree& tree, bool& changed) -> int32_t {
      // Unlike a set, a delete does not recreate a missing key; it answers ERROR_FILE_NOT_FOUND.
      Key* stored = tree.find(open->path);
      const Value* value = stored ? stored->findValue(valueName(name)) : nullptr;
      if (!value) return ERROR_FILE_NOT_FOUND;
      // The const pointer from findValue becomes an index for erase.
      stored->values.erase(stored->values.begin() + (value - stored->values.data()));
      changed = true;
      return ERROR_SUCCESS;
    });
  });
}

int32_t RegEnumKeyExA(HKEY key, uint32_t index, char* name, uint32_t* nameChars, uint32_t*, char*,
                      uint32_t*, void*) {
  return guarded([&]() -> int32_t {
    return withStoredKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const Key& stored) {
      // The store is read anew on each call, so a change between calls can shift which key an
      // index names.
      if (index >= stored.subkeys.size()) return ERROR_NO_MORE_ITEMS;
      return answerName(stored.subkeys[index].name, name, nameChars);
    });
  });
}

int32_t RegEnumValueA(HKEY key, uint32_t index, char* name, uint32_t* nameChars, uint32_t*,
                      uint32_t* type, uint8_t* data, uint32_t* dataBytes) {
  return guarded([&]() -> int32_t {
    return withStoredKey(key, KEY_QUERY_VALUE, [&](const Key& stored) {
      if (index >= stored.values.size()) return ERROR_NO_MORE_ITEMS;
      const Value& value = stored.values[index];
      const int32_t named = answerName(value.name, name, nameChars);
      // A name buffer that is too small stops the call before the data buffer is touched.
      if (named != ERROR_SUCCESS) return named;
      return answerData(value, type, data, dataBytes);
    });
  });
}

int32_t RegCloseKey(HKEY key) {
  // Predefined roots are never in the table, so closing any value in their range succeeds without
  // a lookup.
  if (key >= HKEY_CLASSES_ROOT && key <= HKEY_CURRENT_CONFIG) return ERROR_SUCCESS;
  return openKeys().take(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

uint32_t RegOpenKeyCount(void) {
  return uint32_t(openKeys().size());
}

uint32_t RegGetStoreFileA(char* buffer, uint32_t bufferChars) {
  try {
    const std::string path = storeFile();
    // Too small a buffer answers 0 rather than the size needed, unlike GetWindowsDirectoryA.
    if (!buffer || bufferChars < path.size() + 1) return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return uint32_t(path.size());
  } catch (...) {
    return 0;
  }
}
}
