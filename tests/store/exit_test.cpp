// A host that exits without unloading the modules: the process ends cleanly, with nothing on
// stderr (no sanitizer report either), and the AVI writer's settings are written at exit.
#include <fcntl.h>
#include <spawn.h>

#include "fresh_store.hpp"

extern char** environ;

namespace kpl::test {
namespace {

constexpr const char* kAviKey = "Software\\Tessalbrook\\FilePlugIns\\AviPlugIn\\Parameters";

struct Ended {
  int status = 0;
  std::string err;
};

// Runs the host with its stdout and stderr in files of the scratch folder.
Ended runHost(const std::filesystem::path& scratch) {
  const std::filesystem::path files = scratch / "files", out = scratch / "stdout",
                              err = scratch / "stderr";
  std::filesystem::create_directories(files);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string program = EXIT_WITHOUT_UNLOAD_PATH, modules = KPL_BIN_DIR, folder = files.string();
  char* argv[] = {program.data(), modules.data(), folder.data(), nullptr};
  pid_t child = 0;
  Ended ended;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  if (spawned != 0) return ended;
  EXPECT_EQ(waitpid(child, &ended.status, 0), child);
  ended.err = ReadText(err);
  return ended;
}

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
    const Ended ended = runHost(scratch());
    EXPECT_TRUE(WIFEXITED(ended.status)) << "ended by signal " << WTERMSIG(ended.status);
    EXPECT_EQ(WIFEXITED(ended.status) ? WEXITSTATUS(ended.status) : -1, 0);
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(QueryNumber(kAviKey, "Quality"), storeExists ? 7500u : 0xFFFFFFFFu);
    EXPECT_EQ(QueryText(kAviKey, "Codec"), "cvid");
    EXPECT_EQ(QueryNumber(kAviKey, "BytesPerSec"), 153600u);
    EXPECT_TRUE(filesStartingWith("registry.reg.unreadable").empty());
  }
}

}  // namespace
}  // namespace kpl::test
