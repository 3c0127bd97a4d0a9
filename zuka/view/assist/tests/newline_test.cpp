// The new line, the editing keys and the paragraph fill as a user drives them: keys pressed on the
// view's window go through the accelerators of the default key assignments to their commands. Tables
// give the text with the cursor before ('|' marks it), the keys, and the text with the cursor after.
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/tests/wnd_support.h"
#include "zuka/document/undo.h"
#include "zuka/text/sjis.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

// The type's option word and editOption word.
constexpr DWORD kAutoIndent = 0x8;
constexpr DWORD kAutoText = 0x10;
constexpr DWORD kBraceIndent = 0x1;
constexpr DWORD kWordWrap = 0x8000;
// editOptions.
constexpr DWORD kNoProtectAtStart = 0x4;
// With this bit set and overwrite mode on, Backspace and Return move the cursor and leave the text
// as it is; Return then goes down by the typed count.
constexpr DWORD kOverwriteOnlyMoves = 0x100;

// The shell as each test scripts it: the typed count, running commands, what goes to the Output window.
class KeyServices : public HarnessServices {
public:
    // A count of 0 means none was typed and is reported as 1. Taking the count resets it, which is
    // how RunRows can tell whether a key asked for it.
    unsigned TakeRepeatCount() override {
        const unsigned n = count ? count : 1;
        count = 0;
        return n;
    }
    // The typed count is the one thing there is to clear here, so both calls do the same.
    unsigned TakeRepeatCountAndClear() override { return TakeRepeatCount(); }
    void ResetRepeatCount() override { count = 0; }
    int GetRunningScriptCount() override { return scripts; }
    bool IsShellCommandRunning() override { return shellRuns; }
    void AppendOutput(const std::string& text) override { output += text; }
    // The pointer leads to the record itself, so what the view removes through it shows up in
    // `viInsert`. Null means no vi insert is running.
    std::string* GetViInsertText() override { return viInsertRunning ? &viInsert : nullptr; }

    unsigned count = 0;
    int scripts = 0;
    bool shellRuns = false;
    std::string output;
    bool viInsertRunning = false;
    std::string viInsert;
};

using Keys = std::vector<std::pair<int, Qt::KeyboardModifiers>>;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;

// The rows are filled by position, so the order of the fields matters: a row that sets
// `editOptions` must first write out count, option and editOption, as in `0, 0, 0,
// kEditOptionBackspaceJoins`.
struct Row {
    const char* what;
    std::string before;
    Keys keys;
    std::string after;
    unsigned count = 0;     // the typed repeat count
    DWORD option = 0;       // the type's option bits
    DWORD editOption = 0;   // the type's editOption bits
    DWORD editOptions = 0;  // the application's, besides the base
    DWORD state = 0;        // application state bits
};

// Each test works on one open document at a time, held in `doc`. Show replaces it, so a view
// pointer from an earlier Show must not be used after the next one.
class NewlineTest : public ViewHarness {
protected:
    NewlineTest() {
        ZukaApp().services = &shell;
        // Three behaviours are switched off in the base so that a row turns on just what it is
        // about: joining by Backspace at a line start, merged typing, and moving instead of
        // editing in overwrite mode. RunRows ORs the row's bits onto this base.
        baseEditOptions = (options.editOptions & ~(kEditOptionBackspaceJoins | kEditOptionMergeTyping |
                                                   kOverwriteOnlyMoves)) | kNoProtectAtStart;
        options.editOptions = baseEditOptions;
    }
    // The documents are closed while `shell` is still the installed service. The harness's own
    // services must be back before this object's members go, or the application would keep a
    // pointer to a destroyed `shell`.
    ~NewlineTest() override {
        CloseAll();
        ZukaApp().services = &services;
    }

    // `doc` is forgotten before the template closes the documents, so it never points to a closed
    // one. Calling this with nothing open is fine, since `doc` is then null.
    void CloseAll() {
        if (doc) doc->SetModifiedFlag(false);
        doc = nullptr;
        tmpl->CloseAllDocuments();
    }

    // The type is set up before the document is opened, and the cursor is converted afterwards
    // because LogicalToDisplay needs the opened text. `option` is added to a cleared set of bits,
    // while `editOption` replaces the whole word. A `wrap` of 0 leaves layout mode off. Null comes
    // back when no view could be focused.
    CZukaView* Show(const std::string& marked, DWORD option = 0, DWORD editOption = 0, int wrap = 0) {
        CloseAll();
        CTypeProp* type = Type("Default");
        // Clearing these bits first keeps the options of an earlier Show from reaching the next
        // row, because the changes are made on the type itself and not on a copy.
        type->option &= ~(kAutoIndent | kAutoText | 0x200u | 0x80000000u | kTypeOptLayout | kTypeOptWrapAtWindow |
                          kTypeOptRuler | 0x20000u | kTypeOptLogicalNumbers | kWordWrap);
        type->option |= option;
        if (wrap) {
            type->option |= kTypeOptLayout;
            type->lineLength = wrap;
        }
        type->editOption = editOption;
        type->tabStop = 4;
        const Marked m = Parse(marked);
        doc = Open(m.text, "Default", "newline.txt");
        CZukaView* view = FocusActiveView();
        if (!view) return nullptr;
        view->m_cursor = view->LogicalToDisplay(m.cursor);
        // The cursor is assigned directly, so the values derived from it have to be brought up to
        // date by hand. Offsets count bytes and columns count screen positions, which differ after
        // a tab. The desired column comes last, for later vertical moves such as the Down key.
        view->m_cursorColumn = view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset);
        view->UpdateDesiredColumn();
        return view;
    }

    // Undoing step by step until the history is empty takes `steps` steps and ends at `before`.
    void ExpectUndoSteps(const std::string& before, int steps, const char* what) {
        // The records are undone straight on the document's lines, without going through the view.
        // The view no longer matches the text afterwards, so this has to be the last check before
        // the next Show. The count is compared first because the loop undoes `steps` times
        // whatever the history holds.
        EXPECT_EQ(doc->m_undo.GetRecordCount(), steps) << what;
        TextPos caret, from, to;
        std::uint32_t full = 0, self = 0;
        for (int i = 0; i < steps; ++i) doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
        EXPECT_EQ(Text(doc->m_lines), before) << what << " (undone)";
    }

    // Runs every row on a fresh document: options, text, state and count are set, the keys
    // pressed, and then text, cursor, column, line count and undo history compared. A view that
    // cannot be shown ends the whole table, as ASSERT_NE returns from this function.
    void RunRows(const std::vector<Row>& rows) {
        const DWORD state = ZukaApp().state;
        for (const Row& row : rows) {
            options.editOptions = baseEditOptions | row.editOptions;
            CZukaView* view = Show(row.before, row.option, row.editOption);
            ASSERT_NE(view, nullptr);
            // Overwrite mode is taken out of the saved state, so it is on just for rows that name
            // it in `state`. The saved state comes back right after the keys, before the first
            // comparison.
            ZukaApp().state = (state & ~kAppStateOverwrite) | row.state;
            shell.count = row.count;
            const std::string before = Text(doc->m_lines);
            for (const auto& [key, mods] : row.keys) Press(view, key, mods);
            ZukaApp().state = state;
            EXPECT_EQ(Where(view), row.after) << row.what;
            // The stored column must agree with one computed afresh from the cursor, which catches
            // an edit that moved the cursor and left the column behind.
            EXPECT_EQ(view->m_cursorColumn, view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset))
                << row.what;
            // RunRows shows its texts without wrapping, so one document line is one display line
            // and the two counts must match after lines are joined or split.
            EXPECT_EQ(view->m_displayLineCount, doc->m_lines.GetLineCount()) << row.what;
            // This holds for keys that make no use of the number too: Shift+Delete with a count of
            // 5 deletes to the line end once, and the 5 must still be gone.
            EXPECT_EQ(shell.count, 0u) << row.what << ": the count was taken";
            // One key is one undo step (a count repeats a deletion step by step).
            if (row.keys.size() == 1 && row.count <= 1 && Text(doc->m_lines) != before)
                ExpectUndoSteps(before, 1, row.what);
        }
        options.editOptions = baseEditOptions;
    }

    KeyServices shell;
    CZukaDoc* doc = nullptr;
    DWORD baseEditOptions = 0;
};

const Keys kBackspace{{Qt::Key_Backspace, kNone}};
const Keys kDelete{{Qt::Key_Delete, kNone}};
const Keys kReturn{{Qt::Key_Return, kNone}};

// ---- Deletions as typed ---------------------------------------------------------------------------------

TEST_F(NewlineTest, EveryDeletionKindAsTyped) {
    // A literal such as "\x8a\xbf" "bc" is split because a hex escape runs on over following hex
    // digits, and b and c are such digits. Counts repeat word deletions: with 2, "one two three"
    // loses "three", then "two ", leaving "one ". Deletions to the row start or line end ignore
    // the number.
    RunRows({
        // a漢bc|d: three characters back are c, b and 漢, four bytes
        {"Backspace counts characters", "a\x8a\xbf" "bc|d", kBackspace, "a|d", 3},
        {"Backspace takes a double-byte character whole", "a\x8a\xbf|", kBackspace, "a|"},
        {"Ctrl+H is Backspace too", "ab|", {{Qt::Key_H, kCtrl}}, "a|"},
        {"Backspace at a line start joins with 0x4000", "ab\n|cd", kBackspace, "ab|cd", 0, 0, 0,
         kEditOptionBackspaceJoins},
        {"Backspace at a line start without 0x4000 stays", "ab\n|cd", kBackspace, "ab\n|cd"},
        {"Backspace in overwrite mode with 0x100 only moves", "ab|c", kBackspace, "a|bc", 0, 0, 0,
         kOverwriteOnlyMoves, kAppStateOverwrite},
        {"Delete at a line end joins", "ab|\ncd", kDelete, "ab|cd"},
        {"Delete at the last line's end does nothing", "ab\ncd|", kDelete, "ab\ncd|"},
        {"Delete with a count", "|a\x8a\xbf" "bc", kDelete, "|bc", 2},
        {"Ctrl+Backspace to the word start", "foo bar|", {{Qt::Key_Backspace, kCtrl}}, "foo |"},
        // 漢字かな|: the kana run is a word of its own
        {"Ctrl+Backspace over Japanese", "\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8|", {{Qt::Key_Backspace, kCtrl}},
         "\x8a\xbf\x8e\x9a|"},
        {"Ctrl+Backspace with a count", "one two three|", {{Qt::Key_Backspace, kCtrl}}, "one |", 2},
        {"Ctrl+Backspace at a line start joins", "ab\n|cd", {{Qt::Key_Backspace, kCtrl}}, "ab|cd"},
        {"Shift+Backspace to the row start", "ab|cd", {{Qt::Key_Backspace, kShift}}, "|cd", 4},
        {"Shift+Backspace at the row start does nothing", "ab\n|cd", {{Qt::Key_Backspace, kShift}}, "ab\n|cd"},
        {"Ctrl+Delete to the next word", "|foo bar", {{Qt::Key_Delete, kCtrl}}, "|bar"},
        {"Ctrl+Delete with a count", "|one two three", {{Qt::Key_Delete, kCtrl}}, "|three", 2},
        {"Shift+Delete to the line end", "a|b\tc\nx", {{Qt::Key_Delete, kShift}}, "a|\nx", 5},
    });
}

// The box of columns 2-3 over lines of 1, 3 and 6 bytes goes with the Delete key: the first line keeps its
// byte, the second loses one, the third two; one undo step brings all three back.
TEST_F(NewlineTest, DeleteTakesTheSelectedBox) {
    // 0 runs without layout, 20 in layout mode. The longest line has 6 bytes, so nothing wraps and
    // both runs must give the same result.
    for (const int wrap : {0, 20}) {
        CZukaView* view = Show("|a\nabc\nabcdef", 0, 0, wrap);
        ASSERT_NE(view, nullptr);
        const std::string before = Text(doc->m_lines);
        // Columns count from 0 and both corners belong to the box. "abc" loses column 2, the c;
        // "abcdef" loses columns 2 and 3, the c and d; "a" ends before the box, and the cursor
        // lands at its end.
        view->m_boxAnchorLine = 0;
        view->m_boxAnchorColumn = 2;
        view->m_boxLine = 2;
        view->m_boxColumn = 3;
        view->m_bBoxSelection = 1;
        view->m_state |= kViewSelection;
        shell.count = 0;
        Press(view, Qt::Key_Delete);
        EXPECT_EQ(Where(view), "a|\nab\nabef") << wrap;
        EXPECT_FALSE(view->HasSelection()) << wrap;
        ExpectUndoSteps(before, 1, "box deletion");
    }
}

TEST_F(NewlineTest, ShiftDeleteShowsWhatItDeletedInCaretNotation) {
    CZukaView* view = Show("a|\tb");
    shell.status.clear();
    Press(view, Qt::Key_Delete, kShift);
    ASSERT_FALSE(shell.status.empty());
    EXPECT_EQ(shell.status.back(), "deleted: ^Ib");
}

TEST_F(NewlineTest, EditingKeysChangeNothingInBrowseMode) {
    CZukaView* view = Show("ab|cd");
    // The bit is set after Show, once the text and the cursor are in place.
    ZukaApp().state |= kAppStateBrowse;
    for (const auto& [key, mods] : Keys{{Qt::Key_Backspace, kNone}, {Qt::Key_Delete, kNone}, {Qt::Key_Return, kNone},
                                        {Qt::Key_Backspace, kCtrl}, {Qt::Key_Delete, kShift},
                                        {Qt::Key_Return, kShift}, {Qt::Key_Return, kCtrl}})
        Press(view, key, mods);
    ZukaApp().state &= ~kAppStateBrowse;
    EXPECT_EQ(Where(view), "ab|cd");
    // A refused key must not leave a record either, since an undo step that changes nothing would
    // otherwise appear in the history.
    EXPECT_EQ(doc->m_undo.GetRecordCount(), 0);
}

TEST_F(NewlineTest, BackspaceInAViReplaceBringsBackTheOverwrittenCharacter) {
    CZukaView* view = Show("|a\x8a\xbf" "c");
    const DWORD state = ZukaApp().state;
    ZukaApp().state |= kAppStateOverwrite;
    options.editOptions = baseEditOptions | kEditOptionOverwriteByChars;
    shell.viInsertRunning = true;
    view->TypeText("x", 1);
    // The test extends the insert record itself after each TypeText; Backspace is what has to
    // shorten it. The two-byte character must leave the record whole, so "x" remains after the
    // first Backspace.
    shell.viInsert += "x";
    view->TypeText("\x8e\x9a", 2);  // 字 over 漢
    shell.viInsert += "\x8e\x9a";
    EXPECT_EQ(Where(view), "x\x8e\x9a|c");
    Press(view, Qt::Key_Backspace, kNone);
    EXPECT_EQ(Where(view), "x|\x8a\xbf" "c");
    EXPECT_EQ(shell.viInsert, "x");
    Press(view, Qt::Key_Backspace, kNone);
    EXPECT_EQ(Where(view), "|a\x8a\xbf" "c");
    EXPECT_EQ(shell.viInsert, "");
    // Both typed characters were taken back to the original text, and the history is empty again:
    // Backspace withdrew the typing here and recorded no deletions of its own.
    EXPECT_EQ(doc->m_undo.GetRecordCount(), 0);
    shell.viInsertRunning = false;
    options.editOptions = baseEditOptions;
    ZukaApp().state = state;
}

// ---- New line and auto indent -------------------------------------------------------------------------

TEST_F(NewlineTest, NewLineAndAutoIndentAsTyped) {
    // Auto indent copies the leading blanks, auto text continues a bullet or number. With both on,
    // Return after "  1. one" gives "  2. ", while Alt+Return gives the two blanks alone.
    // Ctrl+Return after "1. one" gives three blanks, the width of "1. ".
    const DWORD indent = kAutoIndent | kAutoText;
    RunRows({
        {"Return splits the line", "ab|cd", kReturn, "ab\n|cd"},
        {"the blanks are copied", "  ab|", kReturn, "  ab\n  |", 0, kAutoIndent},
        {"without auto indent no blanks", "  ab|", kReturn, "  ab\n|"},
        {"Return between braces", "  if (x) {|}", kReturn, "  if (x) {\n  |}", 0, kAutoIndent, kBraceIndent},
        {"a closing brace under its opening line", "\tf() {\n\t\tx;|}", kReturn, "\tf() {\n\t\tx;\n\t|}", 0,
         kAutoIndent, kBraceIndent},
        {"a bullet continues", "\x81\x45item|", kReturn, "\x81\x45item\n\x81\x45|", 0, indent},
        {"a number continues", "  1. one|", kReturn, "  1. one\n  2. |", 0, indent},
        {"Ctrl+Return: a hanging indent", "1. one|", {{Qt::Key_Return, kCtrl}}, "1. one\n   |", 0, indent},
        {"Alt+Return: only the copied blanks", "  1. one|", {{Qt::Key_Return, kAlt}}, "  1. one\n  |", 0, indent},
        {"Shift+Return on line 0 opens an indented line above", "  ab|\ncd", {{Qt::Key_Return, kShift}},
         "  |\n  ab\ncd", 0, kAutoIndent},
        {"Shift+Return without auto indent", "ab\nc|d", {{Qt::Key_Return, kShift}}, "ab\n|\ncd"},
        {"Shift+Return above a number counts down", "2. two|", {{Qt::Key_Return, kShift}}, "1. |\n2. two", 0,
         indent},
        {"Ctrl+Shift+Return above, hanging", "1. one|", {{Qt::Key_Return, kCtrl | kShift}}, "   |\n1. one", 0,
         indent},
        {"overwrite mode with 0x100 only moves", "a|b\n  cd\nef", kReturn, "ab\n  |cd\nef", 0, kAutoIndent, 0,
         kOverwriteOnlyMoves, kAppStateOverwrite},
        {"overwrite mode with 0x100 moves by the count", "a|b\nc\n  d", kReturn, "ab\nc\n  |d", 2, 0, 0,
         kOverwriteOnlyMoves, kAppStateOverwrite},
        {"overwrite mode without 0x100 inserts", "a|b", kReturn, "a\n|b", 0, 0, 0, 0, kAppStateOverwrite},
    });
}

TEST_F(NewlineTest, AnUnusedIndentGoesOnTheNextReturnAndUndoesWithItsLine) {
    struct Case {
        const char* what;
        DWORD editOptions;
        int undoSteps;
    } cases[] = {
        {"the removal folds into the first line end", 0, 2},
        // With merged typing the removal is a step of its own, as the history keeps it.
        {"editOptions 0x2 keeps it apart", kEditOptionMergeTyping, 3},
    };
    // The first Return copies the two blanks to the new line. The second finds that line holding
    // nothing but those blanks, empties it and puts the indent on the line after. Two keys thus
    // make two undo steps, or three when the removal is recorded separately.
    for (const Case& c : cases) {
        options.editOptions = baseEditOptions | c.editOptions;
        CZukaView* view = Show("  ab|", kAutoIndent);
        const std::string before = Text(doc->m_lines);
        Press(view, Qt::Key_Return, kNone);
        EXPECT_EQ(Where(view), "  ab\n  |") << c.what;
        Press(view, Qt::Key_Return, kNone);
        EXPECT_EQ(Where(view), "  ab\n\n  |") << c.what;
        ExpectUndoSteps(before, c.undoSteps, c.what);
    }
    options.editOptions = baseEditOptions;

    // An indent left behind by a Return on another line stays, and so do blanks the user typed.
    CZukaView* view = Show("  ab|\ncd", kAutoIndent);
    Press(view, Qt::Key_Return, kNone);
    Press(view, Qt::Key_Down, kNone);
    Press(view, Qt::Key_End, kNone);
    Press(view, Qt::Key_Return, kNone);
    EXPECT_EQ(Where(view), "  ab\n  \ncd\n|");
    view = Show("ab|", kAutoIndent);
    Press(view, Qt::Key_Return, kNone);
    // "ab" has no indent, so these blanks come from typing. The next Return keeps them on their
    // line and copies them to the new one, although the line looks just like one with an unused
    // indent.
    view->TypeText("  ", 2);
    Press(view, Qt::Key_Return, kNone);
    EXPECT_EQ(Where(view), "ab\n  \n  |");
}

TEST_F(NewlineTest, TheUnusedIndentIsRemovedWithoutRuledLineProtectionActing) {
    CZukaView* view = Show("  ab|", kAutoIndent);
    // The protection bit is on during both Returns, and the result must equal the unprotected one:
    // the indent goes from the middle line and reappears on the last.
    ZukaApp().state |= kAppStateRuledProtect;
    Press(view, Qt::Key_Return, kNone);
    Press(view, Qt::Key_Return, kNone);
    ZukaApp().state &= ~kAppStateRuledProtect;
    EXPECT_EQ(Where(view), "  ab\n\n  |");
}

// ---- The Output window --------------------------------------------------------------------------------

TEST_F(NewlineTest, ReturnInTheOutputWindowFeedsTheWaitingCommand) {
    // Both cases read the same line; they differ in the echo and in what Backspace does to the
    // pending input.
    struct Case {
        const char* what;
        bool shellRuns;
        int scripts;
        std::string echo;
    } cases[] = {
        {"a shell command: no echo", true, 0, ""},
        {"a script's console: echoed", false, 1, "\n"},
    };
    for (const Case& c : cases) {
        CZukaView* view = Show("output|");
        view->m_viewFlags |= kViewFlagOutput;
        shell.shellRuns = c.shellRuns;
        shell.scripts = c.scripts;
        shell.output.clear();
        // The characters are put into the input queue directly, as if already typed. Return then
        // ends the line, which makes it readable by ReadConsoleLine.
        view->m_typedInput.Append("ls");
        Press(view, Qt::Key_Return, kNone);
        std::string line;
        EXPECT_EQ(view->ReadConsoleLine(&line), 1) << c.what;
        EXPECT_EQ(line, "ls") << c.what;
        // The line end is consumed with the line, although ReadConsoleLine hands back "ls" without
        // it.
        EXPECT_EQ(view->GetPendingInputLength(), 0) << c.what;
        EXPECT_EQ(Where(view), "output|") << c.what;
        EXPECT_EQ(shell.output, c.echo) << c.what;
        // Backspace takes back a script's typed character; for a shell command it edits nothing.
        view->m_typedInput.Append("xy");
        Press(view, Qt::Key_Backspace, kNone);
        // Of the two characters in "xy", a script's console loses one and keeps 1; with a shell
        // command both stay.
        EXPECT_EQ(view->GetPendingInputLength(), c.scripts ? 1 : 2) << c.what;
        view->m_viewFlags &= ~kViewFlagOutput;
    }
    shell.shellRuns = false;
    shell.scripts = 0;
}

TEST_F(NewlineTest, TheTypedInputAppendsATextRepeatedly) {
    CTypedInput input;
    input.AppendRepeated("ab", 3);
    // A count of 0 appends nothing, so the line read back is "ab" three times with no x. The line
    // end makes the line complete, and reading it empties the input.
    input.AppendRepeated("x", 0);
    input.AppendRepeated("\n", 1);
    std::string line;
    EXPECT_TRUE(input.ReadLine(&line));
    EXPECT_EQ(line, "ababab");
    EXPECT_EQ(input.GetLength(), 0);
}

// ---- Insert and incremental search --------------------------------------------------------------------

TEST_F(NewlineTest, InsertTogglesOverwriteAndLeavesViCommandMode) {
    CZukaView* view = Show("ab|");
    const DWORD state = ZukaApp().state;
    ZukaApp().state &= ~kAppStateOverwrite;
    Press(view, Qt::Key_Insert, kNone);
    EXPECT_TRUE(ZukaApp().state & kAppStateOverwrite);
    Press(view, Qt::Key_Insert, kNone);
    EXPECT_FALSE(ZukaApp().state & kAppStateOverwrite);
    // Starting with both bits set, one press has to clear both; the check fails if either is left.
    ZukaApp().state |= kAppStateViCommand | kAppStateOverwrite;
    Press(view, Qt::Key_Insert, kNone);
    EXPECT_FALSE(ZukaApp().state & (kAppStateViCommand | kAppStateOverwrite));
    ZukaApp().state = state;
}

TEST_F(NewlineTest, CtrlIStartsTheIncrementalSearchAndBackspaceShortensItsString) {
    CZukaView* view = Show("ab|");
    const DWORD state = ZukaApp().state;
    ZukaViewApp().incrementalSearch = "old";
    shell.count = 5;
    Press(view, Qt::Key_I, kCtrl);
    EXPECT_TRUE(ZukaApp().state & kAppStateIncrementalSearch);
    EXPECT_EQ(ZukaViewApp().incrementalSearch, "");
    EXPECT_EQ(shell.count, 0u);
    ASSERT_FALSE(shell.status.empty());
    EXPECT_EQ(shell.status.back(), "\x83\x54\x81\x5b\x83\x60\x95\xb6\x8e\x9a\x97\xf1\x81\x46");  // サーチ文字列：
    // What the search has typed: a漢; Backspace takes the whole 漢 and leaves the text alone.
    ZukaViewApp().incrementalSearch = "a\x8a\xbf";
    Press(view, Qt::Key_Backspace, kNone);
    EXPECT_EQ(ZukaViewApp().incrementalSearch, "a");
    Press(view, Qt::Key_Backspace, kNone);
    // This third press meets an empty string. It must neither fail nor fall through to the
    // document, where it would turn "ab" into "a".
    Press(view, Qt::Key_Backspace, kNone);
    EXPECT_EQ(ZukaViewApp().incrementalSearch, "");
    EXPECT_EQ(Where(view), "ab|");
    ZukaApp().state = state;
}

// ---- Paragraph fill -----------------------------------------------------------------------------------

TEST_F(NewlineTest, ParagraphFill) {
    struct Case {
        const char* what;
        std::string before;
        int first, end;
        std::string after;  // without the cursor
        DWORD option = kWordWrap;
    } cases[] = {
        {"without word wrap the rows break anywhere", "aaa bbb\nccc ddd eee\n", 0, -1, "aaa bbb cc\nc ddd eee\n", 0},
        {"two paragraphs keep their empty line", "aaa bbb\nccc ddd eee\n\nfff\nggg hhh iii\n", 0, 5,
         "aaa bbb \nccc ddd \neee\n\nfff ggg \nhhh iii\n"},
        {"-1 refills only the paragraph of the line", "aaa\nbbb\n\nccc\nddd\n", 0, -1, "aaa bbb\n\nccc\nddd\n"},
        {"-1 from inside the second paragraph's start", "aaa\nbbb\n\nccc\nddd\n", 3, -1, "aaa\nbbb\n\nccc ddd\n"},
        {"a range stops at its end line", "aa\nbb\ncc\n", 0, 2, "aa bb\ncc\n"},
        // あいう。 then an indented line: a new paragraph; without the indent the lines join.
        {"an indented line after a sentence end", "\x82\xa0\x82\xa2\x81\x42\n \x82\xa4\x82\xa6\n", 0, -1,
         "\x82\xa0\x82\xa2\x81\x42\n \x82\xa4\x82\xa6\n"},
        {"no indent: joined", "\x82\xa0\x82\xa2\x81\x42\n\x82\xa4\x82\xa6\n", 0, -1,
         "\x82\xa0\x82\xa2\x81\x42\x82\xa4\x82\xa6\n"},
        {"quote depths 1 and 2 stay apart", "> aa bb\n> cc dd ee\n> > ff\n> > gg\n", 0, 4,
         "> aa bb cc \n> dd ee\n> > ff gg\n"},
        {"a word longer than the width", "ab abcdefghijklmn cd\n", 0, -1, "ab \nabcdefghij\nklmn cd\n"},
        {"the last paragraph without a line end", "aaa\nbbb", 0, -1, "aaa bbb"},
        // あいうえお、かきくけこ: the comma never starts a row.
        {"Japanese with kinsoku", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x81\x41\n\x82\xa9\x82\xab\n", 0, -1,
         "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x81\x41\n\x82\xa9\x82\xab\n"},
    };
    for (const Case& c : cases) {
        // Ten columns decide the breaks. "aaa bbb ccc" needs 11, so the row ends after "bbb " and
        // keeps its blank. A blank at the break may hang over: "> aa bb cc" is exactly 10 and its
        // blank the 11th. So may the Japanese comma after five double-width characters, which fill
        // the 10 columns.
        options.fillCoulmn = 10;
        options.quoteStr = "> ";
        CZukaView* view = Show("|" + c.before, c.option);
        // The tables write line ends as \n while the document's text has \r\n, so both texts go
        // through Parse before they are compared. They hold no cursor mark, and the whole string
        // is taken.
        std::string before = Parse(c.before).text;
        view->FormatParagraphs(c.first, c.end);
        std::string after = Parse(c.after).text;
        EXPECT_EQ(Text(doc->m_lines), after) << c.what;
        EXPECT_EQ(view->m_displayLineCount, doc->m_lines.GetLineCount()) << c.what;
        // However many lines were joined and broken, the fill is one undo step. Rows whose text is
        // already filled are left out.
        if (after != before) ExpectUndoSteps(before, 1, c.what);
    }
}

TEST_F(NewlineTest, ParagraphFillInLayoutMode) {
    // The type's 12 wins over this 70. "aaaa bbbb cccc" needs 14 columns, so a row takes two
    // words; at 70 the whole paragraph, 24 columns long, would fit on one row.
    options.fillCoulmn = 70;
    // The fill width is the type's line length when that is smaller; rows are visited by logical line.
    CZukaView* view = Show("|aaaa bbbb cccc dddd\neeee\n\nx", kWordWrap, 0, 12);
    // The fill below takes a display row as its argument, which differs from the document line
    // only when wrapping is really on.
    ASSERT_TRUE(view->IsLayoutMode());
    const std::string before = Text(doc->m_lines);
    view->FormatParagraphs(1, -1);  // a continuation row of line 0
    EXPECT_EQ(Text(doc->m_lines), "aaaa bbbb \r\ncccc dddd \r\neeee\r\n\r\nx");
    ExpectUndoSteps(before, 1, "layout");
}

}  // namespace
