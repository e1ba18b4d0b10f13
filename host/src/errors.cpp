/*
 * Writes warnings to stderr and turns the refusal reason the platform holds into a thrown error.
 */
#include "errors.hpp"

#include <algorithm>
#include <iostream>

#include "kpl/platform/refusal.h"

namespace kplhost {

void Warn(std::string_view message) {
  std::cerr << "kplhost: warning: " << message << '\n';
}

std::string TakeRefusal() {
  char reason[1024];  // a longer reason is cut to this
  const size_t length = KplTakeRefusal(reason, sizeof reason);
  // The reported length is clamped to 1023 characters, the most the buffer holds together with a
  // terminator.
  return std::string(reason, std::min(length, sizeof reason - 1));
}

void ThrowRefusal(const std::string& file, const std::string& fallback) {
  const std::string reason = TakeRefusal();
  if (reason.empty()) throw Failure(fallback);
  throw FileRefused(file, reason);
}

}  // namespace kplhost
