// The records an instance's socket carries: one request per connection, one answer back.
#pragma once

#include <cstdint>

namespace base_wire {

inline constexpr std::uint32_t kRequestMagic = 0x314D4B5Au;  // "ZKM1"
inline constexpr std::uint32_t kAnswerMagic = 0x31414B5Au;   // "ZKA1"

enum Kind : std::uint32_t {
    kSend = 1,
    kPost = 2,
    kIsWindow = 3,
};

struct Request {
    std::uint32_t magic;
    std::uint32_t kind;
    std::uint32_t hwnd;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
};
static_assert(sizeof(Request) == 32);

struct Answer {
    std::uint32_t magic;
    std::uint32_t ok;  // 1 done; 0 no such window
    std::int64_t result;
};
static_assert(sizeof(Answer) == 16);

}  // namespace base_wire
