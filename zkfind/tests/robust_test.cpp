// Arbitrary bytes as patterns and texts, under the sanitizers: set-up and every search call must
// neither crash nor read outside the text. Each text sits in a heap block of exactly its size plus
// the end zero, so a read past it is caught.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "find_helpers.h"

namespace {

// Bytes that matter to the engines, mixed with any byte at all.
unsigned char someByte(std::mt19937& rng)
{
    static const char kSpecial[] = "\\^$.[]*+?()|<>-_/ xXab1\r\n\t";
    std::uniform_int_distribution<int> kind(0, 9), any(0, 255), lead(0x81, 0x9F), kana(0xA1, 0xDF);
    switch (kind(rng)) {
    case 0: case 1: case 2: return static_cast<unsigned char>(kSpecial[any(rng) % (sizeof kSpecial - 1)]);
    case 3: case 4: return static_cast<unsigned char>(lead(rng));
    case 5: return static_cast<unsigned char>(kana(rng));
    case 6: return static_cast<unsigned char>(0x81 + any(rng) % 3);  // the kana and symbol rows
    default: return static_cast<unsigned char>(any(rng));
    }
}

struct Block {
    explicit Block(const std::string& bytes) : size(bytes.size()), data(new char[bytes.size() + 1])
    {
        std::memcpy(data.get(), bytes.data(), size);
        data[size] = 0;
    }
    const char* begin() const { return data.get(); }
    const char* end() const { return data.get() + size; }
    std::size_t size;
    std::unique_ptr<char[]> data;
};

void expectInside(const CZkFind& find, const Block& text, const char* from)
{
    ASSERT_GE(find.m_matchBegin, text.begin());
    ASSERT_LE(find.m_matchBegin, find.m_matchEnd);
    ASSERT_LE(find.m_matchEnd, text.end());
}

TEST(Robustness, ArbitraryPatternsAndTexts)
{
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int> patternLength(1, 40), textLength(0, 200), flagBits(0, 0xFFFFF);
    auto find = std::make_unique<CZkFind>();
    int compiled = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string pattern(static_cast<std::size_t>(round % 50 == 0 ? 130 : patternLength(rng)), 'x');
        for (char& c : pattern) {
            c = static_cast<char>(someByte(rng));
            if (c == 0)
                c = 'x';
        }
        int flags = flagBits(rng);
        if (round % 3 == 0)
            flags |= FIND_REGEX;
        if (!find->setup(pattern.c_str(), flags))
            continue;
        ++compiled;
        std::string bytes(static_cast<std::size_t>(textLength(rng)), ' ');
        for (char& c : bytes)
            c = static_cast<char>(someByte(rng));
        const Block text(bytes);
        find->m_lineSeparator = '\n';
        std::uniform_int_distribution<std::size_t> position(0, text.size);
        for (int i = 0; i < 4; ++i) {
            const char* from = text.begin() + (i == 0 ? 0 : position(rng));
            for (int hits = 0; hits < 50 && find->doSearch(text.begin(), text.end(), from); ++hits) {
                expectInside(*find, text, from);
                from = find->m_matchEnd > from ? find->m_matchEnd : from + 1;
                if (from > text.end())
                    break;
            }
            const char* back = text.begin() + position(rng);
            if (find->doSearchBackward(text.begin(), text.end(), back))
                expectInside(*find, text, back);
            const char* at = text.begin() + position(rng);
            if (find->isMatch(at, text.end()))
                expectInside(*find, text, at);
        }
    }
    EXPECT_GT(compiled, 1000);
}

}  // namespace

namespace {

// A literal pattern means the same to all three engines: on random Shift-JIS text the plain search,
// the regular expression and the fuzzy engine with no fold in effect find the same matches from
// every character boundary, and the same last match backward.
TEST(Robustness, EnginesAgreeOnLiterals)
{
    std::mt19937 rng(99);
    auto character = [&](std::string& out) {
        static const unsigned char kLeads[] = {0x82, 0x83, 0x93, 0x95};
        std::uniform_int_distribution<int> kind(0, 3), pick(0, 3), trail(0x40, 0xFC), ascii('Z', '_');
        if (kind(rng) == 0) {
            out += static_cast<char>(ascii(rng));  // [ \ ] ^ are also second bytes
        } else {
            out += static_cast<char>(kLeads[pick(rng)]);
            const int t = trail(rng);
            out += static_cast<char>(t == 0x7F ? 0x80 : t);
        }
    };
    int matched = 0;
    for (int round = 0; round < 300; ++round) {
        std::string text, pattern;
        for (int i = 0; i < 120; ++i)
            character(text);
        // A piece of the text, cut on character boundaries, so that it occurs at least once.
        std::uniform_int_distribution<int> startAt(0, 100), length(1, 3);
        int pos = startAt(rng);
        while (insideCharacter(text, pos))
            ++pos;
        int stop = pos;
        for (int k = length(rng); k > 0 && stop < static_cast<int>(text.size()); --k)
            stop += static_cast<unsigned char>(text[stop]) >= 0x81 ? 2 : 1;
        pattern = text.substr(pos, stop - pos);
        if (pattern.find_first_of("[]\\^") != std::string::npos || pattern.empty())
            continue;  // bytes that mean something to the regular-expression syntax
        const Block block(text);
        CZkFind engines[3];
        ASSERT_TRUE(engines[0].setup(pattern.c_str(), 0));
        ASSERT_TRUE(engines[1].setup(pattern.c_str(), FIND_REGEX));
        ASSERT_TRUE(engines[2].setup(pattern.c_str(), FIND_FOLD_SMALL_KANA));
        for (int from = 0; from <= static_cast<int>(text.size()); ++from) {
            if (insideCharacter(text, from))
                continue;
            const char* found[3];
            const char* back[3];
            for (int e = 0; e < 3; ++e) {
                found[e] = engines[e].doSearch(block.begin(), block.end(), block.begin() + from) ? engines[e].m_matchBegin : nullptr;
                back[e] = engines[e].doSearchBackward(block.begin(), block.end(), block.begin() + from) ? engines[e].m_matchBegin : nullptr;
            }
            ASSERT_EQ(found[0], found[1]) << "regex, from " << from;
            ASSERT_EQ(found[0], found[2]) << "fuzzy, from " << from;
            ASSERT_EQ(back[0], back[1]) << "regex backward, from " << from;
            ASSERT_EQ(back[0], back[2]) << "fuzzy backward, from " << from;
            matched += found[0] != nullptr;
        }
    }
    EXPECT_GT(matched, 1000);
}

}  // namespace
