// Large buffers filled at once (a whole document's text, its clipboard forms, a removed range). Each
// 4 KiB page would otherwise be taken by a fault of its own as it is first written, which on a virtual
// machine costs more than the copying itself: the pages of what is about to be written are taken in
// one call, each whole 2 MiB of them as one huge page while huge pages come cheaper than small ones
// (large_buffer.cpp says how that is told).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace zk {

// Takes the whole pages within [data, data + size) for writing, in as few calls as the huge pages
// allow. Only a speed-up: where the system cannot (before Linux 5.14, or short of memory), the pages
// come a fault at a time.
void populatePages(void* data, std::size_t size);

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
