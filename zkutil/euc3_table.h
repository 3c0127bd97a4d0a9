// The three-byte characters of EUC-JP that code page 932 holds, written by scripts/gen-euc3.py into
// euc3_table.cpp. Internal to zkutil: callers use the EUC-JP conversions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk::euc3 {

struct Pair {
    std::uint16_t euc;   // the two bytes after 0x8F
    std::uint16_t sjis;  // the code page's code of the same character
};

// In the order of the EUC-JP codes.
const Pair* begin();
const Pair* end();

}  // namespace zk::euc3
