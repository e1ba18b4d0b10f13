// seed_writer REGISTRY_DIR INI_DIR: writes registry store files and INI files through the
// platform's own calls, as the modules and kplhost write them, for the fuzz targets' seeds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kpl/platform/profile.h"
#include "kpl/platform/registry.h"

namespace {

namespace fs = std::filesystem;

// Each file is written in a store home of its own and then copied out.
class StoreHome {
 public:
  StoreHome() : folder_(fs::temp_directory_path() / ("kpl-seeds-" + std::to_string(getpid()))) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    setenv("KPL_HOME", folder_.c_str(), 1);
  }
  ~StoreHome() { fs::remove_all(folder_); }
  StoreHome(const StoreHome&) = delete;
  StoreHome& operator=(const StoreHome&) = delete;

  void keep(const std::string& file, const fs::path& as) {
    fs::copy_file(folder_ / file, as, fs::copy_options::overwrite_existing);
    fs::remove(folder_ / file);
  }

 private:
  fs::path folder_;
};

bool setText(HKEY root, const char* path, const char* name, const std::string& text) {
  HKEY key = 0;
  if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    return false;
  const bool done =
      RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                     uint32_t(text.size() + 1)) == ERROR_SUCCESS;
  RegCloseKey(key);
  return done;
}

bool setNumber(HKEY root, const char* path, const char* name, uint32_t number) {
  HKEY key = 0;
  if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    return false;
  const bool done = RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<uint8_t*>(&number),
                                   4) == ERROR_SUCCESS;
  RegCloseKey(key);
  return done;
}

bool writeStores(StoreHome& home, const fs::path& out) {
  constexpr const char* kAvi = "Software\\Tessalbrook\\FilePlugIns\\AviPlugIn\\Parameters";
  // The compressor settings clipvane keeps.
  bool ok = setText(HKEY_CURRENT_USER, kAvi, "Codec", "cvid") &&
            setNumber(HKEY_CURRENT_USER, kAvi, "UseKeyframe", 1) &&
            setNumber(HKEY_CURRENT_USER, kAvi, "KeyframeEvery", 15) &&
            setNumber(HKEY_CURRENT_USER, kAvi, "Quality", 7500) &&
            setNumber(HKEY_CURRENT_USER, kAvi, "BytesPerSec", 0xFFFFFFFF);
  home.keep("registry.reg", out / "avi-settings.reg");
  // Default values, every escape a text can need, empty texts, deep keys and other roots.
  ok = ok &&
       setText(HKEY_CURRENT_USER, "Software\\Tessalbrook\\FilePlugIns\\MovPlugIn\\Codec", nullptr,
               "jpeg") &&
       setText(HKEY_CURRENT_USER, "Software\\Escapes", "Quoted \"name\"",
               "back\\slash \"quote\"\ttab\nline\rreturn\x01\x7F end") &&
       setText(HKEY_CURRENT_USER, "Software\\Escapes", "Empty", "") &&
       setText(HKEY_CURRENT_USER, "Software\\A\\B\\C\\D\\E\\F", "Deep", "below six levels") &&
       setText(HKEY_LOCAL_MACHINE, "Software\\Machine", "Latin1", "\xE6\xF8\xE5 \xC6\xD8\xC5") &&
       setNumber(HKEY_USERS, ".Default\\Counters", "Zero", 0);
  home.keep("registry.reg", out / "escapes-and-roots.reg");
  return ok;
}

bool writeIniFiles(StoreHome& home, const fs::path& out) {
  // The user's language setting.
  bool ok = WriteProfileStringA("Intl", "sLanguage", "DAN") != 0 &&
            WriteProfileStringA("Windows", "Device", "none") != 0;
  home.keep("win.ini", out / "win.ini");
  // A settings file as an INI-mode store writes it, with the values quotes protect, a key
  // removed and a section removed.
  ok = ok && WritePrivateProfileStringA("Parameters", "Codec", "MJPG", "seed.ini") &&
       WritePrivateProfileStringA("Parameters", "Quality", "7500", "seed.ini") &&
       WritePrivateProfileStringA("Parameters", "Removed", "soon", "seed.ini") &&
       WritePrivateProfileStringA("Parameters", "Removed", nullptr, "seed.ini") &&
       WritePrivateProfileStringA("Blanks", "Leading", "  two blanks", "seed.ini") &&
       WritePrivateProfileStringA("Blanks", "Quoted", "\"in quotes\"", "seed.ini") &&
       WritePrivateProfileStringA("Blanks", "Empty", "", "seed.ini") &&
       WritePrivateProfileStringA("Gone", "Key", "value", "seed.ini") &&
       WritePrivateProfileStringA("Gone", nullptr, nullptr, "seed.ini") &&
       WritePrivateProfileStringA("Last", "Equals", "a=b=c", "seed.ini");
  home.keep("seed.ini", out / "settings.ini");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: seed_writer REGISTRY_DIR INI_DIR\n");
    return 2;
  }
  StoreHome home;
  const bool ok = writeStores(home, argv[1]) && writeIniFiles(home, argv[2]);
  if (!ok) std::fprintf(stderr, "seed_writer: a platform call failed\n");
  return ok ? 0 : 1;
}
