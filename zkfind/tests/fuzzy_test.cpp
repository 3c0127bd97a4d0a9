// The fuzzy engine: every fold and skip flag on Japanese text, the position limit, and patterns that
// fold to nothing.
#include <gtest/gtest.h>

#include <random>

#include "find_helpers.h"

namespace {

const std::string kTooLong = "\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";  // 検索文字列が長すぎます。

struct Case {
    const char* what;
    const char* pattern;
    int flags;
    std::string text;
    Hit hit;
};

TEST(FuzzyFolds, EachFlag)
{
    const Case cases[] = {
        {"case", "abc", FIND_IGNORE_CASE, "xABC", {1, 3}},
        {"case, full width", "\x82\x60\x82\x61", FIND_IGNORE_CASE, "\x82\x81\x82\x82", {0, 4}},  // ＡＢ finds ａｂ
        {"no case without the flag", "abc", FIND_FOLD_WIDTH, "ABC", {-1, 0}},
        {"width", "abc", FIND_FOLD_WIDTH, "\x82\x81\x82\x82\x82\x83", {0, 6}},  // abc finds ａｂｃ
        {"width and case", "ABC", FIND_FOLD_WIDTH | FIND_IGNORE_CASE, "x\x82\x81\x82\x82\x82\x83", {1, 6}},
        {"kana", "\x82\xa9\x82\xc8", FIND_FOLD_KANA, "\x83\x4a\x83\x69", {0, 4}},  // かな finds カナ
        {"no kana without the flag", "\x82\xa9\x82\xc8", FIND_FOLD_WIDTH, "\x83\x4a\x83\x69", {-1, 0}},
        {"width and kana", "\xb6\xc5", FIND_FOLD_WIDTH | FIND_FOLD_KANA, "x\x82\xa9\x82\xc8", {1, 4}},  // ｶﾅ finds かな
        {"voiced half width", "\xb6\xde", FIND_FOLD_WIDTH, "\x83\x4b", {0, 2}},  // ｶﾞ finds ガ
        {"voiced full width", "\x83\x4b", FIND_FOLD_WIDTH, "a\xb6\xde", {1, 2}},  // ガ finds ｶﾞ
        {"semi-voiced", "\xca\xdf", FIND_FOLD_WIDTH, "\x83\x70", {0, 2}},  // ﾊﾟ finds パ
        {"dash", "\x81\x7c", FIND_FOLD_DASH, "a\x81\x5b", {1, 2}},  // － finds ー
        {"kanji", "\x88\xeb\x96\x9c\x89\x7e", FIND_FOLD_KANJI, "\x88\xea\x96\x9c\x89\x7e", {0, 6}},  // 壱万円 finds 一万円
        {"kanji, reverse", "\x88\xea\x96\x9c\x89\x7e", FIND_FOLD_KANJI, "\x88\xeb\x96\x9c\x89\x7e", {0, 6}},
        {"di ji", "\x82\xc0", FIND_FOLD_DIJI, "\x82\xb6", {0, 2}},  // ぢ finds じ
        {"zu", "\x83\x64", FIND_FOLD_DIJI, "\x83\x59", {0, 2}},  // ヅ finds ズ
        {"di ji half width", "\xc1\xde", FIND_FOLD_DIJI, "\xbc\xde", {0, 2}},  // ﾁﾞ finds ｼﾞ
        {"va", "\x83\x94\x83\x40\x83\x43\x83\x49\x83\x8a\x83\x93", FIND_FOLD_VA,
         "\x83\x6f\x83\x43\x83\x49\x83\x8a\x83\x93", {0, 10}},  // ヴァイオリン finds バイオリン
        {"va half width", "\xb3\xde\xa7", FIND_FOLD_VA, "\xca\xde", {0, 2}},  // ｳﾞｧ finds ﾊﾞ
        {"ti", "\x83\x65\x83\x42\x81\x5b\x83\x80", FIND_FOLD_TI, "\x83\x60\x81\x5b\x83\x80", {0, 6}},  // ティーム finds チーム
        {"ti half width", "\xc3\xa8", FIND_FOLD_TI, "\xc1", {0, 1}},  // ﾃｨ finds ﾁ
        {"di", "\x83\x66\x83\x42\x83\x58\x83\x4e", FIND_FOLD_DI, "\x83\x57\x83\x58\x83\x4e", {0, 6}},  // ディスク finds ジスク
        {"di half width", "\xc3\xde\xa8", FIND_FOLD_DI, "\xbc\xde", {0, 2}},  // ﾃﾞｨ finds ｼﾞ
        {"long vowel", "\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5b\x83\x5e", FIND_SKIP_LONG_VOWEL,
         "\x83\x52\x83\x93\x83\x73\x83\x85\x81\x5b\x83\x5e\x81\x5b", {0, 12}},  // コンピュータ finds コンピューター
        {"long vowel in the text", "\x83\x60\x83\x80", FIND_SKIP_LONG_VOWEL, "\x83\x60\x81\x5b\x83\x80", {0, 6}},  // チム finds チーム
        {"blank", "abc", FIND_SKIP_BLANK, "xa b\x81\x40" "c", {1, 6}},  // abc finds a b　c
        {"punctuation", "ab", FIND_SKIP_PUNCT, "a.-_/\x81\x45" "b", {0, 8}},  // ab finds a.-_/・b
        {"no skipping without the flag", "ab", FIND_SKIP_BLANK, "a.b", {-1, 0}},
        {"repeat mark", "\x8e\x9e\x81\x58", FIND_REPEAT_MARK, "\x8e\x9e\x8e\x9e", {0, 4}},  // 時々 finds 時時
        {"repeat mark, reverse", "\x8e\x9e\x8e\x9e", FIND_REPEAT_MARK, "x\x8e\x9e\x81\x58", {1, 4}},
        {"repeat mark needs its flag", "\x8e\x9e\x81\x58", FIND_FOLD_KANA, "\x8e\x9e\x8e\x9e", {-1, 0}},
        {"word start", "ab", FIND_IGNORE_CASE | FIND_WORD_START, "xab AB", {4, 2}},
        {"word end", "ab", FIND_IGNORE_CASE | FIND_WORD_END, "abc AB", {4, 2}},
        {"second byte never matches", "\\", FIND_IGNORE_CASE, "\x95\x5c\\", {2, 1}},  // 表 then a backslash
    };
    for (const Case& c : cases)
        EXPECT_EQ(searchOnce(c.pattern, c.flags, c.text), c.hit) << c.what;
}

TEST(FuzzyLimits, PositionsAndLength)
{
    auto find = std::make_unique<CZkFind>();
    EXPECT_TRUE(find->setup(std::string(63, 'a').c_str(), FIND_IGNORE_CASE));
    EXPECT_FALSE(find->setup(std::string(64, 'a').c_str(), FIND_IGNORE_CASE));
    EXPECT_EQ(find->m_errorCode, 2);
    EXPECT_EQ(find->m_errorMessage, kTooLong);

    // Forty double-byte characters: only a text that agrees in every position matches.
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += i % 2 ? "\x82\xa0" : "\x82\xa2";  // あ い
    ASSERT_TRUE(find->setup(pattern.c_str(), FIND_FOLD_KANA));
    std::string katakana;
    for (int i = 0; i < 40; ++i)
        katakana += i % 2 ? "\x83\x41" : "\x83\x43";  // ア イ
    std::string text = "x" + katakana;
    EXPECT_TRUE(find->doSearch(text.data(), text.data() + text.size(), text.data()));
    EXPECT_EQ(lastHit(*find, text), (Hit{1, 80}));
    text[text.size() - 1] = '\x43';  // the last ア becomes イ
    EXPECT_FALSE(find->doSearch(text.data(), text.data() + text.size(), text.data()));
}

// A pattern of skipped characters alone has nothing to match: it finds nothing, and ends.
TEST(FuzzyLimits, PatternOfSkippedCharactersFindsNothing)
{
    const std::string text = "a b\n\x81\x40.";
    for (const char* pattern : {" ", "\x81\x40", " . / ", "\x81\x5b\xb0"}) {
        auto find = std::make_unique<CZkFind>();
        ASSERT_TRUE(find->setup(pattern, FIND_SKIP_BLANK | FIND_SKIP_PUNCT | FIND_SKIP_LONG_VOWEL));
        find->m_lineSeparator = '\n';
        EXPECT_FALSE(find->doSearch(text.data(), text.data() + text.size(), text.data())) << pattern;
        EXPECT_EQ(find->m_lineCount, 1);
        EXPECT_FALSE(find->doSearchBackward(text.data(), text.data() + text.size(), text.data() + text.size()));
    }
}

// Where the first character's forms are few the scan jumps between them; it must find what the
// scan of every character finds. Repetition marks stop the jumps and change nothing in texts without
// them, so the same pattern with FIND_REPEAT_MARK is the judge. The texts mix the forms with lead
// bytes before them, second bytes that look like forms (0x82 0xCC inside 0x88 0x82 0xCC ...), runs of
// lead-range bytes, half-width kana with voiced marks and line ends, from every character boundary.
TEST(FuzzyJumps, FindWhatTheFullScanFinds)
{
    struct Probe : CZkFind {
        int keys() const { return m_startKeyCount; }
    };
    static const char* const kPieces[] = {
        "\x82\xcc", "\x83\x6d", "\xc9", "\x82\xcd", "\x83\x6e", "\xca", "\xca\xde", "\xca\xdf", "\x82\xce", "\x83\x6f",
        "\x88\x82", "\x88\x9f", "\x9f\xe0", "\xe0\x82", "m", "n", "A", "a", "\x82\x60", "\x82\x81", " ", "\n", "\r\n",
        "\xde", "\xb6\xde", "\x83\x4b", "\x82\xaa", "\x81\x4a", "\x82"};
    const struct {
        const char* pattern;
        int flags;
    } kCases[] = {
        {"\x82\xcc\x82\xcd", FIND_FOLD_KANA | FIND_FOLD_WIDTH},  // のは
        {"\x82\xcc\x82\xcd", FIND_FOLD_KANA},
        {"\x83\x6f", FIND_FOLD_KANA | FIND_FOLD_WIDTH},  // バ, also ﾊﾞ
        {"\xca\xde\x82\xcc", FIND_FOLD_WIDTH},            // ﾊﾞの
        {"\x81\x4a\x82\xcc", FIND_FOLD_WIDTH},            // ゛の, also ﾞの
        {"\x83\x4b\x82\xcc", FIND_FOLD_KANA | FIND_FOLD_WIDTH},  // ガの, also ｶﾞの
        {"an", FIND_IGNORE_CASE | FIND_FOLD_WIDTH},
        {"\x82\xcc", FIND_FOLD_KANA | FIND_WORD_START | FIND_WORD_END},
        {"\x88\x9f", FIND_FOLD_SMALL_KANA},  // 亜
        {"m\x82\xcd", FIND_FOLD_KANA | FIND_FOLD_WIDTH},
    };
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
    int found = 0;
    for (const auto& c : kCases) {
        Probe fast;
        CZkFind full;
        ASSERT_TRUE(fast.setup(c.pattern, c.flags));
        ASSERT_TRUE(full.setup(c.pattern, c.flags | FIND_REPEAT_MARK));
        EXPECT_GT(fast.keys(), 0) << c.pattern;
        for (int round = 0; round < 60; ++round) {
            std::string text;
            for (int i = 0; i < 90; ++i)
                text += kPieces[piece(rng)];
            const char* const begin = text.data();
            const char* const end = begin + text.size();
            for (int from = 0; from <= static_cast<int>(text.size()); ++from) {
                if (insideCharacter(text, from))
                    continue;
                for (CZkFind* f : {static_cast<CZkFind*>(&fast), &full}) {
                    f->m_lineSeparator = '\n';
                    f->m_lineCount = 1;
                }
                const bool a = fast.doSearch(begin, end, begin + from);
                const bool b = full.doSearch(begin, end, begin + from);
                ASSERT_EQ(a, b) << c.pattern << " from " << from << " in round " << round;
                if (a) {
                    ASSERT_EQ(fast.m_matchBegin, full.m_matchBegin) << c.pattern << " from " << from;
                    ASSERT_EQ(fast.m_matchEnd, full.m_matchEnd) << c.pattern << " from " << from;
                    ++found;
                }
                ASSERT_EQ(fast.m_lineCount, full.m_lineCount);
                const bool backA = fast.doSearchBackward(begin, end, begin + from);
                const bool backB = full.doSearchBackward(begin, end, begin + from);
                ASSERT_EQ(backA, backB);
                if (backA)
                    ASSERT_EQ(fast.m_matchBegin, full.m_matchBegin);
            }
        }
    }
    EXPECT_GT(found, 5000);
}

// Folds that read more than one character keep the scan on every character.
TEST(FuzzyJumps, NotTakenWhereAMatchMayStartElsewhere)
{
    struct Probe : CZkFind {
        int keys() const { return m_startKeyCount; }
    };
    for (const int flags : {FIND_SKIP_BLANK, FIND_SKIP_PUNCT, FIND_SKIP_LONG_VOWEL, FIND_REPEAT_MARK, FIND_FOLD_TI,
                            FIND_FOLD_DI, FIND_FOLD_VA, FIND_FOLD_DIJI}) {
        Probe find;
        ASSERT_TRUE(find.setup("\x82\xcc\x82\xcd", flags | FIND_FOLD_KANA));
        EXPECT_EQ(find.keys(), 0) << flags;
    }
}

}  // namespace
