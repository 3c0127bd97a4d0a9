#include "zuka/text/large_alloc.h"

#include <sys/mman.h>

#include <new>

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

void* AllocateLarge(std::size_t& bytes, LargeFree& free)
{
    free.huge = bytes >= kHugePageBytes;
    if (!free.huge)
        return ::operator new(bytes == 0 ? 1 : bytes);
    if (bytes > static_cast<std::size_t>(-1) - kHugePageBytes)
        throw std::bad_alloc();
    bytes = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* p = ::operator new(bytes, std::align_val_t{kHugePageBytes});
    (void)madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}
