// Memory for a document's large arrays (large_alloc.h): the allocation on whole 2 MiB pages from 2 MiB
// on, and its release.
#include "zuka/text/large_alloc.h"

namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

}  // namespace

void LargeFree::operator()(void* p) const
{
    if (huge)
        ::operator delete(p, std::align_val_t{kHugePageBytes});
    else
        ::operator delete(p);
}

// No huge-page advice for the whole allocation: on a system that reports its free pages to a host (a
// virtual machine) a huge page taken after the host has reclaimed it costs more than its small pages,
// and where the system compacts memory for advised regions (its default) a fault under advice waits for
// that when no free 2 MiB page is at hand. Each 2 MiB is advised only as it is taken ahead of the
// writing, where huge pages are measured cheaper then (zk::populatePages).
void* AllocateLarge(std::size_t& bytes, LargeFree& free)
{
    free.huge = bytes >= kHugePageBytes;
    if (!free.huge)
        return ::operator new(bytes == 0 ? 1 : bytes);
    if (bytes > static_cast<std::size_t>(-1) - kHugePageBytes)
        throw std::bad_alloc();
    bytes = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    return ::operator new(bytes, std::align_val_t{kHugePageBytes});
}
