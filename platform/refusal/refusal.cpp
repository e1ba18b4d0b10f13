#include "kpl/platform/refusal.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
// Each thread keeps its own, so that one thread's refusal never explains another's failure.
thread_local std::string lastRefusal;
}  // namespace

extern "C" {

void KplSetRefusal(const char* reason) {
  lastRefusal = reason ? reason : "";
}

size_t KplTakeRefusal(char* out, size_t bytes) {
  const std::string reason = std::move(lastRefusal);
  lastRefusal.clear();
  if (out && bytes > 0) {
    const size_t copied = std::min(reason.size(), bytes - 1);
    std::memcpy(out, reason.data(), copied);
    out[copied] = '\0';
  }
  return reason.size();
}
}
