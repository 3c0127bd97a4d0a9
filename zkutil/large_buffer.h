// Large buffers filled at once (a whole document's text, its clipboard forms, a removed range). Each
// 4 KiB page would otherwise be taken by a fault of its own as it is first written, which on a virtual
// machine costs more than the copying itself: the pages of what is about to be written are taken in
// one call. No huge pages are asked for: where the system compacts memory for advised regions (its
// default) a fault under that advice waits when no free 2 MiB page is at hand, and on a virtual
// machine that reports its free pages to the host a huge page taken again costs more than its small
// pages; the system's own policy decides.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace zk {

// Takes the whole pages within [data, data + size) for writing, in one call. Only a speed-up: where
// the system cannot (before Linux 5.14, or short of memory), the pages come a fault at a time.
inline void populatePages(void* data, std::size_t size) {
    // Off for good once the system does not know the request.
    static std::atomic<bool> unknown{false};
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (!data || unknown.load(std::memory_order_relaxed)) return;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t to = (begin + size) & ~(page - 1);
    if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        unknown.store(true, std::memory_order_relaxed);
}

// The same for the first `size` bytes of a buffer of 4 MiB or more that are written right after.
inline void populateLargeBuffer(void* data, std::size_t size) {
    constexpr std::size_t kLarge = std::size_t{4} << 20;
    if (size >= kLarge) populatePages(data, size);
}

// Room for `size` bytes in the string, taken as above: all of them are written next.
inline void reserveLargeText(std::string& text, std::size_t size) {
    text.reserve(size);
    populateLargeBuffer(text.data() + text.size(), size - std::min(size, text.size()));
}

// `text` in place of *out (appended to it when `append`), the room made as above.
inline void assignLargeText(std::string* out, const std::string& text, bool append) {
    if (!append) out->clear();
    reserveLargeText(*out, out->size() + text.size());
    out->append(text);
}

}  // namespace zk
