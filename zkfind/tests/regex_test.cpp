// Regular expressions: syntax and its errors, the state limit, anchors, word boundaries, leftmost-
// longest matching, groups, and reading Shift-JIS safely.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "find_helpers.h"

namespace {

const std::string kRegexTooLong = "\x90\xb3\x8b\x4b\x95\x5c\x8c\xbb\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";  // 正規表現が長すぎます。

struct StateProbe : CZkFind {
    int states() const { return m_stateCount; }
    int idlePairs() const { return m_idlePairCount; }
};

TEST(RegexSyntax, ErrorsCarryTheirCodes)
{
    struct Case {
        const char* pattern;
        int code;
    } cases[] = {
        {"a|b", 5}, {"a)", 5}, {"(a|b", 6}, {"(a", 6}, {"((a)", 6}, {"[ab", 4},
        {"[a-]", 4},  // ] is taken as the end of the range, and the set stays open
        {"*a", 7}, {"(*a)", 7}, {"a(|+)", 7},
    };
    for (const Case& c : cases) {
        auto find = std::make_unique<CZkFind>();
        EXPECT_FALSE(find->setup(c.pattern, FIND_REGEX)) << c.pattern;
        EXPECT_EQ(find->m_errorCode, c.code) << c.pattern;
        EXPECT_TRUE(find->m_errorMessage.empty()) << c.pattern;
    }
}

TEST(RegexSyntax, StateLimit)
{
    auto find = std::make_unique<StateProbe>();
    EXPECT_TRUE(find->setup(std::string(63, 'a').c_str(), FIND_REGEX));
    EXPECT_FALSE(find->setup(std::string(64, 'a').c_str(), FIND_REGEX));
    EXPECT_EQ(find->m_errorCode, 2);
    EXPECT_EQ(find->m_errorMessage, kRegexTooLong);
    std::string group(1, '(');
    group.append(62, 'a').push_back(')');
    EXPECT_FALSE(find->setup(group.c_str(), FIND_REGEX));
    EXPECT_EQ(find->m_errorMessage, kRegexTooLong);

    // start, group start, a, alternative start, b, alternative start, c, group end
    ASSERT_TRUE(find->setup("(a|b|c)*", FIND_REGEX));
    EXPECT_EQ(find->states(), 8);
}

struct MatchCase {
    const char* pattern;
    int flags;
    std::string text;
    int from;
    Hit hit;
};

void expectMatches(const std::vector<MatchCase>& cases)
{
    for (const MatchCase& c : cases)
        EXPECT_EQ(searchOnce(c.pattern, FIND_REGEX | c.flags, c.text, c.from), c.hit)
            << "pattern " << c.pattern << " text " << c.text << " from " << c.from;
}

TEST(RegexMatch, Syntax)
{
    expectMatches({
        {"ab*", 0, "xabbbc", 0, {1, 4}},
        {"ab*c", 0, "ababc", 0, {2, 3}},
        {"(ab)*c", 0, "ababc", 0, {0, 5}},
        {"a**b", 0, "aab", 0, {0, 3}},
        {"ab]cd", 0, "xxab", 0, {2, 2}},  // what follows a stray ] is ignored
        {"[^x]", 0, "x\n", 0, {1, 1}},
        {"[a\\-]+", 0, "x-a-", 0, {1, 3}},
        {"[]", 0, "abc", 0, {-1, 0}},
        {"[^]", 0, "abc", 0, {0, 1}},
        {"[.*(]+", 0, "ab.*(c", 0, {2, 3}},
        {"\\(a\\)\\1", FIND_VI_GROUPING, "xa1", 0, {1, 2}},  // \1 is the character 1
        {"(a)", FIND_VI_GROUPING, "a(a)", 0, {1, 3}},
        {"a\\$", 0, "a$", 0, {0, 2}},
        {"\\d+", 0, "ab123c", 0, {2, 3}},
        {"\\w+", 0, "-_a1 ", 0, {1, 3}},
        {"\\c+", 0, "12ab3", 0, {2, 2}},
        {"\\a+", 0, "-a1-", 0, {1, 2}},
        {"[\\d]+", 0, "ab12", 0, {2, 2}},
        {"\\x41", 0, "zA", 0, {1, 1}},
        {"\\x8140", 0, "a\x81\x40", 0, {1, 2}},  // full-width blank
        {"\\t\\n", 0, "a\t\n", 0, {1, 2}},
        {"a?b+", 0, "cabb", 0, {1, 3}},
    });
}

TEST(RegexMatch, CaseAndFolds)
{
    expectMatches({
        {"A", FIND_IGNORE_CASE, "xa", 0, {1, 1}},
        {"[A]", 0, "a", 0, {-1, 0}},
        {"[A]", FIND_IGNORE_CASE, "a", 0, {0, 1}},
        {"[A-C]+", FIND_IGNORE_CASE, "xbcA", 0, {1, 3}},
        {"\x82\xa9", FIND_FOLD_KANA, "x\x83\x4a", 0, {1, 2}},  // か finds カ
        {"a", FIND_FOLD_WIDTH, "\x82\x81", 0, {0, 2}},          // a finds ａ
    });
}

TEST(RegexMatch, AnyCharacter)
{
    expectMatches({
        {".", 0, "\n\r\x01\tx", 0, {3, 1}},  // no control character but the tab
        {".", 0, "\x8a\xbf", 0, {0, 2}},      // 漢
        {"a.c", 0, "a\x8a\xbf" "c", 0, {0, 4}},
        {".", 0, "\x82", 0, {0, 1}},  // a lead byte last in the text stands alone
    });
}

TEST(RegexMatch, LeftmostThenLongest)
{
    expectMatches({
        {"(abc|b)", 0, "abc", 0, {0, 3}},
        {"(abcd|bc)", 0, "abce", 0, {1, 2}},
        {"(abcd|bc)", 0, "abcd", 0, {0, 4}},
        {"(a.*b|c)", 0, "a c b", 0, {0, 5}},
        {"(a.*d|c)", 0, "a c b", 0, {2, 1}},
        {"(x+y|z)", 0, "xxxxz xy", 0, {4, 1}},
        {"(a|ab)(c|bcd)", 0, "abcd", 0, {0, 4}},
        {"a*", 0, "bbb", 0, {0, 0}},
        {"a*", 0, "bbb", 1, {1, 0}},
        {"b*c", 0, "abbbc", 0, {1, 4}},
    });
}

// Two loops in a row stay two loops: after b+ the automaton cannot go back to a+.
TEST(RegexMatch, ConsecutiveLoopsStayApart)
{
    expectMatches({
        {"a+b+", 0, "abab", 0, {0, 2}},
        {"a*b*c", 0, "abac", 0, {2, 2}},
        {"a*(b)*", 0, "bab", 0, {0, 1}},
        {"y+b*[yb]x", 0, "ybybx", 0, {2, 3}},
    });
}

TEST(RegexMatch, AnchorsAndWords)
{
    expectMatches({
        {"\\<ab", 0, "xab ab", 0, {4, 2}},
        {"ab\\>", 0, "abc ab", 0, {4, 2}},
        {"a[ b]*\\>", 0, "a bc", 0, {0, 1}},  // the longest end that is a word end
        {"^ab", 0, "abab", 0, {0, 2}},
        {"^ab", 0, "abab", 2, {-1, 0}},  // ^ holds only at the start of the text given
        {"^b", 0, "ab\nb", 0, {3, 1}},
        {"^$", 0, "a\n\nb", 0, {2, 0}},
        {"^$", 0, "a\nb", 0, {-1, 0}},
        {"^$", 0, "", 0, {0, 0}},
        {"^", 0, "abc", 0, {0, 0}},
        {"$", 0, "ab\ncd", 0, {2, 0}},
        {"x$", 0, "ax\r\n", 0, {1, 1}},
        {"x$", 0, "xa\nbx", 0, {4, 1}},
        {"b*$", 0, "abb", 0, {1, 2}},
        {"^a.*$", 0, "ab\nc", 0, {0, 2}},
        {"^a(\\nb)?$", 0, "a\nbc", 0, {0, 1}},
        {"\x95\x5c$", 0, "\x95\x5cx\n\x95\x5c", 0, {4, 2}},  // 表$ is anchored though 表 ends in a backslash byte
        // An escaped backslash before $ is a backslash, and the anchor holds; an odd run escapes the $.
        {"\\\\$", 0, "a\\b\nc\\", 0, {5, 1}},
        {"\\\\\\$", 0, "a\\$\nb", 0, {1, 2}},
        {"x\\\\\\\\$", 0, "x\\\\y\nx\\\\", 0, {5, 3}},
        {"\x95\x5c\\\\$", 0, "\x95\x5c\\a\n\x95\x5c\\", 0, {5, 3}},  // 表\ after 表's trail byte
    });
}

TEST(RegexMatch, LeadBytesNeverPairWithLineEndsOrTheEnd)
{
    expectMatches({
        {"x", 0, "\x82\nx", 0, {2, 1}},
        {"\\n", 0, "\x82\n", 0, {1, 1}},
        {"[^a]$", 0, "a\x82", 0, {1, 1}},
        {"\x82$", 0, "a\x82\r\n", 0, {1, 1}},
        // [ is also a second byte (ゼ is 0x83 0x5B): a scan that jumps to it must not start there.
        {"\\[x", 0, std::string(20, 'a') + "\x83\x5bx" + std::string(20, 'b') + "[x", 0, {43, 2}},
        {"\\[x", 0, "\x83\x5bx[x", 0, {3, 2}},
    });
}

// A pattern whose every first character shares one lead byte is looked for by that byte and its few
// second bytes. The same pattern with an alternative the text never holds (a character of another lead)
// is looked for the general way: both must find the same matches, in texts thick with that lead (kana),
// with it as a second byte (モ is 0x83 0x82) and before line ends and the end.
TEST(RegexMatch, SharedLeadPairsFindWhatTheGeneralScanFinds)
{
    const char* const pieces[] = {"\x82\xcc", "\x82\xaa", "\x82\xa0", "\x82\xa8", "\x82\xa9", "\x82\xcd",  // のがあおかは
                                  "\x83\x82", "\xcc", "\xaa", "a", "\n", "\x82", "(", "\x81\x40"};       // モ ﾌ ｪ
    const struct {
        const char* pair;     // the pattern looked for by pairs
        const char* general;  // the same with 亜 (0x88 0x9F) beside its first characters
    } patterns[] = {
        {"(\x82\xcc|\x82\xaa)[\x82\xa0-\x82\xa8]", "(\x82\xcc|\x82\xaa|\x88\x9f)[\x82\xa0-\x82\xa8]"},
        {"\x82\xcc\x82\xcd", "(\x82\xcc|\x88\x9f)\x82\xcd"},
        {"[\x82\xa0\x82\xa9\x82\xcd]+a", "[\x82\xa0\x82\xa9\x82\xcd\x88\x9f]+a"},
    };
    std::mt19937 rng(1216);
    for (const auto& p : patterns) {
        StateProbe pair, general;
        ASSERT_TRUE(pair.setup(p.pair, FIND_REGEX));
        ASSERT_TRUE(general.setup(p.general, FIND_REGEX));
        ASSERT_GT(pair.idlePairs(), 0) << p.pair;
        ASSERT_EQ(general.idlePairs(), 0) << p.general;
        for (int n = 0; n < 3000; ++n) {
            std::string text;
            const size_t count = rng() % 120;
            for (size_t k = 0; k < count; ++k)
                text += pieces[rng() % std::size(pieces)];
            const char* begin = text.data();
            const char* end = begin + text.size();
            for (const char* from = begin; from <= end; ++from) {
                const bool a = pair.doSearch(begin, end, from), b = general.doSearch(begin, end, from);
                ASSERT_EQ(a, b) << n << " at " << (from - begin);
                if (a) {
                    ASSERT_EQ(lastHit(pair, text), lastHit(general, text)) << n << " at " << (from - begin);
                }
            }
        }
    }
}

TEST(RegexGroups, TextsOfTheMatch)
{
    struct Case {
        const char* pattern;
        std::string text;
        std::vector<std::string> groups;
        int found;
    } cases[] = {
        {"(ab|a)(c|bcd)", "abcd", {"a", "bcd"}, 2},
        {"(x)(y)", "axy", {"x", "y"}, 2},
        {"(x)(z*)y", "xy", {"x", ""}, 1},
        {"a(b(c))", "abc", {"bc", "c"}, 2},
        // Groups that end at state 32 or later are recorded too.
        {"abcdefghijabcdefghijabcdefghijabcdefghij(k)", "abcdefghijabcdefghijabcdefghijabcdefghijk", {"k"}, 1},
        {"(a)(b+)$", "xab\n", {"a", "b"}, 0},
        {"^(\\d+)-(\\d+)", "12-345", {"12", "345"}, 2},
    };
    for (const Case& c : cases) {
        auto find = std::make_unique<CZkFind>();
        ASSERT_TRUE(find->setup(c.pattern, FIND_REGEX | FIND_SUBMATCH)) << c.pattern;
        ASSERT_TRUE(find->doSearch(c.text.data(), c.text.data() + c.text.size(), c.text.data())) << c.pattern;
        for (std::size_t g = 0; g < c.groups.size(); ++g)
            EXPECT_EQ(find->m_groupText[g], c.groups[g]) << c.pattern << " group " << g + 1;
        if (!find->m_endLine) {
            EXPECT_EQ(find->m_groupFound, c.found) << c.pattern;
        }
    }
}

TEST(RegexGroups, NotRecordedWithoutTheFlag)
{
    auto find = std::make_unique<CZkFind>();
    ASSERT_TRUE(find->setup("(a)", FIND_REGEX));
    const std::string text = "a";
    ASSERT_TRUE(find->doSearch(text.data(), text.data() + 1, text.data()));
    EXPECT_TRUE(find->m_groupText[0].empty());
}

// A match longer than the state history leaves no group text behind, in every routine that
// records one, rather than the texts of the match before.
TEST(RegexGroups, LongMatchClearsTheTexts)
{
    const std::string shortText = "xaay";
    std::string longText(1, 'x');
    longText.append(5000, 'a').push_back('y');
    for (const char* pattern : {"(a+)", "(a+)y", "^x(a+)", "(a+)y$"}) {
        auto find = std::make_unique<CZkFind>();
        ASSERT_TRUE(find->setup(pattern, FIND_REGEX | FIND_SUBMATCH));
        ASSERT_TRUE(find->doSearch(shortText.data(), shortText.data() + shortText.size(), shortText.data()));
        EXPECT_EQ(find->m_groupText[0], "aa") << pattern;
        ASSERT_TRUE(find->doSearch(longText.data(), longText.data() + longText.size(), longText.data()));
        EXPECT_GE(find->m_matchEnd - find->m_matchBegin, 5000) << pattern;
        EXPECT_TRUE(find->m_groupText[0].empty()) << pattern;
        EXPECT_EQ(find->m_groupFound, 0) << pattern;
    }
    auto find = std::make_unique<CZkFind>();
    ASSERT_TRUE(find->setup("x(a+)", FIND_REGEX | FIND_SUBMATCH));
    ASSERT_TRUE(find->isMatch(shortText.data(), shortText.data() + shortText.size()));
    EXPECT_EQ(find->m_groupText[0], "aa");
    ASSERT_TRUE(find->isMatch(longText.data(), longText.data() + longText.size()));
    EXPECT_TRUE(find->m_groupText[0].empty());
}

TEST(RegexIsMatch, BeginsExactlyThere)
{
    const std::string text = "abb\n";
    const char* end = text.data() + text.size();
    auto find = std::make_unique<CZkFind>();
    ASSERT_TRUE(find->setup("b+", FIND_REGEX));
    EXPECT_FALSE(find->isMatch(text.data(), end));
    ASSERT_TRUE(find->isMatch(text.data() + 1, end));
    EXPECT_EQ(lastHit(*find, text), (Hit{1, 2}));

    ASSERT_TRUE(find->setup("b$", FIND_REGEX));
    EXPECT_FALSE(find->isMatch(text.data() + 1, end));
    EXPECT_TRUE(find->isMatch(text.data() + 2, end));

    ASSERT_TRUE(find->setup("$", FIND_REGEX));
    EXPECT_FALSE(find->isMatch(text.data(), end));
    EXPECT_TRUE(find->isMatch(text.data() + 3, end));

    ASSERT_TRUE(find->setup("ab\\>", FIND_REGEX));
    EXPECT_FALSE(find->isMatch(text.data(), end));
    EXPECT_FALSE(find->m_lineCount);
}

}  // namespace
