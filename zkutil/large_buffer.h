// Large buffers on huge pages. A buffer of several megabytes filled at once (a whole document's text,
// its clipboard forms, a removed range) otherwise takes one page fault per 4 KiB, which on a
// virtual machine costs more than the copying itself.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zk {

// Asks for huge pages under a buffer of 4 MiB or more before it is filled. Only advice: where the
// system refuses, the pages come one at a time as before.
inline void adviseLargeBuffer(void* data, std::size_t size) {
    constexpr std::size_t kLarge = std::size_t{4} << 20;
    if (!data || size < kLarge) return;
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t to = (begin + size) & ~(page - 1);
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Room for `size` bytes in the string, advised as above.
inline void reserveLargeText(std::string& text, std::size_t size) {
    text.reserve(size);
    adviseLargeBuffer(text.data(), text.capacity());
}

// `text` in place of *out (appended to it when `append`), the room made as above.
inline void assignLargeText(std::string* out, const std::string& text, bool append) {
    if (!append) out->clear();
    reserveLargeText(*out, out->size() + text.size());
    out->append(text);
}

}  // namespace zk
