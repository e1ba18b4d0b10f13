#pragma once
// The last refusal of the calling thread: a reason, in words for the user, that code which
// turned a file or a request down leaves behind, as the system keeps a thread's last error.
// Calls answer 0 as before; a host that wants to know why reads the text.
#include <cstddef>

#include "kpl/platform/api.h"

extern "C" {
// Replaces the thread's last refusal; null or "" clears it.
KPL_PLATFORM_API void KplSetRefusal(const char* reason);
// Copies the thread's last refusal into `out` (cut to `bytes` - 1 characters and terminated;
// nothing is copied when `bytes` is 0) and clears it. Answers the length of the whole reason,
// 0 when there was none.
KPL_PLATFORM_API size_t KplTakeRefusal(char* out, size_t bytes);
}
