// The data of the code-page-932 codec, written by scripts/gen-cp932.py into cp932_table.cpp.
// Internal to zkutil: callers use zk::cp932ToUnicode and zk::unicodeToCp932.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk::cp932 {

inline constexpr unsigned kTrailFirst = 0x40;
inline constexpr unsigned kTrailLast = 0xFC;
inline constexpr std::size_t kRowSize = kTrailLast - kTrailFirst + 1;
inline constexpr char16_t kNoChar = 0xFFFF;  // a noncharacter, never the value of a code

struct CodeOfChar {
    char16_t ch;
    std::uint16_t code;
};

extern const char16_t kSingleByte[256];
extern const signed char kLeadRow[256];
extern const char16_t kPairRows[][kRowSize];
extern const CodeOfChar kEncodeChoices[];
extern const std::size_t kEncodeChoiceCount;
extern const CodeOfChar kOneWay[];
extern const std::size_t kOneWayCount;

}  // namespace zk::cp932
