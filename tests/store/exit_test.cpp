// A host that exits without unloading the modules: the process ends cleanly, with nothing on
// stderr (no sanitizer report either), and the AVI writer's settings are written at exit.
#include "command_run.hpp"
#include "fresh_store.hpp"

namespace kpl::test {
namespace {

constexpr const char* kAviKey = "Software\\Tessalbrook\\FilePlugIns\\AviPlugIn\\Parameters";

class ExitWithoutUnload : public FreshStore {};

TEST_F(ExitWithoutUnload, EndsCleanlyAndWritesTheSettingsAtExit) {
  for (const bool storeExists : {true, false}) {
    SCOPED_TRACE(storeExists ? "with a store file" : "without a store file");
    std::filesystem::remove_all(home());
    // A store holding one of the writer's settings: the others appear only when the write
    // at exit runs.
    if (storeExists) {
      ASSERT_EQ(SetNumber(kAviKey, "Quality", 7500), ERROR_SUCCESS);
    }
    const std::filesystem::path files = scratch() / "files";
    std::filesystem::create_directories(files);
    const auto ended =
        kplhost::test::RunCommand({EXIT_WITHOUT_UNLOAD_PATH, KPL_BIN_DIR, files.string()});
    EXPECT_EQ(ended.exitCode, 0) << "-1: ended by a signal";
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(QueryNumber(kAviKey, "Quality"), storeExists ? 7500u : 0xFFFFFFFFu);
    EXPECT_EQ(QueryText(kAviKey, "Codec"), "cvid");
    EXPECT_EQ(QueryNumber(kAviKey, "BytesPerSec"), 153600u);
    EXPECT_TRUE(filesStartingWith("registry.reg.unreadable").empty());
  }
}

}  // namespace
}  // namespace kpl::test
