// The line list's line operations: lines shifted left and right by a tab stop with records that undo
// exactly, and lines and blocks permuted and reversed.
#include <gtest/gtest.h>

#include "text_doubles.h"

namespace {

using Strings = std::vector<std::string>;

// The shifts take the tab stop and tab positions through the owner's rules pointer, so a test can
// still set them after construction.
struct ShiftFixture : ListFixture {
    FakeRules rules;
    ShiftFixture() { owner.rules = &rules; }
};

TEST(ShiftLeft, RemovesATabOrBlanksUpToTheTabStop)
{
    ShiftFixture f;
    f.rules.tabStop = 4;
    Fill(f.list, {"      x\n", "\tx\n", "  y\n", "z"});
    bool changed = false;
    EXPECT_EQ(f.list.ShiftLeft(0, 3, 4, nullptr, &changed), 0);  // nothing came off the last line
    EXPECT_TRUE(changed);
    EXPECT_EQ(Lines(f.list), (Strings{"  x\n", "x\n", "y\n", "z"}));
    EXPECT_EQ(f.list.ShiftLeft(0, 0, 4, nullptr, &changed), -2);
    EXPECT_EQ(f.list.ShiftLeft(0, 0, 4, nullptr, &changed), 0);
    EXPECT_FALSE(changed);
}

TEST(ShiftLeft, GoesBackToThePreviousTabPosition)
{
    ShiftFixture f;
    f.rules.tabStop = kTabStopPositions;
    f.rules.tabPositions = {2, 6};
    // Each indent drops to the nearest position below it, with column 0 below the first one: eight
    // blanks go to 6, three to 2 and one to 0.
    Fill(f.list, {"        a\n", "   b\n", " c\n", "d"});
    f.list.ShiftLeft(0, 3, kShiftWidthTabPositions, nullptr, nullptr);
    EXPECT_EQ(Lines(f.list), (Strings{"      a\n", "  b\n", "c\n", "d"}));
    // Without tab positions one blank goes at a time.
    f.rules.tabPositions.clear();
    f.list.ShiftLeft(0, 1, kShiftWidthTabPositions, nullptr, nullptr);
    EXPECT_EQ(Lines(f.list), (Strings{"     a\n", " b\n", "c\n", "d"}));
}

struct RoundTripCase {
    const char* name;
    std::uint8_t tabStop;
    std::vector<int> positions;
    std::uint8_t step;
};

// Undoing a recorded left shift (a right shift with the record) restores every line exactly, and the
// plain form used by redo removes what the first execution removed.
TEST(ShiftLeft, RecordLetsAnUndoRestoreExactly)
{
    const RoundTripCase cases[] = {
        {"soft tabs of 4", 4, {}, 4},
        {"hard tabs, tab stop 4", 4, {}, kShiftWidthTab},
        {"tab positions", kTabStopPositions, {2, 6}, kShiftWidthTabPositions},
        {"soft tabs of 8, partial steps", 8, {}, 8},
    };
    const std::initializer_list<std::string_view> document = {
        "      x\n", "\tx\n", "  y\n", "    z\n", "\n", "    \r\n", "         deep\n", "\t\tw\n", "    "};
    for (const RoundTripCase& c : cases) {
        ShiftFixture f;
        f.rules.tabStop = c.tabStop;
        f.rules.tabPositions = c.positions;
        Fill(f.list, document);
        const Strings original = Lines(f.list);
        const int last = f.list.GetLineCount() - 1;

        ShiftRecord record;
        bool changed = false;
        f.list.ShiftLeft(0, last, c.step, &record, &changed);
        EXPECT_TRUE(changed) << c.name;
        EXPECT_EQ(record.lines.size(), record.amounts.size());
        const Strings shifted = Lines(f.list);

        f.list.ShiftRight(0, last, c.step, &record);
        EXPECT_EQ(Lines(f.list), original) << c.name;

        // Redo needs no record: the text equals the original again, so the same step takes the
        // same bytes.
        f.list.ShiftLeft(0, last, c.step, nullptr, nullptr);
        EXPECT_EQ(Lines(f.list), shifted) << c.name << ": redo";
    }
}

TEST(ShiftLeft, RecordsPartialStepsAndLinesLeftEmpty)
{
    ShiftFixture f;
    f.rules.tabStop = 4;
    Fill(f.list, {"      x\n", "\tx\n", "  y\n", "    \n", "z"});
    ShiftRecord record;
    f.list.ShiftLeft(0, 4, 4, &record, nullptr);
    // Line 0 lost a full step and is not recorded; the tab, the partial step, the line left with only
    // its line end and the unindented last line are.
    EXPECT_EQ(record.lines, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(record.amounts, (std::vector<std::uint8_t>{kShiftAmountTab, 2, 4, 0}));
}

TEST(ShiftRight, AddsOneStepAndPassesLinesThatHoldOnlyALineEnd)
{
    struct Case {
        std::uint8_t width;
        std::vector<int> positions;
        Strings expected;
        int result;
    };
    // The result is what the last line gained, not the first: with positions 4 and 8 the x moves
    // from column 0 to 4 while the y moves from 2 to 4, so the call returns 2. A tab counts as one
    // byte.
    const Case cases[] = {
        {4, {}, {"    x\n", "\n", "      y"}, 4},
        {kShiftWidthTab, {}, {"\tx\n", "\n", "\t  y"}, 1},
        {kShiftWidthTabPositions, {4, 8}, {"    x\n", "\n", "    y"}, 2},
        {kShiftWidthTabPositions, {}, {" x\n", "\n", "   y"}, 1},
    };
    for (const Case& c : cases) {
        ShiftFixture f;
        f.rules.tabStop = kTabStopPositions;
        f.rules.tabPositions = c.positions;
        Fill(f.list, {"x\n", "\n", "  y"});
        EXPECT_EQ(f.list.ShiftRight(0, 2, c.width, nullptr), c.result) << int{c.width};
        EXPECT_EQ(Lines(f.list), c.expected) << int{c.width};
    }
    ShiftFixture f;
    Fill(f.list, {"\n", "\r\n", ""});
    EXPECT_EQ(f.list.ShiftRight(0, 2, 4, nullptr), 0);
    EXPECT_EQ(Lines(f.list), (Strings{"\n", "\r\n", ""}));
}

TEST(ShiftLeft, WithoutRulesTheTabStopIsEight)
{
    ListFixture f;
    Fill(f.list, {"          x"});
    EXPECT_EQ(f.list.ShiftLeft(0, 0, 8, nullptr, nullptr), -8);
    EXPECT_EQ(Lines(f.list), (Strings{"  x"}));
}

TEST(PermuteLines, MovesTextsWithTheirLineEndsAndLeavesRecordFieldsInPlace)
{
    ListFixture f;
    Fill(f.list, {"a\r\n", "b\n", "c\r", "d"});
    const std::uint16_t states[] = {kLexBlockComment, kLexQuestionBlock, kLexNotComputed};
    for (int i = 0; i < 3; ++i) {
        f.list.GetLineNode(i)->SetState(states[i]);
        f.list.GetLineNode(i)->SetMarkBits(static_cast<std::uint16_t>(0x10 + i));
    }
    // Entry i names the line whose text comes to position i: 2, 0, 1 brings c to the front, then
    // a, then b.
    const std::uint32_t table[] = {2, 0, 1};
    ASSERT_TRUE(f.list.PermuteLines(0, 2, table, false));
    EXPECT_EQ(Lines(f.list), (Strings{"c\r", "a\r\n", "b\n", "d"}));
    EXPECT_EQ(NewlineLengths(f.list), (std::vector<int>{1, 2, 1, 0}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.list.GetLineNode(i)->GetState(), states[i]);
        EXPECT_EQ(f.list.GetLineNode(i)->GetMarkBits(), 0x10 + i);
    }
    // The inverse reads the same table the other way, sending the text at position i to line
    // table[i]: c returns to 2, a to 0 and b to 1.
    ASSERT_TRUE(f.list.PermuteLines(0, 2, table, true));
    EXPECT_EQ(Lines(f.list), (Strings{"a\r\n", "b\n", "c\r", "d"}));
}

TEST(PermuteLines, RefusesATableThatIsNotAPermutationOfTheRange)
{
    ListFixture f;
    Fill(f.list, {"a\n", "b\n", "c"});
    const std::uint32_t duplicate[] = {0, 0};
    const std::uint32_t outside[] = {0, 2};
    const std::uint32_t shortTable[] = {1};
    EXPECT_FALSE(f.list.PermuteLines(0, 1, duplicate, false));
    EXPECT_FALSE(f.list.PermuteLines(0, 1, outside, false));
    EXPECT_FALSE(f.list.PermuteLines(0, 1, shortTable, false));
    EXPECT_FALSE(f.list.PermuteLines(1, 3, outside, false));
    EXPECT_EQ(Lines(f.list), (Strings{"a\n", "b\n", "c"}));
    EXPECT_EQ(f.owner.generation, 0);
}

TEST(PermuteBlocks, ConcatenatesBlocksInTableOrderAndInverseRestores)
{
    ListFixture f;
    Fill(f.list, {"0\n", "1\n", "2\n", "3\n", "4\n", "5\n", "6\n", ""});
    const LineBlock blocks[] = {{4, 2}, {1, 3}, {6, 1}};
    ASSERT_TRUE(f.list.PermuteBlocks(1, 6, blocks, false));
    EXPECT_EQ(Lines(f.list), (Strings{"0\n", "4\n", "5\n", "1\n", "2\n", "3\n", "6\n", ""}));
    ASSERT_TRUE(f.list.PermuteBlocks(1, 6, blocks, true));
    EXPECT_EQ(Lines(f.list), (Strings{"0\n", "1\n", "2\n", "3\n", "4\n", "5\n", "6\n", ""}));

    const LineBlock overlapping[] = {{1, 3}, {3, 4}};
    const LineBlock gap[] = {{1, 2}, {4, 3}};
    EXPECT_FALSE(f.list.PermuteBlocks(1, 6, overlapping, false));
    EXPECT_FALSE(f.list.PermuteBlocks(1, 6, gap, false));
    EXPECT_EQ(Lines(f.list), (Strings{"0\n", "1\n", "2\n", "3\n", "4\n", "5\n", "6\n", ""}));
}

TEST(ReverseLines, SwapsTextsFromBothEnds)
{
    ListFixture f;
    Fill(f.list, {"a\n", "b\n", "c\r\n", "d\n", "e"});
    // Four lines make two swaps, a with d and b with c; the CR LF moves along with c, and e lies
    // outside the range.
    f.list.ReverseLines(0, 3);
    EXPECT_EQ(Lines(f.list), (Strings{"d\n", "c\r\n", "b\n", "a\n", "e"}));
}

}  // namespace
