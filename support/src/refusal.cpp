/*
 * Hands the refusal's reason to the platform and answers false.
 */
#include "kpl/support/refusal.hpp"

#include "kpl/platform/refusal.h"

namespace kpl {

bool LeaveRefusal(const Refusal& refusal) {
  KplSetRefusal(refusal.reason.c_str());
  return false;
}

}  // namespace kpl
