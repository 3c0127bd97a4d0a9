// Width, kana, case and blank conversions and the tables behind them. Where Unicode relates two
// forms (compatibility decomposition of full- and half-width forms, hiragana and katakana 0x60
// apart) the test asks it, through Python's unicodedata and the codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zkutil/tests/oracle.h"
#include "zkutil/zkutil.h"

namespace {

using Convert = bool (*)(const char*, const char*, std::string&);

// The converter's bool says whether it changed anything; on false the input stands as the result
// and out is not looked at. A case that expects its input back therefore passes whether the
// converter reports no change or writes the same bytes.
std::string run(Convert convert, const std::string& in) {
    std::string out;
    return convert(in.data(), in.data() + in.size(), out) ? out : in;
}

// Lead byte first: 0x834B gives the bytes 83 4B, 0xB1 gives B1 alone. The low byte is appended
// even when it is zero, so code(0) is one NUL byte, not an empty string.
std::string code(unsigned c) {
    std::string s;
    if (c > 0xFF) s += static_cast<char>(c >> 8);
    s += static_cast<char>(c & 0xFF);
    return s;
}

// Expects an exact conversion, so a table entry that names no character fails the calling test
// here, before any comparison with Python.
std::string utf8(const std::string& sjis) {
    std::string out;
    EXPECT_EQ(zk::sjisToUtf8(sjis.data(), sjis.size(), out), ZK_CONV_EXACT);
    return out;
}

// NFKC of each string, by Python.
std::vector<std::string> nfkc(const std::vector<std::string>& lines) {
    // One line per string keeps answers and questions in step; a string with a line feed inside
    // would shift every answer after it.
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    auto python = zk::oracle::runOnInput(
        {"python3", "-c",
         "import sys, unicodedata\n"
         "out = open(sys.stdout.fileno(), 'w', encoding='utf-8', newline='\\n')\n"
         "for line in open(sys.argv[1], encoding='utf-8', newline='\\n'):\n"
         "    out.write(unicodedata.normalize('NFKC', line[:-1]) + '\\n')\n"},
        input);
    // gtest's ASSERT macros need a void function, so a failed run is only recorded here and the
    // callers' comparisons must cope with a short result.
    EXPECT_TRUE(python.ok()) << python.err;
    // Each line feed opens a new string, so "a\nb\n" leaves "a", "b" and an empty one, which is
    // dropped at the end. Empty output gives an empty vector.
    std::vector<std::string> result(1);
    for (char c : python.out) {
        if (c == '\n') result.emplace_back();
        else result.back() += c;
    }
    result.pop_back();
    return result;
}

class WidthOracle : public testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests may take Python for granted.
    void SetUp() override {
        if (!zk::oracle::available("python3")) GTEST_SKIP() << "python3 is not installed";
    }
};

// Full-width ASCII forms fold to ASCII and half-width kana fold to katakana under NFKC. The
// quotes have no full-width form inside JIS X 0208 and take the typographic ones; the voiced
// and semi-voiced marks fold to a blank and a combining mark.
TEST_F(WidthOracle, FullWidthCodesOfOneByteCharactersAreTheirUnicodeWidthForms) {
    const std::string exceptions = "\"'\xde\xdf";
    std::vector<unsigned> bytes;
    std::vector<std::string> lines;
    for (unsigned b = 0; b < 256; ++b) {
        // Zero means the byte has no full-width form. The cast to char matters for 0xDE and 0xDF,
        // which are stored as char in the exceptions.
        if (toZenkakuTable[b] == 0 || exceptions.find(static_cast<char>(b)) != std::string::npos) continue;
        bytes.push_back(b);
        lines.push_back(utf8(code(b)));
        lines.push_back(utf8(code(toZenkakuTable[b])));
    }
    // 95 + 63 - 4 = 154 bytes; without the count, an entry missing from the table would be skipped
    // unnoticed.
    EXPECT_EQ(bytes.size(), 95u + 63u - exceptions.size());  // blank to tilde, and 0xA1-0xDF
    std::vector<std::string> folded = nfkc(lines);
    ASSERT_EQ(folded.size(), lines.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Each byte pushed two lines, its own character at 2i and the full-width form at 2i + 1.
        // Folding runs either way: Ａ folds to A, so the first test holds, while ｱ folds to ア, so
        // the second does.
        const std::string &half = lines[2 * i], &full = lines[2 * i + 1];
        EXPECT_TRUE(folded[2 * i + 1] == half || folded[2 * i] == full) << "byte " << std::hex << bytes[i];
    }
    EXPECT_EQ(toZenkakuTable['"'], 0x8168);   // ”
    EXPECT_EQ(toZenkakuTable['\''], 0x8166);  // ’
    EXPECT_EQ(toZenkakuTable[0xDE], 0x814A);  // ゛
    EXPECT_EQ(toZenkakuTable[0xDF], 0x814B);  // ゜
}

TEST_F(WidthOracle, VoicedTablesComposeKanaAndMarkAsUnicodeDoes) {
    std::vector<std::string> lines, expected;
    for (unsigned b = 0; b < 256; ++b) {
        // The tables hold only a trail byte, and the lead 0x83 is put back here: 0x4B stands for
        // 0x834B, ガ. Bytes ﾊ to ﾎ are in both tables and add two lines each.
        if (kanaDakutenTable[b]) {
            lines.push_back(utf8(code(b) + "\xde"));
            expected.push_back(utf8(code(0x8300 | kanaDakutenTable[b])));
        }
        if (kanaHanDakutenTable[b]) {
            lines.push_back(utf8(code(b) + "\xdf"));
            expected.push_back(utf8(code(0x8300 | kanaHanDakutenTable[b])));
        }
    }
    EXPECT_EQ(lines.size(), 21u + 5u);  // ｶ-ﾄ, ﾊ-ﾎ and ｳ voiced; ﾊ-ﾎ semi-voiced
    EXPECT_EQ(nfkc(lines), expected);
}

// Every katakana to half width and back: NFKC of the half-width form is the katakana again.
TEST_F(WidthOracle, KatakanaRowGoesToHalfWidthAndBack) {
    std::string row;
    // 0x7F is never a trail byte in Shift-JIS, so the row has a gap there: 87 - 1 = 86 characters.
    for (unsigned trail = 0x40; trail <= 0x96; ++trail)
        if (trail != 0x7F) row += code(0x8300 | trail);
    std::string half = run(transToHankakuKana, row);
    const std::string unchanged = "\x83\x8e\x83\x90\x83\x91\x83\x95\x83\x96";  // ヮヰヱヵヶ
    std::vector<std::string> lines{utf8(half)};
    EXPECT_EQ(nfkc(lines), std::vector<std::string>{utf8(row)});
    // One byte per character, one more for each of the 26 marks, and one more for each of the five
    // characters that stay double-byte: 86 + 21 + 5 + 5 = 117.
    EXPECT_EQ(half.size(), row.size() / 2 + 21 + 5 + unchanged.size() / 2);
    EXPECT_EQ(run(transToZenkakuKana, half), row);
    // The row is all katakana, so the general converters must agree with the kana-only ones.
    EXPECT_EQ(run(transToHankaku, row), half);
    EXPECT_EQ(run(transToZenkaku, half), row);
}

struct Case {
    const char* name;
    Convert convert;
    std::string input;
    std::string output;
};

// Inputs and outputs are raw Shift-JIS. Converters must step by character, not by byte: the trail
// byte of ヂ is 0x61, ASCII a, and raising it would give 0x8341, ア. Literals are split where a hex
// digit follows an escape, since "\x601" would be read as one escape.
TEST(WidthConversion, Cases) {
    // One character of each kind, so that the narrower converters show what they leave alone.
    const std::string mixed = "Ab1! \xb1" /* ｱ */;
    const Case cases[] = {
        {"voiced kana", transToZenkakuKana, "\xb6\xde" /* ｶﾞ */, "\x83\x4b" /* ガ */},
        {"semi-voiced kana", transToZenkakuKana, "\xca\xdf" /* ﾊﾟ */, "\x83\x70" /* パ */},
        {"vu", transToZenkaku, "\xb3\xde" /* ｳﾞ */, "\x83\x94" /* ヴ */},
        {"a mark the kana cannot take", transToZenkakuKana, "\xb6\xdf" /* ｶﾟ */, "\x83\x4a\x81\x4b" /* カ゜ */},
        {"a mark alone", transToZenkakuKana, "\xde", "\x81\x4a" /* ゛ */},
        {"voiced to half width", transToHankakuKana, "\x83\x4b\x83\x70" /* ガパ */, "\xb6\xde\xca\xdf"},
        {"vu to half width", transToHankakuKana, "\x83\x94" /* ヴ */, "\xb3\xde"},
        {"kana punctuation", transToHankakuKana, "\x81\x42\x81\x75\x81\x76\x81\x41\x81\x45\x81\x5b" /* 。「」、・ー */,
         "\xa1\xa2\xa3\xa4\xa5\xb0"},
        {"all of one-byte", transToZenkaku, mixed,
         "\x82\x60\x82\x82\x82\x50\x81\x49\x81\x40\x83\x41" /* Ａｂ１！　ア */},
        {"kana only", transToZenkakuKana, mixed, "Ab1! \x83\x41"},
        {"letters and digits only", transToZenkakuAlnum, mixed, "\x82\x60\x82\x82\x82\x50! \xb1"},
        {"digits only", transToZenkakuDigit, mixed, "Ab\x82\x50! \xb1"},
        {"full width back", transToHankaku, "\x82\x60\x82\x82\x82\x50\x81\x49\x81\x40\x83\x41", mixed},
        {"letters and digits back", transToHankakuAlnum, "\x82\x60\x82\x50\x81\x49\x83\x41" /* Ａ１！ア */,
         "A1\x81\x49\x83\x41"},
        {"digits back", transToHankakuDigit, "\x82\x60\x82\x50", "\x82\x60" "1"},
        {"backslash and tilde", transToZenkaku, "\\~", "\x81\x5f\x81\x60" /* ＼～ */},
        {"hiragana has no half width", transToHankaku, "\x82\xa0" /* あ */, "\x82\xa0"},
        {"a lone lead byte is left", transToZenkaku, "\x82", "\x82"},
        {"upper case, not the trail byte of ヂ", transToUpper, "az\x82\x81\x82\x9a" /* ａｚ */ "\x83\x61",
         "AZ\x82\x60\x82\x79\x83\x61"},
        {"lower case", transToLower, "AZ\x82\x60\x82\x79" /* ＡＺ */ "\x83\x41" /* ア */,
         "az\x82\x81\x82\x9a\x83\x41"},
        {"ideographic space to blank", transSpaceZenHan, "a\x81\x40" "b\x81\x40", "a b "},
        {"blank to ideographic space", transSpaceHanZen, " a ", "\x81\x40" "a\x81\x40"},
        {"hiragana to katakana", transHiraKana, "\x82\xa0\x82\xf1" /* あん */, "\x83\x41\x83\x93" /* アン */},
        {"katakana to hiragana", transKanaHira, "\x83\x41\x83\x7e\x83\x80" /* アミム */,
         "\x82\xa0\x82\xdd\x82\xde" /* あみむ */},
        {"vu, small ka and small ke stay katakana", transKanaHira, "\x83\x94\x83\x95\x83\x96" /* ヴヵヶ */,
         "\x83\x94\x83\x95\x83\x96"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.convert, c.input), c.output) << c.name;
}

TEST(WidthConversion, ReportsWhetherAnythingChanged) {
    std::string out;
    // Called directly, because run() hides the returned bool.
    const std::string kanji = "\x88\x9f";  // 亜
    EXPECT_FALSE(transToZenkaku(kanji.data(), kanji.data() + 2, out));
    EXPECT_FALSE(transHiraKana(kanji.data(), kanji.data() + 2, out));
    EXPECT_TRUE(transToUpper("a", "a" + 1, out));
    EXPECT_EQ(out, "A");
}

// Hiragana and katakana lie 0x60 apart in Unicode; the codec tells what each code is.
TEST(KanaTables, HiraganaRowMapsToTheKatakanaRow) {
    for (unsigned trail = 0; trail < 256; ++trail) {
        // A trail byte without a character gives a negative value and so counts as not hiragana,
        // as do the full-width digits and letters of the same row; their entries must be zero.
        int hira = zk::cp932ToUnicode(0x8200 | trail);
        bool isHiragana = hira >= 0x3041 && hira <= 0x3093;
        ASSERT_EQ(DBCS_hiraganaToKanaTable[trail] != 0, isHiragana) << std::hex << trail;
        if (!isHiragana) continue;
        // For あ, trail 0xA0, the entry is 0x41: U+3042 + 0x60 is U+30A2, ア. The way back goes
        // through the converter.
        EXPECT_EQ(zk::cp932ToUnicode(0x8300 | DBCS_hiraganaToKanaTable[trail]), hira + 0x60);
        std::string back = run(transKanaHira, code(0x8300 | DBCS_hiraganaToKanaTable[trail]));
        EXPECT_EQ(back, code(0x8200 | trail));
    }
}

TEST(KanaTables, HalfWidthTablesInvertTheFullWidthTable) {
    for (unsigned b = 0; b < 256; ++b) {
        unsigned full = toZenkakuTable[b];
        if (full >> 8 == 0x81) { EXPECT_EQ(toHankakuTable81[full & 0xFF], b); }
        if (full >> 8 == 0x83) { EXPECT_EQ(toHankakuTable83[full & 0xFF], b); }
        // The kana sits in the low byte and the mark in the high byte, so ガ is 0xB6 | 0xDE00 =
        // 0xDEB6.
        if (kanaDakutenTable[b]) { EXPECT_EQ(toHankakuTable83[kanaDakutenTable[b]], b | 0xDE << 8); }
        if (kanaHanDakutenTable[b]) { EXPECT_EQ(toHankakuTable83[kanaHanDakutenTable[b]], b | 0xDF << 8); }
    }
    for (unsigned t = 0; t < 256; ++t) {
        // The reverse direction: a filled entry must lead back to its own code, so the table holds
        // no extras.
        if (toHankakuTable81[t]) { EXPECT_EQ(toZenkakuTable[toHankakuTable81[t]], 0x8100 | t); }
        EXPECT_EQ(toLowerTable[t], t >= 'A' && t <= 'Z' ? t + 0x20 : t);
        // Entries equal to their index are passed over, since the trail byte of Ａ stays as it is
        // in the upper table but changes in the lower one.
        if (DBCStoUpperTable[t] != t) { EXPECT_EQ(DBCStoLowerTable[DBCStoUpperTable[t]], t); }
    }
}

TEST(KanaTables, VuWithASmallVowelIsTheBaRow) {
    const std::u16string ba = u"\u30d0\u30d3\u30d6\u30d9\u30dc";  // バビブベボ
    const unsigned smallVowels[] = {0x40, 0x42, 0x44, 0x46, 0x48};  // ァィゥェォ
    int found = 0;
    // Exactly five filled entries, together with the five looked up below, prove that no other
    // trail byte has one.
    for (unsigned t = 0; t < 256; ++t) found += dbcsBaVaTable[t] != 0;
    EXPECT_EQ(found, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(zk::cp932ToUnicode(0x8300 | dbcsBaVaTable[smallVowels[i]]), ba[static_cast<std::size_t>(i)]);
}

}  // namespace
