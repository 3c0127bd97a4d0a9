// The undo history replayed on a real line list: long edit sessions undone and redone byte for byte,
// the saved state, typing merges, trimming, the caret and range each record reports, and vi marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/base/document.h"
#include "zuka/document/undo.h"
#include "zuka/document/undo_records.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/line_list.h"
#include "zuka/text/line_list_owner.h"
#include "zuka/text/sjis.h"

namespace {

// Stands in on both sides: the undo manager is given it as the document with the modified flag,
// the line list as its owner. Its newline code decides the line end that an inserted "\n" gets, so
// with the CR LF default the tests type "\n" and expect "\r\n" in the text.
class TestDoc final : public CDocument, public CLineListOwner {
public:
    std::uint8_t newlineCode = kNewlineCrLf;

    std::uint8_t GetNewlineCode() const override { return newlineCode; }
    void BumpEditGeneration() override {}
    const CTextTypeRules* GetTypeRules() const override { return nullptr; }
};

// Converts nothing and only notes the codes it is called with, so a test can tell which conversion
// an undo or redo asked for and in what order.
class RecordingConversion final : public CCharCodeConversion {
public:
    std::vector<std::uint32_t> codes;
    void ConvertCharCode(std::uint32_t code) override { codes.push_back(code); }
};

// What one undo or redo step handed back. insertOrReplace is filled by DoRedo alone and stays 0
// after DoUndo.
struct Report {
    TextPos caret, start, end;
    std::uint32_t fullRedraw = 0, selfUpdating = 0, insertOrReplace = 0;
    bool modified = false;
};

// A document with its line list and undo history, and the edits a view makes: each changes the text,
// hands its record to the manager and marks the document modified; undo and redo set the modified
// flag from what the manager returns.
class UndoTest : public ::testing::Test {
public:
    UndoTest()
    {
        lines.SetOwner(&doc);
        // The line list tells the manager about marks that an edit clears. This link is what lets
        // a swallowed mark come back with an undo, and it is also why a group can be open after an
        // edit that began none.
        lines.SetUndoRecorder(&undo);
        doc.SetModifiedFlag(FALSE);
    }

    // Splits after each LF and leaves any CR bytes in front of it in the line, so "a\r\r\nb" gives
    // a first line with a three-byte line end. The piece after the last LF is appended even when
    // empty: "a\n" gives two lines and "" gives one. The history is emptied after the lines are
    // in, so a test starts with no records and an unmodified document.
    void Load(std::string_view text)
    {
        lines.RemoveAll();
        std::size_t start = 0;
        while (true) {
            const std::size_t lf = text.find('\n', start);
            if (lf == std::string_view::npos) {
                lines.AppendLine(text.substr(start));
                break;
            }
            lines.AppendLine(text.substr(start, lf + 1 - start));
            start = lf + 1;
        }
        undo.TruncateAt(0);
        doc.SetModifiedFlag(FALSE);
    }

    std::string Text() const
    {
        std::string out;
        // INT_MAX as the end line asks for everything up to the end of the text without looking up
        // the last line first.
        lines.GetText({0, 0}, {INT_MAX, 0}, &out, true);
        return out;
    }

    // Runs an edit the way the view does: a group the line list opened for cleared marks is closed
    // again when the edit opened none itself. `change` tells whether it changed anything.
    void Edit(const std::function<bool()>& change)
    {
        // Must be read before the change runs. If the change clears a mark, the line list opens a
        // group, and the record the change then adds lands in that same group, so text and mark
        // undo as one step. A group that was open beforehand belongs to the caller and is left
        // open.
        const bool wasOpen = undo.GetOpenGroup() != nullptr;
        const bool changed = change();
        if (!wasOpen && undo.GetOpenGroup() != nullptr)
            undo.EndUndoGroup();
        // An edit that changed nothing, such as a left shift of lines without indent, neither
        // marks the document modified nor reaches afterEdit.
        if (!changed)
            return;
        doc.SetModifiedFlag(TRUE);
        if (undo.GetOpenGroup() == nullptr)
            AfterTopLevelEdit();
    }

    // Called after every edit that is not part of an open group.
    void AfterTopLevelEdit()
    {
        if (afterEdit)
            afterEdit();
    }

    TextPos Insert(TextPos at, std::string_view text)
    {
        TextPos end = at;
        Edit([&] {
            // InsertText moves `end` from the insertion point to the end of the new text, while
            // `at` stays behind as the start. The record needs both: inserting "xy\nz" at {0, 1}
            // leaves `end` at {1, 1}.
            EXPECT_TRUE(lines.InsertText(&end, text));
            undo.AddUndo(std::make_unique<CUndoInsert>(0, at, end));
            return true;
        });
        return end;
    }

    void Delete(TextPos start, TextPos end, std::uint16_t flags = 0)
    {
        Edit([&] {
            std::string removed;
            // The deleted bytes have to be caught here, since after the call only the record can
            // give them back on undo.
            EXPECT_TRUE(lines.DeleteText(start, end, &removed));
            undo.AddUndo(std::make_unique<CUndoDelete>(flags, start, end, removed));
            return true;
        });
    }

    TextPos Replace(TextPos start, TextPos end, std::string_view text)
    {
        TextPos newEnd;
        Edit([&] {
            std::string removed;
            // The record needs three positions: start and end bound the old text, newEnd bounds
            // the new. Replacing {0, 1} to {0, 3} by four bytes gives a newEnd of {0, 5}, the
            // range an undo has to take out again.
            EXPECT_TRUE(lines.ReplaceText(start, end, &newEnd, text, &removed));
            undo.AddUndo(std::make_unique<CUndoReplace>(0, start, end, newEnd, removed));
            return true;
        });
        return newEnd;
    }

    // The whole text exchanged for these lines, as the view's whole-text replacement does it: the
    // record keeps the old lines themselves.
    void ReplaceAll(std::initializer_list<std::string_view> newLines)
    {
        Edit([&] {
            auto held = std::make_unique<CLineList>();
            held->RemoveAll();
            for (std::string_view line : newLines)
                held->AppendLine(line);
            EXPECT_TRUE(lines.CanTakeAllLinesOf(*held));
            // Taken before the exchange, because afterwards EndOfText measures the new text. The
            // exchange swaps the contents of the two lists, so `held` goes in with the new lines
            // and comes out with the old ones, which the record then owns.
            const TextPos oldEnd = EndOfText();
            lines.ExchangeAllLines(*held);
            undo.AddUndo(std::make_unique<CUndoReplaceAll>(0, oldEnd, EndOfText(), std::move(held)));
            return true;
        });
    }

    TextPos EndOfText() const
    {
        const int last = lines.GetLineCount() - 1;
        return {last, static_cast<int>(lines.GetLineNode(last)->Length())};
    }

    // The two directions need different records. A right shift can be reversed from its line range
    // and width, so it gets an empty ShiftRecord; a left shift may take less than the full width
    // from a line, so ShiftLeft fills in a record that the undo depends on. When no line changed,
    // no record is added.
    void Shift(bool left, int first, int last, std::uint8_t width)
    {
        Edit([&] {
            if (left) {
                ShiftRecord record;
                bool changed = false;
                lines.ShiftLeft(first, last, width, &record, &changed);
                if (changed)
                    undo.AddUndo(std::make_unique<CUndoShift>(true, first, last, width, std::move(record)));
                return changed;
            }
            if (lines.ShiftRight(first, last, width, nullptr) == 0)
                return false;
            undo.AddUndo(std::make_unique<CUndoShift>(false, first, last, width, ShiftRecord{}));
            return true;
        });
    }

    // Undo's return value is the modified state after the step: false exactly when the history is
    // back at the save point. It goes straight into the document's flag, as it does in DoRedo.
    Report DoUndo()
    {
        Report r;
        r.modified = undo.Undo(&lines, &r.caret, &r.start, &r.end, &r.fullRedraw, &r.selfUpdating);
        doc.SetModifiedFlag(r.modified);
        return r;
    }

    Report DoRedo()
    {
        Report r;
        r.modified = undo.Redo(&lines, &r.caret, &r.start, &r.end, &r.fullRedraw, &r.selfUpdating, &r.insertOrReplace);
        doc.SetModifiedFlag(r.modified);
        return r;
    }

    // Both calls are needed: the first tells the history which state counts as saved, the second
    // clears the flag that later undo and redo steps set from it.
    void Save()
    {
        undo.MarkSavePoint();
        doc.SetModifiedFlag(FALSE);
    }

    TestDoc doc;
    CAppOptions options;
    bool autoIndentRemoval = false;
    std::function<void()> afterEdit;
    CLineList lines;
    // The manager gets pointers, so a test can change an option or autoIndentRemoval between two
    // edits and the next record is handled accordingly. The objects pointed to are declared above
    // it and therefore exist before it and outlive it.
    CUndoManager undo{&doc, &options, &autoIndentRemoval};
};

// ---- A long scripted session ----

const char kSessionText[] =
    "int main()\r\n"
    "{\r\n"
    "    \x82\xa0\x82\xa2\x82\xa4 = 1;\r\n" /* あいう */
    "\treturn 0;\r\n"
    "}\r\n"
    "\r\n"
    "// \x8a\xbf\x8e\x9a\x82\xc6\x83\x4a\x83\x69 end\r\n" /* 漢字とカナ */
    "last line";

// Makes random edits through the fixture's helpers, so each goes through Edit and leaves a record
// as a view's edit would. The choices come from one seeded generator, which lets a failing seed be
// run again. That holds within one build setup only: C++ does not fix how std::shuffle draws its
// numbers, nor the order in which arguments such as AnyPos() and AnyText() are evaluated.
class Session {
public:
    explicit Session(UndoTest& t, std::uint32_t seed) : m_t(t), m_rng(seed) {}

    // Gives 0 to bound - 1. A bound of 0 or less gives 0 and draws no number, which also avoids a
    // modulo by zero.
    int Next(int bound) { return bound <= 0 ? 0 : static_cast<int>(m_rng() % static_cast<std::uint32_t>(bound)); }

    // Offsets count bytes and stop before the line end; the offset equal to the length, just in
    // front of the line end, can come up too. A position may fall between the two bytes of a
    // double-byte character.
    TextPos AnyPos()
    {
        const int line = Next(m_t.lines.GetLineCount());
        const int length = static_cast<int>(m_t.lines.GetLineNode(line)->TextWithoutNewline().size());
        return {line, Next(length + 1)};
    }

    // In one case of three the other end is anywhere in the text; otherwise it lies 0 to 5 bytes
    // to the right on the same line, which keeps most ranges short. That short form can overshoot,
    // so the end is cut back: from offset 8 in a line of 10 bytes, 8 + 5 = 13 becomes 10.
    std::pair<TextPos, TextPos> AnyRange()
    {
        TextPos a = AnyPos();
        TextPos b = Next(3) == 0 ? AnyPos() : TextPos{a.line, a.offset + Next(6)};
        if (b < a)
            std::swap(a, b);
        const int length = static_cast<int>(m_t.lines.GetLineNode(b.line)->TextWithoutNewline().size());
        b.offset = std::min(b.offset, length);
        return {a, b};
    }

    std::string AnyText()
    {
        static const char* const pieces[] = {
            "x", "abc", "\x82\xa9" /* か */, "\n", "foo\nbar", "\n\n", "\x93\xfa\x96\x7b\x8c\xea\n" /* 日本語 */,
            "  indented\n\tmore", " ",
        };
        std::string text;
        for (int i = Next(3) + 1; i > 0; --i)
            text += pieces[Next(static_cast<int>(std::size(pieces)))];
        return text;
    }

    // Lines first..last that all keep their line ends under reordering: the last line of the text is
    // given one first, in one group with the reordering, as the sorting commands do.
    void Reorder()
    {
        // An empty last line has no line end to move with it: it stays out of the range.
        const int count = m_t.lines.GetLineCount();
        const int lastMovable = m_t.lines.GetLineNode(count - 1)->Length() == 0 ? count - 2 : count - 1;
        const int first = Next(count);
        const int last = std::min(lastMovable, first + Next(5));
        // Happens when `first` hit the empty last line, which is outside the movable range.
        if (last < first)
            return;
        // The text's last line has no line end. Moved upward as it is, it would run into the line
        // after it, so it gets a line break first, which leaves a new empty last line behind. The
        // group makes the break and the reordering one undo step.
        const bool needsBreak = last == m_t.lines.GetLineCount() - 1 && m_t.lines.GetLineNode(last)->Length() != 0;
        if (needsBreak) {
            m_t.undo.BeginUndoGroup(0);
            m_t.Insert({last, static_cast<int>(m_t.lines.GetLineNode(last)->Length())}, "\n");
        }
        const int n = last - first + 1;
        std::vector<std::uint32_t> table(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            table[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(first + i);
        m_t.Edit([&] {
            switch (Next(3)) {
            case 0:
                m_t.lines.ReverseLines(first, last);
                m_t.undo.AddUndo(std::make_unique<CUndoReverse>(first, last));
                break;
            case 1:
                std::shuffle(table.begin(), table.end(), m_rng);
                EXPECT_TRUE(m_t.lines.PermuteLines(first, last, table, false));
                m_t.undo.AddUndo(std::make_unique<CUndoSort>(first, last, table));
                break;
            default: {
                // Two blocks swapped: the second half first.
                const std::uint32_t half = static_cast<std::uint32_t>(n / 2);
                // Each block is a first line and a line count. With first = 3 and n = 5, half is 2
                // and the blocks are {5, 3} and {3, 2}. A range of one line gives half = 0, and
                // the empty block is left out.
                std::vector<LineBlock> blocks;
                if (n - static_cast<int>(half) > 0)
                    blocks.push_back({static_cast<std::uint32_t>(first) + half, static_cast<std::uint32_t>(n) - half});
                if (half > 0)
                    blocks.push_back({static_cast<std::uint32_t>(first), half});
                EXPECT_TRUE(m_t.lines.PermuteBlocks(first, last, blocks, false));
                m_t.undo.AddUndo(std::make_unique<CUndoBlockSort>(first, last, blocks));
                break;
            }
            }
            return true;
        });
        if (needsBreak) {
            m_t.undo.EndUndoGroup();
            // Edit skips this call while a group is open, so after EndUndoGroup it has to be made
            // by hand, or the session's snapshots would miss the reordering.
            m_t.AfterTopLevelEdit();
        }
    }

    // Picks one of ten cases, with typing and the deletion across lines each taking two of them.
    // Setting a mark leaves no record and does not go through Edit; its effect shows when a later
    // edit, undo or redo removes the text around it.
    void OneEdit()
    {
        switch (Next(10)) {
        case 0:
        case 1: {  // typing, one character at a time
            TextPos at = AnyPos();
            for (int i = Next(6) + 1; i > 0; --i)
                at = m_t.Insert(at, Next(3) == 0 ? "\x82\xa8" /* お */ : "q");
            break;
        }
        case 2:
            m_t.Insert(AnyPos(), AnyText());
            break;
        case 3: {
            const auto [a, b] = AnyRange();
            m_t.Delete(a, b, Next(2) == 0 ? 0 : kUndoCaretAtStart);
            break;
        }
        case 4: {
            const auto [a, b] = AnyRange();
            m_t.Replace(a, b, Next(4) == 0 ? std::string() : AnyText());
            break;
        }
        case 5: {
            const int first = Next(m_t.lines.GetLineCount());
            m_t.Shift(Next(2) == 0, first, first + Next(4), Next(2) == 0 ? kShiftWidthTab : 8);
            break;
        }
        case 6:
            Reorder();
            break;
        case 7: {  // a command of several edits
            // Runs 0 to 3 edits, any of which may be a group again. The recursion dies out, since
            // a group holds 1.5 edits on average and one edit in ten is a group, giving 0.15 inner
            // groups for each. With 0 edits the group is empty and must vanish without a record.
            m_t.undo.BeginUndoGroup(0);
            for (int i = Next(4); i > 0; --i)
                OneEdit();
            m_t.undo.EndUndoGroup();
            m_t.AfterTopLevelEdit();
            break;
        }
        case 8: {  // a mark that later deletions may swallow
            m_t.lines.SetMark(1 + Next(26), AnyPos());
            break;
        }
        default: {  // a deletion across lines
            const TextPos a = AnyPos();
            const int endLine = std::min(m_t.lines.GetLineCount() - 1, a.line + 1 + Next(2));
            m_t.Delete(a, {endLine, Next(3)});
            break;
        }
        }
    }

private:
    UndoTest& m_t;
    std::mt19937 m_rng;
};

// Runs six sessions of up to 400 steps, three seeds with and without merging. The text is compared
// with a snapshot after every step, then the whole history is walked to its end, back to the start
// and to the end again.
TEST_F(UndoTest, LongSessionUndoesToTheOriginalBytesAndRedoesToTheFinalOnes)
{
    for (const std::uint32_t seed : {1u, 7u, 2024u}) {
        for (const bool merging : {false, true}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " merging " << merging);
            options.editOptions = merging ? kEditOptionMergeTyping : 0;
            Load(kSessionText);
            // A line of -1 stands for an unset mark. Clearing them all keeps marks of the previous
            // session from being swallowed, and so recorded, in this one.
            for (int i = 0; i < CLineList::kMarkCount; ++i)
                lines.SetMark(i, {-1, 0});
            Session session(*this, seed);
            // snapshots[d]: the text with d records done.
            std::vector<std::string> snapshots{Text()};
            std::string savedText = Text();
            int savedDone = 0;  // -1 once the saved state cannot be reached
            int doneAtLast = 0;  // the history as the last step left it
            int recordsAtLast = 0;
            // An ASSERT in a lambda leaves only the lambda, not the test, which is why the loops
            // look at HasFatalFailure themselves. At the end it stores the current counts, from
            // which afterEdit later tells whether an edit happened and where it started.
            auto check = [&](const char* what, int step) {
                // One kind of line end throughout, none after the last line.
                for (int i = 0; i < lines.GetLineCount(); ++i) {
                    const int expected = i + 1 < lines.GetLineCount() ? 2 : 0;
                    ASSERT_EQ(lines.GetLineNode(i)->NewlineLength(), expected) << what << " " << step << " line " << i;
                }
                ASSERT_LT(undo.GetDoneCount(), static_cast<int>(snapshots.size())) << what << " " << step;
                ASSERT_EQ(Text(), snapshots[static_cast<std::size_t>(undo.GetDoneCount())]) << what << " " << step;
                // The saved state is checked from both sides: an unmodified document must hold the
                // saved text, and a history standing at the saved count must report the document
                // as unmodified.
                if (!doc.IsModified()) {
                    ASSERT_EQ(Text(), savedText) << what << " " << step;
                }
                if (undo.GetDoneCount() == savedDone) {
                    ASSERT_FALSE(doc.IsModified()) << what << " " << step;
                }
                doneAtLast = undo.GetDoneCount();
                recordsAtLast = undo.GetRecordCount();
            };
            afterEdit = [&] {
                // Both counts and the text are compared, because none is enough alone. Merged
                // typing changes the text but may leave both counts as they were, and an edit can
                // drop undone records while the text stays the same.
                if (undo.GetDoneCount() == doneAtLast && undo.GetRecordCount() == recordsAtLast &&
                    Text() == snapshots[static_cast<std::size_t>(doneAtLast)])
                    return;
                // A new edit: what was undone is gone, and so is a saved state inside it.
                if (savedDone > doneAtLast)
                    savedDone = -1;
                snapshots.resize(static_cast<std::size_t>(undo.GetDoneCount()) + 1);
                snapshots.back() = Text();
                check("edit", 0);
            };
            for (int step = 0; step < 400; ++step) {
                const int roll = session.Next(20);
                // One roll in twenty each goes to undo, redo and save. An undo or redo roll with
                // nothing to undo or redo falls through to an ordinary edit.
                if (roll == 0 && undo.CanUndo()) {
                    for (int k = session.Next(4) + 1; k > 0 && undo.CanUndo(); --k) {
                        DoUndo();
                        check("undo", step);
                    }
                    if (HasFatalFailure())
                        break;
                    continue;
                }
                if (roll == 1 && undo.CanRedo()) {
                    DoRedo();
                    check("redo", step);
                    continue;
                }
                if (roll == 2) {
                    Save();
                    savedText = Text();
                    savedDone = undo.GetDoneCount();
                    continue;
                }
                session.OneEdit();
                check("after edit", step);
                if (HasFatalFailure() || HasNonfatalFailure())
                    break;
            }
            ASSERT_EQ(undo.GetState(), CUndoManager::kIdle);
            // Undoing does not shorten the snapshots, so the last one is the text with every
            // record done, even if the session ended partway back. Redoing to the end must arrive
            // at it.
            const std::string finalText = snapshots.back();
            while (undo.CanRedo()) {
                DoRedo();
                check("redo to the end", 0);
            }
            const std::string latest = Text();
            while (undo.CanUndo()) {
                DoUndo();
                check("undo to the start", 0);
            }
            EXPECT_EQ(undo.GetDoneCount(), 0);
            EXPECT_EQ(Text(), kSessionText);
            while (undo.CanRedo()) {
                DoRedo();
                check("redo again", 0);
            }
            EXPECT_EQ(Text(), latest);
            EXPECT_EQ(Text(), finalText);
            // The lambda refers to locals of this loop pass and must not stay behind once they are
            // gone; the next Load and session would otherwise run with it.
            afterEdit = nullptr;
            if (HasFailure())
                return;
        }
    }
}

// ---- Merging typing ----

TEST_F(UndoTest, TypingMergesIntoOneRecordOnlyWithTheOption)
{
    struct Case {
        std::uint32_t editOptions;
        bool autoIndentMark;
        int records;
    };
    // The third case has the merging option off but the automatic indent mark set, and that alone
    // makes the insertions merge. Each insertion starts where the last one ended: {0, 1}, {0, 2},
    // then {0, 4} after the double-byte character.
    const Case cases[] = {{0, false, 3}, {kEditOptionMergeTyping, false, 1}, {0, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        Load("ab\r\ncd");
        options.editOptions = c.editOptions;
        autoIndentRemoval = c.autoIndentMark;
        TextPos at{0, 1};
        for (const char* ch : {"x", "\x82\xa0" /* あ */, "\n"})
            at = Insert(at, ch);
        EXPECT_EQ(undo.GetRecordCount(), c.records);
        EXPECT_EQ(Text(), "ax\x82\xa0\r\nb\r\ncd");
        while (undo.CanUndo())
            DoUndo();
        EXPECT_EQ(Text(), "ab\r\ncd");
    }
}

TEST_F(UndoTest, OnlyAdjacentInsertionsMerge)
{
    options.editOptions = kEditOptionMergeTyping;
    Load("abcdef");
    // Ends at {0, 2}, so the next insertion at {0, 4} does not touch it and becomes a record of
    // its own.
    Insert({0, 1}, "x");
    Insert({0, 4}, "y");  // not where the last one ended
    Delete({0, 0}, {0, 1});
    Insert({0, 0}, "z");  // after a deletion: the last record is no insertion
    EXPECT_EQ(undo.GetRecordCount(), 4);
}

TEST_F(UndoTest, TypingAfterASaveStartsANewRecord)
{
    options.editOptions = kEditOptionMergeTyping;
    Load("ab");
    const TextPos at = Insert({0, 2}, "c");
    Save();
    Insert(at, "d");
    // Merging "d" into the record of "c" would leave no step between them, and the saved text
    // "abc" could not be reached by undo.
    EXPECT_EQ(undo.GetRecordCount(), 2);
    EXPECT_FALSE(DoUndo().modified);
    EXPECT_EQ(Text(), "abc");
}

// ---- The saved state ----

TEST_F(UndoTest, UndoAndRedoBackToTheSavePointClearTheModifiedState)
{
    Load("one");
    Insert({0, 3}, " two");
    Save();
    Insert({0, 7}, " three");
    EXPECT_FALSE(DoUndo().modified);  // save, type, undo
    EXPECT_TRUE(DoUndo().modified);   // before the save
    EXPECT_FALSE(DoRedo().modified);  // save, undo, redo
    EXPECT_TRUE(DoRedo().modified);
    EXPECT_EQ(Text(), "one two three");
}

TEST_F(UndoTest, AnEditAfterUndoingPastTheSavePointMakesItUnreachable)
{
    Load("one");
    Insert({0, 3}, " two");
    Save();
    DoUndo();
    // Takes the place of the undone " two", so one record is done again, as at the save. The count
    // matches but the text does not, and both remaining states must report modified.
    Insert({0, 3}, " 2");
    EXPECT_TRUE(DoUndo().modified);
    EXPECT_EQ(Text(), "one");
    EXPECT_TRUE(DoRedo().modified);
    EXPECT_FALSE(undo.CanRedo());
}

TEST_F(UndoTest, SavingWithNothingDoneMakesTheFirstRedoneRecordTheWayBack)
{
    Load("abc");
    Insert({0, 3}, "d");
    DoUndo();
    // The save point now lies before the first record, with nothing done, so redoing leaves it and
    // undoing returns to it.
    Save();
    EXPECT_TRUE(DoRedo().modified);
    EXPECT_FALSE(DoUndo().modified);
}

TEST_F(UndoTest, AMarkClearedWhileUndoingKeepsTheSavePointOfItsRecord)
{
    Load("abc");
    Insert({0, 3}, "def");
    lines.SetMark(1, {0, 4});
    Save();
    // Undoing the insertion clears the mark inside it; the record is wrapped into a group.
    EXPECT_TRUE(DoUndo().modified);
    EXPECT_EQ(lines.GetMark(1).line, -1);
    // The insertion was the record standing at the save point. When the undo wraps it into a group
    // with the cleared mark, the group has to take over that role, or this redo would report
    // modified.
    EXPECT_FALSE(DoRedo().modified);
    EXPECT_EQ(lines.GetMark(1), (TextPos{0, 4}));
    EXPECT_TRUE(undo.GetRecord(0)->HasFlags(kUndoGroupRecord));
}

// ---- Groups ----

TEST_F(UndoTest, AnEmptyGroupLeavesNoRecord)
{
    Load("abc");
    Insert({0, 0}, "x");
    undo.BeginUndoGroup(0);
    // The group's record is added when the group begins, not when it ends; ending it empty takes
    // the record away again.
    EXPECT_EQ(undo.GetRecordCount(), 2);
    undo.EndUndoGroup();
    EXPECT_EQ(undo.GetRecordCount(), 1);
    EXPECT_EQ(undo.GetDoneCount(), 1);

    undo.TruncateAt(0);
    undo.BeginUndoGroup(0);
    // An open group with nothing in it does not count as something to undo, although its record is
    // already in the list.
    EXPECT_FALSE(undo.CanUndo());
    Insert({0, 0}, "y");
    EXPECT_TRUE(undo.CanUndo());
    undo.EndUndoGroup();
    EXPECT_EQ(undo.GetRecordCount(), 1);
}

TEST_F(UndoTest, AGroupUndoesAsOneStepWithTheOpenersFlags)
{
    Load("abc\r\ndef");
    CUndoGroup* group = undo.BeginUndoGroup(kUndoFullRedraw);
    EXPECT_EQ(undo.BeginUndoGroup(0), group);  // later flags are ignored
    Insert({0, 0}, "1\n");
    Delete({2, 0}, {2, 1});
    Replace({0, 0}, {0, 1}, "one");
    undo.EndUndoGroup();
    ASSERT_EQ(undo.GetRecordCount(), 1);
    EXPECT_EQ(Text(), "one\r\nabc\r\nef");
    const Report r = DoUndo();
    EXPECT_EQ(Text(), "abc\r\ndef");
    EXPECT_EQ(r.fullRedraw, kUndoFullRedraw);
    EXPECT_EQ(r.caret, (TextPos{0, 0}));
    DoRedo();
    EXPECT_EQ(Text(), "one\r\nabc\r\nef");
}

TEST_F(UndoTest, AnEditAfterAnUndoThatClearedAMarkDoesNotJoinTheUndoneRecord)
{
    Load("abc");
    Insert({0, 3}, "def");
    lines.SetMark(2, {0, 5});
    DoUndo();  // wraps the insertion and the mark into a group left open
    Insert({0, 0}, "X");
    // The new insertion drops the undone group instead of being added to it, so one record remains
    // and it holds only the "X".
    EXPECT_EQ(undo.GetRecordCount(), 1);
    EXPECT_EQ(Text(), "Xabc");
    DoUndo();
    EXPECT_EQ(Text(), "abc");
    EXPECT_FALSE(undo.CanUndo());
}

// ---- Trimming ----

TEST_F(UndoTest, TrimmingToTheUndoLevelKeepsTheNewestRecordsAndGroupsWhole)
{
    options.undoLevel = 3;
    Load("");
    Insert({0, 0}, "a");
    Insert({0, 1}, "b");
    undo.BeginUndoGroup(0);
    Insert({0, 2}, "c");
    Insert({0, 3}, "d");
    Insert({0, 4}, "e");
    undo.EndUndoGroup();
    // The group counts as one record whatever it holds: "a", "b" and the group make three. "f" is
    // the fourth and pushes out "a", which moves the group to index 1 and leaves the "a" in the
    // text for good.
    EXPECT_EQ(undo.GetRecordCount(), 3);
    Insert({0, 5}, "f");
    EXPECT_EQ(undo.GetRecordCount(), 3);
    EXPECT_EQ(undo.GetDoneCount(), 3);
    EXPECT_TRUE(undo.GetRecord(1)->HasFlags(kUndoGroupRecord));
    while (undo.CanUndo())
        DoUndo();
    EXPECT_EQ(Text(), "a");  // the oldest record went
}

TEST_F(UndoTest, UndoLevelZeroKeepsEverything)
{
    options.undoLevel = 0;
    Load("");
    for (int i = 0; i < 300; ++i)
        Insert({0, i}, "z");
    EXPECT_EQ(undo.GetRecordCount(), 300);
}

// ---- Caret and range reports ----

TEST_F(UndoTest, RecordsReportCaretAndRange)
{
    struct Case {
        const char* name;
        std::function<void(UndoTest&)> edit;
        TextPos undoCaret, undoStart, undoEnd;
        TextPos redoCaret, redoStart, redoEnd;
    };
    const Case cases[] = {
        {"insert", [](UndoTest& t) { t.Insert({0, 1}, "xy\nz"); }, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {1, 1}},
        {"delete backwards", [](UndoTest& t) { t.Delete({0, 1}, {1, 2}, 0); },
         {1, 2}, {0, 1}, {1, 2}, {0, 1}, {0, 1}, {0, 1}},
        {"delete forwards", [](UndoTest& t) { t.Delete({0, 1}, {1, 2}, kUndoCaretAtStart); },
         {0, 1}, {0, 1}, {1, 2}, {0, 1}, {0, 1}, {0, 1}},
        {"replace", [](UndoTest& t) { t.Replace({0, 1}, {0, 3}, "XYZW"); },
         {0, 1}, {0, 1}, {0, 3}, {0, 1}, {0, 1}, {0, 5}},
        {"replace the whole text", [](UndoTest& t) { t.ReplaceAll({"XY\r\n", "Z"}); },
         {0, 0}, {0, 0}, {2, 4}, {0, 0}, {0, 0}, {1, 1}},
        {"shift", [](UndoTest& t) { t.Shift(false, 0, 1, kShiftWidthTab); },
         {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, {1, 0}},
        {"reverse",
         [](UndoTest& t) {
             t.lines.ReverseLines(0, 1);
             t.undo.AddUndo(std::make_unique<CUndoReverse>(0, 1));
         },
         {0, 0}, {0, 0}, {2, 0}, {0, 0}, {0, 0}, {2, 0}},
        {"group undoes to its earliest caret, redoes to its largest",
         [](UndoTest& t) {
             // "Earliest" means the caret of the group's first record, not the smallest position:
             // undoing reports {1, 0}, where "A" went in, although "B" went in at {0, 0}. Redoing
             // takes the larger of the insertions' ends {2, 0} and {0, 1}. The range covers both
             // edits either way.
             t.undo.BeginUndoGroup(0);
             t.Insert({1, 0}, "A\n");
             t.Insert({0, 0}, "B");
             t.undo.EndUndoGroup();
         },
         {1, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 0}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load("abcd\r\nefgh\r\nijkl");
        c.edit(*this);
        const Report u = DoUndo();
        EXPECT_EQ(Text(), "abcd\r\nefgh\r\nijkl");
        EXPECT_EQ(u.caret, c.undoCaret);
        EXPECT_EQ(u.start, c.undoStart);
        EXPECT_EQ(u.end, c.undoEnd);
        const Report r = DoRedo();
        EXPECT_EQ(r.caret, c.redoCaret);
        EXPECT_EQ(r.start, c.redoStart);
        EXPECT_EQ(r.end, c.redoEnd);
    }
}

TEST_F(UndoTest, ARedoneInsertionOrReplacementSaysSo)
{
    Load("abc");
    Insert({0, 0}, "x");
    Replace({0, 0}, {0, 1}, "y");
    Delete({0, 0}, {0, 1});
    ReplaceAll({"whole"});
    for (int i = 0; i < 4; ++i)
        DoUndo();
    // The redos run in the order of the edits: insertion, replacement, deletion, which sets no
    // flag, and whole-text replacement, which counts as a replacement.
    EXPECT_EQ(DoRedo().insertOrReplace, kUndoMergeable);
    EXPECT_EQ(DoRedo().insertOrReplace, kUndoReplacement);
    EXPECT_EQ(DoRedo().insertOrReplace, 0u);
    EXPECT_EQ(DoRedo().insertOrReplace, kUndoReplacement);
}

// A whole-text replacement keeps the old lines themselves: undone and redone again and again, each
// text comes back byte for byte, the lines' own line ends (not the document's) and a swallowed mark
// included, and the saved state follows.
TEST_F(UndoTest, AWholeTextReplacementUndoesAndRedoesExactly)
{
    const std::string before = "one\r\ntwo\nthree\r\r\n\r\nfour";
    Load(before);
    lines.SetMark(1, {1, 1});
    lines.SetMark(2, {4, 4});  // at the text's end
    // Set on the line object itself and not recorded anywhere, so finding it after the undo shows
    // that the old line came back rather than a copy of its text.
    lines.GetLineNode(1)->SetMarkBits(kMarkBitSearchMatch);
    ReplaceAll({"new\r\n", "text\r\n", ""});
    const std::string after = "new\r\ntext\r\n";
    ASSERT_EQ(Text(), after);
    EXPECT_EQ(undo.GetRecordCount(), 1);
    EXPECT_EQ(lines.GetMark(1).line, -1);
    // A mark at the very end of the old text is not cleared but moves to the end of the new one,
    // here the empty third line.
    EXPECT_EQ(lines.GetMark(2), (TextPos{2, 0}));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Report u = DoUndo();
        EXPECT_FALSE(u.modified);
        EXPECT_EQ(Text(), before);
        EXPECT_EQ(lines.GetLineCount(), 5);
        EXPECT_EQ(lines.GetLineNode(1)->NewlineLength(), 1);
        EXPECT_EQ(lines.GetLineNode(2)->NewlineLength(), 3);
        EXPECT_EQ(lines.GetLineNode(1)->GetMarkBits(), kMarkBitSearchMatch);
        EXPECT_EQ(lines.GetMark(1), (TextPos{1, 1}));
        EXPECT_EQ(lines.GetMark(2), (TextPos{4, 4}));
        const Report r = DoRedo();
        EXPECT_TRUE(r.modified);
        EXPECT_EQ(Text(), after);
        EXPECT_EQ(lines.GetMark(1).line, -1);
    }
}

TEST_F(UndoTest, UndoingACodeConversionLeavesTheViewUpdateToIt)
{
    Load("abc");
    RecordingConversion conversion;
    undo.AddUndo(std::make_unique<CUndoConvert>(18, &conversion));
    conversion.ConvertCharCode(18);
    doc.SetModifiedFlag(TRUE);
    const Report u = DoUndo();
    EXPECT_EQ(u.selfUpdating, kUndoSelfUpdating);
    EXPECT_EQ(u.caret.line, -1);
    const Report r = DoRedo();
    EXPECT_EQ(r.selfUpdating, kUndoSelfUpdating);
    // The first 18 is the test's own call, since adding a record does not run the conversion. Undo
    // then asks for 19, the code after the recorded one, and redo for 18 again.
    EXPECT_EQ(conversion.codes, (std::vector<std::uint32_t>{18, 19, 18}));
}

TEST_F(UndoTest, NothingToUndoOrRedoReportsNoCaret)
{
    Load("abc");
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_EQ(DoUndo().caret.line, -1);
    EXPECT_EQ(DoRedo().caret.line, -1);
    EXPECT_EQ(Text(), "abc");
}

// ---- Marks ----

TEST_F(UndoTest, UndoingADeletionPutsASwallowedMarkBackAndRedoClearsItAgain)
{
    Load("abc\r\ndef\r\nghi");
    lines.SetMark(1, {1, 1});  // mark a
    lines.SetMark(2, {2, 2});  // mark b, after the deletion: it moves
    Delete({0, 2}, {1, 2});
    EXPECT_EQ(lines.GetMark(1).line, -1);
    // The text is now "abf", "ghi". The deletion took out one line break, so the mark moves up a
    // line and keeps its offset.
    EXPECT_EQ(lines.GetMark(2), (TextPos{1, 2}));
    // The cleared mark and the deletion share one record, and Edit has closed the group that was
    // opened for the mark.
    ASSERT_EQ(undo.GetRecordCount(), 1);
    EXPECT_EQ(undo.GetOpenGroup(), nullptr);
    DoUndo();
    EXPECT_EQ(lines.GetMark(1), (TextPos{1, 1}));
    EXPECT_EQ(lines.GetMark(2), (TextPos{2, 2}));
    DoRedo();
    EXPECT_EQ(lines.GetMark(1).line, -1);
    DoUndo();
    EXPECT_EQ(lines.GetMark(1), (TextPos{1, 1}));
}

TEST_F(UndoTest, AMarkInsideUndoneTextComesBackWithTheRedo)
{
    Load("abc");
    // Gives "aXYZc", so the mark set next at {0, 3} lies inside the new text and has no place once
    // the undo brings back "b".
    Replace({0, 1}, {0, 2}, "XYZ");
    lines.SetMark(3, {0, 3});
    DoUndo();
    EXPECT_EQ(lines.GetMark(3).line, -1);
    DoRedo();
    EXPECT_EQ(lines.GetMark(3), (TextPos{0, 3}));
    DoUndo();
    EXPECT_EQ(lines.GetMark(3).line, -1);
    EXPECT_EQ(Text(), "abc");
}

TEST_F(UndoTest, AMarkThatARedoneDeletionClearsComesBackWithTheNextUndo)
{
    Load("abcdef");
    Delete({0, 1}, {0, 4});
    DoUndo();
    lines.SetMark(4, {0, 2});  // set while the deleted text is back
    DoRedo();
    EXPECT_EQ(lines.GetMark(4).line, -1);
    // A redo can turn a plain record into a group as well: the deletion now also carries the mark
    // it cleared, which did not exist when the deletion was first made.
    EXPECT_TRUE(undo.GetRecord(0)->HasFlags(kUndoGroupRecord));
    DoUndo();
    EXPECT_EQ(lines.GetMark(4), (TextPos{0, 2}));
    EXPECT_EQ(Text(), "abcdef");
}

// ---- Overwrite backspace and the unused automatic indent ----

TEST_F(UndoTest, UndoLastAndDropForgetsTheOverwrite)
{
    Load("abcd");
    Insert({0, 0}, "1");
    Replace({0, 1}, {0, 2}, "X");  // overwrite typing
    EXPECT_TRUE(undo.IsLastOverwrite());
    TextPos caret, start, end;
    std::uint32_t full = 0, self = 0;
    // Undoes the overwrite and removes its record, so it cannot be redone. The insertion becomes
    // the last record, which is why IsLastOverwrite turns false.
    EXPECT_TRUE(undo.UndoLastAndDrop(&lines, &caret, &start, &end, &full, &self));
    EXPECT_EQ(Text(), "1abcd");
    EXPECT_EQ(undo.GetRecordCount(), 1);
    EXPECT_FALSE(undo.IsLastOverwrite());

    // Inside an open group the group's last record goes.
    undo.BeginUndoGroup(0);
    Replace({0, 1}, {0, 2}, "Y");
    EXPECT_TRUE(undo.IsLastOverwrite());
    undo.UndoLastAndDrop(&lines, &caret, &start, &end, &full, &self);
    undo.EndUndoGroup();
    EXPECT_EQ(Text(), "1abcd");
    EXPECT_EQ(undo.GetRecordCount(), 1);
}

TEST_F(UndoTest, MergeLastTwoFoldsTheRemovedIndentIntoTheNewLine)
{
    struct Case {
        const char* name;
        const char* inserted;
        int records;  // after the merge
    };
    // A new line with its indent, the indent then removed; an indent typed alone, then removed.
    const Case cases[] = {{"new line", "\n    ", 1}, {"only the indent", "    ", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load("abc");
        const TextPos end = Insert({0, 3}, c.inserted);
        autoIndentRemoval = true;
        Delete({end.line, end.offset - 4}, end);
        autoIndentRemoval = false;
        undo.MergeLastTwo();
        EXPECT_EQ(undo.GetRecordCount(), c.records);
        if (c.records > 0)
            DoUndo();
        EXPECT_EQ(Text(), "abc");
    }
}

TEST_F(UndoTest, MergeLastTwoKeepsADeletionThatFitsNoRecord)
{
    Load("abc  ");
    Insert({0, 0}, "x");
    Delete({0, 4}, {0, 6});  // not the end of the insertion
    undo.MergeLastTwo();
    EXPECT_EQ(undo.GetRecordCount(), 2);
    DoUndo();
    DoUndo();
    EXPECT_EQ(Text(), "abc  ");
}

TEST_F(UndoTest, MergeLastTwoKeepsTheSavePointBetweenTheRecords)
{
    Load("abc");
    const TextPos end = Insert({0, 3}, "\n  ");
    Save();
    Delete({1, 0}, end);
    undo.MergeLastTwo();
    // Undoing this deletion is the only way back to the saved text with the indent. Folding it
    // into the insertion would remove that step, so the two records stay apart.
    EXPECT_EQ(undo.GetRecordCount(), 2);
    EXPECT_FALSE(DoUndo().modified);
    EXPECT_EQ(Text(), "abc\r\n  ");
}

TEST_F(UndoTest, MergeLastTwoRemovesTheIndentFromAGroup)
{
    Load("abc");
    undo.BeginUndoGroup(0);
    Insert({0, 3}, "\n");
    const TextPos end = Insert({1, 0}, "\t");
    undo.EndUndoGroup();
    Delete({1, 0}, end);
    // The deletion cancels the group's last insertion, the tab. Both go, and the group stays with
    // the line break alone.
    undo.MergeLastTwo();
    ASSERT_EQ(undo.GetRecordCount(), 1);
    EXPECT_EQ(Text(), "abc\r\n");
    DoUndo();
    EXPECT_EQ(Text(), "abc");
}

}  // namespace
