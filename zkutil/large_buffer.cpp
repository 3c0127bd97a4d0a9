// Taking the pages of a large buffer ahead of its writing, in huge pages where they win.
//
// Whether a huge page is cheaper than its 512 small pages depends on the machine at the moment, not on
// the buffer: where free 2 MiB pages are at hand (a desktop's usual state, or a virtual machine right
// after another program freed its own) one costs a fraction of the small pages, as it is taken and
// mapped once; where the system must first compact memory for it (advised regions do so when none is
// free), or on a virtual machine that has given its free 2 MiB pages back to the host (free-page
// reporting, a few seconds after they were freed) and must have them backed again, one costs several
// times as much. So each whole 2 MiB is taken in the way last measured cheaper, in this thread's
// processor time (which a wait for the host counts in, and another thread's turn does not): small
// pages first, to have their cost, then huge pages while they cost less; once they cost more, small
// pages again, with a huge page tried again once a second, as the machine's state changes.
#include "zkutil/large_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace zk {
namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// While huge pages cost more, one is tried again once this long has passed since the last try: the
// state that decides (free 2 MiB pages at hand, given back to the host or not) changes over seconds,
// and a wrong try costs a few milliseconds.
constexpr std::int64_t kHugeRetryNanoseconds = 1000000000;

// Off for good once the system does not know the request.
std::atomic<bool> g_unknown{false};
// What taking 2 MiB cost the last time, in nanoseconds: in small pages, as one huge page; 0 not yet.
std::atomic<std::int64_t> g_smallCost{0};
std::atomic<std::int64_t> g_hugeCost{0};
// When a huge page was last tried, on the monotonic clock.
std::atomic<std::int64_t> g_hugeTriedAt{0};

std::int64_t Nanoseconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool Populate(std::uintptr_t from, std::uintptr_t to) {
    if (to <= from) return true;
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0 || errno != EINVAL) return true;
    g_unknown.store(true, std::memory_order_relaxed);
    return false;
}

bool HugeCheaper() {
    const std::int64_t small = g_smallCost.load(std::memory_order_relaxed);
    const std::int64_t huge = g_hugeCost.load(std::memory_order_relaxed);
    if (small == 0) return false;
    if (huge == 0 || huge < small) return true;
    return Nanoseconds(CLOCK_MONOTONIC) - g_hugeTriedAt.load(std::memory_order_relaxed) >= kHugeRetryNanoseconds;
}

// One whole, aligned 2 MiB, taken the way that is cheaper now, and what it cost noted.
bool PopulateHugePage(std::uintptr_t at) {
    const bool huge = HugeCheaper();
    const std::int64_t start = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
    // The advice covers this 2 MiB alone: the rest of the buffer keeps the system's own policy.
    if (huge) (void)madvise(reinterpret_cast<void*>(at), kHugePage, MADV_HUGEPAGE);
    if (!Populate(at, at + kHugePage)) return false;
    const std::int64_t cost = std::max<std::int64_t>(1, Nanoseconds(CLOCK_THREAD_CPUTIME_ID) - start);
    if (huge) {
        g_hugeCost.store(cost, std::memory_order_relaxed);
        g_hugeTriedAt.store(Nanoseconds(CLOCK_MONOTONIC), std::memory_order_relaxed);
    } else {
        g_smallCost.store(cost, std::memory_order_relaxed);
    }
    return true;
}

}  // namespace

void populatePages(void* data, std::size_t size) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (!data || g_unknown.load(std::memory_order_relaxed)) return;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t to = (begin + size) & ~(page - 1);
    const std::uintptr_t hugeFrom = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t hugeTo = (begin + size) & ~(kHugePage - 1);
    if (hugeTo <= hugeFrom) {
        Populate(from, to);
        return;
    }
    if (!Populate(from, hugeFrom)) return;
    for (std::uintptr_t at = hugeFrom; at < hugeTo; at += kHugePage)
        if (!PopulateHugePage(at)) return;
    Populate(hugeTo, to);
}

}  // namespace zk
