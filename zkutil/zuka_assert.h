// A check of what the code relies on, made in debug and sanitizer builds and left out where NDEBUG is
// set (release), as assert is. A check that fails prints the condition, its place and what broke
// (a printf format and its values), then aborts: the run stops at the fault rather than somewhere after.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#ifdef NDEBUG
#define ZUKA_ASSERT(condition, ...) ((void)sizeof(!(condition)))
#else
#define ZUKA_ASSERT(condition, ...) \
    ((condition) ? (void)0 : ::zk::assertFailed(#condition, __FILE__, __LINE__, __VA_ARGS__))
#endif

namespace zk {

// Whether ZUKA_ASSERT checks anything in this build: for checks too costly to make unless they count.
#ifdef NDEBUG
inline constexpr bool kAssertsOn = false;
#else
inline constexpr bool kAssertsOn = true;
#endif

[[noreturn]] __attribute__((format(printf, 4, 5))) inline void assertFailed(const char* condition, const char* file,
                                                                            int line, const char* format, ...)
{
    std::fprintf(stderr, "%s:%d: check failed: %s: ", file, line, condition);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace zk
