// Shift-JIS to and from EUC-JP and JIS, against the system's iconv and on the cases that lose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zkutil/tests/oracle.h"
#include "zkutil/zkutil.h"

namespace {

using zk::oracle::runOnInput;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else lines.back() += c;
    }
    lines.pop_back();
    return lines;
}

bool isEucPair(const std::string& s) {
    return s.size() == 2 && static_cast<unsigned char>(s[0]) >= 0xA1 && static_cast<unsigned char>(s[1]) >= 0xA1;
}

// The characters of JIS X 0208 in Shift-JIS, as iconv -f SHIFT_JIS finds them among all pairs of
// a lead byte and a trail byte; each pair is also kept with what iconv made of it ("" if nothing).
class JisOracle : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!zk::oracle::available("iconv")) return;
        std::string text;
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isDBCSLeadByte(static_cast<unsigned char>(lead))) continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!isDBCSSecondByte(static_cast<unsigned char>(trail))) continue;
                std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                pairs_.push_back(pair);
                text += pair + "\n";
            }
        }
        auto iconv = runOnInput({"iconv", "-c", "-f", "SHIFT_JIS", "-t", "EUC-JP"}, text);
        eucOfPair_ = splitLines(iconv.out);
        for (std::size_t i = 0; i < pairs_.size() && i < eucOfPair_.size(); ++i)
            if (isEucPair(eucOfPair_[i])) jis0208_ += pairs_[i];
    }
    void SetUp() override {
        if (!zk::oracle::available("iconv")) GTEST_SKIP() << "iconv is not installed";
        ASSERT_EQ(eucOfPair_.size(), pairs_.size());
    }

    // The JIS X 0208 characters in lines of 40, each line ending in `tail` and CR LF.
    static std::string jisText(const std::string& tail) {
        std::string text;
        for (std::size_t i = 0; i < jis0208_.size(); i += 2) {
            text.append(jis0208_, i, 2);
            if (i / 2 % 40 == 39) text += tail + "\r\n";
        }
        return text + tail + "\n";
    }

    static std::vector<std::string> pairs_, eucOfPair_;
    static std::string jis0208_;
};

std::vector<std::string> JisOracle::pairs_, JisOracle::eucOfPair_;
std::string JisOracle::jis0208_;

std::string asciiWithout(const std::string& left_out) {
    std::string s;
    for (char c = 0x20; c < 0x7F; ++c)
        if (left_out.find(c) == std::string::npos) s += c;
    return s;
}

unsigned codeOf(const std::string& pair) {
    return static_cast<unsigned char>(pair[0]) << 8 | static_cast<unsigned char>(pair[1]);
}

bool isVendorRow(unsigned code) {
    const unsigned lead = code >> 8;
    return lead == 0x87 || lead == 0xED || lead == 0xEE || (code >= 0xFA40 && code <= 0xFC4B);
}

TEST_F(JisOracle, EachPairGoesToEucAsIconvTakesItOrIsLost) {
    std::size_t characters = 0, vendor = 0;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        std::string out;
        unsigned status = 99;
        trans_SJIS_EUC(pairs_[i].data(), pairs_[i].data() + 2, out, &status);
        const unsigned code = codeOf(pairs_[i]);
        if (isEucPair(eucOfPair_[i])) {
            ++characters;
            EXPECT_EQ(out, eucOfPair_[i]);
            EXPECT_EQ(status, ZK_CONV_EXACT);
        } else if (isVendorRow(code) && zk::cp932ToUnicode(code) >= 0) {
            // The NEC and IBM rows of code page 932 have places by the arithmetic (checked against
            // EUC-JP-MS below).
            ++vendor;
            EXPECT_TRUE(isEucPair(out)) << std::hex << code;
            EXPECT_EQ(status, ZK_CONV_EXACT) << std::hex << code;
        } else {
            // The user area and empty cells have no place in EUC-JP.
            EXPECT_EQ(out, "?") << std::hex << code;
            EXPECT_EQ(status, ZK_CONV_LOST);
        }
    }
    EXPECT_EQ(characters, 6879u);  // the characters of JIS X 0208:1990
    EXPECT_EQ(vendor, 83u + 374u + 388u);  // NEC row 13, the NEC-selected IBM rows, the IBM rows
}


TEST_F(JisOracle, EucOfAllJis0208MatchesIconvAndComesBack) {
    std::string kana;
    for (int b = 0xA1; b <= 0xDF; ++b) kana += static_cast<char>(b);
    const std::string text = jisText(" " + asciiWithout("") + kana);
    auto iconv = runOnInput({"iconv", "-f", "SHIFT_JIS", "-t", "EUC-JP"}, text);
    ASSERT_TRUE(iconv.ok()) << iconv.err;

    std::string euc = text;
    EXPECT_EQ(trans_SJIS_EUC(euc), ZK_CONV_EXACT);
    EXPECT_TRUE(euc == iconv.out);

    std::string back;
    unsigned status = 99;
    EXPECT_TRUE(trans_EUC_SJIS(euc.data(), euc.data() + euc.size(), back, &status));
    EXPECT_EQ(status, ZK_CONV_EXACT);
    EXPECT_TRUE(back == text);
}

// Without backslash and tilde, which Shift-JIS reads as yen and overline and ISO-2022-JP then
// writes under ESC ( J, and without half-width kana, which ISO-2022-JP has no room for.
TEST_F(JisOracle, JisOfAllJis0208MatchesIconvAndComesBack) {
    const std::string text = jisText(" " + asciiWithout("\\~"));
    auto iconv = runOnInput({"iconv", "-f", "SHIFT_JIS", "-t", "ISO-2022-JP"}, text);
    ASSERT_TRUE(iconv.ok()) << iconv.err;

    std::string jis;
    unsigned status = 99;
    EXPECT_TRUE(trans_SJIS_JIS(text.data(), text.data() + text.size(), jis, 'B', &status));
    EXPECT_EQ(status, ZK_CONV_EXACT);
    EXPECT_TRUE(jis == iconv.out);

    std::string back = jis;
    EXPECT_EQ(trans_JIS_SJIS(back), ZK_CONV_EXACT);
    EXPECT_TRUE(back == text);
}

struct Case {
    const char* name;
    std::string input;
    std::string output;
    unsigned status;
};

template <class Convert>
void check(const Case& c, Convert convert) {
    std::string out;
    unsigned status = 99;
    convert(c.input.data(), c.input.data() + c.input.size(), out, &status);
    EXPECT_EQ(out, c.output) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
}

TEST(CodeConversion, ShiftJisToEuc) {
    const Case cases[] = {
        {"pair and ASCII", "\x82\xa0" /* あ */ "a", "\xa4\xa2" "a", ZK_CONV_EXACT},
        {"half-width kana", "\xb1" /* ｱ */, "\x8e\xb1", ZK_CONV_EXACT},
        {"lone lead byte before CR LF", "\x82\r\n", "?\r\n", ZK_CONV_LOST},
        {"lone lead byte at the end", "a\x82", "a?", ZK_CONV_LOST},
        {"NEC row", "\x87\x40" /* ① */ "x", "\xad\xa1" "x", ZK_CONV_EXACT},
        {"user area", "\xf0\x40", "?", ZK_CONV_LOST},
        {"one-byte code without a character", "\x80\xa0\xfd", "???", ZK_CONV_LOST},
    };
    for (const Case& c : cases)
        check(c, [](const char* b, const char* e, std::string& o, unsigned* s) { return trans_SJIS_EUC(b, e, o, s); });
}

TEST(CodeConversion, EucToShiftJis) {
    const Case cases[] = {
        {"pair and ASCII", "\xa4\xa2" "a", "\x82\xa0" "a", ZK_CONV_EXACT},
        {"half-width kana", "\x8e\xb1", "\xb1", ZK_CONV_EXACT},
        {"lone byte before CR LF", "\xa4\r\n", "?\r\n", ZK_CONV_LOST},
        {"kana prefix before a line end", "\x8e\n", "?\n", ZK_CONV_LOST},
        {"empty cell", "\xa9\xa1", "?", ZK_CONV_LOST},
        {"NEC row 13", "\xad\xa1" "\xad\xed", "\x87\x40" "\x87\x8d" /* ①㈱ */, ZK_CONV_EXACT},
        {"NEC-selected IBM row", "\xf9\xa1", "\xed\x40", ZK_CONV_EXACT},
        {"user area row", "\xf5\xa1", "?", ZK_CONV_LOST},
        {"JIS X 0212", "\x8f\xb0\xa1" "b", "?b", ZK_CONV_LOST},
        {"lone byte at the end", "c\xa4", "c?", ZK_CONV_LOST},
    };
    for (const Case& c : cases)
        check(c, [](const char* b, const char* e, std::string& o, unsigned* s) { return trans_EUC_SJIS(b, e, o, s); });
}

TEST(CodeConversion, ShiftJisToJis) {
    const Case cases[] = {
        {"kanji then ASCII", "\x82\xa0" "a", "\x1b$B$\"\x1b(Ja", ZK_CONV_EXACT},
        {"a text ending in two-byte mode closes with ESC ( B", "\x82\xa0", "\x1b$B$\"\x1b(B", ZK_CONV_EXACT},
        {"half-width kana go under ESC ( I, 7-bit", "\xb1\xb2" "a", "\x1b(I12\x1b(Ja", ZK_CONV_EXACT},
        {"a kana run at the end closes with ESC ( B", "\x82\xa0\xb1", "\x1b$B$\"\x1b(I1\x1b(B", ZK_CONV_EXACT},
        {"kana, kanji, kana", "\xb1\x82\xa0\xb1", "\x1b(I1\x1b$B$\"\x1b(I1\x1b(B", ZK_CONV_EXACT},
        {"NEC row stays in two-byte mode", "\x82\xa0\x87\x40", "\x1b$B$\"-!\x1b(B", ZK_CONV_EXACT},
        {"user area leaves two-byte mode for its '?'", "\x82\xa0\xf0\x40", "\x1b$B$\"\x1b(J?", ZK_CONV_LOST},
        {"lone lead byte before CR LF", "\x82\r\n", "?\r\n", ZK_CONV_LOST},
        // A raw ESC would read back as an escape: a terminal log's ESC $ B must not become kanji.
        {"a raw ESC", "\x1b$B:GDc", "?$B:GDc", ZK_CONV_LOST},
        {"a raw ESC after kanji", "\x82\xa0\x1b", "\x1b$B$\"\x1b(J?", ZK_CONV_LOST},
    };
    for (const Case& c : cases)
        check(c, [](const char* b, const char* e, std::string& o, unsigned* s) {
            return trans_SJIS_JIS(b, e, o, 'J', s);
        });
}

// Half-width kana and backslashes as readers of JIS with kana escapes (code page 50221; glibc's iconv
// has them in ISO-2022-JP-3) take them: the text zuka writes reads back to the same characters.
TEST(CodeConversion, JisWithHalfWidthKanaReadsBackThroughIconv) {
    if (!zk::oracle::available("iconv")) GTEST_SKIP() << "iconv is not installed";
    const std::string sjis = "\xba\xb0\xc4\xde path\\to\\file ~ \x93\xfa\x96\x7b\xb6\xc5\r\n\xb1\n"
                             /* ｺｰﾄﾞ path\to\file ~ 日本ｶﾅ / ｱ */;
    std::string jis;
    trans_SJIS_JIS(sjis.data(), sjis.data() + sjis.size(), jis, 'B', nullptr);
    for (char b : jis) EXPECT_LT(static_cast<unsigned char>(b), 0x80u) << "7-bit throughout";
    const auto read = runOnInput({"iconv", "-f", "ISO-2022-JP-3", "-t", "UTF-8"}, jis);
    ASSERT_TRUE(read.ok()) << read.err;
    const auto cp932 = runOnInput({"iconv", "-f", "CP932", "-t", "UTF-8"}, sjis);
    ASSERT_TRUE(cp932.ok()) << cp932.err;
    EXPECT_EQ(read.out, cp932.out);
}

TEST(CodeConversion, JisToShiftJis) {
    const Case cases[] = {
        {"ESC $ B and ESC ( B", "\x1b$B$\"\x1b(Ba", "\x82\xa0" "a", ZK_CONV_EXACT},
        {"ESC $ @ and ESC ( J", "\x1b$@$\"\x1b(Ja", "\x82\xa0" "a", ZK_CONV_EXACT},
        {"ESC ( I half-width kana", "\x1b(I1\x1b(B", "\xb1", ZK_CONV_EXACT},
        {"8-bit half-width kana", "\xb1", "\xb1", ZK_CONV_EXACT},
        {"CR LF in two-byte mode are not a pair", "\x1b$B\r\n$\"", "\r\n\x82\xa0", ZK_CONV_EXACT},
        {"a blank in two-byte mode stands alone", "\x1b$B$\" $\"", "\x82\xa0 \x82\xa0", ZK_CONV_EXACT},
        {"half a pair before CR LF", "\x1b$B$\r\n", "?\r\n", ZK_CONV_LOST},
        {"half a pair at the end", "\x1b$B$", "?", ZK_CONV_LOST},
        {"NEC row 13", "\x1b$B-!\x1b(B", "\x87\x40", ZK_CONV_EXACT},
        {"empty cell", "\x1b$B)!\x1b(B", "?", ZK_CONV_LOST},
        {"row beyond the NEC-selected IBM rows", "\x1b$B}!\x1b(B", "?", ZK_CONV_LOST},
        {"an 8-bit byte that is no kana", "\x82\xa0", "??", ZK_CONV_LOST},
        // No escape byte is ever text: one the reader cannot read is a lost character, and the set it
        // selects a set whose characters are lost.
        {"an unknown one-byte set", "\x1b(Zxy\x1b(Bz", "???z", ZK_CONV_LOST},
        {"JIS X 0212", "\x1b$(D0!\x1b(Bz", "??z", ZK_CONV_LOST},
        {"an escape of no G0 set keeps the mode", "\x1b$B$\"\x1b.A$\"", "\x82\xa0?\x82\xa0", ZK_CONV_LOST},
        {"a stray ESC before ESC ( B", "\x1b\x1b(B$B:GDc", "?$B:GDc", ZK_CONV_LOST},
        {"an escape cut by the line end", "ab\x1b$\r\n", "ab?\r\n", ZK_CONV_LOST},
        {"an ESC at the very end", "ab\x1b", "ab?", ZK_CONV_LOST},
        {"an ESC before an 8-bit byte", "\x1b\xb1", "?\xb1", ZK_CONV_LOST},
        // The JIS X 0213 planes: what code page 932 holds, the rest lost; ESC ( B ends them.
        {"plane 1 outside JIS X 0208", "\x1b$(Q-!-5\x1b(B 2024", "\x87\x40\x87\x54 2024" /* ①Ⅰ */, ZK_CONV_EXACT},
        {"plane 1 of 2000", "\x1b$(O,5\x1b(B", "\xee\xef" /* ⅰ */, ZK_CONV_EXACT},
        {"plane 1 reads its JIS X 0208 cells as JIS X 0208", "\x1b$(O$\"\x1b(B", "\x82\xa0", ZK_CONV_EXACT},
        {"plane 1 row 89 is not the NEC-selected IBM row", "\x1b$(Qy!\x1b(B", "?", ZK_CONV_LOST},
        {"plane 1 character code page 932 lacks", "\x1b$(O)&\x1b(B 2024 ", "? 2024 " /* © */, ZK_CONV_LOST},
        {"plane 2", "\x1b$(P!?!\"\x1b(Bx", "\xed\x4f?x" /* 伀 and one lacking */, ZK_CONV_LOST},
    };
    for (const Case& c : cases)
        check(c, [](const char* b, const char* e, std::string& o, unsigned* s) { return trans_JIS_SJIS(b, e, o, s); });
}

// A text read a line at a time keeps the set in force across the line end, as iconv reads it.
TEST(CodeConversion, JisShiftStateRunsOnAcrossLines) {
    const std::string lines[] = {"\x1b$B$\"\n", "$$\x1b(B\n", "$$\n"};
    const std::string wanted[] = {"\x82\xa0\n", "\x82\xa2\n", "$$\n"};
    int shift = 0;
    for (int i = 0; i < 3; ++i) {
        std::string out;
        unsigned status = 99;
        trans_JIS_SJIS(lines[i].data(), lines[i].data() + lines[i].size(), out, &status, &shift);
        EXPECT_EQ(out, wanted[i]) << i;
        EXPECT_EQ(status, ZK_CONV_EXACT) << i;
    }
    EXPECT_EQ(shift, 0);
    if (!zk::oracle::available("iconv")) GTEST_SKIP() << "iconv is not installed";
    const auto read = runOnInput({"iconv", "-f", "ISO-2022-JP", "-t", "CP932"}, lines[0] + lines[1] + lines[2]);
    ASSERT_TRUE(read.ok()) << read.err;
    EXPECT_EQ(read.out, wanted[0] + wanted[1] + wanted[2]);
}

// Every character of code page 932 that iconv writes under a JIS X 0213 escape reads back as itself;
// a character of those planes that code page 932 lacks is one lost character.
TEST(CodeConversion, JisX0213TextFromIconvReadsAsCodePage932HasIt) {
    if (!zk::oracle::available("iconv")) GTEST_SKIP() << "iconv is not installed";
    // Every character of code page 932 a line, in UTF-8 and in ISO-2022-JP-3 (a character the planes
    // lack leaves its line empty); iconv ends each line in ASCII.
    std::string sjis;
    for (unsigned code = 0x8140; code <= 0xFCFC; ++code) {
        if ((code & 0xFF) < 0x40 || (code & 0xFF) == 0x7F || (code & 0xFF) > 0xFC) continue;
        if (zk::cp932ToUnicode(code) < 0) continue;
        sjis += static_cast<char>(code >> 8);
        sjis += static_cast<char>(code & 0xFF);
        sjis += '\n';
    }
    const auto utf8 = runOnInput({"iconv", "-f", "CP932", "-t", "UTF-8"}, sjis);
    ASSERT_TRUE(utf8.ok()) << utf8.err;
    const auto x0213 = runOnInput({"iconv", "-c", "-f", "UTF-8", "-t", "ISO-2022-JP-3"}, utf8.out);
    const std::vector<std::string> utf8Lines = splitLines(utf8.out), jisLines = splitLines(x0213.out);
    ASSERT_EQ(jisLines.size(), utf8Lines.size());
    std::string read, wanted;
    for (std::size_t i = 0; i < jisLines.size(); ++i) {
        if (jisLines[i].find("\x1b$(") == std::string::npos) continue;
        std::string back;
        unsigned status = 99;
        trans_JIS_SJIS(jisLines[i].data(), jisLines[i].data() + jisLines[i].size(), back, &status);
        EXPECT_EQ(status, ZK_CONV_EXACT) << utf8Lines[i];
        read += back + "\n";
        wanted += utf8Lines[i] + "\n";
    }
    const auto again = runOnInput({"iconv", "-f", "CP932", "-t", "UTF-8"}, read);
    ASSERT_TRUE(again.ok()) << again.err;
    EXPECT_TRUE(again.out == wanted);
    EXPECT_GT(wanted.size(), 300u) << "iconv wrote few characters under JIS X 0213 escapes";
    const auto lacking = runOnInput({"iconv", "-f", "UTF-8", "-t", "ISO-2022-JP-3"}, "\xc2\xa9 \xf0\xa0\x80\x8b\n" /* © 𠀋 */);
    ASSERT_TRUE(lacking.ok()) << lacking.err;
    std::string back;
    unsigned status = 99;
    trans_JIS_SJIS(lacking.out.data(), lacking.out.data() + lacking.out.size(), back, &status);
    EXPECT_EQ(back, "? ?\n");
    EXPECT_EQ(status, ZK_CONV_LOST);
}

// Row 13 and the IBM rows as code page 932 has them, one character a line, with what iconv's EUC-JP-MS
// makes of each line.
struct VendorText {
    std::vector<std::string> pairs;
    std::string text;
};

VendorText vendorText(unsigned first, unsigned last) {
    VendorText v;
    for (unsigned code = first; code <= last; ++code) {
        if ((code & 0xFF) < 0x40 || (code & 0xFF) > 0xFC || (code & 0xFF) == 0x7F) continue;
        if (zk::cp932ToUnicode(code) < 0) continue;
        v.pairs.push_back({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
        v.text += v.pairs.back() + "\n";
    }
    return v;
}

std::string jisOfEuc(const std::string& eucPair) {
    return std::string("\x1b$B") + static_cast<char>(eucPair[0] & 0x7F) + static_cast<char>(eucPair[1] & 0x7F) +
           "\x1b(B";
}

TEST(CodeConversionVendorRows, NecRow13GoesAsEucJpMsHasItAndComesBack) {
    if (!zk::oracle::available("iconv")) GTEST_SKIP() << "iconv is not installed";
    const VendorText row13 = vendorText(0x8740, 0x879C);
    ASSERT_EQ(row13.pairs.size(), 83u);
    auto iconv = runOnInput({"iconv", "-f", "CP932", "-t", "EUC-JP-MS"}, row13.text);
    ASSERT_TRUE(iconv.ok()) << iconv.err;
    const std::vector<std::string> msLines = splitLines(iconv.out);
    ASSERT_EQ(msLines.size(), row13.pairs.size());

    std::string euc = row13.text;
    EXPECT_EQ(trans_SJIS_EUC(euc), ZK_CONV_EXACT);
    const std::vector<std::string> ours = splitLines(euc);
    ASSERT_EQ(ours.size(), row13.pairs.size());
    std::size_t same = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const unsigned code = codeOf(row13.pairs[i]);
        EXPECT_EQ(static_cast<unsigned char>(ours[i][0]), 0xADu) << std::hex << code;  // JIS row 0x2D
        // iconv writes the row's twins of the standard symbols (≒, ∵...) under the standard codes;
        // every other character of the row it writes as the arithmetic does.
        if (static_cast<unsigned char>(msLines[i][0]) == 0xAD) {
            ++same;
            EXPECT_EQ(ours[i], msLines[i]) << std::hex << code;
        }
        std::string jis;
        trans_SJIS_JIS(row13.pairs[i].data(), row13.pairs[i].data() + 2, jis, 'B', nullptr);
        EXPECT_EQ(jis, jisOfEuc(ours[i])) << std::hex << code;
        std::string back = jis;
        EXPECT_EQ(trans_JIS_SJIS(back), ZK_CONV_EXACT);
        EXPECT_EQ(back, row13.pairs[i]) << std::hex << code;
    }
    EXPECT_GE(same, 70u);  // ①-⑳, Ⅰ-Ⅹ, ㍉, ㈱, №, ℡ and the rest of the row's own characters

    // iconv reads every line of ours as the character it came from, and so do we, code for code.
    auto asRead = runOnInput({"iconv", "-f", "EUC-JP-MS", "-t", "UTF-8"}, euc);
    auto asWritten = runOnInput({"iconv", "-f", "CP932", "-t", "UTF-8"}, row13.text);
    ASSERT_TRUE(asRead.ok() && asWritten.ok()) << asRead.err << asWritten.err;
    EXPECT_EQ(asRead.out, asWritten.out);
    std::string back = euc;
    EXPECT_EQ(trans_EUC_SJIS(back), ZK_CONV_EXACT);
    EXPECT_TRUE(back == row13.text);
    // And EUC-JP-MS's own bytes of the row read as iconv reads them.
    std::string fromMs = iconv.out;
    EXPECT_EQ(trans_EUC_SJIS(fromMs), ZK_CONV_EXACT);
    auto msAsCp932 = runOnInput({"iconv", "-f", "EUC-JP-MS", "-t", "CP932"}, iconv.out);
    ASSERT_TRUE(msAsCp932.ok()) << msAsCp932.err;
    EXPECT_TRUE(fromMs == msAsCp932.out);
}

TEST(CodeConversionVendorRows, IbmRowsGoByTheArithmeticAndComeBack) {
    // The NEC-selected IBM rows sit in JIS rows 0x79-0x7C: ED40 is EUC F9A1 and JIS 7921.
    const Case cases[] = {
        {"first NEC-selected IBM", "\xed\x40", "\xf9\xa1", ZK_CONV_EXACT},
        {"last NEC-selected IBM", "\xee\xfc", "\xfc\xfe", ZK_CONV_EXACT},
        {"IBM kanji goes as its NEC-selected twin", "\xfa\x5c", "\xf9\xa1", ZK_CONV_EXACT},
        {"IBM small roman numeral as its twin", "\xfa\x40", "\xfc\xf1", ZK_CONV_EXACT},
        {"IBM roman numeral as its NEC row 13 twin", "\xfa\x4a", "\xad\xb5", ZK_CONV_EXACT},
        {"IBM not-sign as the standard one", "\xfa\x54", "\xa2\xcc", ZK_CONV_EXACT},
    };
    for (const Case& c : cases) {
        check(c, [](const char* b, const char* e, std::string& o, unsigned* s) { return trans_SJIS_EUC(b, e, o, s); });
        std::string jis;
        trans_SJIS_JIS(c.input.data(), c.input.data() + c.input.size(), jis, 'B', nullptr);
        EXPECT_EQ(jis, jisOfEuc(c.output)) << c.name;
    }

    // Every character of the NEC-selected IBM rows comes back code for code; each IBM row character
    // comes back as the same character.
    const VendorText nec = vendorText(0xED40, 0xEEFC);
    ASSERT_EQ(nec.pairs.size(), 374u);
    for (const std::string& text : {nec.text, vendorText(0xFA40, 0xFC4B).text}) {
        std::string euc = text, jis;
        EXPECT_EQ(trans_SJIS_EUC(euc), ZK_CONV_EXACT);
        unsigned status = 99;
        trans_SJIS_JIS(text.data(), text.data() + text.size(), jis, 'B', &status);
        EXPECT_EQ(status, ZK_CONV_EXACT);
        for (std::string* coded : {&euc, &jis}) {
            std::string back = *coded;
            EXPECT_EQ(coded == &euc ? trans_EUC_SJIS(back) : trans_JIS_SJIS(back), ZK_CONV_EXACT);
            std::u32string wanted, got;
            for (std::size_t i = 0; i + 2 < text.size(); i += 3) {
                wanted += static_cast<char32_t>(zk::cp932ToUnicode(codeOf(text.substr(i, 2))));
                got += static_cast<char32_t>(zk::cp932ToUnicode(codeOf(back.substr(i, 2))));
            }
            EXPECT_TRUE(wanted == got);
            if (&text == &nec.text) {
                EXPECT_TRUE(back == text);
            }
        }
    }
    // Where iconv's EUC-JP-MS holds an IBM row character in two bytes, it holds it where we do.
    if (!zk::oracle::available("iconv")) return;
    const VendorText ibm = vendorText(0xFA40, 0xFC4B);
    auto iconv = runOnInput({"iconv", "-f", "CP932", "-t", "EUC-JP-MS"}, ibm.text);
    ASSERT_TRUE(iconv.ok()) << iconv.err;
    const std::vector<std::string> msLines = splitLines(iconv.out);
    ASSERT_EQ(msLines.size(), ibm.pairs.size());
    std::size_t compared = 0;
    for (std::size_t i = 0; i < ibm.pairs.size(); ++i) {
        if (!isEucPair(msLines[i])) continue;
        ++compared;
        std::string euc;
        trans_SJIS_EUC(ibm.pairs[i].data(), ibm.pairs[i].data() + 2, euc, nullptr);
        EXPECT_EQ(euc, msLines[i]) << std::hex << codeOf(ibm.pairs[i]);
    }
    EXPECT_GE(compared, 10u);  // Ⅰ-Ⅹ, ￢, ㈱, №, ℡, ∵
}

TEST(CodeConversion, ReportsAChangeOnlyWhenTheBytesDiffer) {
    std::string out;
    const std::string ascii = "plain text\r\n";
    EXPECT_FALSE(trans_SJIS_EUC(ascii.data(), ascii.data() + ascii.size(), out));
    EXPECT_FALSE(trans_SJIS_JIS(ascii.data(), ascii.data() + ascii.size(), out, 'B'));
    EXPECT_FALSE(trans_EUC_SJIS(ascii.data(), ascii.data() + ascii.size(), out));
    EXPECT_FALSE(trans_JIS_SJIS(ascii.data(), ascii.data() + ascii.size(), out));

    std::string text = "\x82\xa0";
    EXPECT_EQ(trans_SJIS_Unicode(text), ZK_CONV_EXACT);
    EXPECT_EQ(text, std::string("\x42\x30", 2));  // U+3042, low byte first
}

}  // namespace
