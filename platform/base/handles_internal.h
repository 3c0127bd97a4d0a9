// The objects behind HANDLE values: named mutexes, file mappings and processes. A handle is a small
// number, never an address, so a handle closed twice or made up is refused instead of followed.
#pragma once

#include <memory>

#include "platform/base/types.h"

namespace base_internal {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // WaitForSingleObject on the object; WAIT_FAILED for objects that cannot be waited on.
    virtual DWORD Wait(DWORD timeoutMs);
};

HANDLE registerObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupObject(HANDLE handle);
// Removes the handle; the object dies when no call still uses it.
bool unregisterObject(HANDLE handle);

}  // namespace base_internal
