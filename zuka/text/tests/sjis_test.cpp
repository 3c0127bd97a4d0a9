// The Shift-JIS tables and value sets: the byte kinds and lead and trail ranges, the character classes,
// the names of character codes and line ends with their choice order and bytes, and caret notation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zuka/text/sjis.h"

namespace {

// The kinds are 0 for a single byte, 1 for a lead, 2 for a trail, and -1 for a byte that follows a
// lead byte but cannot be a trail. There must be one per byte of the text, because the loop
// indexes them by byte offset.
struct ByteKindCase {
    const char* bytes;
    std::vector<int> kinds;
};

TEST(ByteKind, ClassifiesEveryOffsetFromTheLineStart)
{
    const ByteKindCase cases[] = {
        {"\x82\xa0" /* あ */, {1, 2}},
        // The trail byte of the first character lies in the lead range; the pairing still holds.
        {"\x82\x82\xa0", {1, 2, 0}},
        {"\x81\x81\x81", {1, 2, 1}},
        {"\x82\x7f", {1, -1}},
        {"\x82\x3f", {1, -1}},
        {"\x82\x0a", {1, -1}},
        {"\xfd\x40", {1, 2}},
        {"\xfe\xff\x80\xa0\xdf", {0, 0, 0, 0, 0}},
        {"\xb1\x82\xa0" /* ｱあ */, {0, 1, 2}},
        {"a\x82", {0, 1}},  // a lead byte at the end of a line is still a lead byte
    };
    for (const ByteKindCase& c : cases) {
        const std::string bytes = c.bytes;
        // A kind depends on the bytes before it, so a byte cannot be judged alone: 0x82 is a lead
        // at offset 0 of the second row and a trail at offset 1.
        for (std::size_t pos = 0; pos < bytes.size(); ++pos)
            EXPECT_EQ(GetByteKind(bytes.c_str(), static_cast<int>(pos)), c.kinds[pos])
                << "offset " << pos << " of case " << testing::PrintToString(bytes);
    }
}

TEST(ByteTables, LeadRangeReachesFdAndTrailTableExcludes7fAndFe)
{
    const std::pair<unsigned, int> lead[] = {{0x80, 0}, {0x81, 1}, {0x9f, 1}, {0xa0, 0}, {0xdf, 0},
                                             {0xe0, 1}, {0xfd, 1}, {0xfe, 0}, {0xff, 0}};
    for (const auto& [byte, value] : lead)
        EXPECT_EQ(g_sjisLeadTable[byte], value) << std::hex << byte;
    const std::pair<unsigned, int> trail[] = {{0x3f, 0}, {0x40, 1}, {0x7e, 1}, {0x7f, 0},
                                              {0x80, 1}, {0xfd, 1}, {0xfe, 0}, {0xff, 0}};
    for (const auto& [byte, value] : trail)
        EXPECT_EQ(g_sjisTrailTable[byte], value) << std::hex << byte;
    // The size comes from the first byte alone, so a 2 does not tell that a valid trail byte
    // follows.
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_EQ(g_sjisCharSize[b], g_sjisLeadTable[b] ? 2 : 1) << b;
}

TEST(CharacterClass, DoubleByteRangesBoundaries)
{
    // Where two ranges meet, codes on both sides pin the border: 0x829e is still 3 and 0x829f
    // already 4. Past 0x84be the class falls back to 1 until 0x889f begins class 9.
    const std::pair<unsigned, int> cases[] = {
        {0x8140, 1} /* 　 */, {0x824f, 1} /* ０ */, {0x8260, 3} /* Ａ */, {0x829e, 3},
        {0x829f, 4} /* ぁ */, {0x833f, 4},         {0x8340, 5} /* ァ */, {0x839e, 5},
        {0x839f, 6} /* Α */, {0x843f, 6},         {0x8440, 7} /* А */, {0x849e, 7},
        {0x849f, 8} /* ─ */, {0x84be, 8},         {0x84bf, 1},          {0x889e, 1},
        {0x889f, 9} /* 亜 */, {0xeaa4, 9},
    };
    for (const auto& [code, cls] : cases)
        EXPECT_EQ(GetDoubleByteClass(code), cls) << std::hex << code;
}

TEST(CharacterClass, SingleBytesFollowTheFixedTableNotTheLocale)
{
    // The key is unsigned so that bytes from 0x80 up stay positive where plain char is signed. The
    // underscore counts with the letters, and 0x7f is classed with the punctuation, not with the
    // control codes.
    const std::pair<unsigned char, int> cases[] = {
        {0x00, 10}, {0x1f, 10}, {' ', 11}, {'!', 12}, {'/', 12}, {'0', 13}, {'9', 13}, {':', 12},
        {'@', 12},  {'A', 14},  {'Z', 14}, {'_', 14}, {'a', 14}, {'z', 14}, {0x7f, 12},
        {0x80, 15}, {0xb1, 15} /* ｱ */,    {0xdf, 15}, {0xff, 15},
    };
    for (const auto& [byte, cls] : cases)
        EXPECT_EQ(GetSingleByteClass(byte), cls) << int{byte};
}

TEST(NewlineNames, LookupsTakeTheFirstRowAndCompareCaseSensitively)
{
    // Two codes share the name CRLF, so the lookup by name depends on row order: kNewlineCrLf has
    // to be found before kNewlineUnknown.
    const std::pair<std::uint8_t, const char*> names[] = {
        {kNewlineCrLf, "CRLF"}, {kNewlineLf, "LF"}, {kNewlineCrCrLf, "CRCRLF"}, {kNewlineCr, "CR"},
        {kNewlineUnknown, "CRLF"},
    };
    for (const auto& [code, name] : names) {
        std::string got = "unchanged";
        EXPECT_TRUE(NewlineNameOf(code, got));
        EXPECT_EQ(got, name);
    }
    std::string kept = "kept";
    EXPECT_FALSE(NewlineNameOf(7, kept));
    EXPECT_EQ(kept, "kept");

    std::uint8_t code = 99;
    EXPECT_TRUE(NewlineCodeOf("CRLF", &code));
    EXPECT_EQ(code, kNewlineCrLf);  // never 255
    EXPECT_TRUE(NewlineCodeOf("CRCRLF", &code));
    EXPECT_EQ(code, kNewlineCrCrLf);
    // The reset shows that a failed lookup leaves the output alone. Case must match, a prefix is
    // not enough, and a null name is simply a miss.
    code = 99;
    EXPECT_FALSE(NewlineCodeOf("crlf", &code));
    EXPECT_FALSE(NewlineCodeOf("CRL", &code));
    EXPECT_FALSE(NewlineCodeOf(nullptr, &code));
    EXPECT_EQ(code, 99);
}

TEST(CharsetNames, EveryCodeOfAFileHasTheNameTheStatusBarShows)
{
    const std::pair<std::uint8_t, const char*> names[] = {{kCharCodeSjis, "SJIS"},  {kCharCodeEuc, "EUC"},
                                                          {kCharCodeJis, "JIS"},    {kCharCodeUtf8, "UTF-8"},
                                                          {kCharCodeUtf16Le, "Unicode"}};
    for (const auto& [code, name] : names) {
        std::string got;
        EXPECT_TRUE(CharsetNameOf(code, got));
        EXPECT_EQ(got, name);
        EXPECT_STREQ(CharCodeShownName(code), name);
        std::uint8_t back = 99;
        EXPECT_TRUE(CharsetCodeOf(name, &back));
        EXPECT_EQ(back, code);
    }
    std::uint8_t utf16 = 99;
    // UTF-16 is a second name accepted on the way to the code; the code leads back to Unicode, so
    // this name does not survive a round trip.
    EXPECT_TRUE(CharsetCodeOf("UTF-16", &utf16));
    EXPECT_EQ(utf16, kCharCodeUtf16Le);
    for (std::uint8_t code : {kCharCodeAuto, kCharCodeNone}) {
        std::string kept = "kept";
        EXPECT_FALSE(CharsetNameOf(code, kept));
        EXPECT_EQ(kept, "kept");
    }
    std::uint8_t code = 99;
    EXPECT_FALSE(CharsetCodeOf("sjis", &code));
    EXPECT_FALSE(CharsetCodeOf("UTF8", &code));
    EXPECT_EQ(code, 99);
    EXPECT_STREQ(CharCodeShownName(kCharCodeUtf16Le), "Unicode");
    EXPECT_STREQ(CharCodeShownName(kCharCodeUtf8), "UTF-8");
    EXPECT_EQ(CharCodeShownName(kCharCodeAuto), nullptr);
}

TEST(ChoiceOrder, TablesAreInversesOfEachOther)
{
    for (std::uint8_t choice = 0; choice < 6; ++choice)
        EXPECT_EQ(g_choiceOfCharCode[g_charCodeOfChoice[choice]], choice);
    // The loop would still pass if both tables had the same two choices swapped; these fixed
    // values pin the order at two places.
    EXPECT_EQ(g_charCodeOfChoice[3], kCharCodeUtf16Le);
    EXPECT_EQ(g_charCodeOfChoice[5], kCharCodeAuto);
}

TEST(NewlineBytes, EachCodeWritesItsBytesAndUnknownWritesCrLf)
{
    EXPECT_EQ(NewlineBytesOf(kNewlineCrLf), "\r\n");
    EXPECT_EQ(NewlineBytesOf(kNewlineLf), "\n");
    EXPECT_EQ(NewlineBytesOf(kNewlineCrCrLf), "\r\r\n");
    EXPECT_EQ(NewlineBytesOf(kNewlineCr), "\r");
    EXPECT_EQ(NewlineBytesOf(kNewlineUnknown), "\r\n");
}

}  // namespace

namespace {

TEST(CaretNotationTest, ControlBytesBecomeCaretLetters) {
    // A control byte shows as a caret and the character 0x40 above it: tab 0x09 becomes 0x49, the
    // letter I. The row with a zero byte gives its length, since a view built from the bare
    // literal would stop there.
    struct Case {
        std::string_view text;
        std::string_view shown;
    } cases[] = {
        {"a\tb", "a^Ib"},
        {std::string_view("\0\x1b\x1f", 3), "^@^[^_"},
        {"\r\n", "^M^J"},
        {"\x95\x5c\x7f", "\x95\x5c\x7f"},  // 表 and DEL pass unchanged
        {"", ""},
    };
    for (const Case& c : cases) {
        // Old text in the output must be replaced, not appended to; the empty row shows it is
        // cleared even when there is nothing to write.
        std::string out = "old";
        MakeCaretNotation(out, c.text);
        EXPECT_EQ(out, c.shown);
    }
}

}  // namespace
