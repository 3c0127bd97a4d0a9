// The line list's edits: text inserted and deleted across line breaks, lines inserted and exchanged,
// the generation counter, marks and mark bits, and the storage of the text blocks and line records
// through edits, compaction and large blocks.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "text_doubles.h"
#include "zkutil/large_buffer.h"

namespace {

using Strings = std::vector<std::string>;

TEST(LineList, NewListHoldsOneEmptyLineAndOutOfRangeGivesTheSharedEmptyLine)
{
    CLineList list;
    ASSERT_EQ(list.GetLineCount(), 1);
    list.GetLineNode(0)->SetMarkBits(0x5);
    const std::string_view line0 = list.GetLineText(0);
    EXPECT_TRUE(line0.empty());
    EXPECT_NE(line0.data(), g_emptyLine.data());  // an empty line is not "no line"
    EXPECT_EQ(g_lastLineMarks, 0x5);

    g_lastLineMarks = 0x77;
    const std::string_view beyond = list.GetLineText(1);
    EXPECT_EQ(beyond.data(), g_emptyLine.data());
    EXPECT_EQ(list.GetLineText(-1).data(), g_emptyLine.data());
    EXPECT_EQ(g_lastLineMarks, 0x77);
    EXPECT_EQ(list.GetLineNode(1), nullptr);
    for (int i = 0; i < CLineList::kMarkCount; ++i)
        EXPECT_EQ(list.GetMark(i).line, -1);
}

TEST(InsertText, LineBreakInEmptyListUsesTheDocumentLineEnd)
{
    ListFixture f;
    f.owner.newlineCode = kNewlineLf;
    TextPos pos{0, 0};
    ASSERT_TRUE(f.list.InsertText(&pos, "a\r\nb"));
    EXPECT_EQ(Lines(f.list), (Strings{"a\n", "b"}));
    EXPECT_EQ(pos, (TextPos{1, 1}));
}

TEST(InsertText, EveryKindOfBreakBecomesOneDocumentLineEnd)
{
    for (std::uint8_t code : {kNewlineCrLf, kNewlineLf, kNewlineCrCrLf, kNewlineCr, kNewlineUnknown}) {
        ListFixture f;
        f.owner.newlineCode = code;
        TextPos pos{0, 0};
        ASSERT_TRUE(f.list.InsertText(&pos, "1\r\r\n2\r\n3\r4\n5\r\r6"));
        const std::string eol(NewlineBytesOf(code));
        EXPECT_EQ(Lines(f.list), (Strings{"1" + eol, "2" + eol, "3" + eol, "4" + eol, "5" + eol, eol, "6"}))
            << int{code};
        const int n = static_cast<int>(eol.size());
        EXPECT_EQ(NewlineLengths(f.list), (std::vector<int>{n, n, n, n, n, n, 0}));
        EXPECT_EQ(pos, (TextPos{6, 1}));
    }
}

TEST(InsertText, BreaksAreFoundWhereverTheyLieInALongText)
{
    // Each kind of break at every place of a text longer than the steps the search takes, the
    // two-byte ones also split across a step, with Shift-JIS pairs and a long run between.
    const std::string pair = "\x82\xa0";  // あ
    for (const std::string brk : {"\n", "\r\n", "\r", "\r\r\n"}) {
        for (std::size_t at = 0; at <= 40; ++at) {
            const std::string head = std::string(at, 'x');
            const std::string middle = pair + std::string(37, 'y') + pair;
            const std::string text = head + brk + middle + brk + "z" + brk + brk + "end";
            ListFixture f;
            f.owner.newlineCode = kNewlineLf;
            TextPos pos{0, 0};
            ASSERT_TRUE(f.list.InsertText(&pos, text));
            EXPECT_EQ(Lines(f.list), (Strings{head + "\n", middle + "\n", "z\n", "\n", "end"}))
                << "break " << brk.size() << " bytes at " << at;
            EXPECT_EQ(pos, (TextPos{4, 3}));
        }
    }
}

TEST(InsertText, LookAheadForCrLfStaysInsideTheGivenText)
{
    ListFixture f;
    const std::string buffer = "a\r\nX";
    TextPos pos{0, 0};
    ASSERT_TRUE(f.list.InsertText(&pos, std::string_view(buffer).substr(0, 2)));  // "a" and a lone CR
    EXPECT_EQ(Lines(f.list), (Strings{"a\r\n", ""}));
    EXPECT_EQ(pos, (TextPos{1, 0}));
}

TEST(InsertText, SplitsTheCurrentLineWhichKeepsItsOwnLineEnd)
{
    ListFixture f;
    Fill(f.list, {"abcd\r", "z"});
    f.owner.newlineCode = kNewlineLf;
    TextPos pos{0, 2};
    ASSERT_TRUE(f.list.InsertText(&pos, "X\nMID\nY"));
    EXPECT_EQ(Lines(f.list), (Strings{"abX\n", "MID\n", "Ycd\r", "z"}));
    EXPECT_EQ(pos, (TextPos{2, 1}));
    EXPECT_EQ(f.list.GetLineNode(0)->GetState(), kLexNotComputed);
    EXPECT_EQ(f.list.GetLineNode(2)->GetState(), kLexNotComputed);
}

TEST(InsertText, PositionPastTheTextIsTakenAsItsEnd)
{
    ListFixture f;
    Fill(f.list, {"ab\r\n", "cd"});
    TextPos pos{9, 99};
    ASSERT_TRUE(f.list.InsertText(&pos, "e"));
    EXPECT_EQ(Lines(f.list), (Strings{"ab\r\n", "cde"}));
    EXPECT_EQ(pos, (TextPos{1, 3}));
    // An offset inside a line end is taken as the end of the line's text: the line end stays whole.
    pos = {0, 3};
    ASSERT_TRUE(f.list.InsertText(&pos, "!"));
    EXPECT_EQ(Lines(f.list), (Strings{"ab!\r\n", "cde"}));
}

TEST(InsertText, TextTakenFromTheListItselfIsCopiedSafely)
{
    ListFixture f;
    Fill(f.list, {"abc\r\n", "def"});
    const std::string_view own = f.list.GetLineText(0);
    TextPos pos{1, 1};
    ASSERT_TRUE(f.list.InsertText(&pos, own));
    EXPECT_EQ(Lines(f.list), (Strings{"abc\r\n", "dabc\r\n", "ef"}));
}

TEST(DeleteText, AcrossLinesReturnsTextJoinedByBareLf)
{
    const std::vector<std::vector<std::string_view>> documents = {
        {"abc\r\n", "de\r\n", "fg"},
        {"abc\r", "de\r\r\n", "fg"},  // mixed line ends give the same removed text
    };
    for (const auto& doc : documents) {
        ListFixture f;
        f.list.RemoveAll();
        for (std::string_view line : doc)
            f.list.AppendLine(line);
        std::string removed;
        ASSERT_TRUE(f.list.DeleteText({0, 2}, {2, 1}, &removed));
        EXPECT_EQ(removed, "c\nde\nf");
        EXPECT_EQ(Lines(f.list), (Strings{"abg"}));
    }
}

TEST(DeleteText, EndAfterALineEndTakesTheWholeLine)
{
    ListFixture f;
    Fill(f.list, {"abc\r\n", "x"});
    std::string removed;
    ASSERT_TRUE(f.list.DeleteText({0, 0}, {0, 5}, &removed));
    EXPECT_EQ(removed, "abc\n");
    EXPECT_EQ(Lines(f.list), (Strings{"x"}));
}

TEST(DeleteText, WholeLinesLeaveTheEndLineUntouched)
{
    ListFixture f;
    Fill(f.list, {"a\n", "b\r\n", "c\r", "d"});
    f.list.GetLineNode(2)->SetMarkBits(0x40);
    std::string removed;
    ASSERT_TRUE(f.list.DeleteText({0, 0}, {2, 0}, &removed));
    EXPECT_EQ(removed, "a\nb\n");
    EXPECT_EQ(Lines(f.list), (Strings{"c\r", "d"}));
    EXPECT_EQ(NewlineLengths(f.list), (std::vector<int>{1, 0}));
    EXPECT_EQ(f.list.GetLineNode(0)->GetMarkBits(), 0x40);
}

TEST(DeleteText, WithinOneLineAndEmptyRanges)
{
    ListFixture f;
    Fill(f.list, {"hello\r\n", "x"});
    std::string removed = "stale";
    ASSERT_TRUE(f.list.DeleteText({0, 1}, {0, 3}, &removed));
    EXPECT_EQ(removed, "el");
    EXPECT_EQ(Lines(f.list), (Strings{"hlo\r\n", "x"}));
    const int before = f.owner.generation;
    ASSERT_TRUE(f.list.DeleteText({1, 1}, {1, 1}, &removed));
    ASSERT_TRUE(f.list.DeleteText({1, 1}, {0, 0}, nullptr));
    EXPECT_EQ(removed, "");
    EXPECT_EQ(f.owner.generation, before);
    EXPECT_EQ(Lines(f.list), (Strings{"hlo\r\n", "x"}));
}

TEST(ReplaceText, DeletesThenInsertsAndReportsTheNewEnd)
{
    ListFixture f;
    f.owner.newlineCode = kNewlineLf;
    Fill(f.list, {"abc\n", "def"});
    std::string removed;
    TextPos end;
    ASSERT_TRUE(f.list.ReplaceText({0, 1}, {1, 1}, &end, "X\nY", &removed));
    EXPECT_EQ(removed, "bc\nd");
    EXPECT_EQ(Lines(f.list), (Strings{"aX\n", "Yef"}));
    EXPECT_EQ(end, (TextPos{1, 1}));

    ASSERT_TRUE(f.list.ReplaceText({1, 0}, {1, 1}, &end, "", &removed));
    EXPECT_EQ(removed, "Y");
    EXPECT_EQ(end, (TextPos{1, 0}));
    ASSERT_TRUE(f.list.ReplaceText({0, 0}, {0, 0}, &end, "Q", nullptr));
    EXPECT_EQ(Lines(f.list), (Strings{"QaX\n", "ef"}));
    EXPECT_EQ(end, (TextPos{0, 1}));
}

TEST(GetText, JoinsByLfOrKeepsStoredLineEnds)
{
    CLineList list;
    Fill(list, {"ab\r\n", "cd\r", "ef"});
    std::string out;
    EXPECT_EQ(list.GetText({0, 1}, {2, 1}, &out, false), 2);
    EXPECT_EQ(out, "b\ncd\ne");
    EXPECT_EQ(list.GetText({0, 1}, {2, 1}, &out, true), 2);
    EXPECT_EQ(out, "b\r\ncd\re");
    EXPECT_EQ(list.GetText({0, 0}, {99, 0}, &out, false), 2);  // an end past the text is its end
    EXPECT_EQ(out, "ab\ncd\nef");
    EXPECT_EQ(list.GetText({0, 3}, {1, 0}, &out, false), 1);  // nothing of the first line but its LF
    EXPECT_EQ(out, "\n");
    EXPECT_EQ(list.GetText({1, 1}, {1, 2}, &out, false), 0);
    EXPECT_EQ(out, "d");
    EXPECT_EQ(list.GetText({2, 0}, {1, 0}, &out, false), 0);
    EXPECT_EQ(out, "");
}

TEST(Marks, FollowInsertions)
{
    ListFixture f;
    Fill(f.list, {"abcdef\r\n", "ghi"});
    f.list.SetMark(1, {0, 1});  // before the insertion point: stays
    f.list.SetMark(2, {0, 3});  // at it: moves with the text after it
    f.list.SetMark(3, {0, 5});
    f.list.SetMark(4, {1, 2});  // a later line: moves down
    TextPos pos{0, 3};
    ASSERT_TRUE(f.list.InsertText(&pos, "XY\r\nZ"));
    EXPECT_EQ(f.list.GetMark(1), (TextPos{0, 1}));
    EXPECT_EQ(f.list.GetMark(2), (TextPos{1, 1}));
    EXPECT_EQ(f.list.GetMark(3), (TextPos{1, 3}));
    EXPECT_EQ(f.list.GetMark(4), (TextPos{2, 2}));
    EXPECT_EQ(f.list.GetLineText(1).substr(1, 1), "d");
}

TEST(Marks, DeletionUnsetsAndRecordsSwallowedMarksButKeepsMarkZero)
{
    ListFixture f;
    Fill(f.list, {"abc\r\n", "def\r\n", "ghi\r\n", "jkl"});
    f.list.SetMark(0, {1, 1});   // inside: the previous-context mark stays as it was
    f.list.SetMark(1, {1, 1});   // inside: unset and recorded
    f.list.SetMark(2, {0, 2});   // at the start: inside
    f.list.SetMark(3, {0, 1});   // before: stays
    f.list.SetMark(4, {2, 2});   // at the end on the end line: joins the start line
    f.list.SetMark(5, {3, 1});   // a later line: moves up
    ASSERT_TRUE(f.list.DeleteText({0, 2}, {2, 2}, nullptr));
    EXPECT_EQ(Lines(f.list), (Strings{"abi\r\n", "jkl"}));
    EXPECT_EQ(f.list.GetMark(0), (TextPos{1, 1}));
    EXPECT_EQ(f.list.GetMark(1).line, -1);
    EXPECT_EQ(f.list.GetMark(2).line, -1);
    EXPECT_EQ(f.list.GetMark(3), (TextPos{0, 1}));
    EXPECT_EQ(f.list.GetMark(4), (TextPos{0, 2}));
    EXPECT_EQ(f.list.GetMark(5), (TextPos{1, 1}));
    const std::vector<std::pair<TextPos, int>> expected = {{{1, 1}, 1}, {{0, 2}, 2}};
    EXPECT_EQ(f.undo.cleared, expected);
}

TEST(Marks, FindMarkOnLineTakesIndexOrderNotDistance)
{
    CLineList list;
    Fill(list, {"a\n", "b\n", "0123456789"});
    list.SetMark(0, {2, 6});
    list.SetMark(3, {2, 5});
    list.SetMark(1, {2, 8});
    int index = 0;
    int offset = 0;
    ASSERT_TRUE(list.FindMarkOnLine(2, &index, &offset));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(offset, 8);
    offset = 9;
    EXPECT_FALSE(list.FindMarkOnLine(2, &index, &offset));
    offset = 0;
    EXPECT_FALSE(list.FindMarkOnLine(1, &index, &offset));
}

TEST(Generation, EveryChangeBumpsItAndAppendingDoesNot)
{
    const std::vector<std::pair<const char*, std::function<void(CLineList&)>>> changes = {
        {"insert", [](CLineList& l) { TextPos p{0, 0}; l.InsertText(&p, "x"); }},
        {"delete", [](CLineList& l) { l.DeleteText({0, 0}, {1, 0}, nullptr); }},
        {"replace", [](CLineList& l) { TextPos e; l.ReplaceText({0, 0}, {0, 1}, &e, "y", nullptr); }},
        {"set line", [](CLineList& l) { l.SetLineText(0, "new\n"); }},
        {"shift left", [](CLineList& l) { l.ShiftLeft(0, 2, 4, nullptr, nullptr); }},
        {"shift right", [](CLineList& l) { l.ShiftRight(0, 2, 4, nullptr); }},
        {"permute", [](CLineList& l) { const std::uint32_t t[] = {1, 0}; l.PermuteLines(0, 1, t, false); }},
        {"permute blocks", [](CLineList& l) { const LineBlock b[] = {{1, 1}, {0, 1}}; l.PermuteBlocks(0, 1, b, false); }},
        {"reverse", [](CLineList& l) { l.ReverseLines(0, 2); }},
        {"take lines", [](CLineList& l) { CLineList other; l.TakeLinesFrom(other); }},
    };
    for (const auto& [name, change] : changes) {
        ListFixture f;
        Fill(f.list, {"  ab\n", "cd\n", "ef"});
        ASSERT_EQ(f.owner.generation, 0);
        change(f.list);
        EXPECT_GT(f.owner.generation, 0) << name;
    }
    ListFixture f;
    f.list.AppendLine("x");
    f.list.InsertLineBeforeLast("y\n");
    f.list.RemoveLastLine();
    EXPECT_EQ(f.owner.generation, 0);
}

TEST(Storage, ViewsStayZeroTerminatedThroughEditsAndCompaction)
{
    ListFixture f;
    f.owner.newlineCode = kNewlineLf;
    std::string expected(3000, 'q');
    Fill(f.list, {"head\n", expected});
    std::size_t written = 0;
    for (int i = 0; i < 400; ++i) {
        TextPos pos{1, i};
        ASSERT_TRUE(f.list.InsertText(&pos, "\x82\xa0" /* あ */));
        expected.insert(static_cast<std::size_t>(i), "\x82\xa0");
        written += expected.size();
        const TextStorageStats stats = f.list.GetStorageStats();
        ASSERT_TRUE(AllViewsZeroTerminated(f.list));
        // Each edit rewrites the long line; without reclaiming, the blocks would hold all of it.
        ASSERT_LT(stats.blockBytes, std::size_t{512} << 10) << "after " << written << " bytes written";
    }
    EXPECT_EQ(Lines(f.list), (Strings{"head\n", expected}));
}

// A long line after a short one, as an edit at its end finds it.
struct LongLineCase {
    const char* name;
    std::string lineEnd;
    std::size_t length;  // of the line at the start
};

// Text added again and again at the end of a long line, as received text comes, is written where the
// line lies rather than copying the line each time: the line moves only now and then, and every view
// stays whole. Text taken from the line itself is copied before the line is written.
TEST(Storage, TextAddedAtALongLinesEndIsWrittenWhereTheLineLies)
{
    const LongLineCase cases[] = {
        {"the last line", "", 20000},
        {"a line with CR LF", "\r\n", 20000},
        {"across a length prefix's width", "\n", 16383 - 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f;
        f.owner.newlineCode = kNewlineLf;
        std::string expected(c.length, 'x');
        Fill(f.list, {"head\n", expected + c.lineEnd});
        if (!c.lineEnd.empty())
            f.list.AppendLine("tail");
        int moves = 0;
        const char* lastData = f.list.GetLineText(1).data();
        for (int i = 0; i < 1000; ++i) {
            TextPos pos{1, static_cast<int>(expected.size())};
            if (i % 100 == 99) {
                // A piece of the line itself.
                const std::string piece(f.list.GetLineText(1).substr(0, 5));
                ASSERT_TRUE(f.list.InsertText(&pos, f.list.GetLineText(1).substr(0, 5)));
                expected += piece;
            } else {
                ASSERT_TRUE(f.list.InsertText(&pos, "abc"));
                expected += "abc";
            }
            ASSERT_EQ(pos, (TextPos{1, static_cast<int>(expected.size())}));
            const char* data = f.list.GetLineText(1).data();
            moves += data != lastData;
            lastData = data;
            ASSERT_TRUE(AllViewsZeroTerminated(f.list));
        }
        EXPECT_EQ(f.list.GetLineText(1), expected + c.lineEnd);
        EXPECT_EQ(f.list.GetLineText(0), "head\n");
        EXPECT_LT(moves, 30);
        EXPECT_LT(f.list.GetStorageStats().blockBytes, std::size_t{512} << 10);
    }
}

// Text taken out near the end of a long line again and again, as a host's Backspaces and erases do,
// leaves the line where it lies: what follows moves up and the bytes freed are room again.
TEST(Storage, TextDeletedNearALongLinesEndIsTakenOutWhereTheLineLies)
{
    const LongLineCase cases[] = {
        {"the last line", "", 20000},
        {"a line with CR LF", "\r\n", 20000},
        {"across a length prefix's width", "\n", 16384 + 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f;
        f.owner.newlineCode = kNewlineLf;
        std::string expected;
        for (std::size_t i = 0; i < c.length; ++i)
            expected += static_cast<char>('a' + i % 26);
        Fill(f.list, {"head\n", expected + c.lineEnd});
        // The line grows once, so that it ends the last block, whatever came after it.
        if (!c.lineEnd.empty())
            f.list.AppendLine("tail");
        TextPos pos{1, static_cast<int>(expected.size())};
        ASSERT_TRUE(f.list.InsertText(&pos, "z"));
        expected += 'z';
        const char* data = f.list.GetLineText(1).data();
        const std::size_t garbage = f.list.GetStorageStats().garbageBytes;
        int moves = 0;
        for (int i = 0; i < 600; ++i) {
            // One byte at the end, as a Backspace takes it, or three a little before the end.
            const int end = static_cast<int>(expected.size()) - (i % 3 == 2 ? 7 : 0);
            const int start = end - (i % 3 == 2 ? 3 : 1);
            ASSERT_TRUE(f.list.DeleteText(TextPos{1, start}, TextPos{1, end}, nullptr));
            expected.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
            moves += f.list.GetLineText(1).data() != data;
            data = f.list.GetLineText(1).data();
            ASSERT_EQ(f.list.GetLineText(1), expected + c.lineEnd);
            ASSERT_TRUE(AllViewsZeroTerminated(f.list));
        }
        EXPECT_EQ(f.list.GetLineText(0), "head\n");
        if (!c.lineEnd.empty())
            EXPECT_EQ(f.list.GetLineText(2), "tail");
        // Where the length's prefix narrows, the line moves once.
        EXPECT_LE(moves, c.length > 16384 ? 1 : 0);
        // The bytes counted are the texts' and their zero bytes, and nothing was left behind unless
        // the line moved.
        const TextStorageStats stats = f.list.GetStorageStats();
        const std::size_t tail = c.lineEnd.empty() ? 0 : 5;
        EXPECT_EQ(stats.liveBytes, 6 + expected.size() + c.lineEnd.size() + 1 + tail);
        if (moves == 0)
            EXPECT_EQ(stats.garbageBytes, garbage);
    }
}

// A record holds its text's address, line end, state and mark bits in 8 bytes, the length lying in
// front of the text: lengths on both sides of each width of that prefix, each line end, and every state
// a line start can have beside every mark bit, all kept apart through edits that rewrite and compact
// the text.
TEST(Storage, RecordFieldsAndLengthsOfEveryPrefixWidthStayApart)
{
    static_assert(sizeof(CLineRecord) == 8);
    const std::size_t lengths[] = {0, 1, 126, 127, 128, 129, 16383, 16384, 16385, (std::size_t{1} << 21) + 3};
    const std::string_view ends[] = {"\r\n", "\n", "\r", "\r\r\n"};
    ListFixture f;
    f.list.RemoveAll();
    Strings expected;
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        std::string text(lengths[i], static_cast<char>('a' + i));
        if (i + 1 < std::size(lengths))
            text += ends[i % std::size(ends)];
        expected.push_back(text);
        ASSERT_NE(f.list.AppendLine(text), nullptr);
    }
    // The states the scan stores (each subset of the carried bits, and not computed) and the mark bits
    // there are (0-7 and 15).
    std::vector<std::uint16_t> states;
    for (unsigned bits = 0; bits < 16; ++bits)
        states.push_back(static_cast<std::uint16_t>((bits & 1 ? kLexBlockComment : 0) | (bits >> 1) << 12));
    states.push_back(kLexNotComputed);
    auto MarksOf = [](int i) { return static_cast<std::uint16_t>((0xFF - i) | (i % 2 ? 0x8000 : 0)); };
    auto mark = [&] {
        for (int i = 0; i < f.list.GetLineCount(); ++i) {
            CLineRecord* record = f.list.GetLineNode(i);
            record->SetState(states[static_cast<std::size_t>(i) % states.size()]);
            record->SetMarkBits(MarksOf(i));
        }
    };
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(Lines(f.list), expected);
        for (int i = 0; i < f.list.GetLineCount(); ++i) {
            const CLineRecord* record = f.list.GetLineNode(i);
            const std::size_t k = static_cast<std::size_t>(i);
            EXPECT_EQ(record->Length(), expected[k].size()) << i;
            EXPECT_EQ(record->NewlineLength(), i + 1 < f.list.GetLineCount() ? static_cast<int>(ends[k % 4].size()) : 0) << i;
            EXPECT_EQ(record->GetState(), states[k % states.size()]) << i;
            EXPECT_EQ(record->GetMarkBits(), MarksOf(i)) << i;
            EXPECT_EQ(record->Text().data()[record->Length()], '\0') << i;
        }
    };
    for (int i = 0; i < f.list.GetLineCount(); ++i) {
        EXPECT_EQ(f.list.GetLineNode(i)->GetState(), kLexNotComputed) << i;
        EXPECT_EQ(f.list.GetLineNode(i)->GetMarkBits(), 0) << i;
    }
    mark();
    check("appended");
    // Each line rewritten with a length of another prefix width; the old texts become garbage, which
    // the edits compact away. SetLineText keeps state and mark bits.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::size_t length = lengths[(i + 1 + round) % std::size(lengths)];
            std::string text(length, static_cast<char>('A' + i + round));
            if (i + 1 < expected.size())
                text += ends[i % std::size(ends)];
            ASSERT_TRUE(f.list.SetLineText(static_cast<int>(i), text));
            expected[i] = text;
        }
        check("rewritten");
    }
    // The texts move without their records' state and mark bits.
    f.list.ReverseLines(0, f.list.GetLineCount() - 2);
    std::reverse(expected.begin(), expected.end() - 1);
    ASSERT_EQ(Lines(f.list), expected);
    for (int i = 0; i + 1 < f.list.GetLineCount(); ++i) {
        EXPECT_EQ(f.list.GetLineNode(i)->GetMarkBits(), MarksOf(i)) << i;
        EXPECT_EQ(f.list.GetLineNode(i)->GetState(), states[static_cast<std::size_t>(i) % states.size()]) << i;
    }
}

TEST(Storage, SetLineTextKeepsStateAndMarksAndRecountsTheLineEnd)
{
    ListFixture f;
    Fill(f.list, {"abc\r\n", "x"});
    f.list.GetLineNode(0)->SetState(0x8);
    f.list.GetLineNode(0)->SetMarkBits(0x1);
    const std::string_view own = f.list.GetLineText(0);
    ASSERT_TRUE(f.list.SetLineText(0, own.substr(1)));  // the line's own bytes, shifted
    EXPECT_EQ(Lines(f.list), (Strings{"bc\r\n", "x"}));
    ASSERT_TRUE(f.list.SetLineText(0, "long line\n"));
    EXPECT_EQ(f.list.GetLineNode(0)->NewlineLength(), 1);
    EXPECT_EQ(f.list.GetLineNode(0)->GetState(), 0x8);
    EXPECT_EQ(f.list.GetLineNode(0)->GetMarkBits(), 0x1);
    EXPECT_FALSE(f.list.SetLineText(2, "y"));
}

TEST(Storage, ReaderPathInsertsBeforeTheEmptyLastLine)
{
    CLineList list;
    list.ReserveLines(4);
    list.ReserveText(64);
    list.InsertLineBeforeLast("one\r\n");
    list.InsertLineBeforeLast("two\r\r\n");
    EXPECT_EQ(Lines(list), (Strings{"one\r\n", "two\r\r\n", ""}));
    EXPECT_EQ(NewlineLengths(list), (std::vector<int>{2, 3, 0}));
    list.InsertLineBeforeLast("three");
    list.RemoveLastLine();  // the file ended without a line end
    EXPECT_EQ(Lines(list), (Strings{"one\r\n", "two\r\r\n", "three"}));
    EXPECT_EQ(list.GetLineNode(0)->GetState(), kLexNotComputed);
}

// A large block is made of whole 2 MiB pages: the lines after the bytes asked for go on in it up to the
// end of its last page rather than leave that end taken and unused.
TEST(Storage, ALargeBlockIsFilledToTheEndOfItsLastPage)
{
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    CLineList list;
    list.ReserveText(kHugePage + 1);
    ASSERT_EQ(list.GetStorageStats().blockCount, 1u);
    EXPECT_EQ(list.GetStorageStats().blockBytes, 2 * kHugePage);
    const std::string line = std::string(1022, 'x') + "\r\n";  // 1027 bytes with its length and zero byte
    const std::size_t stored = CLineRecord::PrefixBytes(line.size()) + line.size() + 1;
    ASSERT_EQ(stored, 1027u);
    std::size_t used = 0;
    std::size_t live = 0;
    while (used + stored <= 2 * kHugePage) {
        ASSERT_NE(list.InsertLineBeforeLast(line), nullptr);
        used += stored;
        live += line.size() + 1;
    }
    EXPECT_EQ(list.GetStorageStats().liveBytes, live);
    EXPECT_EQ(list.GetStorageStats().blockCount, 1u);
    EXPECT_EQ(list.GetLineText(list.GetLineCount() - 2), line);
}

// A large block's pages are taken a stretch ahead of the lines written into it, never the whole block
// at once: a block reserved for a whole file that is read later holds only what has been read.
TEST(Storage, ALargeBlocksPagesAreTakenOnlyAStretchAheadOfItsLines)
{
    constexpr std::size_t kReserved = std::size_t{64} << 20, kStretch = std::size_t{2} << 20;
    CLineList list;
    list.ReserveText(kReserved);
    const std::string line = std::string(1022, 'x') + "\r\n";  // 1027 bytes with its length and zero byte
    std::size_t written = 0;
    while (written < 3 * kStretch + kStretch / 2) {
        ASSERT_NE(list.InsertLineBeforeLast(line), nullptr);
        written += 1027;
    }
    ASSERT_EQ(list.GetStorageStats().blockCount, 1u);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // The block starts on a 2 MiB boundary, its first line right after that line's length.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(list.GetLineText(0).data()) & ~(kStretch - 1);
    std::vector<unsigned char> resident(kReserved / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(start), kReserved, resident.data()), 0);
    std::size_t end = 0;  // past the last page taken
    for (std::size_t i = 0; i < resident.size(); ++i)
        if (resident[i] & 1)
            end = (i + 1) * page;
    EXPECT_GE(end, written);
    EXPECT_LE(end, written + kStretch + page);
}

// A large array's pages are taken a stretch ahead of the values appended to it, as a block's are ahead
// of its lines: the records reserved for a whole file that is read later hold only what has been read.
TEST(Storage, ALargeArraysPagesAreTakenOnlyAStretchAheadOfItsValues)
{
    constexpr std::size_t kReserved = std::size_t{8} << 20, kStretch = std::size_t{2} << 20;
    GapArray<std::uint64_t> values;
    values.reserve(kReserved);  // 64 MiB
    const std::size_t count = (3 * kStretch + kStretch / 2) / sizeof(std::uint64_t);
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(i);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(&values[0]);
    ASSERT_EQ(start % kStretch, 0u);
    std::vector<unsigned char> resident(kReserved * sizeof(std::uint64_t) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(start), resident.size() * page, resident.data()), 0);
    std::size_t end = 0;  // past the last page taken
    for (std::size_t i = 0; i < resident.size(); ++i)
        if (resident[i] & 1)
            end = (i + 1) * page;
    const std::size_t written = count * sizeof(std::uint64_t);
    EXPECT_GE(end, written);
    EXPECT_LE(end, written + kStretch + page);
    EXPECT_EQ(values[count - 1], count - 1);
}

// Pages taken ahead of a writing are the whole pages within the range and no others, whichever way each
// 2 MiB of it is taken (small pages first, then a huge page while one costs less): a range that starts
// and ends inside a page leaves those pages untaken, and the memory outside it stays untouched.
TEST(Storage, PopulatedPagesAreTheWholePagesWithinTheRange)
{
    constexpr std::size_t kHuge = std::size_t{2} << 20, kMapped = 24 * kHuge;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, kMapped + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* base = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(mapped) + kHuge - 1) & ~(kHuge - 1));
    // Ranges in order along the mapping, with a gap after each: within one page, across a 2 MiB
    // boundary, and several whole 2 MiB with unaligned ends.
    const struct {
        std::size_t from, size;
    } ranges[] = {{100, 200}, {kHuge - 3 * page - 10, 6 * page}, {2 * kHuge + 7, 9 * kHuge + 5 * page},
                  {12 * kHuge, 10 * kHuge}};
    for (const auto& r : ranges)
        zk::populatePages(base + r.from, r.size);
    std::vector<unsigned char> resident(kMapped / page);
    ASSERT_EQ(mincore(base, kMapped, resident.data()), 0);
    for (std::size_t i = 0; i < resident.size(); ++i) {
        const std::size_t at = i * page;
        bool within = false;
        for (const auto& r : ranges)
            within = within || (at >= r.from && at + page <= r.from + r.size);
        ASSERT_EQ((resident[i] & 1) != 0, within) << "page at " << at;
    }
    munmap(mapped, kMapped + kHuge);
}

TEST(InvariantsDeathTest, AnEditThatLeavesAFaultStopsTheRunSayingWhatBroke)
{
    if (!zk::kAssertsOn)
        GTEST_SKIP() << "the checks are left out where NDEBUG is set";
    ListFixture f;
    Fill(f.list, {"ab\n", "cd"});
    f.list.CheckInvariants();
    f.list.CheckLineEnds();
    // A mark past the last line: only a faulty caller can put it there, and the next edit stops.
    f.list.SetMark(3, {5, 0});
    TextPos at{0, 0};
    EXPECT_DEATH(f.list.InsertText(&at, "x"), "check failed: .*mark 3 is at line 5 offset 0 of 2 lines");
    f.list.SetMark(3, {-1, 0});
    // A reorder that moves the last line's text (without a line end) before another line.
    ASSERT_TRUE(f.list.InsertText(&at, "x"));
    f.list.ReverseLines(0, 1);
    f.list.CheckInvariants();
    EXPECT_DEATH(f.list.CheckLineEnds(), "check failed: .*line 0 of 2 has a line end of 0 bytes");
}

TEST(Storage, TakeLinesFromMovesTheTextAndResetsTheSource)
{
    ListFixture f;
    f.list.SetMark(1, {0, 0});
    CLineList source;
    Fill(source, {"a\n", "b"});
    f.list.TakeLinesFrom(source);
    EXPECT_EQ(Lines(f.list), (Strings{"a\n", "b"}));
    EXPECT_EQ(Lines(source), (Strings{""}));
    EXPECT_EQ(f.list.GetMark(1), (TextPos{0, 0}));
}

TEST(EndWithoutNewline, StopsBeforeTrailingCrAndLf)
{
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"abc\r\n", 3}, {"abc\r\r\n", 3}, {"abc", 3}, {"\r\n", 0}, {"", 0}, {"a\rb\n", 3}};
    for (const auto& [text, length] : cases)
        EXPECT_EQ(EndWithoutNewline(text), text.data() + length) << testing::PrintToString(std::string(text));
}

TEST(MarkBits, AndMarkBitsMasksEveryLine)
{
    CLineList list;
    Fill(list, {"a\n", "b"});
    list.GetLineNode(0)->SetMarkBits(0x5b);
    list.GetLineNode(1)->SetMarkBits(0x41);
    list.AndMarkBits(kMarkBitSearchMatch);
    EXPECT_EQ(list.GetLineNode(0)->GetMarkBits(), 0x1);
    EXPECT_EQ(list.GetLineNode(1)->GetMarkBits(), 0x1);
}

}  // namespace

// InsertLines against the joined path it stands for: InsertText of the lines joined, then each line
// between the first and the last set back to its own text. Same lines, line ends, states, mark bits,
// marks and end position, for LF and CR LF documents, at a line start, inside a line and at the end.
TEST(InsertLines, GivesTheSameTextAsTheJoinedInsertion)
{
    const std::vector<Strings> sources = {
        {"one"},
        {"a\r\n", ""},
        {"a\r\n", "b\n", "c\r", "d\r\r\n", "tail"},
        {"\n", "\r\n", "\n", ""},
        {"x\r", "y\n", ""},
        {"\x82\xa0\r\n", "\x83\x5c\n", "end"},
        {"a\r", "\r", "b"},  // two lone CRs stay two breaks
        {"a\r", "\r", "\r", ""},
    };
    const TextPos places[] = {{0, 0}, {1, 2}, {2, 3}, {9, 0}};
    for (std::uint8_t code : {kNewlineCrLf, kNewlineLf}) {
        for (const Strings& source : sources) {
            for (const TextPos place : places) {
                ListFixture fast, slow;
                for (ListFixture* f : {&fast, &slow}) {
                    f->owner.newlineCode = code;
                    Fill(f->list, {"zero\r\n", "first\n", "last"});
                    f->list.SetMark(1, {2, 4});
                    f->list.SetMark(2, {1, 1});
                    f->list.GetLineNode(1)->SetMarkBits(0x10);
                }
                CLineList read;
                read.RemoveAll();
                for (const std::string& line : source)
                    read.AppendLine(line);
                read.GetLineNode(0)->SetMarkBits(0x40);
                TextPos fastPos = place, slowPos = place;
                ASSERT_TRUE(fast.list.InsertLines(&fastPos, read));
                std::string joined;
                for (const std::string& line : source)
                    joined += line;
                const TextPos start = slowPos;
                ASSERT_TRUE(slow.list.InsertText(&slowPos, joined));
                const int first = std::min(start.line, 2);
                for (std::size_t i = 1; i + 1 < source.size(); ++i)
                    slow.list.SetLineText(first + static_cast<int>(i), source[i]);
                const std::string where = testing::PrintToString(source) + " at " + std::to_string(place.line) +
                                          "," + std::to_string(place.offset) + " code " + std::to_string(code);
                EXPECT_EQ(Lines(fast.list), Lines(slow.list)) << where;
                EXPECT_EQ(NewlineLengths(fast.list), NewlineLengths(slow.list)) << where;
                EXPECT_EQ(fastPos, slowPos) << where;
                for (int m = 0; m < CLineList::kMarkCount; ++m)
                    EXPECT_EQ(fast.list.GetMark(m), slow.list.GetMark(m)) << where << " mark " << m;
                for (int i = 0; i < fast.list.GetLineCount(); ++i) {
                    EXPECT_EQ(fast.list.GetLineNode(i)->GetMarkBits(), slow.list.GetLineNode(i)->GetMarkBits()) << where;
                    EXPECT_EQ(fast.list.GetLineNode(i)->GetState(), slow.list.GetLineNode(i)->GetState()) << where;
                }
                EXPECT_TRUE(AllViewsZeroTerminated(fast.list)) << where;
                // The taken bytes stay counted: a later edit that compacts keeps every line.
                const Strings before = Lines(fast.list);
                fast.list.SetLineText(0, std::string(70000, 'x') + "\n");
                fast.list.SetLineText(0, before[0]);
                EXPECT_EQ(fast.list.GetStorageStats().garbageBytes, 0u) << where;
                EXPECT_EQ(Lines(fast.list), before) << where;
                EXPECT_EQ(read.GetLineCount(), 1) << where;  // the source was emptied
            }
        }
    }
}

// Lines that would not split again as they were read are refused and left as they were, so that the
// caller takes the joined path.
TEST(InsertLines, RefusesLinesThatWouldSplitDifferentlyAndChangesNothing)
{
    const std::vector<Strings> sources = {
        {"a\r", "\n", ""},        // a lone CR and a line of LF join into one CR LF
        {"a\r", "\r\n", "b"},     // ... and into CR CR LF
        {"a\r", "\r", "\n"},      // ... and so do a lone CR, a line of CR and one of LF
        {"a\n\r", "b"},           // two breaks at one line's end
        {"a\rb\n", "c"},          // a break inside a line
        {"a\n", "b\n"},           // a break on the last line
    };
    for (const Strings& source : sources) {
        ListFixture f;
        Fill(f.list, {"zero\r\n", "last"});
        CLineList read;
        read.RemoveAll();
        for (const std::string& line : source)
            read.AppendLine(line);
        const Strings readBefore = Lines(read);
        TextPos pos{1, 2};
        EXPECT_FALSE(f.list.InsertLines(&pos, read)) << testing::PrintToString(source);
        EXPECT_EQ(Lines(f.list), (Strings{"zero\r\n", "last"}));
        EXPECT_EQ(Lines(read), readBefore);
        EXPECT_EQ(pos, (TextPos{1, 2}));
    }
}

// The whole text exchanged for other lines leaves what deleting it and inserting those lines leaves
// (lines, line ends, states, mark bits, marks and the marks recorded as unset), for lines that split as
// their joined text; exchanged back, every line is as it was, its own line end and mark bits included.
namespace {

// The bytes a list holding these lines counts as live: each line's with its zero byte, an empty line
// none.
std::size_t LiveBytesOf(const Strings& lines)
{
    std::size_t live = 0;
    for (const std::string& line : lines)
        live += line.empty() ? 0 : line.size() + 1;
    return live;
}

}  // namespace

TEST(ExchangeAllLines, ReplacesTheWholeTextAndExchangingBackRestoresItExactly)
{
    const std::vector<Strings> sources = {
        {""},
        {"one"},
        {"a\r\n", ""},
        {"a\r\n", "b\n", "c\r", "d\r\r\n", "tail"},
        {"x\r\n", "\r", "\r", "y"},
        {"a\n", "b\r\n", "c"},
    };
    const Strings before = {"zero\r\n", "first\n", "second\r", "last"};
    for (std::uint8_t code : {kNewlineCrLf, kNewlineLf}) {
        for (const Strings& source : sources) {
            const std::string where = testing::PrintToString(source) + " code " + std::to_string(code);
            ListFixture fast, slow;
            for (ListFixture* f : {&fast, &slow}) {
                f->owner.newlineCode = code;
                f->list.RemoveAll();
                for (const std::string& line : before)
                    f->list.AppendLine(line);
                f->list.SetMark(0, {1, 2});  // the previous context stays where it was
                f->list.SetMark(1, {1, 2});  // swallowed: unset and recorded
                f->list.SetMark(2, {3, 4});  // at the text's end: follows it
                f->list.GetLineNode(1)->SetMarkBits(0x10);
                f->list.GetLineNode(3)->SetMarkBits(0x40);
                for (int i = 0; i < f->list.GetLineCount(); ++i)
                    f->list.GetLineNode(i)->SetState(7);
            }
            auto fill = [&](CLineList& list) {
                list.RemoveAll();
                for (const std::string& line : source)
                    list.AppendLine(line);
            };
            CLineList taken, read;
            fill(taken);
            fill(read);
            // Insertion gives the first line the document's line end: only lines whose first one has
            // it already (or that are one line) are taken whole. A first line ending in CR LF does not
            // have an LF document's line end, though it ends with LF.
            const std::string& first = source[0];
            const std::string firstEnd = first.substr(first.find_last_not_of("\r\n") + 1);
            const bool takes = fast.list.CanTakeAllLinesOf(taken);
            ASSERT_EQ(takes, source.size() < 2 || firstEnd == NewlineBytesOf(code)) << where;
            if (!takes)
                continue;
            const int generation = fast.owner.generation;
            fast.list.ExchangeAllLines(taken);
            EXPECT_NE(fast.owner.generation, generation) << where;
            ASSERT_TRUE(slow.list.DeleteText({0, 0}, {3, 4}, nullptr));
            TextPos slowEnd{0, 0};
            ASSERT_TRUE(slow.list.InsertLines(&slowEnd, read));
            EXPECT_EQ(Lines(fast.list), Lines(slow.list)) << where;
            EXPECT_EQ(NewlineLengths(fast.list), NewlineLengths(slow.list)) << where;
            for (int m = 0; m < CLineList::kMarkCount; ++m)
                EXPECT_EQ(fast.list.GetMark(m), slow.list.GetMark(m)) << where << " mark " << m;
            EXPECT_EQ(fast.undo.cleared, slow.undo.cleared) << where;
            for (int i = 0; i < fast.list.GetLineCount(); ++i) {
                EXPECT_EQ(fast.list.GetLineNode(i)->GetMarkBits(), slow.list.GetLineNode(i)->GetMarkBits()) << where;
                EXPECT_EQ(fast.list.GetLineNode(i)->GetState(), slow.list.GetLineNode(i)->GetState()) << where;
            }
            EXPECT_TRUE(AllViewsZeroTerminated(fast.list)) << where;
            EXPECT_EQ(fast.list.GetStorageStats().liveBytes, LiveBytesOf(Lines(fast.list))) << where;
            // The old lines are the other list's now, as they were, and so are their bytes.
            EXPECT_EQ(Lines(taken), before) << where;
            EXPECT_EQ(taken.GetStorageStats().liveBytes, LiveBytesOf(before)) << where;
            EXPECT_EQ(taken.GetLineNode(1)->GetMarkBits(), 0x10) << where;

            fast.list.ExchangeAllLines(taken);
            EXPECT_EQ(Lines(fast.list), before) << where;
            EXPECT_EQ(NewlineLengths(fast.list), (std::vector<int>{2, 1, 1, 0})) << where;
            EXPECT_EQ(fast.list.GetLineNode(1)->GetMarkBits(), 0x10) << where;
            EXPECT_EQ(fast.list.GetLineNode(3)->GetMarkBits(), 0x40) << where;
            EXPECT_EQ(fast.list.GetLineNode(0)->GetState(), kLexNotComputed) << where;
            EXPECT_EQ(fast.list.GetMark(2), (TextPos{3, 4})) << where;
            EXPECT_EQ(Lines(taken), source) << where;
            // Each list counts the bytes it holds, and a compacting edit keeps every line.
            for (CLineList* list : {&fast.list, &taken}) {
                const Strings held = Lines(*list);
                EXPECT_EQ(list->GetStorageStats().liveBytes, LiveBytesOf(held)) << where;
                list->SetLineText(0, std::string(70000, 'x') + "\n");
                list->SetLineText(0, held[0]);
                EXPECT_EQ(list->GetStorageStats().garbageBytes, 0u) << where;
                EXPECT_EQ(Lines(*list), held) << where;
            }
        }
    }
}
