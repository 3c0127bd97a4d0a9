// Byte tests, character kinds and classes, and hexadecimal digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zkutil/zkutil.h"

namespace {

// One text and the kind wanted at each byte offset: 0 for a byte that stands alone, 1 for the
// first byte of a pair, 2 for its second.
struct KindCase {
    const char* name;
    std::string text;
    std::vector<int> kinds;
};

TEST(Classify, CharTypeOfEachByte) {
    // A byte's kind hangs on the bytes before it: in 82 82 A0 the second 82 is a trail, as the
    // first has claimed it, which leaves A0 single.
    const KindCase cases[] = {
        {"a pair", "\x82\xa0" /* あ */, {1, 2}},
        {"a trail byte in the lead range, then a single byte", "\x82\x82\xa0" /* ｂ and a blank kana */, {1, 2, 0}},
        {"three lead-range bytes", "\x81\x81\x81", {1, 2, 1}},
        {"a lone lead byte never takes the line end", "\x82\r\n", {1, 0, 0}},
        {"a lead byte before an invalid trail", "\x81\x7f" "a", {1, 0, 0}},
        {"half-width kana and high single bytes", "\xb1\x80\xa0\xfd\xfe", {0, 0, 0, 0, 0}},
        {"a pair after ASCII", "a\x88\x9f" /* 亜 */ "b", {0, 1, 2, 0}},
    };
    for (const KindCase& c : cases) {
        // The list of kinds sets how far the text is checked, so a new case needs one entry per
        // byte.
        for (std::size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(getCharType(c.text.c_str(), static_cast<int>(i)), c.kinds[i]) << c.name << " at " << i;
    }
    EXPECT_EQ(getCharType("\x82\xa0", -1), 0);  // before the text: read nothing
}

TEST(Classify, LeadAndTrailBytes) {
    for (int b = 0; b < 256; ++b) {
        auto c = static_cast<unsigned char>(b);
        // The gap from 0xA0 to 0xDF holds the half-width kana, which are single bytes.
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        bool trail = (b >= 0x40 && b <= 0xFC) && b != 0x7F;
        EXPECT_EQ(isDBCSLeadByte(c), lead) << b;
        EXPECT_EQ(isDBCSSecondByte(c), trail) << b;
        // The size follows from the lead byte alone; no trail byte is looked at.
        EXPECT_EQ(dbcsCharSize(c), lead ? 2 : 1) << b;
        bool word = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
        EXPECT_EQ(dbcs_iscsym(c), word) << b;
    }
}

TEST(Classify, DoubleByteClassesSeparateScripts) {
    // Classes are compared with each other, never with a number, so getDBcharType may renumber
    // them freely.
    struct ClassCase {
        unsigned code;
        unsigned sameAs;
        bool same;
    } cases[] = {
        {0x824F /* ０ */, 0x8140 /* 　 */, true},   // full-width digits count with the symbols
        {0x8260 /* Ａ */, 0x829A /* ｚ */, true},
        {0x8260 /* Ａ */, 0x824F /* ０ */, false},
        {0x829F /* ぁ */, 0x82F1 /* ん */, true},
        {0x82A0 /* あ */, 0x8341 /* ア */, false},
        {0x8340 /* ァ */, 0x8396 /* ヶ */, true},
        {0x839F /* Α */, 0x8440 /* А */, false},
        {0x849F /* ─ */, 0x84BE /* ╂ */, true},
        {0x84BE /* ╂ */, 0x84BF, false},
        {0x889F /* 亜 */, 0xEAA4 /* 熙 */, true},
        {0x889F /* 亜 */, 0x8341 /* ア */, false},
    };
    for (const ClassCase& c : cases)
        EXPECT_EQ(getDBcharType(c.code) == getDBcharType(c.sameAs), c.same) << std::hex << c.code << " " << c.sameAs;
}

TEST(Classify, HexadecimalDigits) {
    const std::string digits = "0123456789abcdefABCDEF";
    // Byte 0 must fail too: find searches the string's 22 characters, not its terminator.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(isHexChar(c), digits.find(static_cast<char>(c)) != std::string::npos) << c;
    EXPECT_EQ(toHexVal('7'), 7);
    EXPECT_EQ(toHexVal('b'), 11);
    EXPECT_EQ(toHexVal('F'), 15);
    // A non-digit gives 0, just as '0' would, so only isHexChar tells them apart.
    EXPECT_EQ(toHexVal('g'), 0);
    // Only the low four bits count: 0x2F gives 15, hence 'F'.
    EXPECT_EQ(toHexStr(0x2F), 'F');
    EXPECT_EQ(toHexStr(10), 'A');
}

}  // namespace
