// Searches allocate nothing: the only heap memory a search may use is the group texts, and their
// room is taken by setup. operator new is replaced in this program to count what searches ask for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "zkfind/zkfind.h"

namespace {
// Counting is switched on only around the searches; allocate reads the switch on each request, so
// setup and the test framework go uncounted.
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};

void* allocate(std::size_t size)
{
    if (g_counting.load())
        g_allocations.fetch_add(1);
    // malloc(0) may return null, which would be taken for lack of memory, so at least one byte is
    // requested.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

// Every form of new here ends in malloc, so each form of delete must end in free.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form must report failure as null; an exception leaving a noexcept function would
    // end the program.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

TEST(Allocations, SearchesAllocateNothing)
{
    struct Case {
        const char* pattern;
        int flags;
    } cases[] = {
        {"needle", 0},
        {"needle", FIND_WORD_START | FIND_WORD_END},
        {"NEEDLE", FIND_IGNORE_CASE | FIND_FOLD_WIDTH | FIND_SKIP_BLANK},
        {"(ne+)(d|x)le", FIND_REGEX | FIND_SUBMATCH},
        {"^(.*)(needle)", FIND_REGEX | FIND_SUBMATCH},
        {"(e)(e)(d)(l)(e)(n)(e)(e)(d)(l)", FIND_REGEX | FIND_SUBMATCH},
        {"(n[^x]*e)$", FIND_REGEX | FIND_SUBMATCH},
        {"(needle|need)+", FIND_REGEX | FIND_SUBMATCH},
    };
    // Each line mixes a double-byte character, whole words, a doubled word and a near miss. The
    // long run of n at the end offers many false starts before the last hit.
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "hay \x82\xa0 needle needleneedle eedlen\n";
    text += std::string(3000, 'n') + "eedle";
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const Case& c : cases) {
        CZkFind* find = new CZkFind;
        ASSERT_TRUE(find->setup(c.pattern, c.flags)) << c.pattern;
        find->m_lineSeparator = '\n';
        g_allocations = 0;
        g_counting = true;
        int hits = 0;
        // After an empty match at from, the search moves on by one byte, or it would find the same
        // place forever.
        for (const char* from = begin; from < end && find->doSearch(begin, end, from); ++hits)
            from = find->m_matchEnd > from ? find->m_matchEnd : from + 1;
        // The results of these two calls are not checked, only what they allocate.
        find->doSearchBackward(begin, end, end);
        find->isMatch(begin + 8, end);
        // Switched off before the checks, whose own allocations must not count.
        g_counting = false;
        EXPECT_EQ(g_allocations.load(), 0) << c.pattern;
        // Without a hit, a count of zero would prove little.
        EXPECT_GT(hits, 0) << c.pattern;
        delete find;
    }
}

}  // namespace
