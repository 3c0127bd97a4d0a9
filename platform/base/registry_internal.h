// What the rest of platform/base needs to know of the registry's lock.
#pragma once

#include <functional>

namespace base_internal {

// While the calling thread holds the hive (inside a registry call or a CRegTransaction), queues the
// action to run once it has let go of it, after the commit, and returns true. Otherwise returns false
// and the caller acts at once. Whatever makes another thread or instance act (a send, a message box
// shown by the user-interface thread) must not happen while the hive is held: that thread may be
// waiting for the hive itself.
bool RunAfterHiveRelease(std::function<void()> action);

}  // namespace base_internal
