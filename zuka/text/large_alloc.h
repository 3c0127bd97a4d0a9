// Memory for the large arrays of a document (its text blocks and its line records). From 2 MiB on an
// allocation lies on whole huge pages where the system offers them, so that filling it takes one page
// fault per 2 MiB rather than one per 4 KiB: a large file's read is otherwise paced by its page faults.
// The memory is left uninitialised; its pages are taken only as they are first written.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

struct LargeFree {
    bool huge = false;  // from the huge-page allocation
    void operator()(void* p) const;
};

// At least `bytes` bytes; `bytes` becomes what the allocation holds (a huge-page allocation is rounded
// up to whole pages, whose last one is taken with its first byte written anyway). Throws
// std::bad_alloc.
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
