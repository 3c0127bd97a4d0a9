// The search object: set-up limits, engine choice, the plain engine, backward search, word
// boundaries and the separator count that grep's line numbers rest on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "find_helpers.h"
#include "zkutil/zkutil.h"

namespace {

std::string repeatBytes(const std::string& unit, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// The bytes are Shift-JIS written as escapes, so comparing them with m_errorMessage does not
// depend on the encoding this source file is saved in.
const std::string kTooLong = "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";  // 検索文字列が長すぎます。

// Exposes which routine doSearch will call.
struct EngineProbe : CZkFind {
    enum Engine { None, Plain, Fuzzy, Regex, RegexBegin, RegexEnd };
    // Compares the member pointer that setup leaves in m_strstr with each search routine; None
    // means it points at none of the five. The routines are named through EngineProbe because C++
    // lets a derived class form pointers to protected members only through its own name.
    Engine engine() const
    {
        if (m_strstr == &EngineProbe::bmh_dbcs_strstr) return Plain;
        if (m_strstr == &EngineProbe::bitmap_dbcs_strstr) return Fuzzy;
        if (m_strstr == &EngineProbe::regexp_strstr) return Regex;
        if (m_strstr == &EngineProbe::regexp_begline_strstr) return RegexBegin;
        if (m_strstr == &EngineProbe::regexp_endline_strstr) return RegexEnd;
        return None;
    }
};

TEST(FindSetup, PatternLengthLimits)
{
    auto find = std::make_unique<CZkFind>();
    // An empty pattern is refused with the same message as one that is too long, and with error
    // code 0, so the code alone does not reveal the failure.
    EXPECT_FALSE(find->setup("", 0));
    EXPECT_EQ(find->m_errorMessage, kTooLong);
    EXPECT_EQ(find->m_errorCode, 0);
    // A null pattern is refused too, and even with FIND_REGEX it gives the plain message, not the
    // one for regular expressions.
    EXPECT_FALSE(find->setup(nullptr, FIND_REGEX));
    EXPECT_EQ(find->m_errorMessage, kTooLong);

    // The limit is counted in bytes: 128 is the longest pattern accepted and 129 the shortest
    // refused.
    const std::string longest(128, 'x'), tooLong(129, 'x');
    EXPECT_FALSE(find->setup(tooLong.c_str(), 0));
    EXPECT_EQ(find->m_errorMessage, kTooLong);
    // The message stays readable, and the object finds nothing, until the next set-up.
    const std::string text = longest;
    EXPECT_FALSE(find->doSearch(text.data(), text.data() + text.size(), text.data()));
    EXPECT_EQ(find->m_errorMessage, kTooLong);

    // The same object recovers from the refusals: a good set-up clears the message and makes it
    // searchable again.
    ASSERT_TRUE(find->setup(longest.c_str(), 0));
    EXPECT_TRUE(find->m_errorMessage.empty());
    EXPECT_TRUE(find->doSearch(text.data(), text.data() + text.size(), text.data()));
}

TEST(FindSetup, EngineFollowsFlags)
{
    // Word and group flags alone keep the plain engine, while any of the folds here needs the
    // fuzzy one. FIND_REGEX outranks the folds, and ^ outranks $ when a pattern has both. Without
    // FIND_REGEX, ^ is an ordinary character.
    struct Case {
        const char* pattern;
        int flags;
        EngineProbe::Engine engine;
    } cases[] = {
        {"abc", 0, EngineProbe::Plain},
        {"abc", FIND_SUBMATCH | FIND_WORD_START | FIND_WORD_END, EngineProbe::Plain},
        {"abc", FIND_IGNORE_CASE, EngineProbe::Fuzzy},
        {"abc", FIND_FOLD_SMALL_KANA, EngineProbe::Fuzzy},
        {"abc", FIND_REPEAT_MARK, EngineProbe::Fuzzy},
        {"abc", FIND_REGEX, EngineProbe::Regex},
        {"abc", FIND_REGEX | FIND_IGNORE_CASE | FIND_FOLD_KANA, EngineProbe::Regex},
        {"^abc", FIND_REGEX, EngineProbe::RegexBegin},
        {"^abc$", FIND_REGEX, EngineProbe::RegexBegin},
        {"abc$", FIND_REGEX, EngineProbe::RegexEnd},
        {"^abc", 0, EngineProbe::Plain},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps an engine chosen by an earlier case from hiding a
        // set-up that chose none.
        auto find = std::make_unique<EngineProbe>();
        ASSERT_TRUE(find->setup(c.pattern, c.flags)) << c.pattern;
        EXPECT_EQ(find->engine(), c.engine) << c.pattern << " flags " << c.flags;
    }
}

TEST(FindSetup, WordAndAnchorFlags)
{
    auto find = std::make_unique<CZkFind>();
    ASSERT_TRUE(find->setup("^\\<ab\\>$", FIND_REGEX));
    EXPECT_TRUE(find->m_beginLine);
    EXPECT_TRUE(find->m_endLine);
    EXPECT_TRUE(find->m_wordBegin);
    EXPECT_TRUE(find->m_wordEnd);
    // Reusing the object checks that set-up drops the anchors and word end left by the first
    // pattern.
    ASSERT_TRUE(find->setup("ab", FIND_WORD_START));
    EXPECT_TRUE(find->m_wordBegin);
    EXPECT_FALSE(find->m_wordEnd);
    EXPECT_FALSE(find->m_beginLine);
}

TEST(FindPlain, Matches)
{
    // Offsets count bytes, not characters: twenty 表 take 40 bytes, so the lone backslash after
    // them is at 40, and twelve three-byte units put the last case of that kind at 36. An
    // underscore belongs to a word, which is why the first ab of "ab_ ab" is passed over.
    struct Case {
        const char* pattern;
        int flags;
        std::string text;
        Hit hit;
    } cases[] = {
        {"aab", 0, "aa\naab", {3, 3}},
        // A hit on the second byte of 表 (0x95 0x5C) is not reported; the one after it is.
        {"\\", 0, "\x95\x5c\\", {2, 1}},                          // 表 then a backslash
        {"\x5c\x82\xa0", 0, "\x95\x5c\x82\xa0\x5c\x82\xa0", {4, 3}},  // 表あ then \あ
        {"a", FIND_WORD_START, "xaab", {-1, 0}},
        {"ab", FIND_WORD_END, "abc ab", {4, 2}},
        {"ab", FIND_WORD_START | FIND_WORD_END, "ab_ ab", {4, 2}},
        // Different scripts meet at a word boundary.
        {"\x8a\xbf\x8e\x9a", FIND_WORD_START | FIND_WORD_END, "x\x8a\xbf\x8e\x9a\x82\xa9", {1, 4}},  // x漢字か
        {"abcdef", 0, "abcde", {-1, 0}},
        // Long enough for the sixteen-window scan: every 表 ends in a backslash byte.
        {"\\", 0, repeatBytes("\x95\x5c", 20) + "\\", {40, 1}},
        {"\x5cx", 0, repeatBytes("\x95\x5cx", 12) + "\\x", {36, 2}},
        {"needle", 0, "haystack with a needle in it", {16, 6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchOnce(c.pattern, c.flags, c.text), c.hit) << c.pattern;
}

TEST(FindPlain, SmallKanaFlagFindsWhatThePlainEngineFinds)
{
    const std::string text = "ab \x8a\xbf\x8e\x9a\x95\x5c\\ ab\x82\xa0\x82\xa0";  // ab 漢字表\ abああ
    // The text holds no small kana, so the fold can change no result and the plain engine can
    // judge the fuzzy one. The pattern q is absent, which covers the failing search.
    for (const char* pattern : {"ab", "\\", "\x8e\x9a", "\x82\xa0\x82\xa0", " ab", "q"}) {
        for (int from = 0; from <= static_cast<int>(text.size()); ++from) {
            // A start on a second byte would read it as a character of its own: offset 8 is the
            // 0x5C inside 表.
            if (insideCharacter(text, from))
                continue;
            EXPECT_EQ(searchOnce(pattern, FIND_FOLD_SMALL_KANA, text, from), searchOnce(pattern, 0, text, from))
                << pattern << " from " << from;
        }
    }
}

TEST(FindBackward, LastMatchBeforePosition)
{
    const std::string text = "ab ab ab";
    // A match must end at or before the start position. From 4, the ab at 3 would end at 5, so the
    // one at 0 is found; from 6, the ab at 3 ends at 5 and is taken.
    struct Case {
        int from;
        Hit hit;
    } cases[] = {{8, {6, 2}}, {6, {3, 2}}, {4, {0, 2}}, {0, {-1, 0}}};
    // These three flag values take the search through the plain, regular expression and fuzzy
    // engines in turn.
    for (int flags : {0, FIND_REGEX, FIND_IGNORE_CASE})
        for (const Case& c : cases)
            EXPECT_EQ(searchBackward("ab", flags, text, c.from), c.hit) << "from " << c.from << " flags " << flags;
}

TEST(FindBackward, AnchorsAlone)
{
    // An anchor alone matches zero bytes, so it can be found at the start position itself, even at
    // 0.
    EXPECT_EQ(searchBackward("^", FIND_REGEX, "abc", 0), (Hit{0, 0}));
    EXPECT_EQ(searchBackward("^", FIND_REGEX, "abc", 3), (Hit{0, 0}));
    EXPECT_EQ(searchBackward("$", FIND_REGEX, "abc", 3), (Hit{3, 0}));
    // The only line end is at 3, beyond the start position.
    EXPECT_EQ(searchBackward("$", FIND_REGEX, "abc", 2), (Hit{-1, 0}));
    EXPECT_EQ(searchBackward("$", FIND_REGEX, "", 0), (Hit{0, 0}));
    EXPECT_EQ(searchBackward("^$", FIND_REGEX, "", 0), (Hit{0, 0}));
    EXPECT_EQ(searchBackward("^$", FIND_REGEX, "abc", 0), (Hit{-1, 0}));
}

// grep numbers lines by the separators a search passes: from `from` to the match start, or to the
// end when there is none. Scanning a file the way grep does must give every match its true line.
TEST(FindSeparators, GrepLineNumbersAreExact)
{
    // The literal is split after \x0a because the b would otherwise be read as another hex digit.
    // The lines holding a b are 2, 4, 7 and 8.
    const std::string text = "a\nxb\n\nb b\nccc\n\xe8\x0a" "b\x82\nb";  // a lead byte before a line feed too
    std::vector<int> expected;
    for (int line = 1, start = 0; start <= static_cast<int>(text.size());) {
        std::size_t nl = text.find('\n', start);
        std::size_t stop = nl == std::string::npos ? text.size() : nl;
        if (text.substr(start, stop - start).find('b') != std::string::npos)
            expected.push_back(line);
        if (nl == std::string::npos)
            break;
        start = static_cast<int>(nl) + 1;
        ++line;
    }
    for (int flags : {0, FIND_IGNORE_CASE, FIND_REGEX}) {
        auto find = std::make_unique<CZkFind>();
        ASSERT_TRUE(find->setup("b", flags));
        find->m_lineSeparator = '\n';
        // Starting at 1 turns the count of separators into a line number. Each search adds to it:
        // the first passes one line feed and gives 2.
        find->m_lineCount = 1;
        std::vector<int> lines;
        const char* p = text.data();
        const char* end = text.data() + text.size();
        while (p < end && find->doSearch(p, end, p)) {
            lines.push_back(find->m_lineCount);
            // The search counts only up to the match start, so the line feed that ends the matched
            // line is found here and counted by hand below. Going on after it also lists a line
            // such as "b b" once.
            const char* nl = static_cast<const char*>(std::memchr(find->m_matchBegin, '\n', end - find->m_matchBegin));
            if (!nl)
                break;
            p = nl + 1;
            ++find->m_lineCount;
        }
        EXPECT_EQ(lines, expected) << "flags " << flags;
    }
}

TEST(FindSeparators, CountsToTheEndWhenNothingIsFound)
{
    const std::string text = "a\na\nb";
    // Both separators come before the b on the last line, so a search that stops there and one
    // that runs to the end must both count 2.
    for (const char* pattern : {"b", "z", "^b", "b$", "^$"}) {
        auto find = std::make_unique<CZkFind>();
        ASSERT_TRUE(find->setup(pattern, FIND_REGEX));
        find->m_lineSeparator = '\n';
        const bool found = find->doSearch(text.data(), text.data() + text.size(), text.data());
        EXPECT_EQ(find->m_lineCount, 2) << pattern << (found ? " found" : " not found");
    }
}

TEST(FindSeparators, SeparatorZeroCountsNothing)
{
    // The explicit length keeps the zero bytes; without it the string would end at the first one.
    const std::string text("a\0a\0b", 5);
    auto find = std::make_unique<CZkFind>();
    ASSERT_TRUE(find->setup("b", 0));
    EXPECT_TRUE(find->doSearch(text.data(), text.data() + text.size(), text.data()));
    EXPECT_EQ(find->m_lineCount, 0);
}

TEST(FindSearch, OutOfRangeArgumentsFindNothing)
{
    const std::string text = "abc";
    auto find = std::make_unique<CZkFind>();
    ASSERT_TRUE(find->setup("b", 0));
    // This overload takes a length and a start offset in place of pointers. A start past the
    // length, a negative length and a negative start each make the search return false.
    EXPECT_FALSE(find->doSearch(text.data(), 3, 4));
    EXPECT_FALSE(find->doSearch(text.data(), -1, 0));
    EXPECT_FALSE(find->doSearch(text.data(), 3, -1));
    EXPECT_FALSE(find->doSearchBackward(text.data(), 3, 5));
    // The refused calls leave the pattern usable, and the match is still reported as pointers into
    // the text.
    EXPECT_TRUE(find->doSearch(text.data(), 3, 0));
    EXPECT_EQ(find->m_matchBegin, text.data() + 1);
    EXPECT_FALSE(find->isMatch(text.data(), text.data() + 3));  // not a regular expression
}

}  // namespace
