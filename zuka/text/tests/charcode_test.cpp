// The character-code converters against the system's iconv, and the cases where a converter must not
// lose a character silently or eat a line end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zkutil/tests/oracle.h"
#include "zkutil/zkutil.h"
#include "zuka/text/charcode.h"

namespace {

struct AsciiEscape : CCharCodeOptions {
    bool ascii;
    explicit AsciiEscape(bool a) : ascii(a) {}
    bool UseAsciiEscapeInJis() const override { return ascii; }
};

class CharCodeTest : public ::testing::Test {
protected:
    void TearDown() override { SetCharCodeOptions(nullptr); }
};

// Compares long texts and names the first differing offset instead of printing both.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < actual.size() && i < expected.size() && actual[i] == expected[i])
        ++i;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at offset " << i;
}

std::string Iconv(const char* from, const char* to, const std::string& input)
{
    const zk::oracle::Result r = zk::oracle::runOnInput({"iconv", "-f", from, "-t", to}, input);
    EXPECT_TRUE(r.ok()) << r.err;
    return r.out;
}

void PutPair(std::string& s, unsigned code)
{
    s.push_back(static_cast<char>(code >> 8));
    s.push_back(static_cast<char>(code & 0xFF));
}

// Every character of the JIS X 0208 rows in Shift-JIS (symbols, letters, kana, both kanji levels),
// one row to a line. Row 13 and the extension rows hold no JIS X 0208 characters and stay out.
std::string JisX0208Text()
{
    std::string text;
    for (unsigned lead = 0x81; lead <= 0xEA; ++lead) {
        if ((lead >= 0x85 && lead <= 0x87) || (lead >= 0xA0 && lead <= 0xDF))
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            if (zk::cp932ToUnicode(lead << 8 | trail) >= 0)
                PutPair(text, lead << 8 | trail);
        }
        text += "\n";
    }
    return text;
}

// Prose and program text as a Japanese programmer writes it, with the characters that only code page
// 932 has (circled digits, the extension kanji) and half-width katakana.
std::string MixedText()
{
    std::string text =
        "int main(void) { return 0; } // \x82\xa0\x82\xa2\x82\xa4\r\n"  // あいう
        "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\r\n"  // 日本語のテキスト
        "\xb1\xb2\xb3\xb4\xb5 \xb6\xde\xca\xdf\r\n"                            // ｱｲｳｴｵ ｶﾞﾊﾟ
        "\x87\x40\x87\x41\x87\x54 \xfa\x40\xfa\x5c \xed\x40\r\n"               // ①② Ⅰ ⅰ 纊 (extensions)
        "\x81\x60\x81\x5c\x81\x61\x81\x7c\x81\x91\x81\x92\x81\xca\r\n"       // 〜―∥－￠￡￢
        "path\\to\\file ~tilde\r\n";
    text += JisX0208Text();
    return text;
}

TEST_F(CharCodeTest, SjisToUtf8MatchesIconvOnMixedText)
{
    std::string text = MixedText();
    const std::string expected = Iconv("CP932", "UTF-8", text);
    EXPECT_EQ(SjisToUtf8(text), ZK_CONV_EXACT);
    EXPECT_TRUE(SameBytes(text, expected));
    // Back again: the duplicate codes (0xED40 and its twin 0xFA5C) come back as iconv encodes them.
    const std::string back = Iconv("UTF-8", "CP932", text);
    EXPECT_EQ(Utf8ToSjis(text), ZK_CONV_EXACT);
    EXPECT_TRUE(SameBytes(text, back));
}

TEST_F(CharCodeTest, SjisToEucMatchesIconvOnJisX0208Text)
{
    std::string text = JisX0208Text() + "\xb1\xb6\xde\xdf abc\n";  // ｱｶﾞﾟ and ASCII
    const std::string expected = Iconv("SHIFT_JIS", "EUC-JP", text);
    EXPECT_EQ(SjisToEuc(text), ZK_CONV_EXACT);
    EXPECT_TRUE(SameBytes(text, expected));
    EXPECT_EQ(EucToSjis(text), ZK_CONV_EXACT);
    EXPECT_TRUE(SameBytes(text, JisX0208Text() + "\xb1\xb6\xde\xdf abc\n"));
}

TEST_F(CharCodeTest, SjisToJisWithAsciiEscapeMatchesIconv)
{
    AsciiEscape ascii(true);
    SetCharCodeOptions(&ascii);
    const std::string source = "abc " + JisX0208Text() + "x\x82\xa0y\n\x82\xa0";  // ends in two-byte mode
    std::string text = source;
    const std::string expected = Iconv("SHIFT_JIS", "ISO-2022-JP", text);
    EXPECT_EQ(SjisToJis(text), ZK_CONV_EXACT);
    EXPECT_TRUE(SameBytes(text, expected));
    EXPECT_EQ(JisToSjis(text), ZK_CONV_EXACT);
    EXPECT_TRUE(SameBytes(text, source));
}

TEST_F(CharCodeTest, JisEscapeLetterFollowsTheOptionButTheFinalEscapeIsAlwaysB)
{
    struct Case {
        bool ascii;
        std::string in, out;
    } cases[] = {
        {false, "\x82\xa0" "a", "\x1b$B\x24\x22\x1b(Ja"},  // あa
        {true, "\x82\xa0" "a", "\x1b$B\x24\x22\x1b(Ba"},
        {false, "\x82\xa0", "\x1b$B\x24\x22\x1b(B"},  // あ alone
        {true, "\x82\xa0", "\x1b$B\x24\x22\x1b(B"},
        {false, "\xb1" "a", "\x1b(I1\x1b(Ja"},  // half-width katakana go out 7-bit under ESC ( I
        {true, "\xb1", "\x1b(I1\x1b(B"},
    };
    for (const Case& c : cases) {
        AsciiEscape option(c.ascii);
        SetCharCodeOptions(&option);
        std::string text = c.in;
        SjisToJis(text);
        EXPECT_EQ(text, c.out) << "ascii escape " << c.ascii;
    }
}

TEST_F(CharCodeTest, HalfWidthKanaInEucAndJis)
{
    std::string euc = "\xb1";  // ｱ
    SjisToEuc(euc);
    EXPECT_EQ(euc, "\x8e\xb1");
    EucToSjis(euc);
    EXPECT_EQ(euc, "\xb1");

    std::string jis = "\x1b(I\x31\x1b(Bz";
    EXPECT_EQ(JisToSjis(jis), ZK_CONV_EXACT);
    EXPECT_EQ(jis, "\xb1z");
}

TEST_F(CharCodeTest, Utf16AndUtf8Steps)
{
    std::string e = std::string("\xe9\x00\x42\x30", 4);  // U+00E9 U+3042
    EXPECT_EQ(Utf16ToUtf8(e), ZK_CONV_EXACT);
    EXPECT_EQ(e, "\xc3\xa9\xe3\x81\x82");
    EXPECT_EQ(Utf8ToUtf16(e), ZK_CONV_EXACT);
    EXPECT_EQ(e, std::string("\xe9\x00\x42\x30", 4));

    std::string sjis = "a\x82\xa0\r\n";  // aあ
    EXPECT_EQ(SjisToUtf16(sjis), ZK_CONV_EXACT);
    EXPECT_EQ(sjis, std::string("a\0\x42\x30\r\0\n\0", 8));
    EXPECT_EQ(Utf16ToSjis(sjis), ZK_CONV_EXACT);
    EXPECT_EQ(sjis, "a\x82\xa0\r\n");
}

// Each conversion that cannot carry a character writes '?' and says so; one that used a one-way
// mapping says that; none of them swallows the bytes after a broken character.
TEST_F(CharCodeTest, NothingVanishesSilently)
{
    using Convert = unsigned (*)(std::string&);
    struct Case {
        const char* what;
        Convert convert;
        std::string in, out;
        unsigned status;
    } cases[] = {
        {"four-byte UTF-8", Utf8ToSjis, "a\xf0\x9f\x98\x80" "b", "a?b", ZK_CONV_LOST},
        {"four-byte UTF-8 to UTF-16", Utf8ToUtf16, "a\xf0\x9f\x98\x80", std::string("a\0?\0", 4), ZK_CONV_LOST},
        {"broken UTF-8 before a line end", Utf8ToSjis, "\xe3\x81\r\nx", "?\r\nx", ZK_CONV_LOST},
        {"UTF-8 cut at the end", Utf8ToSjis, "ab\xe3\x81", "ab?", ZK_CONV_LOST},
        {"stray continuation byte", Utf8ToSjis, "a\x80z", "a?z", ZK_CONV_LOST},
        {"character without a Shift-JIS code", Utf8ToSjis, "\xe2\x82\xac", "?", ZK_CONV_LOST},  // €
        {"one-way mapping", Utf8ToSjis, "\xe3\x80\x9c", "\x81\x60", ZK_CONV_SUBSTITUTED},      // 〜 U+301C
        {"invalid Shift-JIS pair to UTF-8", SjisToUtf8, "a\x85\x40z", "a?z", ZK_CONV_LOST},
        {"lone lead byte before CR LF to UTF-8", SjisToUtf8, "a\x82\r\nb", "a?\r\nb", ZK_CONV_LOST},
        {"lone lead byte before CR LF to JIS", SjisToJis, "a\x82\r\nb", "a?\r\nb", ZK_CONV_LOST},
        {"lone lead byte before LF to EUC", SjisToEuc, "a\x82\nb", "a?\nb", ZK_CONV_LOST},
        {"user area to EUC", SjisToEuc, "\xf0\x40", "?", ZK_CONV_LOST},
        {"JIS pair outside the table", JisToSjis, "\x1b$B\x29\x21\x1b(B", "?", ZK_CONV_LOST},
        {"JIS two-byte mode never pairs CR with LF", JisToSjis, "\x1b$B\x24\x22\r\n\x24\x22",
         "\x82\xa0\r\n\x82\xa0", ZK_CONV_EXACT},
        {"odd last byte of UTF-16", Utf16ToSjis, std::string("a\0b", 3), "a?", ZK_CONV_LOST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.in;
        EXPECT_EQ(c.convert(text), c.status);
        EXPECT_EQ(text, c.out);
    }
}

}  // namespace
