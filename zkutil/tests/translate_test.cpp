// HTML references, tabs and blanks, and the conversions by selection-conversion code.
#include <gtest/gtest.h>

#include <string>

#include "zkutil/zkutil.h"

namespace {

struct Case {
    const char* name;
    std::string input;
    std::string output;
};

// A converter's `out` is meant to be used only when it returns true, so a false return yields the
// input itself. A case that expects no change therefore lists the same text twice.
std::string html(bool (*convert)(const char*, const char*, std::string&), const std::string& in) {
    std::string out;
    return convert(in.data(), in.data() + in.size(), out) ? out : in;
}

TEST(Html, TextToReferences) {
    EXPECT_EQ(html(transTextHtml, "a<b>&\"c\""), "a&lt;b&gt;&amp;&quot;c&quot;");
    // The apostrophe has no entry in the entity table, and the two-byte character is copied as a
    // unit.
    EXPECT_EQ(html(transTextHtml, "\x82\xa0" /* あ */ "'"), "\x82\xa0'");
}

TEST(Html, ReferencesToText) {
    // Decimal 12354 is 0x3042, the same character as the hexadecimal case, and both give the bytes
    // 82 A0. In the cases that stay, decodeReference returns 0 and the '&' is copied like other
    // text. The huge number is given up as soon as the value passes 0x10FFFF, so it cannot
    // overflow.
    const Case cases[] = {
        {"the named four", "&lt;p&gt; &amp; &quot;", "<p> & \""},
        {"no-break space", "a&nbsp;b", "a b"},
        {"decimal", "&#65;&#12354;", "A\x82\xa0" /* あ */},
        {"hexadecimal", "&#x41;&#X3042;", "A\x82\xa0"},
        {"half-width kana", "&#xFF71;", "\xb1"},
        {"an unknown name stays", "&copy; &LT;", "&copy; &LT;"},
        {"no character in Shift-JIS stays", "&#x20AC;", "&#x20AC;"},
        {"a one-way look-alike stays", "&#165;", "&#165;"},
        {"a zero stays", "&#0;", "&#0;"},
        {"outside the BMP stays", "&#x1F600;", "&#x1F600;"},
        {"a huge number stays", "&#99999999999999999999;", "&#99999999999999999999;"},
        {"unterminated", "&#65 &amp", "&#65 &amp"},
        {"no digits", "&#; &#x;", "&#; &#x;"},
        {"a trailing ampersand", "a&", "a&"},
    };
    for (const Case& c : cases) EXPECT_EQ(html(transHtmlText, c.input), c.output) << c.name;
}

std::string tabs(bool toBlanks, const std::string& in, int width) {
    std::string out;
    bool changed = toBlanks ? transTabSpace(in.data(), in.data() + in.size(), out, width)
                            : transSpaceTab(in.data(), in.data() + in.size(), out, width);
    return changed ? out : in;
}

TEST(Tabs, TabsToBlanks) {
    // The first tab runs from column 1 to 4 and the second from 4 to 8, which makes 3 + 4 = 7
    // blanks.
    EXPECT_EQ(tabs(true, "a\t\tb", 4), "a       b");
    EXPECT_EQ(tabs(true, "\x82\xa0\tx" /* あ, two columns */, 4), "\x82\xa0  x");
    EXPECT_EQ(tabs(true, "ab\tc\r\n\td", 8), "ab      c\r\n        d");  // columns start again
    EXPECT_EQ(tabs(true, "none", 8), "none");
}

TEST(Tabs, BlanksToTabs) {
    // In "abc" plus five blanks at width 4, the first blank reaches column 4 alone and stays. The
    // next four reach column 8 with the run at five, more than one tab width, so the whole run
    // becomes two tabs.
    const struct {
        const char* name;
        std::string input;
        int width;
        std::string output;
    } cases[] = {
        {"a run reaching a stop", "ab    x", 4, "ab\t  x"},
        {"a lone blank at a stop is taken along by the next", "abc     ", 4, "abc\t\t"},
        {"a single blank stays", "a b", 4, "a b"},
        {"a lone blank reaching a stop stays", "abc d", 4, "abc d"},
        {"a whole tab width", "        x", 8, "\tx"},
        {"a two-byte character is two columns", "\x82\xa0  x", 4, "\x82\xa0\tx"},
        {"after a tab", "a\t    b", 4, "a\t\tb"},
        {"each line from its start", "a\n   b", 4, "a\n   b"},
    };
    for (const auto& c : cases) EXPECT_EQ(tabs(false, c.input, c.width), c.output) << c.name;
}

TEST(Translate, EachCodeRunsItsConversion) {
    // The code is the index into kConversions, so the order there matters. Codes 0 and 1 use a tab
    // width of 8. Some literals are split because a hexadecimal escape would otherwise take in the
    // digit or letter that follows.
    const struct {
        int code;
        std::string input;
        std::string output;
    } cases[] = {
        {0, "a\tb", "a       b"},
        {1, "a       b", "a\tb"},
        {2, "\x83\x41" /* ア */, "\x82\xa0" /* あ */},
        {3, "\x82\xa0", "\x83\x41"},
        {4, "\xb1", "\x83\x41"},
        {5, "\x83\x41", "\xb1"},
        {6, "A1", "\x82\x60\x82\x50" /* Ａ１ */},
        {7, "\x82\x60\x82\x50", "A1"},
        {8, "A1", "A\x82\x50"},
        {9, "\x82\x60\x82\x50", "\x82\x60" "1"},
        {10, "ab", "AB"},
        {11, "AB", "ab"},
        {12, "<", "&lt;"},
        {13, "&gt;", ">"},
        {14, "\x81\x40", " "},
        {15, " ", "\x81\x40"},
        {16, "!", "\x81\x49" /* ！ */},
        {17, "\x81\x49", "!"},
        {18, "\x82\xa0" "a", "\x1b$B$\"\x1b(Ba"},  // always ESC ( B
        {19, "\x1b$B$\"\x1b(Ba", "\x82\xa0" "a"},
        {20, "\x82\xa0", "\xa4\xa2"},
        {21, "\xa4\xa2", "\x82\xa0"},
    };
    for (const auto& c : cases) {
        // doTranslate replaces its argument, so it works on a copy of the const input.
        std::string text = c.input;
        EXPECT_TRUE(doTranslate(c.code, text)) << c.code;
        EXPECT_EQ(text, c.output) << c.code;
    }
}

TEST(Translate, UnknownCodesAndUnchangedTextReportNoChange) {
    std::string text = "abc";
    // 22 is one past the last code; it and -1 are turned away before the table is indexed.
    EXPECT_FALSE(doTranslate(22, text));
    EXPECT_FALSE(doTranslate(-1, text));
    // Here the conversion does run, but it reports no change, so its output is dropped and the
    // text is not swapped.
    EXPECT_FALSE(doTranslate(11, text));  // already lower case
    EXPECT_EQ(text, "abc");
}

}  // namespace
