// Memory for the large arrays of a document (its text blocks and its line records). From 2 MiB on an
// allocation lies on whole 2 MiB pages, so that each 2 MiB of it can be one huge page: taken so ahead of
// the writing where huge pages are measured cheaper (zk::populatePages), or by a system whose policy
// gives them unasked. The memory is left uninitialised; its pages are taken only as they are first
// written, or ahead of the writing.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

struct LargeFree {
    bool huge = false;  // from the aligned allocation
    void operator()(void* p) const;
};

// At least `bytes` bytes; `bytes` becomes what the allocation holds (an allocation of 2 MiB or more is
// rounded up to whole 2 MiB). Throws std::bad_alloc.
void* AllocateLarge(std::size_t& bytes, LargeFree& free);

// The same for `count` values of a trivially copyable type; `count` becomes what the memory holds.
template <typename T>
std::unique_ptr<T[], LargeFree> AllocateLargeArray(std::size_t& count)
{
    if (count > static_cast<std::size_t>(-1) / sizeof(T))
        throw std::bad_alloc();
    std::size_t bytes = count * sizeof(T);
    LargeFree free;
    T* p = static_cast<T*>(AllocateLarge(bytes, free));
    count = bytes / sizeof(T);
    return std::unique_ptr<T[], LargeFree>(p, free);
}
