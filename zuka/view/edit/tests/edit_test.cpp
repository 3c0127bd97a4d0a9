// Insertion, replacement and deletion through the view's members, as the key handlers, commands and
// the vi emulation call them. Tables give the text with the cursor before ('|' marks it), the call,
// and the text with the cursor after; every row also undoes and redoes its edit, and rows of a
// wrapping type check the layout table against a full rebuild.
#include <string>
#include <vector>
#include <functional>

#include "zuka/document/undo.h"
#include "zuka/text/sjis.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

// The vi side as each test scripts it.
class EditServices : public HarnessServices {
public:
    // A null pointer means that no register is selected, so a test has to set hasRegister before
    // it can expect anything in yank.
    std::string* GetCurrentYankRegister() override { return hasRegister ? &yank : nullptr; }
    std::string* GetViInsertText() override { return viInsertRunning ? &viInsert : nullptr; }
    char GetPendingViCommand() override { return pendingVi; }

    bool hasRegister = false;
    std::string yank;
    bool viInsertRunning = false;
    std::string viInsert;
    char pendingVi = 0;
};

using Action = std::function<void(CZukaView*)>;

// One table line for RunRows. The defaults at the end let a plain row stop after the expected
// text; option and state bits are added to a cleared base, so a row names only what it turns on.
struct Row {
    const char* what;
    std::string before;
    Action action;
    std::string after;
    DWORD editOptions = 0;  // besides the base
    DWORD state = 0;        // application state bits
    int wrap = 0;           // a wrapping type of this width; 0 none
};

// Show opens a marked text as the only document, an action edits it through the view, and the
// Expect helpers compare text, cursor, layout and undo. RunRows does all of this for a table; the
// longer tests call the same helpers themselves. The application's options and state are shared,
// so whatever a test changes there has to be put back.
class EditTest : public ViewHarness {
protected:
    EditTest() {
        // Messages and status texts now land in shell and not in the harness's own services, which
        // is why the tests read shell.messages and shell.status.
        ZukaApp().services = &shell;
        // Clears the four options whose effect single rows test, so that a result never depends on
        // the harness's defaults.
        baseEditOptions = (options.editOptions & ~(kEditOptionOverwriteByChars | kEditOptionProtectOnlyOther |
                                                   kEditOptionBackspaceJoins | kEditOptionMergeTyping)) |
                          kEditOptionNoRuledProtect;
        options.editOptions = baseEditOptions;
    }
    ~EditTest() override {
        // The documents close while shell still exists and is installed. The pointer then goes
        // back to the harness's object, because shell is destroyed before the base class's
        // destructor runs.
        CloseAll();
        ZukaApp().services = &services;
    }

    void CloseAll() {
        // A document marked as unmodified leaves nothing to ask about on closing. The pointer is
        // cleared as well, since this runs again from the next Show and from the destructor.
        if (doc) doc->SetModifiedFlag(false);
        doc = nullptr;
        tmpl->CloseAllDocuments();
    }

    // Opens the text without its mark and puts the cursor where the mark stood. The result is null
    // when no view came up, and an earlier view must not be used after the call, because its
    // document has been closed.
    CZukaView* Show(const std::string& marked, int wrap = 0) {
        CloseAll();
        CTypeProp* type = ViewHarness::Type(wrap ? "Wrapped" : "Default");
        // The type is set up before Open, so the document is laid out by these settings from the
        // start. Both branches set the layout bit explicitly, because an earlier call may have
        // left the type changed.
        type->option &= ~(kTypeOptWrapAtWindow | kTypeOptRuler | 0x20000u | kTypeOptLogicalNumbers | kTypeOptHalfBlanks);
        if (wrap) {
            type->option |= kTypeOptLayout;
            type->lineLength = wrap;
        } else {
            type->option &= ~kTypeOptLayout;
        }
        type->tabStop = 8;
        const Marked m = Parse(marked);
        doc = Open(m.text, wrap ? "Wrapped" : "Default", "edit.txt");
        CZukaView* view = ActiveView();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        ZukaViewApp().activeView = view;
        // The mark is a logical position but m_cursor counts display rows: in 0123456789abc at
        // width 10, offset 12 is row 1, offset 2. The columns are derived afterwards because they
        // depend on the row.
        view->m_cursor = view->LogicalToDisplay(m.cursor);
        view->m_cursorColumn = view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset);
        view->UpdateDesiredColumn();
        return view;
    }

    // The layout table equals a full rebuild, and the view's counts follow the document.
    void ExpectLayoutCurrent(CZukaView* view, const char* what) {
        EXPECT_EQ(view->m_logicalLineCount, doc->m_lines.GetLineCount()) << what;
        // Without layout each logical line is one display row, so both counts must equal the
        // document's line count and there is no table to compare.
        if (!view->IsLayoutMode()) {
            EXPECT_EQ(view->m_displayLineCount, doc->m_lines.GetLineCount()) << what;
            return;
        }
        // The reference table is built from the edited text with the view's own type and wrap
        // column, so any difference comes from the incremental update.
        CLayoutList fresh;
        BuildLayoutRows(doc->m_lines, view->m_pTypeProp, view->GetWrapColumn(), fresh);
        CLayoutList* layout = view->GetLayout();
        // A fatal check, because the loop below reads both tables by the same row number and must
        // not run past a shorter one.
        ASSERT_EQ(layout->GetCount(), fresh.GetCount()) << what;
        EXPECT_EQ(view->m_displayLineCount, fresh.GetCount()) << what;
        for (int row = 0; row < fresh.GetCount(); ++row) {
            const LayoutLine a = layout->GetEntry(row), b = fresh.GetEntry(row);
            EXPECT_TRUE(a.logicalLine == b.logicalLine && a.startOffset == b.startOffset && a.length == b.length &&
                        a.indent == b.indent)
                << what << ": row " << row;
        }
        EXPECT_EQ(layout->m_generation, doc->m_generation) << what;
    }

    // One undo step gives back the old bytes, one redo the new ones.
    void ExpectOneUndoStep(const std::string& before, const std::string& after, const char* what) {
        TextPos caret, from, to;
        std::uint32_t full = 0, self = 0, kind = 0;
        // A single call has to restore everything; an edit split over two records would leave a
        // half-undone text here. The redo that follows leaves the document in its edited form
        // again, so a caller can go on from there.
        doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
        EXPECT_EQ(Text(doc->m_lines), before) << what << " (undo)";
        doc->m_undo.Redo(&doc->m_lines, &caret, &from, &to, &full, &self, &kind);
        EXPECT_EQ(Text(doc->m_lines), after) << what << " (redo)";
    }

    void RunRows(const std::vector<Row>& rows) {
        // Kept so that each row starts from the same application state, whatever the row before it
        // switched on.
        const DWORD state = ZukaApp().state;
        for (const Row& row : rows) {
            options.editOptions = baseEditOptions | row.editOptions;
            CZukaView* view = Show(row.before, row.wrap);
            ASSERT_NE(view, nullptr);
            // The row's state bits go in only after Show, so opening and placing the cursor run
            // without them, and they come out again right after the action.
            ZukaApp().state = (state & ~(kAppStateOverwrite | kAppStateRuledProtect)) | row.state;
            const std::string before = Text(doc->m_lines);
            const int undoCount = doc->m_undo.GetRecordCount();
            row.action(view);
            ZukaApp().state = state;
            EXPECT_EQ(Where(view), row.after) << row.what;
            // m_cursorColumn is stored apart from the offset, so an edit that moves one and
            // forgets the other is caught here.
            EXPECT_EQ(view->m_cursorColumn, view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset))
                << row.what;
            ExpectLayoutCurrent(view, row.what);
            const std::string after = Text(doc->m_lines);
            // An edit is one undo step; a protected one may rewrite the bytes as they were.
            if (after != before) {
                EXPECT_EQ(doc->m_undo.GetRecordCount(), undoCount + 1) << row.what;
            }
            // A row that adds no record has nothing to undo. One that rewrote the same bytes under
            // protection did add a record, and its undo and redo are still checked.
            if (doc->m_undo.GetRecordCount() > undoCount) ExpectOneUndoStep(before, after, row.what);
        }
        options.editOptions = baseEditOptions;
    }

    // The factories capture by value because the actions run later from the table, when the
    // arguments given here are gone.
    static Action Backspace(int count) {
        return [count](CZukaView* v) { v->DeleteBackward(count, 0, 0); };
    }
    static Action Delete() {
        return [](CZukaView* v) { v->DeleteChars(1, 0); };
    }
    static Action Type(const std::string& text) {
        return [text](CZukaView* v) { v->TypeText(text.data(), static_cast<int>(text.size())); };
    }
    // The mode decides where the cursor ends up: 0 after the text, 1 where it was, 2 at the end of
    // the last inserted line.
    static Action Insert(const std::string& text, int mode) {
        return [text, mode](CZukaView* v) { v->InsertAtCursor(text.data(), static_cast<int>(text.size()), 1, mode); };
    }
    // A stream selection over logical offsets [from, to) of the cursor's line.
    static void SelectOnLine(CZukaView* v, int from, int to) {
        // The offsets are stored as display offsets without conversion, which is right only while
        // the cursor's line is not wrapped. The cursor itself does not move.
        v->m_selStartLine = v->m_selEndLine = v->m_cursor.line;
        v->m_selStartOffset = from;
        v->m_selEndOffset = to;
        v->m_selStartColumn = v->OffsetToColumn(v->m_cursor.line, from);
        v->m_selEndColumn = v->OffsetToColumn(v->m_cursor.line, to);
        v->m_state |= kViewSelection;
    }
    // Takes lines and columns, not byte offsets, and the two corners may come in either order, as
    // GetBoxBounds sorts them. The fields of the stream selection are left alone.
    static void SelectBox(CZukaView* v, int top, int left, int bottom, int right) {
        v->m_boxAnchorLine = top;
        v->m_boxAnchorColumn = left;
        v->m_boxLine = bottom;
        v->m_boxColumn = right;
        v->m_bBoxSelection = 1;
        v->m_state |= kViewSelection;
    }

    EditServices shell;
    CZukaDoc* doc = nullptr;
    DWORD baseEditOptions = 0;
};

// ---- Deletion ----------------------------------------------------------------------------------------

TEST_F(EditTest, EveryDeletionKind) {
    // Some literals are split, as in "\xbf" "bc", because a hex escape takes every hex digit that
    // follows it and would swallow the b and the c.
    const std::vector<Row> rows = {
        // a漢bc|d: three characters back are 漢, b and c, four bytes
        {"backspace counts characters", "a\x8a\xbf" "bc|d", Backspace(3), "a|d"},
        {"backspace takes a double-byte character whole", "a\x8a\xbf|", Backspace(1), "a|"},
        {"backspace at a line start joins with 0x4000", "ab\ncd\n|ef", Backspace(1), "ab\ncd|ef", kEditOptionBackspaceJoins},
        {"backspace at a line start without 0x4000 does nothing", "ab\ncd\n|ef", Backspace(1), "ab\ncd\n|ef"},
        {"backspace at the text start does nothing", "|ab", Backspace(2), "|ab", kEditOptionBackspaceJoins},
        {"backspace at a continuation row takes the previous row's last character", "0123456789|abc", Backspace(1),
         "012345678|abc", 0, 0, 10},
        {"backspace joins wrapped lines", "0123456789abc\n|xy", Backspace(1), "0123456789abc|xy",
         kEditOptionBackspaceJoins, 0, 10},
        {"delete at a line end joins", "ab|\ncd", Delete(), "ab|cd"},
        {"delete at the last line's end does nothing", "ab\ncd|", Delete(), "ab\ncd|"},
        {"delete takes a double-byte character", "a|\x8a\xbf" "b", Delete(), "a|b"},
        {"delete at a wrap point takes the next row's first character", "0123456789|abc", Delete(), "0123456789|bc", 0,
         0, 10},
        {"delete joins in layout mode", "0123456789abc|\nxyz", Delete(), "0123456789abc|xyz", 0, 0, 10},
        {"to the line end", "a|b\tc\nx", [](CZukaView* v) { EXPECT_EQ(v->DeleteToLineEnd(0), 3); }, "a|\nx"},
        {"to the line end at its end", "ab|\nx", [](CZukaView* v) { EXPECT_EQ(v->DeleteToLineEnd(0), 0); }, "ab|\nx"},
        {"to the next word", "|foo bar", [](CZukaView* v) { v->DeleteToNextWord(); }, "|bar"},
        // 漢字かな: the kanji run is a word of its own
        {"to the next word over Japanese", "|\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8",
         [](CZukaView* v) { v->DeleteToNextWord(); }, "|\x82\xa9\x82\xc8"},
        {"to the next word at a line end joins", "foo|\nbar", [](CZukaView* v) { v->DeleteToNextWord(); },
         "foo|bar"},
        {"the last word of a line keeps the line end", "foo |bar\nx", [](CZukaView* v) { v->DeleteToNextWord(); },
         "foo |\nx"},
        {"a stream selection", "a|bcd\nef",
         [](CZukaView* v) {
             // With a selection set, a count of 0 is enough: DeleteChars takes the selected b and
             // c.
             SelectOnLine(v, 1, 3);
             v->DeleteChars(0, 0);
         },
         "a|d\nef"},
        {"a range over lines in layout mode", "0123456789abc\nxy|z",
         [](CZukaView* v) {
             // Row 2 is the second logical line, because the first fills rows 0 and 1. The range
             // therefore covers 56789abc, the line end and xy, and 01234 meets z.
             DisplayPos from{0, 5}, to{2, 2};  // display rows: 0123456789 / abc / xyz
             v->DeleteRange(from, to, 0, 0);
         },
         "01234|z", 0, 0, 10},
    };
    RunRows(rows);
}

TEST_F(EditTest, DeleteToLineEndShowsTheDeletedTextInCaretNotation) {
    CZukaView* view = Show("a|b\tc");
    // Both lists are emptied after Show, so the last entry read below can only come from the
    // deletion.
    services.status.clear();
    shell.status.clear();
    EXPECT_EQ(view->DeleteToLineEnd(0), 3);
    ASSERT_FALSE(shell.status.empty());
    EXPECT_EQ(shell.status.back(), "deleted: b^Ic");
    // Only the status text uses caret notation; the stored text keeps the real tab byte.
    EXPECT_EQ(view->m_lastDeleted.str(), "b\tc");
}

TEST_F(EditTest, DeletionsFeedTheRegistersAndTheViInsert) {
    shell.hasRegister = true;
    CZukaView* view = Show("abcde|fgh");
    // The second argument decides whether the deleted text goes to the register: with 1 the e is
    // stored.
    view->DeleteBackward(1, 1, 0);
    EXPECT_EQ(shell.yank, "e");
    // With the append bit set the f is added behind the e; without it, the register would be
    // replaced.
    ZukaApp().state |= kAppStateYankAppend;
    view->DeleteForward(0, 1);
    ZukaApp().state &= ~kAppStateYankAppend;
    EXPECT_EQ(shell.yank, "ef");
    // The g goes without being stored, so the register still holds ef and the text is now abcd|h.
    view->DeleteForward(0, 0);
    EXPECT_EQ(shell.yank, "ef");
    // A running vi insert forgets what Backspace takes back: 漢x less two characters.
    shell.viInsertRunning = true;
    // The insert text is cut by characters: x and 漢 are two characters but three bytes, which
    // leaves ab. The document loses c and d in the same call.
    shell.viInsert = "ab\x8a\xbfx";
    view->DeleteBackward(2, 0, 0);
    EXPECT_EQ(shell.viInsert, "ab");
    EXPECT_EQ(Where(view), "ab|h");
    // Backspace asks CanEdit itself: nothing in browse mode unless told to go on.
    ZukaApp().state |= kAppStateBrowse;
    view->DeleteBackward(1, 0, 0);
    EXPECT_EQ(Where(view), "ab|h");
    // A third argument of 1 skips the CanEdit question, so the same call now deletes the b
    // although browse mode is still on.
    view->DeleteBackward(1, 0, 1);
    ZukaApp().state &= ~kAppStateBrowse;
    EXPECT_EQ(Where(view), "a|h");
}

TEST_F(EditTest, ADeletedMarkComesBackWithItsUndoStepAndTypingAfterIsAStepOfItsOwn) {
    for (const int wrap : {0, 10}) {
        CZukaView* view = Show("|0123456789abc", wrap);
        // The mark at offset 3 lies inside the range 2 to 5 deleted below, so the deletion drops
        // it and only the undo record can bring it back.
        doc->m_lines.SetMark(1, TextPos{0, 3});
        const std::string before = Text(doc->m_lines);
        view->DeleteRange(DisplayPos{0, 2}, DisplayPos{0, 5}, 0, 0);
        EXPECT_EQ(doc->m_undo.GetRecordCount(), 1) << wrap;
        // A group left open would take in the x typed next, and the count of 2 below would fail.
        EXPECT_EQ(doc->m_undo.GetOpenGroup(), nullptr) << wrap;
        view->TypeText("x", 1);
        EXPECT_EQ(doc->m_undo.GetRecordCount(), 2) << wrap;
        TextPos caret, from, to;
        std::uint32_t full = 0, self = 0;
        // The first undo removes the typed x, the second restores 234 together with the mark.
        doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
        doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
        EXPECT_EQ(Text(doc->m_lines), before) << wrap;
        EXPECT_EQ(doc->m_lines.GetMark(1), (TextPos{0, 3})) << wrap;
    }
}

TEST_F(EditTest, BoxDeletionCutsEachLineAndUndoesInOneStep) {
    for (const int wrap : {0, 20}) {
        CZukaView* view = Show("|a\nabc\nabcdef", wrap);
        const std::string before = Text(doc->m_lines);
        // The right column is part of the box, so columns 2 and 3 go: abc loses c, abcdef loses c
        // and d, and the one-column line a stays whole. At width 20 no line wraps, but the edit
        // still goes through the layout code.
        SelectBox(view, 0, 2, 2, 3);
        view->DeleteSelection(0, 0);
        EXPECT_EQ(Where(view), "a|\nab\nabef") << wrap;
        EXPECT_FALSE(view->HasSelection());
        ExpectLayoutCurrent(view, "box deletion");
        EXPECT_EQ(doc->m_undo.GetRecordCount(), 1);
        ExpectOneUndoStep(before, Text(doc->m_lines), "box deletion");
    }
}

TEST_F(EditTest, ReadersOfRangesSelectionsAndBoxes) {
    CZukaView* view = Show("|a\nabc\n\nabcdef");
    SelectBox(view, 0, 2, 3, 3);
    std::string text;
    // The count returned is the number of line feeds in the text, one for each of the four box
    // lines here; the stream readers below count in the same way.
    EXPECT_EQ(view->GetSelectedText(text), 4);
    // Lines shorter than the left column give LF only.
    EXPECT_EQ(text, "\nc\n\ncd\n");
    int top, bottom, left, right;
    SelectBox(view, 3, 4, 1, 1);
    view->GetBoxBounds(top, bottom, left, right);
    EXPECT_EQ((std::vector<int>{top, bottom, left, right}), (std::vector<int>{1, 3, 1, 4}));
    view->ClearSelection();

    // The last argument picks the line end: 0 gives LF, 1 gives CR LF.
    EXPECT_EQ(view->GetRangeText(DisplayPos{1, 1}, DisplayPos{3, 2}, text, 0), 2);
    EXPECT_EQ(text, "bc\n\nab");
    view->GetRangeText(DisplayPos{1, 1}, DisplayPos{3, 2}, text, 1);
    EXPECT_EQ(text, "bc\r\n\r\nab");
    view->GetLogicalRangeText(TextPos{0, 0}, TextPos{1, 2}, text);
    EXPECT_EQ(text, "a\nab");

    // The displayed form of a wrapped selection: rows end in LF, continuation rows start with their indent.
    view = Show("|0123456789abc\nxyz", 10);
    // The selection is set in display rows: row 0 is 0123456789, row 1 abc and row 2 xyz. The
    // displayed form therefore has two line feeds, while GetSelectedText joins the first two rows
    // again and has one.
    view->m_selStartLine = 0;
    view->m_selStartOffset = 8;
    view->m_selEndLine = 2;
    view->m_selEndOffset = 2;
    view->m_bBoxSelection = 0;
    view->m_state |= kViewSelection;
    EXPECT_EQ(view->GetLayoutSelectionText(&doc->m_lines, view->GetLayout(), text), 2);
    EXPECT_EQ(text, "89\nabc\nxy");
    EXPECT_EQ(view->GetSelectedText(text), 1);
    EXPECT_EQ(text, "89abc\nxy");
}

// ---- Insertion and replacement -----------------------------------------------------------------------

TEST_F(EditTest, InsertionAndReplacementPlaceTheCursorByMode) {
    // Inserted CR LF pairs show up as a single LF in the expected text. The last two rows carry no
    // cursor mark, because ReplaceText takes its range as display positions and does not start
    // from the cursor.
    const std::vector<Row> rows = {
        {"mode 0 after the text", "ab|cd", Insert("XY", 0), "abXY|cd"},
        {"mode 1 where it was", "ab|cd", Insert("XY", 1), "ab|XYcd"},
        {"mode 2 at the end of the last inserted line", "0\n1\n2\n3\n4\n|5\n6", Insert("abc\r\n", 2),
         "0\n1\n2\n3\n4\nabc|\n5\n6"},
        {"lines in the text", "a|b", Insert("1\r\n2\r\n3", 0), "a1\n2\n3|b"},
        {"typing replaces the stream selection", "a|bcd",
         [](CZukaView* v) {
             SelectOnLine(v, 1, 3);
             v->TypeText("Z", 1);
         },
         "aZ|d"},
        {"a selection over lines replaced with mode 1", "a|b\ncd\nef",
         [](CZukaView* v) {
             // The selection starts after the a and ends after the e, so b, the line cd and the e
             // go, and XY stands between a and f with the cursor before it.
             v->m_selStartLine = 0;
             v->m_selStartOffset = 1;
             v->m_selEndLine = 2;
             v->m_selEndOffset = 1;
             v->m_state |= kViewSelection;
             v->InsertAtCursor("XY", 2, 1, 1);
         },
         "a|XYf"},
        {"layout: typing at a row start re-flows the row before", "0123456789|abc", Insert("XY", 0),
         "0123456789XY|abc", 0, 0, 10},
        {"layout: a line end typed in a wrapped line", "01234|56789abcdef", Insert("\r\n", 0),
         "01234\n|56789abcdef", 0, 0, 10},
        {"layout: replacing across rows", "0123456789abcdef\nxyz",
         [](CZukaView* v) { v->ReplaceText("#", 1, DisplayPos{0, 8}, DisplayPos{2, 1}, 1, 0, 0); },
         "01234567#|yz", 0, 0, 10},
        {"layout: mode 1 of a replacement stays at its start", "0123456789abcdef",
         [](CZukaView* v) { v->ReplaceText("QQQQ", 4, DisplayPos{1, 0}, DisplayPos{1, 2}, 1, 1, 0); },
         "0123456789|QQQQcdef", 0, 0, 10},
    };
    RunRows(rows);
}

TEST_F(EditTest, InsertingWhileABoxIsSelectedIsRefused) {
    CZukaView* view = Show("|abc\ndef");
    SelectBox(view, 0, 0, 1, 1);
    services.messages.clear();
    shell.messages.clear();
    // The insertion is refused with one message and leaves text and cursor as they were.
    view->InsertAtCursor("x", 1, 1, 0);
    EXPECT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(Where(view), "|abc\ndef");
    // Typing drops the box first and then types.
    view->TypeText("x", 1);
    EXPECT_EQ(Where(view), "x|abc\ndef");
}

TEST_F(EditTest, ReplacementsInViCommandModeFillTheYankRegister) {
    shell.hasRegister = true;
    CZukaView* view = Show("|abcdef");
    // In vi command mode the text that a replacement removes goes to the register: X takes the
    // place of b and c, and the register gets bc.
    ZukaApp().state |= kAppStateViCommand;
    view->ReplaceText("X", 1, DisplayPos{0, 1}, DisplayPos{0, 3}, 1, 0, 0);
    EXPECT_EQ(shell.yank, "bc");
    // While r is the pending command the register is left alone: Y replaces the e at offset 3 and
    // bc stays.
    shell.pendingVi = 'r';
    view->ReplaceText("Y", 1, DisplayPos{0, 3}, DisplayPos{0, 4}, 1, 0, 0);
    EXPECT_EQ(shell.yank, "bc");
    ZukaApp().state &= ~kAppStateViCommand;
    EXPECT_EQ(Where(view), "aXdY|f");
}

TEST_F(EditTest, Overwrite) {
    // At a line's end the rest of the typed text is added: over the b of a|b the x replaces it, y
    // and z lengthen the line, and the line end survives. A wrap point is no such end, so XYZ
    // replaces 9, a and b although they lie on two rows.
    const std::vector<Row> rows = {
        // ab over x漢: by bytes the half-covered 漢 goes whole and a blank pads its column
        {"by bytes", "|x\x8a\xbf", Type("ab"), "ab| ", 0, kAppStateOverwrite},
        {"by characters", "|x\x8a\xbf" "c", Type("ab"), "ab|c", kEditOptionOverwriteByChars, kAppStateOverwrite},
        {"a double-byte character over two single bytes by characters", "|abc", Type("\x8a\xbf"), "\x8a\xbf|bc",
         kEditOptionOverwriteByChars, kAppStateOverwrite},
        {"a tab is inserted", "|xy", Type("\t"), "\t|xy", 0, kAppStateOverwrite},
        {"never past the line end", "a|b\ncd", Type("xyz"), "axyz|\ncd", 0, kAppStateOverwrite},
        {"never past the line end by characters", "a|b\ncd", Type("xyz"), "axyz|\ncd", kEditOptionOverwriteByChars,
         kAppStateOverwrite},
        {"across a wrap point", "012345678|9abc", Type("XYZ"), "012345678XYZ|c", 0, kAppStateOverwrite, 10},
        {"across a wrap point by characters", "012345678|9abc", Type("XYZ"), "012345678XYZ|c",
         kEditOptionOverwriteByChars, kAppStateOverwrite, 10},
    };
    RunRows(rows);
}

// ---- Ruled-line protection ---------------------------------------------------------------------------

TEST_F(EditTest, RuledLineProtectionKeepsTheBoxDrawingCharacterInItsColumn) {
    const std::string bar = "\x84\xa0";  // │
    // In the first row the bar stands at column 4. Deleting b would pull it to 3, so one blank is
    // put in before it. Removing 漢 frees two columns, which a full-width blank fills. Typing works
    // the other way round and uses up a blank, and when there is none the bar has to move.
    const std::vector<Row> rows = {
        {"delete keeps the column", "a|b  " + bar, Delete(), "a|   " + bar, 0, kAppStateRuledProtect},
        {"delete of the blank before it moves it left", "ab| " + bar, Delete(), "ab|" + bar, 0, kAppStateRuledProtect},
        {"delete of a double-byte character puts a full-width blank", "a|\x8a\xbf " + bar, Delete(),
         "a| \x81\x40" + bar, 0, kAppStateRuledProtect},
        {"0x800: only blanks before it are deleted plainly", "a|   " + bar, Delete(), "a|  " + bar,
         kEditOptionProtectOnlyOther, kAppStateRuledProtect},
        {"without 0x800 blanks keep it too", "a|   " + bar, Delete(), "a|   " + bar, 0, kAppStateRuledProtect},
        {"typing before it keeps the column", "a|   " + bar, Type("x"), "ax|  " + bar, 0, kAppStateRuledProtect},
        {"typing with no blank to spare pushes it", "a|bc" + bar, Type("x"), "ax|bc" + bar, 0, kAppStateRuledProtect},
        {"typing over a selection keeps the column", "|abcd  " + bar,
         [](CZukaView* v) {
             // The selected b and c give way to one X, so a single blank is added before the bar
             // to hold it at column 6.
             SelectOnLine(v, 1, 3);
             v->TypeText("X", 1);
         },
         "aX|d   " + bar, 0, kAppStateRuledProtect},
        {"backspace keeps the column", "ab|  " + bar, Backspace(1), "a|   " + bar, 0, kAppStateRuledProtect},
        {"a range becomes full-width blanks", "a|bc  " + bar,
         [](CZukaView* v) { v->DeleteRange(DisplayPos{0, 1}, DisplayPos{0, 4}, 0, 0); }, "a| \x81\x40 " + bar, 0,
         kAppStateRuledProtect},
        {"without protection the character moves", "a|b  " + bar, Delete(), "a|  " + bar},
    };
    RunRows(rows);
}

TEST_F(EditTest, FitToColumnCases) {
    struct Case {
        std::string s;
        // kept is the number of leading bytes that may not be cut, start the column of the
        // string's first byte, and target the column its end should reach. For "x   " from column
        // 1 to 4 only three columns fit, so one blank goes.
        int kept, start, target;
        std::string fitted;
    } cases[] = {
        {"x   ", 1, 1, 4, "x  "},          // trailing blanks cut back to the target
        {"xbc", 1, 1, 3, "xbc"},           // the non-blank text stays even past the target
        {"ab", 0, 0, 5, "ab   "},          // padded with single blanks
        {"ab\t", 0, 0, 8, "ab\t"},         // a tab that reaches the target exactly stays
        {"ab\t ", 0, 0, 5, "ab   "},       // one that would pass it goes, blanks fill
        {"abcdef  ", 0, 0, 4, "abcdef"},   // only the trailing blanks go
        {"a\x81\x40 ", 0, 0, 2, "a "},     // a full-width blank that would pass the target goes
        {"ab  ", 3, 0, 2, "ab "},          // the kept bytes stay
        {"", 0, 3, 3, ""},
    };
    for (const Case& c : cases) {
        // FitToColumn changes its argument, so it works on a copy and the original is still there
        // for the failure message.
        std::string s = c.s;
        FitToColumn(s, c.kept, c.start, c.target, ColumnRules{});
        EXPECT_EQ(s, c.fitted) << '"' << c.s << "\" to " << c.target;
    }
}

TEST_F(EditTest, CountAndIndentTextLines) {
    // The count is the line breaks plus one, so empty text is one line. CR LF is one break, but LF
    // CR is two, and CR CR LF is a CR followed by a CR LF.
    const std::pair<const char*, int> counts[] = {
        {"", 1}, {"a", 1}, {"a\r\nb", 2}, {"a\rb", 2}, {"a\nb", 2}, {"\r\n\r\n", 3}, {"\n\r", 3}, {"\r\r\n", 3},
    };
    for (const auto& [text, n] : counts) EXPECT_EQ(CountTextLines(text), n) << text;
    std::string out;
    // Each line gets a line feed and the indent in front, the first one too. The output string is
    // replaced, not added to, and empty text gives the line feed without an indent.
    IndentTextLines("ab\r\ncd\ne", 2, out);
    EXPECT_EQ(out, "\n  ab\r\n  cd\n  e");
    IndentTextLines("", 3, out);
    EXPECT_EQ(out, "\n");
}

TEST_F(EditTest, FindingTheBoxDrawingCharacterToTheRight) {
    // a 　 b ┼ : blanks and full-width blanks are passed, other characters noted
    const std::string text = "a \x81\x40" "b\x84\xa9";
    bool other = false;
    // The scan starts at the blank at offset 1, passes the full-width blank at 2 and the b at 4,
    // which sets the flag, and stops at the ┼ at 5.
    EXPECT_EQ(FindNextRuleCharInText(text.data(), static_cast<int>(text.size()), 1, 1, &other), 5);
    EXPECT_TRUE(other);
    other = false;
    EXPECT_EQ(FindNextRuleCharInText(text.data(), static_cast<int>(text.size()), 4, 4, &other), 5);
    EXPECT_TRUE(other);
    other = false;
    // The length ends the scan after the full-width blank, before the ┼, so the answer is -1.
    EXPECT_EQ(FindNextRuleCharInText(text.data(), 4, 1, 1, &other), -1);
    EXPECT_EQ(FindNextRuleCharInText(text.data(), static_cast<int>(text.size()), 5, 0, &other), 5);
    // The backward search looks only before the given offset: from 7 it finds the ┼ at 5, from 5
    // it does not count the one it stands on.
    EXPECT_EQ(FindPrevRuleCharInText(text.data(), 7), 5);
    EXPECT_EQ(FindPrevRuleCharInText(text.data(), 5), -1);

    CZukaView* view = Show("|a b\x84\xa9 x");
    DisplayPos found;
    EXPECT_TRUE(view->FindNextRuleChar(DisplayPos{0, 0}, found, other));
    EXPECT_EQ(found, (DisplayPos{0, 3}));
    // Standing on it is no find.
    EXPECT_FALSE(view->FindNextRuleChar(DisplayPos{0, 3}, found, other));
    options.editOptions |= kEditOptionProtectOnlyOther;
    // With the option set the b between the start and the ┼ does not stop the search; it is only
    // reported through the flag.
    EXPECT_TRUE(view->FindNextRuleChar(DisplayPos{0, 1}, found, other));
    EXPECT_TRUE(other);  // the b
    options.editOptions = baseEditOptions;
    const std::string blanks = " \x81\x40\x84\xa9";  // a blank, 　 and ┼
    other = false;
    // One blank and one full-width blank take three bytes, so the ┼ is at 3, and the flag stays
    // false because blanks do not count as other characters.
    EXPECT_EQ(FindNextRuleCharInText(blanks.data(), static_cast<int>(blanks.size()), 0, 0, &other), 3);
    EXPECT_FALSE(other);
}

// ---- Box paste ---------------------------------------------------------------------------------------

TEST_F(EditTest, BoxPaste) {
    const std::vector<Row> rows = {
        {"into lines shorter than the column", "|a\nb\nc",
         [](CZukaView* v) {
             // Only the column is moved, beyond the end of the one-character line. The paste goes
             // by m_cursorColumn, so three blanks are added after the a before XY lands at column
             // 4.
             v->m_cursorColumn = 4;
             v->InsertBoxText("XY\r\nZW\r\n", 8);
         },
         "a   |XY\nb   ZW\nc"},
        {"past the last line", "abcd|ef\nabcdef",
         [](CZukaView* v) { v->InsertBoxText("1\n2\n3", 5); }, "abcd|1ef\nabcd2ef\n    3"},
        {"inside a double-byte character the blanks fill", "|a\x8a\xbf" "b\nabcd",
         [](CZukaView* v) {
             // 漢 covers columns 1 and 2, so column 2 falls in its middle. The character is not
             // split: a blank fills column 1, and X goes in front of it at column 2.
             v->m_cursorColumn = 2;
             v->InsertBoxText("X\nY", 3);
         },
         "a |X\x8a\xbf" "b\nabYcd"},
        {"over a box selection in one step", "|abcd\nabcd\nabcd",
         [](CZukaView* v) {
             // The old box goes first, taking b and c from two lines, and both changes must end up
             // in one undo record, which RunRows checks.
             SelectBox(v, 0, 1, 1, 2);
             v->InsertBoxText("XY\nZW", 5);
         },
         "a|XYd\naZWd\nabcd"},
        {"layout: down the rows", "|0123456789abcdefghij\nxyz",
         [](CZukaView* v) {
             // The pieces go down display rows, so A and B both land in the first logical line, at
             // offsets 2 and 12 of the old text. C goes into xyz, and D needs a new line, padded
             // with two blanks.
             v->m_cursorColumn = 2;
             v->InsertBoxText("A\nB\nC\nD", 7);
         },
         "01|A23456789abBcdefghij\nxyCz\n  D", 0, 0, 10},
        {"layout: over a box selection", "|0123456789abcdefghij",
         [](CZukaView* v) {
             // Deleting the box leaves 03456789adefghij, which wraps anew after the d. The second
             // piece goes to column 1 of the new second row efghij, so ZW stands after the e and
             // not after the a.
             SelectBox(v, 0, 1, 1, 2);
             v->InsertBoxText("XY\nZW", 5);
         },
         "0|XY3456789adeZWfghij", 0, 0, 10},
    };
    RunRows(rows);
}

}  // namespace
