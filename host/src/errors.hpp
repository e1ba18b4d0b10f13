#pragma once
// The two ways a command ends early: a command line that cannot be understood (exit 2) and a
// job that could not be done (exit 1). Both carry the one line the user sees.
#include <stdexcept>
#include <string>
#include <string_view>

namespace kplhost {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file a module's type turned down, with the reason the type gave: "FILE: reason".
class FileRefused : public Failure {
 public:
  FileRefused(const std::string& file, const std::string& reason) : Failure(file + ": " + reason) {}
};

// The reason the calling thread's last refusal left with the platform, taken so that it
// explains nothing later; "" when there is none.
std::string TakeRefusal();

// Throws FileRefused for `file` with the reason the module left, or else Failure(`fallback`)
// when it left none.
[[noreturn]] void ThrowRefusal(const std::string& file, const std::string& fallback);

// "kplhost: warning: ..." on stderr; the run goes on.
void Warn(std::string_view message);

}  // namespace kplhost
