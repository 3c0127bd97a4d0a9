// The arms of the full-width box-drawing characters (0x849F "─" to 0x84BE "╂"), read by ruled-line
// drawing and by printing, which draws ruled lines as strokes.
//
// An arms byte has four 2-bit fields: bits 0-1 right, 2-3 down, 4-5 left, 6-7 up; each 0 none,
// 1 thin, 2 thick.
#pragma once

#include <cstdint>

namespace rule {

constexpr std::uint8_t kArmRight = 0x03;
constexpr std::uint8_t kArmDown = 0x0C;
constexpr std::uint8_t kArmLeft = 0x30;
constexpr std::uint8_t kArmUp = 0xC0;

constexpr unsigned char kLead = 0x84;
constexpr unsigned char kFirstTrail = 0x9F;
constexpr unsigned char kLastTrail = 0xBE;

// Entry i: the arms of the character 0x84, 0x9F + i.
constexpr std::uint8_t kArms[32] = {
    0x11, 0x44, 0x05, 0x14, 0x50, 0x41, 0x45, 0x15,  // ─ │ ┌ ┐ ┘ └ ├ ┬
    0x54, 0x51, 0x55, 0x22, 0x88, 0x0A, 0x28, 0xA0,  // ┤ ┴ ┼ ━ ┃ ┏ ┓ ┛
    0x82, 0x8A, 0x2A, 0xA8, 0xA2, 0xAA, 0x89, 0x26,  // ┗ ┣ ┳ ┫ ┻ ╋ ┠ ┯
    0x98, 0x62, 0x66, 0x46, 0x19, 0x64, 0x91, 0x99,  // ┨ ┷ ┿ ┝ ┰ ┥ ┸ ╂
};

constexpr bool IsRuleChar(unsigned char lead, unsigned char trail) {
    return lead == kLead && trail >= kFirstTrail && trail <= kLastTrail;
}

// The arms of a box-drawing character; 0 for any other pair.
constexpr std::uint8_t ArmsOf(unsigned char lead, unsigned char trail) {
    return IsRuleChar(lead, trail) ? kArms[trail - kFirstTrail] : 0;
}

// The opposite arm: right and left, down and up swap.
constexpr std::uint8_t Opposite(std::uint8_t arms) {
    return static_cast<std::uint8_t>((arms << 4) | (arms >> 4));
}

}  // namespace rule
