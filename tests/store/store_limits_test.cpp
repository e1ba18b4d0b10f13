// What the store accepts it reads back: the largest value a write takes is one the reader
// takes, a store never grows past what its reader reads, and a write refused for its size
// loses nothing already stored. Names and texts the file must escape come back as they went in.
#include <cstring>

#include "fresh_store.hpp"
#include "kpl/platform/profile.h"

namespace kpl::test {
namespace {

constexpr const char* kParameters = "Software\\Tessalbrook\\FilePlugIns\\AviPlugIn\\Parameters";
constexpr size_t kStoreLimitBytes = size_t(64) << 20;  // what the store's reader reads

class StoreLimitsTest : public FreshStore {};

// Stores `data` as given, `bytes` of it, as REG_SZ.
int32_t setRaw(const char* name, const char* data, uint32_t bytes) {
  HKEY key = 0;
  int32_t status = RegCreateKeyExA(HKEY_CURRENT_USER, kParameters, 0, nullptr, 0, KEY_WRITE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(data), bytes);
  RegCloseKey(key);
  return status;
}

// The whole text of a value, however long.
std::optional<std::string> queryWhole(const std::string& keyPath, const char* name) {
  HKEY key = 0;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  uint32_t type = 0, bytes = 0;
  int32_t status = RegQueryValueExA(key, name, nullptr, &type, nullptr, &bytes);
  std::vector<char> data(bytes + 1);
  if (status == ERROR_SUCCESS)
    status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(data.data()),
                              &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(data.data());
}

TEST_F(StoreLimitsTest, ATextTheWriteTakesIsOneTheReadTakes) {
  ASSERT_EQ(SetText(kParameters, "Anchor", "kept"), ERROR_SUCCESS);
  const std::string longest(kMaxRegistryValueBytes - 1, 'x');
  const std::string tooLong(kMaxRegistryValueBytes, 'y');
  struct Case {
    const char* what;
    const std::string* text;
    uint32_t bytes;  // data given to the write
    int32_t answer;
  };
  const Case cases[] = {
      {"the longest text with its zero", &longest, kMaxRegistryValueBytes, ERROR_SUCCESS},
      {"the longest text without its zero", &longest, kMaxRegistryValueBytes - 1, ERROR_SUCCESS},
      {"one character more, no room for its zero", &tooLong, kMaxRegistryValueBytes,
       ERROR_INVALID_PARAMETER},
      {"one character more with its zero", &tooLong, kMaxRegistryValueBytes + 1,
       ERROR_INVALID_PARAMETER},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("Value ") + c.what;
    // Given with its zero where the data reaches it.
    std::string data = *c.text;
    data.resize(std::max<size_t>(data.size(), c.bytes), '\0');
    EXPECT_EQ(setRaw(name.c_str(), data.data(), c.bytes), c.answer);
    EXPECT_EQ(queryWhole(kParameters, name.c_str()),
              c.answer == ERROR_SUCCESS ? std::optional<std::string>(*c.text) : std::nullopt);
    EXPECT_EQ(QueryText(kParameters, "Anchor"), "kept");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(filesStartingWith("registry.reg.unreadable").empty());
}

TEST_F(StoreLimitsTest, TheRegistryRefusesAChangeThatWouldOutgrowItsReader) {
  // The longest text of control characters takes four bytes of the file per character. A
  // store of fifteen of them, in the registry's file form, is a little under the limit.
  const std::string value(kMaxRegistryValueBytes - 1, '\x01');
  std::string escaped;
  for (size_t i = 0; i < value.size(); ++i)
    escaped += "\\x01";
  std::string store =
      "[HKEY_CURRENT_USER\\" + std::string(kParameters) + "]\n\"Anchor\"=\"kept\"\n";
  for (int i = 0; i < 15; ++i)
    store += "\"Big" + std::to_string(i) + "\"=\"" + escaped + "\"\n";
  ASSERT_LT(store.size(), kStoreLimitBytes);
  ASSERT_GT(store.size() + escaped.size(), kStoreLimitBytes);
  WriteText(registryFile(), store);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SetText(kParameters, "Big15", value), ERROR_NOT_ENOUGH_QUOTA);
  EXPECT_LE(std::filesystem::file_size(registryFile()), kStoreLimitBytes);
  // The store still reads, the refused value is not in it.
  EXPECT_EQ(QueryText(kParameters, "Anchor"), "kept");
  EXPECT_EQ(queryWhole(kParameters, "Big15"), std::nullopt);
  // Small changes still go through.
  EXPECT_EQ(SetNumber(kParameters, "Quality", 7500), ERROR_SUCCESS);
  EXPECT_EQ(QueryNumber(kParameters, "Quality"), 7500u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(filesStartingWith("registry.reg.unreadable").empty());
}

TEST_F(StoreLimitsTest, AnIniFileNeverGrowsPastWhatItsReaderReads) {
  // Seven values of 9 MiB: a file a little under the limit.
  const std::string value(size_t(9) << 20, 'v');
  std::string file = "[Parameters]\nAnchor=kept\n";
  for (int i = 0; i < 7; ++i)
    file += "Big" + std::to_string(i) + "=" + value + "\n";
  ASSERT_LT(file.size(), kStoreLimitBytes);
  WriteText(home() / "big.ini", file);

  EXPECT_FALSE(WritePrivateProfileStringA("Parameters", "Big7", value.c_str(), "big.ini"));
  EXPECT_EQ(ReadText(home() / "big.ini"), file);
  char anchor[8];
  GetPrivateProfileStringA("Parameters", "Anchor", "", anchor, sizeof anchor, "big.ini");
  EXPECT_STREQ(anchor, "kept");
  std::vector<char> read(value.size() + 2);
  GetPrivateProfileStringA("Parameters", "Big6", "", read.data(), uint32_t(read.size()), "big.ini");
  EXPECT_EQ(read.data(), value);
  EXPECT_TRUE(WritePrivateProfileStringA("Parameters", "Codec", "cvid", "big.ini"));
}

TEST_F(StoreLimitsTest, NamesAndTextsTheFileMustEscapeComeBackAsTheyWentIn) {
  struct Case {
    std::string key;    // the last level of the key's path
    std::string value;  // the value's name
    std::string text;
  };
  const Case cases[] = {
      {"Plain", "Name", "text"},
      {"Quote\"d", "with \"quotes\"", "say \"hi\""},
      {"Back\\slash", "back\\slash\\", "C:\\Programs\\"},
      {"Bracket]s[", "[HKEY_CURRENT_USER\\Injected]", "[HKEY_CURRENT_USER\\Injected]"},
      {"Equals=Sign", "=", "\"Fake\"=dword:00000001"},
      {"At", "@", "@=\"default\""},
      {"Semi;colon", "; not a comment", "; not a comment"},
      {" spaced ", " spaced ", "  spaced  "},
      {"High \xE6\xF8\xE5\xC6\xD8\xC5 \x80\xFF", "high \xE6\xF8\xE5\x80\xFF",
       "\xE6\xF8\xE5\x80\xFF"},
      {"Controls", "line\nbreak\r\ttab\x01\x1F\x7F", "line\nbreak\r\n\ttab\x01\x1F\x7F"},
  };
  // A key level with a backslash is two levels; no level takes control characters.
  auto keyPath = [](const Case& c) { return std::string(kParameters) + "\\" + c.key; };
  for (const Case& c : cases)
    ASSERT_EQ(SetText(keyPath(c), c.value.c_str(), c.text), ERROR_SUCCESS) << c.value;
  // A text ends at its first zero byte.
  ASSERT_EQ(setRaw("Cut", "before\0after", 13), ERROR_SUCCESS);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QueryText(keyPath(c), c.value.c_str()), c.text);
    // The names come back spelled as they were stored.
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyPath(c).c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char name[256];
    uint32_t nameChars = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameChars, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, nameChars), c.value);
    RegCloseKey(key);
  }
  EXPECT_EQ(QueryText(kParameters, "Cut"), "before");
  HKEY injected = 0;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Injected", 0, KEY_READ, &injected),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(filesStartingWith("registry.reg.unreadable").empty());
}

}  // namespace
}  // namespace kpl::test
