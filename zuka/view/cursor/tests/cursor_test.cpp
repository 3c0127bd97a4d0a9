// Cursor motion driven as a user drives it: keys through the accelerators of the default key
// assignments, menu commands, and the calls the vi interpreter makes. Tables give the text with the
// cursor before ('|' marks it), what is done, and the text with the cursor after. Word motion and the
// bracket jump are checked against Vim on random texts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/tests/wnd_support.h"
#include "zuka/text/sjis.h"
#include "zuka/view/cursor/word_class.h"
#include "zuka/view/layout/columns.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/tests/view_harness.h"

// Checks where the view's cursor, selection and scroll position end up after a motion. In the
// table tests a marked text is opened in a fresh window, an action runs on the view, and the
// cursor is written back into the text as a mark and compared. CursorServices stands in for the
// shell: it hands out counts and prompts and logs the calls the view makes. Options, type
// properties, the application state and two class-level counters are shared beyond one view, so
// fixtures and tests set them before a window opens. The Vim comparison runs the external program
// through a script file, and environ is the environment handed to it.
extern char** environ;

using namespace viewtest;

namespace {

// What the view asks of the shell, answered as each test scripts it.
class CursorServices : public HarnessServices {
public:
    // Both ways of taking the count go through Take(), so reading it also clears it. With
    // pendingCount at 3, the first motion gets 3 and the next one gets 1.
    unsigned TakeRepeatCount() override { return Take(); }
    unsigned TakeRepeatCountAndClear() override { return Take(); }
    // A reset leaves pendingCount at 0 just as a take does, so countResets is what tells a test
    // that the count was thrown away and not used.
    void ResetRepeatCount() override {
        pendingCount = 0;
        ++countResets;
    }
    void EndViInsert(CZukaView*) override { ++viInsertEnds; }
    void SetViStatusMessage(const std::string& text) override { viStatus = text; }
    std::string GetPendingKeyString() override { return pendingKeys; }
    char GetCmdLinePrompt() override { return prompt; }
    void CmdLineCursorLeft() override { calls.push_back("line left"); }
    void CmdLineCursorRight() override { calls.push_back("line right"); }
    void CmdLineCursorHome() override { calls.push_back("line home"); }
    void CmdLineCursorEnd() override { calls.push_back("line end"); }
    void CmdLineFindHistoryOlder() override { calls.push_back("find older"); }
    void CmdLineFindHistoryNewer() override { calls.push_back("find newer"); }
    void CmdLineExHistoryOlder() override { calls.push_back("ex older"); }
    void CmdLineExHistoryNewer() override { calls.push_back("ex newer"); }
    // The outline pointer alone decides both answers. While it is null there is no bar, and
    // IsOutlinePane is false even for a null window because the pointer is tested first.
    bool HasOutlineBar() override { return outline != nullptr; }
    bool IsOutlinePane(CWnd* wnd) override { return outline && wnd == outline; }
    void OutlineCursorLeft() override { calls.push_back("outline left"); }
    void OutlineCursorRight() override { calls.push_back("outline right"); }
    void OutlineCursorUp() override { calls.push_back("outline up"); }
    void OutlineCursorDown() override { calls.push_back("outline down"); }
    // The position goes into the log as a decimal number, so that the scrolls caused by Home and
    // End can be told apart in the list of calls.
    void ScrollOutlineTree(int position) override { calls.push_back("outline scroll " + std::to_string(position)); }
    const CKeyAssignTable* GetKeyAssignTable() override { return keys; }

    unsigned pendingCount = 0;  // the typed count; 0 none
    int countResets = 0;
    int viInsertEnds = 0;
    std::string viStatus;
    std::string pendingKeys;
    char prompt = 0;
    CWnd* outline = nullptr;
    const CKeyAssignTable* keys = nullptr;
    // Calls for the command line and the outline pane share one log, so a test can compare what
    // was called and in which order with a single expected list.
    std::vector<std::string> calls;

private:
    // No typed count means one step, so 0 is turned into 1 here. Clearing comes after the copy, or
    // the taken value would be lost.
    unsigned Take() {
        const unsigned n = pendingCount ? pendingCount : 1;
        pendingCount = 0;
        return n;
    }
};

constexpr DWORD kOwnKeyRepeat = 0x2000;       // appOptions: the program repeats held cursor keys

using Action = std::function<void(CZukaView*)>;

// One table entry: both texts carry the '|' mark, and the action gets the view that was opened on
// the first of them. The option bits are added to the fixture's base options for this entry alone.
struct Row {
    const char* what;
    std::string before;
    Action action;
    std::string after;
    DWORD appOptions = 0;  // word rules
};

// Fixture that puts its own scripted shell in place of the harness's services and starts from
// plain word rules without the program's own key repeat. A test normally goes through Show, an
// action and Where, or hands a whole table to RunRows.
class CursorTest : public ViewHarness {
protected:
    CursorTest() {
        // The shell borrows the harness's key table. Without it GetKeyAssignTable would answer
        // null to a view that asks for its key assignments.
        shell.keys = keys.get();
        ZukaApp().services = &shell;
        // These bits change where a word ends or who repeats a held key. With them cleared, a row
        // gets a rule just by naming its bit, and the repeat tests switch the last one on
        // themselves.
        options.appOptions &=
            ~(kAppOptionWordEndsAfterTeki | kAppOptionWordTakesOkurigana | kAppOptionWordTakesSymbols | kOwnKeyRepeat);
        // Both values are reached through the class and not through a view, so closing a window
        // does not reset them. A backward conditional jump or a long held key in one test would
        // otherwise change the first jump or step of the next.
        CZukaView::LastConditionalDirection() = 0;
        CZukaView::AccelerationCounter() = 0;
    }
    ~CursorTest() override {
        // The windows close while the scripted answers still stand.
        tmpl->CloseAllDocuments();
        // The shell is a member of this fixture and is destroyed right after this body, so the
        // application must stop pointing at it and go back to the harness's services.
        ZukaApp().services = &services;
    }

    // Opens the text in a fresh document window, focused, with the cursor where the text marks it.
    CZukaView* Show(const std::string& marked, const std::string& type = "Default") {
        // Parse separates the text from the mark. The document is opened without the mark, and the
        // mark's position is kept as a logical line and offset until the view exists to convert
        // it.
        const Marked m = Parse(marked);
        CZukaView* view = ShowText(m.text, type);
        if (!view) return nullptr;
        // The cursor is placed by assignment, so no motion code runs before the one under test.
        // The mark counts in logical lines while the view counts in display rows; in a wrapped
        // line the two differ, hence the conversion.
        view->m_cursor = view->LogicalToDisplay(m.cursor);
        view->m_cursorColumn = view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset);
        // Vertical moves aim at a remembered column and not at the present offset. It has to be
        // brought in line with the placed cursor, or the first Down would head for whatever column
        // was remembered before.
        view->UpdateDesiredColumn();
        return view;
    }

    // Opens the text as it stands in a fresh document window, focused.
    CZukaView* ShowText(const std::string& text, const std::string& type = "Default") {
        // Closing the earlier documents first leaves the new window as the one that
        // FocusActiveView finds. Pointers to views from a previous call must not be used after
        // this.
        tmpl->CloseAllDocuments();
        Open(text, type, "cursor.txt");
        CZukaView* view = FocusActiveView();
        if (!view) return nullptr;
        return view;
    }

    // Builds an action that presses the keys in order. The list is captured by value, because the
    // action is stored in a table and runs after the argument is gone.
    static Action Keys(std::vector<std::pair<int, Qt::KeyboardModifiers>> keys) {
        return [keys](CZukaView* view) {
            for (const auto& [key, mods] : keys) Press(view, key, mods);
        };
    }
    static Action Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { return Keys({{key, mods}}); }
    // A menu command, routed from the main frame as a menu choice is.
    Action Command(UINT id) {
        // The view passed to the action is ignored: the command goes to the main frame, so the row
        // also covers the routing to the active view. The action keeps a pointer to the fixture
        // and must not outlive it.
        return [this, id](CZukaView*) { main->SendMessage(WM_COMMAND, id); };
    }

    // Runs the rows of a table, each in a fresh window of the type, under its word rules.
    void RunRows(const std::vector<Row>& rows, const std::string& type = "Default") {
        // Each row starts again from the saved base, so a word rule given to one row does not
        // carry over to the next. The bits are set before the window opens and the action runs.
        const DWORD base = options.appOptions;
        for (const Row& row : rows) {
            options.appOptions = base | row.appOptions;
            CZukaView* view = Show(row.before, type);
            ASSERT_NE(view, nullptr);
            row.action(view);
            EXPECT_EQ(Where(view), row.after) << row.what;
            // The column is stored beside the offset, and Where shows just the position. This
            // second check catches a motion that moves the offset but leaves the stored column
            // behind.
            EXPECT_EQ(view->m_cursorColumn, view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset))
                << row.what;
        }
        options.appOptions = base;
    }

    CursorServices shell;
};

// ---- Words over Japanese -----------------------------------------------------------------------------

TEST_F(CursorTest, WordMotionTellsJapaneseClassesApart) {
    // The same texts are run under different option bits to show what each bit changes. For the
    // five kanji in the first rows, ten bytes long, the plain command passes the blank and stops
    // at byte 11, while the teki rule stops at byte 6, right after the third character.
    const Action next = Command(CZukaView::kIdWordRight), prev = Command(CZukaView::kIdWordLeft);
    // The two vi actions call the view directly. Called this way, w goes on over a line end and
    // the blanks after it, where the menu command stops at the start of the next line.
    const Action viNext = [](CZukaView* v) { v->MoveWordRight(1, true); };
    const Action viEnd = [](CZukaView* v) { v->MoveWordEnd(1, true); };
    // Texts are Shift-JIS bytes written as hex escapes. A hex escape swallows all hex digits that
    // follow it, so a letter from a to f right after one must be an escape too: \xc5\x61 is a kana
    // and an 'a', while \xc5a would be read as one oversized value.
    const std::vector<Row> rows = {
        // 技術的問題 x
        {"kanji run", "|\x8b\x5a\x8f\x70\x93\x49\x96\xe2\x91\xe8 x", next,
         "\x8b\x5a\x8f\x70\x93\x49\x96\xe2\x91\xe8 |x"},
        {"kanji run ends after teki", "|\x8b\x5a\x8f\x70\x93\x49\x96\xe2\x91\xe8 x", next,
         "\x8b\x5a\x8f\x70\x93\x49|\x96\xe2\x91\xe8 x", kAppOptionWordEndsAfterTeki},
        {"after teki the rest of the kanji", "\x8b\x5a\x8f\x70\x93\x49|\x96\xe2\x91\xe8 x", next,
         "\x8b\x5a\x8f\x70\x93\x49\x96\xe2\x91\xe8 |x", kAppOptionWordEndsAfterTeki},
        // 漢字かな x
        {"kanji then hiragana", "|\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8 x", next, "\x8a\xbf\x8e\x9a|\x82\xa9\x82\xc8 x"},
        {"okurigana joins the kanji", "|\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8 x", next,
         "\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8 |x", kAppOptionWordTakesOkurigana},
        {"hiragana alone", "\x8a\xbf\x8e\x9a|\x82\xa9\x82\xc8 x", next, "\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8 |x"},
        // コーヒー茶: the long-vowel mark continues katakana
        {"katakana with long vowels", "|\x83\x52\x81\x5b\x83\x71\x81\x5b\x92\x83", next,
         "\x83\x52\x81\x5b\x83\x71\x81\x5b|\x92\x83"},
        // ーあ: a run that starts with the mark is a symbol word
        {"long vowel first is a symbol", "|\x81\x5b\x82\xa0", next, "\x81\x5b|\x82\xa0"},
        // 人々は: iteration marks continue kanji and hiragana runs
        {"iteration mark in kanji", "|\x90\x6c\x81\x58\x82\xcd", next, "\x90\x6c\x81\x58|\x82\xcd"},
        {"iteration mark then okurigana", "|\x90\x6c\x81\x58\x82\xcd", next, "\x90\x6c\x81\x58\x82\xcd|",
         kAppOptionWordTakesOkurigana},
        // すゝめ
        {"iteration mark in hiragana", "|\x82\xb7\x81\x54\x82\xdf x", next, "\x82\xb7\x81\x54\x82\xdf |x"},
        // ｶﾀｶﾅabc
        {"half-width kana", "|\xb6\xc0\xb6\xc5\x61\x62\x63", next, "\xb6\xc0\xb6\xc5|\x61\x62\x63"},
        // １２３円, １２つ
        {"full-width digits", "|\x82\x50\x82\x51\x82\x52\x89\x7e", next, "\x82\x50\x82\x51\x82\x52|\x89\x7e"},
        {"full-width digits take okurigana", "|\x82\x50\x82\x51\x82\xc2 x", next, "\x82\x50\x82\x51\x82\xc2 |x",
         kAppOptionWordTakesOkurigana},
        // ＡＢＣです
        {"full-width Latin", "|\x82\x60\x82\x61\x82\x62\x82\xc5\x82\xb7", next,
         "\x82\x60\x82\x61\x82\x62|\x82\xc5\x82\xb7"},
        // 漢字、かな
        {"symbols apart", "|\x8a\xbf\x8e\x9a\x81\x41\x82\xa9\x82\xc8", next,
         "\x8a\xbf\x8e\x9a|\x81\x41\x82\xa9\x82\xc8"},
        {"symbols join the word", "|\x8a\xbf\x8e\x9a\x81\x41\x82\xa9\x82\xc8", next,
         "\x8a\xbf\x8e\x9a\x81\x41|\x82\xa9\x82\xc8", kAppOptionWordTakesSymbols},
        // 　　漢, αβ
        {"ideographic spaces", "|\x81\x40\x81\x40\x8a\xbf", next, "\x81\x40\x81\x40|\x8a\xbf"},
        {"each Greek letter a word", "|\x83\xbf\x83\xc0", next, "\x83\xbf|\x83\xc0"},
        {"ASCII word, then symbols", "|foo_bar1+=baz", next, "foo_bar1|+=baz"},
        {"symbols, then blanks skipped", "foo_bar1|+= \tbaz", next, "foo_bar1+= \t|baz"},
        {"Japanese after ASCII", "|ab\x8a\xbf", next, "ab|\x8a\xbf"},
        // Back over the same words.
        {"back to the kanji word", "\x8b\x5a\x8f\x70\x93\x49\x96\xe2\x91\xe8 |x", prev,
         "|\x8b\x5a\x8f\x70\x93\x49\x96\xe2\x91\xe8 x"},
        {"back to the teki word", "\x8b\x5a\x8f\x70\x93\x49\x96\xe2\x91\xe8 |x", prev,
         "\x8b\x5a\x8f\x70\x93\x49|\x96\xe2\x91\xe8 x", kAppOptionWordEndsAfterTeki},
        {"back to the kanji after katakana", "\x83\x52\x81\x5b\x83\x71\x81\x5b\x92\x83|", prev,
         "\x83\x52\x81\x5b\x83\x71\x81\x5b|\x92\x83"},
        {"back to the katakana word", "\x83\x52\x81\x5b\x83\x71\x81\x5b|\x92\x83", prev,
         "|\x83\x52\x81\x5b\x83\x71\x81\x5b\x92\x83"},
        // Line ends: the menu command stops at the start of the next line, vi's w skips its blanks.
        {"next word from a line end", "ab|\n  cd", next, "ab\n|  cd"},
        {"a word that ends the line", "|ab\ncd", next, "ab|\ncd"},
        {"vi w crosses the line end", "|ab\n  cd", viNext, "ab\n  |cd"},
        {"vi w passes empty lines", "|ab\n\n\ncd", viNext, "ab\n\n\n|cd"},
        {"previous word from a line start", "ab\n|cd", prev, "ab|\ncd"},
        // e: onto the last character of the word; the long-vowel mark starts katakana here.
        {"e over kanji then hiragana", "|\x8a\xbf\x8e\x9a\x82\xa9\x82\xc8", viEnd, "\x8a\xbf|\x8e\x9a\x82\xa9\x82\xc8"},
        {"e over a long vowel first", "|\x81\x5b\x81\x5b\x83\x41 x", viEnd, "\x81\x5b\x81\x5b|\x83\x41 x"},
        {"e to the next line", "a|b  \n  cd", viEnd, "ab  \n  c|d"},
    };
    // All rows run in windows of the default type, and only the listed option bits vary between
    // them.
    RunRows(rows);
}

// ---- Characters, rows and line ends ------------------------------------------------------------------

TEST_F(CursorTest, KeysMoveByCharactersAndToLineAndTextEnds) {
    // Vertical moves keep the column they started from. From column 3 of "abcdef", Down stops at
    // offset 2 of "ab", and a second Down reaches offset 3 of the long line. In the trail-byte
    // row, 0x7C is the code of the mark itself, so the row also relies on Parse finding the real
    // mark after it.
    const std::vector<Row> rows = {
        {"right over a double-byte character", "|\x8a\xbf\x61", Key(Qt::Key_Right), "\x8a\xbf|a"},
        {"left over a double-byte character", "\x8a\xbf|a", Key(Qt::Key_Left), "|\x8a\xbf\x61"},
        // ポ holds 0x7C, ソ 0x5C as trail bytes.
        {"left over trail bytes that look like ASCII", "\x83\x7c\x83\x5c|",
         Keys({{Qt::Key_Left, {}}, {Qt::Key_Left, {}}}), "|\x83\x7c\x83\x5c"},
        {"right across a line end", "a|\nb", Keys({{Qt::Key_Right, {}}, {Qt::Key_Right, {}}}), "a\nb|"},
        {"left across a line start", "a\n|b", Key(Qt::Key_Left), "a|\nb"},
        {"right stops at the text end", "a|", Key(Qt::Key_Right), "a|"},
        {"left stops at the text start", "|a", Key(Qt::Key_Left), "|a"},
        {"Home", "  ab|c", Key(Qt::Key_Home), "|  abc"},
        {"End", "a|bc\nd", Key(Qt::Key_End), "abc|\nd"},
        {"Ctrl+Home", "ab\ncd|", Key(Qt::Key_Home, Qt::ControlModifier), "|ab\ncd"},
        {"Ctrl+End", "|ab\ncd", Key(Qt::Key_End, Qt::ControlModifier), "ab\ncd|"},
        {"down to a shorter line stops at its end", "abc|def\nab\nabcdefgh", Key(Qt::Key_Down),
         "abcdef\nab|\nabcdefgh"},
        {"down again comes back to the column", "abc|def\nab\nabcdefgh", Keys({{Qt::Key_Down, {}}, {Qt::Key_Down, {}}}),
         "abcdef\nab\nabc|defgh"},
        {"after End the column reached is kept", "a|bc\nabcdefg\nab", Keys({{Qt::Key_End, {}}, {Qt::Key_Down, {}}}),
         "abc\nabc|defg\nab"},
        {"up by rows", "ab\ncd|", Key(Qt::Key_Up), "ab|\ncd"},
        // A column inside a double-byte character lands on its start.
        {"down into a double-byte character", "a|bc\n\x8a\xbf\x8e\x9a", Key(Qt::Key_Down), "abc\n|\x8a\xbf\x8e\x9a"},
    };
    RunRows(rows);
}

TEST_F(CursorTest, CallsOfViMoveWithTheirModes) {
    // The second argument of MoveRight picks what happens at a line end: 0 crosses it, 1 stops
    // after the last character, 2 stays on the last character. From "a|b", a count of 3 in mode 1
    // therefore ends at offset 2. On a double-byte character the cursor stands at its first byte,
    // as the line-end row shows.
    const std::vector<Row> rows = {
        {"mode 2 stays on the last character", "a|b\nc", [](CZukaView* v) { v->MoveRight(1, 2); }, "a|b\nc"},
        {"mode 2 at the text's end", "a|b", [](CZukaView* v) { v->MoveRight(1, 2); }, "a|b"},
        {"mode 1 goes after the last character and stops", "a|b\nc", [](CZukaView* v) { v->MoveRight(3, 1); },
         "ab|\nc"},
        {"mode 0 crosses", "a|b\nc", [](CZukaView* v) { v->MoveRight(2, 0); }, "ab\n|c"},
        {"left stopping at the line start", "a\n|b", [](CZukaView* v) { v->MoveLeft(1, true); }, "a\n|b"},
        {"line end on the last character", "|ab\x8a\xbf\nc", [](CZukaView* v) { v->MoveToLineEnd(true, true); },
         "ab|\x8a\xbf\nc"},
        {"first non-blank", "\t a|b", [](CZukaView* v) { v->MoveToFirstNonBlank(false); }, "\t |ab"},
        {"logical line start", "  a|b", [](CZukaView* v) { v->MoveToLogicalLineStart(); }, "|  ab"},
        {"text end", "|ab\ncd", [](CZukaView* v) { v->MoveToTextEnd(); }, "ab\ncd|"},
        {"count of 2 down", "|a\nb\nc", [](CZukaView* v) { v->MoveDown(2); }, "a\nb\n|c"},
        {"up stops at line 0", "a\n|b", [](CZukaView* v) { v->MoveUp(5); }, "|a\nb"},
        {"down stops at the last line", "|a\nb", [](CZukaView* v) { v->MoveDown(5); }, "a\n|b"},
    };
    RunRows(rows);
}

// A character, a backspace and a second character show as one emphasised character when the type
// shows bold and underline; the motions pass such a group as one.
TEST_F(CursorTest, OverstrikeGroupsAreOneStep) {
    // Type gives access to properties that the windows of that type use, so the option is changed
    // here and not on a view. It is set before RunRows opens the first window.
    CTypeProp* type = Type("Bold");
    type->option |= kTypeOptOverstrike;
    // A group counts as one step whatever its length in bytes: three for a letter, a backspace and
    // a letter, five when both characters are double-byte. The last row has a line end after the
    // backspace, so there is no second character and the step is a single byte.
    const std::vector<Row> rows = {
        {"right over a group", "|a\bb c", Key(Qt::Key_Right), "a\bb| c"},
        {"left over a group", "a\bb| c", Key(Qt::Key_Left), "|a\bb c"},
        // 漢\b漢
        {"right over a double-byte group", "|\x8a\xbf\b\x8a\xbf.", Key(Qt::Key_Right), "\x8a\xbf\b\x8a\xbf|."},
        {"left over a double-byte group", "\x8a\xbf\b\x8a\xbf|.", Key(Qt::Key_Left), "|\x8a\xbf\b\x8a\xbf."},
        {"a backspace before the line end is no group", "a|\b\nb", Key(Qt::Key_Right), "a\b|\nb"},
    };
    RunRows(rows, "Bold");
    // With the option off, the same bytes are separate steps again. The second table runs in the
    // same type, so any difference from the first comes from this one bit.
    type->option &= ~kTypeOptOverstrike;
    const std::vector<Row> plain = {
        {"each byte a step without the option", "|a\bb c", Key(Qt::Key_Right), "a|\bb c"},
        {"back one byte without the option", "a\bb| c", Key(Qt::Key_Left), "a\b|b c"},
        {"the backspace is a symbol word", "a|\bb c", Command(CZukaView::kIdWordRight), "a\b|b c"},
    };
    RunRows(plain, "Bold");
}

// A column measured on a row after a change to it is the walk's from the row start, whatever was
// measured there before: a tab typed in front, another tab stop, the overstrike option.
TEST_F(CursorTest, ColumnsFollowTheChangesOfTheirRow) {
    // The tab stop and the options are kept here because the changes below alter them, and they
    // are put back at the end for other users of this type.
    CTypeProp* type = Type("Bold");
    const auto tabStop = type->tabStop;
    const auto option = type->option;
    CZukaView* view = ShowText("ab\bcdefgh ijk\n", "Bold");
    ASSERT_NE(view, nullptr);
    // The changes run in this order and pile up: the typed tab is still there when the tab stop
    // becomes 4, and both are in force when overstrike goes on. The first entry changes nothing
    // and checks plain repeated measuring.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a tab typed at the start",
         [&] {
             // The tab goes in at offset 0, which shifts every character of the row. The text
             // grows from 13 to 14 bytes, so a column measured earlier for an offset now belongs
             // to a different character.
             view->m_cursor = DisplayPos{0, 0};
             view->InsertAtCursor("\t", 1, 1, 0);
         }},
        {"another tab stop", [&] { type->tabStop = 4; }},
        {"overstrike", [&] { type->option |= kTypeOptOverstrike; }},
    };
    for (const auto& [what, change] : changes) {
        // Measuring before the change gives the view a chance to remember something about this
        // row. Without this call, a remembered column that survives the change would go unnoticed.
        view->OffsetToColumn(0, 12);
        change();
        int length;
        const char* text = view->GetDisplayLineTextLen(0, length);
        // The offsets jump about on purpose: the first repeats the one measured before the change,
        // the next goes forward, others go back. This covers measuring on from an earlier point as
        // well as starting over from the row start.
        for (const int offset : {12, 13, 5, 0, 3, 2, 14, 1}) {
            // The text pointer and length were fetched after the change, so this walk sees the row
            // as it now is and serves as the reference.
            const int walked = MeasureColumns(view->GetColumnRules(), text, length, offset, 0);
            EXPECT_EQ(view->OffsetToColumn(0, offset), walked) << what << ", offset " << offset;
        }
    }
    type->tabStop = tabStop;
    type->option = option;
}

TEST_F(CursorTest, BlankDelimitedWordsAndWordStarts) {
    // The flag says whether W may run on over a line end. With false, from inside the last word it
    // stops after that word, at the line end; starting on the line end it still moves to the next
    // line.
    const auto bigRight = [](bool continueAtLineEnd) {
        return [continueAtLineEnd](CZukaView* v) { v->MoveBigWordRight(1, continueAtLineEnd); };
    };
    // FindWordStart moves nothing itself: it changes the line, offset and column it is given and
    // returns 0 in these rows. The result is written into the cursor so that Where can show it. A
    // failed assertion leaves just this lambda, and the row's own comparison still follows.
    const Action wordStart = [](CZukaView* v) {
        int line = v->m_cursor.line, offset = v->m_cursor.offset, column = v->m_cursorColumn;
        ASSERT_EQ(v->FindWordStart(line, offset, column), 0);
        v->m_cursor = DisplayPos{line, offset};
        v->m_cursorColumn = column;
    };
    // B and E land differently at line starts. Going back from "cd" below an empty line, B stops
    // on the empty line, while E going forward passes the leading blanks and stops on the last
    // character of the word.
    const std::vector<Row> rows = {
        {"W passes every class", "|a.b\x8a\xbf\x82\xa0 c", bigRight(true), "a.b\x8a\xbf\x82\xa0 |c"},
        {"W to the next line's first word", "|ab  \n\n   cd", bigRight(true), "ab  \n\n   |cd"},
        {"with an operator W stops at the line end", "ab |cd\nef", bigRight(false), "ab cd|\nef"},
        {"and from the line end goes on", "ab cd|\nef", bigRight(false), "ab cd\n|ef"},
        {"B over every class", "a.b\x8a\xbf\x82\xa0 |c", [](CZukaView* v) { v->MoveBigWordLeft(1); },
         "|a.b\x8a\xbf\x82\xa0 c"},
        {"B at an empty line above stops there", "ab\n\n|cd", [](CZukaView* v) { v->MoveBigWordLeft(1); }, "ab\n|\ncd"},
        {"E onto the word's last character", "|a.b\x8a\xbf\x82\xa0 c", [](CZukaView* v) { v->MoveBigWordEnd(1); },
         "a.b\x8a\xbf|\x82\xa0 c"},
        {"E over all the leading blanks of the next line", "a|b\n   cd", [](CZukaView* v) { v->MoveBigWordEnd(1); },
         "ab\n   c|d"},
        {"the start of the word under the cursor", "ab cd|ef", wordStart, "ab |cdef"},
        {"a word start stays", "ab |cdef", wordStart, "ab |cdef"},
        {"from blanks the word before", "ab  | cd", wordStart, "|ab   cd"},
    };
    RunRows(rows);
}

// The class table of word motion at the edges of its code ranges.
TEST(WordClassTest, ClassesFollowTheCodeRanges) {
    // A code holds the lead byte in its high half and the trail byte in its low half. The cases
    // stand on both sides of the range ends: 0x824E is outside the full-width digits, 0x824F is
    // the first, 0x8258 the last and 0x8259 outside again. 0x817F and 0x837F fall inside a range
    // but have the illegal trail byte 0x7F.
    struct Case {
        unsigned code;
        WordClass cls;
    } cases[] = {
        {0x8140, WordClass::kIdeographicSpace}, {0x8141, WordClass::kJisSymbol},   {0x815B, WordClass::kJisSymbol},
        {0x817E, WordClass::kJisSymbol},        {0x817F, WordClass::kOtherDouble}, {0x81AC, WordClass::kJisSymbol},
        {0x81AD, WordClass::kOtherDouble},      {0x824E, WordClass::kOtherDouble}, {0x824F, WordClass::kFullWidthDigit},
        {0x8258, WordClass::kFullWidthDigit},   {0x8259, WordClass::kOtherDouble}, {0x8260, WordClass::kFullWidthLatin},
        {0x829A, WordClass::kFullWidthLatin},   {0x829F, WordClass::kHiragana},    {0x82F1, WordClass::kHiragana},
        {0x82F2, WordClass::kOtherDouble},      {0x8340, WordClass::kKatakana},    {0x837F, WordClass::kOtherDouble},
        {0x8396, WordClass::kKatakana},         {0x8397, WordClass::kOtherDouble}, {0x83BF, WordClass::kOtherDouble},
        {0x889E, WordClass::kOtherDouble},      {0x889F, WordClass::kKanji},       {0x9872, WordClass::kKanji},
        {0x9873, WordClass::kOtherDouble},      {0x989F, WordClass::kKanji},       {0xEA9E, WordClass::kKanji},
        {0xEA9F, WordClass::kOtherDouble},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(DoubleByteWordClass(c.code)), static_cast<int>(c.cls)) << std::hex << c.code;
    // The same lead byte gives a kanji or not depending on the trail byte, so a range check on the
    // whole code is not enough.
    EXPECT_TRUE(IsKanji(0x9349));
    EXPECT_FALSE(IsKanji(0x937F)) << "no legal trail byte";
    EXPECT_FALSE(IsLegalDoubleByte(0xFD, 0x40));
    EXPECT_FALSE(IsLegalDoubleByte(0x81, 0xFD));
    // Goes through all 256 byte values, so the single-byte classes have no gap and no value is
    // left to chance.
    for (int b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        // The set of characters that may start a word is the same as the set that may continue it,
        // so a digit can start a word here.
        EXPECT_EQ(IsWordChar(c), word) << b;
        EXPECT_EQ(IsWordStartChar(c), word) << b;
        // Control characters below 0x80 other than tab, carriage return and line feed count as
        // symbols, and so do 0xFE and 0xFF. This is why a lone backspace forms a symbol word in
        // the overstrike test.
        const bool symbol =
            (b < 0x80 && !word && c != ' ' && c != '\t' && c != '\r' && c != '\n') || b == 0xFE || b == 0xFF;
        EXPECT_EQ(IsWordSymbolChar(c), symbol) << b;
        EXPECT_EQ(IsBlankOrLineEnd(c), c == ' ' || c == '\t' || c == '\r' || c == '\n') << b;
        // The conditions do not overlap, so their order does not matter. What is left for
        // kOtherSingle is 0x80 to 0xA0 and 0xE0 to 0xFD, which includes the lead bytes of
        // double-byte characters.
        const WordClass expected = c == ' ' || c == '\t'    ? WordClass::kBlank
                                   : c == '\r' || c == '\n' ? WordClass::kLineEnd
                                   : word                   ? WordClass::kAsciiWord
                                   : b >= 0xA1 && b <= 0xDF ? WordClass::kHalfWidthKana
                                   : symbol                 ? WordClass::kAsciiSymbol
                                                            : WordClass::kOtherSingle;
        EXPECT_EQ(static_cast<int>(SingleByteWordClass(c)), static_cast<int>(expected)) << b;
    }
}

// After the last character's line end (vi's $) vertical moves keep to the ends of lines; after End
// they keep the column that End reached.
TEST_F(CursorTest, LineEndOnTheLastCharacterSticksToLineEnds) {
    // The three lines have 6, 2 and 8 letters. A cursor that kept column 5 would end on the 'f' of
    // the last line; sticking to line ends gives offsets 5, 1 and 7 instead.
    CZukaView* view = Show("|abcdef\nab\nabcdefgh");
    ZukaApp().state &= ~kAppStateCursorPastEnd;  // as in vi command mode
    view->MoveToLineEnd(true, true);
    EXPECT_EQ(Where(view), "abcde|f\nab\nabcdefgh");
    view->MoveDown(1);
    EXPECT_EQ(Where(view), "abcdef\na|b\nabcdefgh");
    view->MoveDown(1);
    EXPECT_EQ(Where(view), "abcdef\nab\nabcdefg|h");
}

TEST_F(CursorTest, PendingCountsMultiplyKeysAndCommands) {
    CZukaView* view = Show("|abcdef\n1\n2\n3\n4");
    // The count is set in the scripted shell as if it had been typed, and the view fetches it
    // while handling the key. Right then moves from offset 0 to 3 in one press.
    shell.pendingCount = 3;
    Press(view, Qt::Key_Right);
    EXPECT_EQ(Where(view), "abc|def\n1\n2\n3\n4");
    EXPECT_EQ(shell.pendingCount, 0u) << "the count is taken";
    Press(view, Qt::Key_Right);
    EXPECT_EQ(Where(view), "abcd|ef\n1\n2\n3\n4") << "without a count one step";
    shell.pendingCount = 2;
    Press(view, Qt::Key_Down);
    EXPECT_EQ(view->m_cursor.line, 2);
    shell.pendingCount = 2;
    main->SendMessage(WM_COMMAND, CZukaView::kIdWordRight);
    // End has no use for a count, so a pending one must be dropped. If it stayed, the 4 would
    // multiply the next motion.
    shell.pendingCount = 4;
    Press(view, Qt::Key_End);
    EXPECT_EQ(shell.pendingCount, 0u) << "End resets the count";
    // The counters run over the whole test and other keys add to them, so a lower bound is checked
    // and not an exact number.
    EXPECT_GE(shell.countResets, 1);
    EXPECT_GE(shell.viInsertEnds, 1) << "every plain motion ends a vi insert";
}

// ---- Wrapped rows ------------------------------------------------------------------------------------

class WrappedCursorTest : public CursorTest {
protected:
    // Opens the text in a type that wraps at a fixed number of columns. Wrapping at the window is
    // switched off so that the window size cannot change the rows, and row indents are off so that
    // a continuation row starts at column 0. The type is prepared before Show opens the window
    // with it.
    CZukaView* ShowWrapped(const std::string& marked, int width, bool logicalNumbering) {
        CTypeProp* type = Type("Wrap");
        type->option =
            (type->option | kTypeOptLayout) & ~(kTypeOptWrapAtWindow | kTypeOptIndentRows | kTypeOptLogicalNumbers);
        // The bit was cleared just above, so a row that ran with logical numbering leaves nothing
        // behind for a row without it.
        if (logicalNumbering) type->option |= kTypeOptLogicalNumbers;
        type->lineLength = width;
        return Show(marked, "Wrap");
    }
};

// Compares moving by display rows with moving by logical lines. From offset 2 of the 12 letters,
// Down by rows reaches the end of the row "kl", which is logical offset 12; by logical lines it
// reaches offset 2 of the next line.
TEST_F(WrappedCursorTest, MotionsOverWrapPoints) {
    // 12 letters at width 10: rows "abcdefghij" and "kl".
    struct WrapRow {
        const char* what;
        std::string before;
        Action action;
        std::string after;
        bool logical;
    };
    // The same W has two results. With logical numbering the wrapped line counts as one, and W
    // goes on to the 'x' at offset 13; without it the row end counts as a line end, and W stops at
    // offset 10, the start of the second row.
    const std::vector<WrapRow> rows = {
        {"left stopping at the line start crosses a wrap point", "abcdefghij|kl",
         [](CZukaView* v) { v->MoveLeft(1, true); }, "abcdefghi|jkl", false},
        {"left stopping at the line start stops at a line start", "x\n|abcdefghijkl",
         [](CZukaView* v) { v->MoveLeft(1, true); }, "x\n|abcdefghijkl", false},
        {"right past a row's last character to the next row", "abcdefghi|jkl", Key(Qt::Key_Right), "abcdefghij|kl",
         false},
        {"End on a wrapped row stops on its last character", "ab|cdefghijkl", Key(Qt::Key_End), "abcdefghi|jkl", false},
        {"down by rows", "ab|cdefghijkl\nx", Key(Qt::Key_Down), "abcdefghijkl|\nx", false},
        {"down by logical lines keeps the row", "ab|cdefghijkl\nxyz", [](CZukaView* v) { v->MoveDown(1, true); },
         "abcdefghijkl\nxy|z", true},
        {"a word runs on over the wrap point", "|abcdefghijkl x", [](CZukaView* v) { v->MoveWordRight(1, true); },
         "abcdefghijkl |x", false},
        {"vi $ goes to the logical line's end", "a|bcdefghijkl",
         [](CZukaView* v) { v->MoveToLogicalLineEnd(false, true); }, "abcdefghijk|l", true},
        {"vi 0 goes to the logical line's start", "abcdefghijk|l", [](CZukaView* v) { v->MoveToLogicalLineStart(); },
         "|abcdefghijkl", true},
        {"W runs on over the wrap point with logical numbering", "|abcdefghijkl x",
         [](CZukaView* v) { v->MoveBigWordRight(1, true); }, "abcdefghijkl |x", true},
        {"W takes each row for a line without it", "|abcdefghijkl x",
         [](CZukaView* v) { v->MoveBigWordRight(1, true); }, "abcdefghij|kl x", false},
        {"b back over the wrap point", "abcdefghijkl |x", [](CZukaView* v) { v->MoveWordLeft(1, true); },
         "|abcdefghijkl x", false},
        {"e over the wrap point", "|abcdefghijkl x", [](CZukaView* v) { v->MoveWordEnd(1, true); }, "abcdefghijk|l x",
         false},
    };
    // RunRows is not used here because each row needs its own numbering option, which has to be
    // set before its window opens.
    for (const WrapRow& row : rows) {
        CZukaView* view = ShowWrapped(row.before, 10, row.logical);
        ASSERT_NE(view, nullptr);
        // Several of these results would look the same on an unwrapped line, so the test first
        // makes sure that the layout is in force.
        ASSERT_TRUE(view->IsLayoutMode());
        row.action(view);
        EXPECT_EQ(Where(view), row.after) << row.what;
    }
}

// ---- Scrolling at the margins ------------------------------------------------------------------------

TEST_F(CursorTest, DownInsideTheScrollMarginScrollsTheWindow) {
    // One hundred numbered lines give enough text to scroll. The mark on the line after them puts
    // the cursor far down at first; it is moved to the top by hand below.
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line" + std::to_string(i) + "\n";
    text += "|end";
    CZukaView* view = Show(text);
    options.scrollMargin = 3;
    view->m_cursor = DisplayPos{0, 0};
    view->m_cursorColumn = 0;
    // Cursor and window are both placed by assignment, so the scrolling counted below starts from
    // a known top line and owes nothing to how the text was opened.
    view->SetTopLine(0);
    const int rows = view->m_linesPerPage;
    // A margin of three rows at the top and three at the bottom needs a window tall enough to
    // leave free rows between them, or the counted steps would make no sense.
    ASSERT_GT(rows, 8);
    // Three rows above the bottom the cursor stops moving on the screen and the window moves.
    view->m_cursor.line = rows - 5;
    Press(view, Qt::Key_Down);
    EXPECT_EQ(view->m_cursor.line, rows - 4);
    EXPECT_EQ(view->m_topLine, 0);
    Press(view, Qt::Key_Down);
    EXPECT_EQ(view->m_cursor.line, rows - 3);
    EXPECT_EQ(view->m_topLine, 1);
    Press(view, Qt::Key_Down);
    EXPECT_EQ(view->m_topLine, 2);
    EXPECT_EQ(view->m_cursor.line - view->m_topLine, rows - 4);
    // Up inside the top margin scrolls back the same way.
    view->SetTopLine(10);
    view->m_cursor.line = 13;
    Press(view, Qt::Key_Up);
    EXPECT_EQ(view->m_topLine, 9);
    EXPECT_EQ(view->m_cursor.line, 12);
    options.scrollMargin = 0;
}

// ---- Brackets and conditionals -----------------------------------------------------------------------

TEST_F(CursorTest, BracketsAndConditionalsMatch) {
    // The jump is pressed as Ctrl+] and so also passes through the default key assignments.
    const Action jump = Key(Qt::Key_BracketRight, Qt::ControlModifier);
    // The rows share LastConditionalDirection, which RunRows does not reset, so their order
    // counts: the row that jumps from an #if sets the direction to forward before the #else row
    // runs. A directive is matched as one when the cursor is at offset 0 or no bracket follows it;
    // in "#if (|A)" the next bracket wins.
    const std::vector<Row> rows = {
        {"forward over nested brackets", "|f(a(b)c)d", jump, "f(a(b)c|)d"},
        {"backward from a closing bracket", "f(a(b)c|)d", jump, "f|(a(b)c)d"},
        {"the first bracket after the cursor", "x|y[1] (2)", jump, "xy[1|] (2)"},
        {"over lines", "|{\n  {}\n}", jump, "{\n  {}\n|}"},
        {"back over lines", "{\n  {}\n|}", jump, "|{\n  {}\n}"},
        // ー's trail byte is '[' and ‐'s is ']': no bracket of the text.
        {"trail bytes are no brackets", "|[\x81\x5b\x81\x5d]", jump, "[\x81\x5b\x81\x5d|]"},
        {"back over trail bytes", "[\x81\x5b\x81\x5d|]", jump, "|[\x81\x5b\x81\x5d]"},
        {"no partner", "|(ab", jump, "|(ab"},
        {"no bracket", "a|b", jump, "a|b"},
        {"#ifdef to its #endif over a nested pair", "|#ifdef A\n#if B\n#endif\n  #endif", jump,
         "#ifdef A\n#if B\n#endif\n|  #endif"},
        {"#endif back to its #if", "#ifdef A\n  #if B\n  #endif\n|#endif", jump,
         "|#ifdef A\n  #if B\n  #endif\n#endif"},
        {"#if to its #else", "|#if A\n#if B\n#else\n#endif\n#else\n#endif", jump,
         "#if A\n#if B\n#else\n#endif\n|#else\n#endif"},
        {"#else without an earlier jump searches forward", "#if A\n|#else\nx\n#endif", jump,
         "#if A\n#else\nx\n|#endif"},
        {"a bracket on the #if row is taken after offset 0", "#if (|A)\n#endif", jump, "#if |(A)\n#endif"},
        {"the #if row without brackets after the cursor", "#if A|\n#endif", jump, "#if A\n|#endif"},
        {"an indented #endif is no directive", "  #end|if", jump, "  #end|if"},
    };
    RunRows(rows);
}

TEST_F(CursorTest, ElseTakesTheDirectionOfTheLastConditionalJump) {
    // An #else could go either way, so it follows the last conditional jump. The four jumps go
    // from #endif to #else to #if, then back down from #if to #else to #endif.
    CZukaView* view = Show("#if A\nx\n#else\ny\n|#endif");
    ASSERT_TRUE(view->JumpToMatch());
    EXPECT_EQ(Where(view), "#if A\nx\n|#else\ny\n#endif") << "#endif finds its #else going back";
    // 1 stands for a jump towards the #if and 0 for one towards the #endif, as the later check
    // after leaving the #if shows.
    EXPECT_EQ(CZukaView::LastConditionalDirection(), 1);
    ASSERT_TRUE(view->JumpToMatch());
    EXPECT_EQ(Where(view), "|#if A\nx\n#else\ny\n#endif") << "#else goes back too now";
    EXPECT_EQ(shell.viStatus, "2 lines jumped.");
    ASSERT_TRUE(view->JumpToMatch());
    EXPECT_EQ(CZukaView::LastConditionalDirection(), 0);
    ASSERT_TRUE(view->JumpToMatch());
    EXPECT_EQ(Where(view), "#if A\nx\n#else\ny\n|#endif") << "and forward after an #if";
}

TEST_F(CursorTest, JumpToMatchStartsAtAStreamSelectionsStart) {
    // The cursor stands on the second pair of brackets and the selection starts on the first, so
    // the result tells which was used: from the cursor the jump would end at offset 6, from the
    // selection it ends at offset 2.
    CZukaView* view = Show("(a) |(b)");
    view->m_selStartLine = view->m_selEndLine = 0;
    view->m_selStartOffset = 0;
    view->m_selStartColumn = 0;
    view->m_selEndOffset = view->m_selEndColumn = 4;
    // The selection is set up field by field, and this bit is what makes it count as one. The
    // start and end fields have to be filled before it is relied on.
    view->m_state |= kViewSelection;
    EXPECT_TRUE(view->JumpToMatch());
    EXPECT_EQ(Where(view), "(a|) (b)");
    EXPECT_FALSE(view->HasSelection());
}

// ---- Selecting ---------------------------------------------------------------------------------------

TEST_F(CursorTest, SelectingKeysExtendTheStreamSelection) {
    CZukaView* view = Show("ab|cd\nef\ngh");
    Press(view, Qt::Key_End, Qt::ShiftModifier);
    ASSERT_TRUE(view->HasSelection());
    EXPECT_EQ(view->m_selStartOffset, 2);
    EXPECT_EQ(view->m_selEndOffset, 4);
    Press(view, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(view->m_selStartOffset, 0);
    EXPECT_EQ(view->m_selEndOffset, 2) << "the anchor stays, the ends swap";
    // Since the ends are sorted, this flag is what records which of them the cursor is on and
    // which one the next step has to move.
    EXPECT_TRUE(view->m_state & kViewCursorAtStart);
    Press(view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->m_selStartOffset, 2);
    EXPECT_EQ(view->m_selEndLine, 2);
    EXPECT_EQ(view->m_selEndOffset, 2);
    Press(view, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->m_selStartLine, 0);
    EXPECT_EQ(view->m_selStartOffset, 0);
    EXPECT_EQ(view->m_selEndOffset, 2);
    EXPECT_EQ(view->m_selEndLine, 0);
    // Calls of the selecting commands' steps.
    view->SelectRight(false);
    EXPECT_EQ(Where(view), "a|bcd\nef\ngh");
    // The cursor goes from before the anchor to the line after it. The anchor at offset 2
    // therefore turns from the end of the selection into its start.
    view->SelectDown();
    EXPECT_EQ(view->m_cursor.line, 1);
    EXPECT_EQ(view->m_selStartLine, 0);
    EXPECT_EQ(view->m_selStartOffset, 2);
    view->SelectRight(true);
    EXPECT_EQ(Where(view), "abcd\nef|\ngh") << "a word step";
    view->SelectLeft(true);
    EXPECT_EQ(Where(view), "abcd\n|ef\ngh");
    // A plain motion drops the selection.
    Press(view, Qt::Key_Right);
    EXPECT_FALSE(view->HasSelection());
}

TEST_F(CursorTest, SelectingAPageKeepsAndExtendsTheSelection) {
    std::string text = "|";
    for (int i = 0; i < 100; ++i) text += "line" + std::to_string(i) + "\n";
    CZukaView* view = Show(text);
    // A page is two rows less than the window shows, and the expected lines below are all counted
    // in this unit.
    const int page = view->m_linesPerPage - 2;
    ASSERT_GT(page, 3);
    view->m_cursor = DisplayPos{1, 2};
    // The cursor was placed by assignment, so the remembered column has to be set with it. Page
    // moves aim at that column, and the offset of 2 after the move depends on it.
    view->m_cursorColumn = view->m_wantedColumn = 2;
    Press(view, Qt::Key_PageDown, Qt::ShiftModifier);
    // Window and cursor move by the same number of lines, so the cursor keeps its row on the
    // screen.
    EXPECT_EQ(view->m_topLine, page);
    EXPECT_EQ(view->m_cursor.line, 1 + page);
    EXPECT_EQ(view->m_cursor.offset, 2) << "the wanted column";
    ASSERT_TRUE(view->HasSelection());
    EXPECT_EQ(view->m_selStartLine, 1);
    EXPECT_EQ(view->m_selEndLine, 1 + page);
    Press(view, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(view->m_selStartLine, 1) << "kept and extended";
    EXPECT_EQ(view->m_selEndLine, 1 + 2 * page);
    Press(view, Qt::Key_PageUp, Qt::ShiftModifier);
    Press(view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(view->m_topLine, 0);
    EXPECT_FALSE(view->HasSelection()) << "back onto the anchor";
    Press(view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(view->m_cursor.line, 0) << "the top can go no further: to line 0";
}

TEST_F(CursorTest, BoxSelectModeMovesTheCornerByColumnsAndLines) {
    CZukaView* view = Show("ab|cdef\nx\nabcdef\nabcdef");
    // This mode belongs to the application and not to the view. While it is set, the same
    // selecting calls build a rectangle with an anchor and a moving corner; it is cleared again at
    // the end.
    ZukaApp().state |= kAppStateBoxSelect;
    view->SelectRight(false);
    ASSERT_TRUE(view->m_bBoxSelection);
    EXPECT_EQ(view->m_boxColumn, 2) << "the first step starts the box";
    // Two more steps move the corner from column 2 to 4. The first call had only set anchor and
    // corner to the cursor's place.
    view->SelectRight(false);
    view->SelectRight(false);
    EXPECT_EQ(view->m_boxColumn, 4);
    // The line below has a single character, yet the corner keeps column 4 and the cursor gets an
    // offset beyond the text. Code that reads the character at the cursor must allow for this
    // during a box selection.
    view->SelectDown();
    EXPECT_EQ(view->m_boxLine, 1);
    EXPECT_EQ(view->m_boxColumn, 4) << "the column stays past a short line's end";
    EXPECT_EQ(view->m_cursor.offset, 4) << "in the free area right of the text";
    view->SelectDown();
    EXPECT_EQ(view->m_boxLine, 2);
    EXPECT_EQ(view->m_cursor.offset, 4);
    view->SelectUp();
    view->SelectUp();
    view->SelectUp();
    view->SelectUp();
    EXPECT_EQ(view->m_boxLine, 0) << "no further than line 0";
    view->OnSelectToLineEnd();
    EXPECT_EQ(view->m_boxColumn, 6);
    view->OnSelectToLineStart();
    EXPECT_EQ(view->m_boxColumn, 0);
    view->SelectLeft(false);
    EXPECT_EQ(view->m_boxColumn, 0) << "no further than column 0";
    // The anchor is still where the box began, although the corner has gone to both sides of it
    // and through several lines.
    EXPECT_EQ(view->m_boxAnchorLine, 0);
    EXPECT_EQ(view->m_boxAnchorColumn, 2);
    // The box as the painter shows it matches a full repaint.
    const QImage moved = Shot(view);
    // The whole window is painted anew between the two pictures. If drawing only the changed parts
    // had left a trace of an earlier box, the pictures would differ.
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(moved, Shot(view));
    ZukaApp().state &= ~kAppStateBoxSelect;
}

// In the free area right of a line the box corner moves column by column.
TEST_F(CursorTest, CursorMovesInTheFreeAreaOfABox) {
    CZukaView* view = Show("ab|\nabcdef");
    ZukaApp().state |= kAppStateBoxSelect;
    view->SelectRight(false);
    view->SelectRight(false);
    // The mode goes off but the box stays. The plain moves below are therefore free to leave the
    // text because a box exists, not because the mode is on.
    ZukaApp().state &= ~kAppStateBoxSelect;
    ASSERT_TRUE(view->m_bBoxSelection);
    // The box began at column 2 and its corner is at 3 after the second call, so two steps right
    // give 5, three columns past the end of "ab".
    view->MoveRight(2);
    EXPECT_EQ(view->m_cursor.offset, 5);
    EXPECT_EQ(view->m_cursorColumn, 5);
    view->MoveLeft(1);
    EXPECT_EQ(view->m_cursor.offset, 4);
    EXPECT_EQ(view->m_cursorColumn, 4);
    view->MoveDown(1);
    EXPECT_EQ(view->m_cursorColumn, 4) << "a box keeps its column on vertical moves";
    EXPECT_EQ(view->m_cursor.offset, 4);
}

// ---- Command line and outline pane -------------------------------------------------------------------

TEST_F(CursorTest, CursorKeysServeTheCommandLineAndTheOutlinePane) {
    CZukaView* view = Show("ab|c");
    // Keys that are still pending send the horizontal cursor keys to the command line, even before
    // the command line state is set.
    shell.pendingKeys = "/abc";
    Press(view, Qt::Key_Left);
    Press(view, Qt::Key_Right);
    Press(view, Qt::Key_Home);
    Press(view, Qt::Key_End);
    shell.pendingKeys.clear();
    ZukaApp().state |= kAppStateCmdLine;
    // While the command line is open, the prompt decides which history Up and Down go through: '/'
    // the searches, ':' the ex commands.
    shell.prompt = '/';
    Press(view, Qt::Key_Up);
    Press(view, Qt::Key_Down);
    shell.prompt = ':';
    Press(view, Qt::Key_Up);
    Press(view, Qt::Key_Down);
    ZukaApp().state &= ~kAppStateCmdLine;
    EXPECT_EQ(Where(view), "ab|c") << "the text's cursor stays";
    // No real window is created for the pane. The shell compares its address only, so an empty
    // object is enough.
    CWnd pane;
    shell.outline = &pane;
    // Naming the pane in the shell is not enough: the keys go to it when it was also the last
    // window with the focus.
    ZukaViewApp().lastFocusWindow = &pane;
    Press(view, Qt::Key_Left);
    Press(view, Qt::Key_Right);
    Press(view, Qt::Key_Up);
    Press(view, Qt::Key_Down);
    Press(view, Qt::Key_Home);
    Press(view, Qt::Key_End);
    // The pane is a local object, so the application must not keep its address after the test.
    ZukaViewApp().lastFocusWindow = view;
    shell.outline = nullptr;
    EXPECT_EQ(Where(view), "ab|c");
    // Lists the calls in the order of the key presses. Up and Down appear once for each history,
    // and Home and End in the pane turn into scrolls to 0 and 65535.
    const std::vector<std::string> expected = {"line left",        "line right",          "line home",  "line end",
                                               "find older",       "find newer",          "ex older",   "ex newer",
                                               "outline left",     "outline right",       "outline up", "outline down",
                                               "outline scroll 0", "outline scroll 65535"};
    EXPECT_EQ(shell.calls, expected);
}

// ---- The own key repeat ------------------------------------------------------------------------------

class RepeatTest : public CursorTest {
protected:
    // The repeat timer's tick: its callback with the timer's id, as the window system calls it.
    static void Tick(CZukaView* view) {
        // Id 0 means that no timer runs, and a tick would then prove nothing. The assertion leaves
        // this helper only, so the calling test goes on and reports its own failures too.
        ASSERT_NE(view->m_repeatTimer, 0u);
        CZukaView::CursorRepeatTimerProc(view->m_hWnd, WM_TIMER, view->m_repeatTimer, 0);
    }
};

TEST_F(RepeatTest, HeldLeftMovesOnceThenTicksAccelerate) {
    options.appOptions |= kOwnKeyRepeat;
    // Long periods keep the real timers from firing while the test drives the ticks.
    options.curTillRepeat = 255;
    // The periods are set before the key goes down, because the timers are started with them.
    options.curRepeatInt = 255;
    // The test moves left by fewer than 30 characters in all, so 200 keep it away from the line
    // start, where steps would come out short.
    CZukaView* view = Show(std::string(200, 'x') + "|");
    int offset = view->m_cursor.offset;
    // Just the key-down is sent, which leaves the key held and the timer running.
    sendKey(view->GetWidget(), QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString());
    EXPECT_EQ(view->m_cursor.offset, offset - 1) << "one move at the key-down";
    EXPECT_EQ(view->m_repeatKey, VK_LEFT);
    EXPECT_EQ(view->m_repeatTimer, 1u);
    EXPECT_EQ(view->m_repeatCount, 0);
    // The keyboard's own repeats are ignored while the timer runs.
    sendKey(view->GetWidget(), QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), 0, true);
    EXPECT_EQ(view->m_cursor.offset, offset - 1);
    offset = view->m_cursor.offset;
    std::vector<int> steps;
    for (int i = 0; i < 20; ++i) {
        Tick(view);
        steps.push_back(offset - view->m_cursor.offset);
        offset = view->m_cursor.offset;
        if (i == 0) {
            EXPECT_EQ(view->m_repeatCount, 1) << "the interval timer after the first tick";
        }
    }
    // Fifteen ticks move by one character and the five after them by two. Together with the move
    // at the key-down, that makes 16 single steps before the motion speeds up.
    std::vector<int> expected(15, 1);
    expected.resize(20, 2);
    EXPECT_EQ(steps, expected);
    // Releasing Ctrl leaves it running; releasing another key ends it at the next tick.
    view->CursorRepeatKeyUp(VK_CONTROL);
    Tick(view);
    EXPECT_EQ(offset - view->m_cursor.offset, 2);
    offset = view->m_cursor.offset;
    // Releasing some other key clears the repeated key but does not stop the timer. The next tick
    // finds no key, moves nothing and ends the timer.
    view->CursorRepeatKeyUp('A');
    EXPECT_EQ(view->m_repeatKey, 0);
    EXPECT_NE(view->m_repeatTimer, 0u) << "the timer runs to its next tick";
    Tick(view);
    EXPECT_EQ(view->m_cursor.offset, offset) << "that tick only ends it";
    EXPECT_EQ(view->m_repeatTimer, 0u);
    // A new key-down starts again from one step; the key's own release stops it at once.
    sendKey(view->GetWidget(), QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString());
    // The id depends on the motion: 1 for left, 2 for right, and 5 for selecting to the left in
    // the next test.
    EXPECT_EQ(view->m_repeatTimer, 2u);
    offset = view->m_cursor.offset;
    Tick(view);
    EXPECT_EQ(view->m_cursor.offset, offset + 1);
    view->CursorRepeatKeyUp(VK_RIGHT);
    EXPECT_EQ(view->m_repeatTimer, 0u);
    EXPECT_EQ(view->m_repeatKey, 0);
}

TEST_F(RepeatTest, HeldSelectingKeyExtendsOnEachTick) {
    options.appOptions |= kOwnKeyRepeat;
    options.curTillRepeat = 255;
    options.curRepeatInt = 255;
    CZukaView* view = Show("abcdefgh|");
    // The selecting call starts the repeat itself, without a key event. It moves once from offset
    // 8 to 7, and the two ticks take the start to 5 while the anchor at 8 stays.
    view->SelectLeft(false);
    EXPECT_EQ(view->m_repeatTimer, 5u);
    EXPECT_EQ(view->m_selStartOffset, 7);
    Tick(view);
    Tick(view);
    EXPECT_EQ(view->m_selStartOffset, 5);
    EXPECT_EQ(view->m_selEndOffset, 8);
    // With the timer running, a further call counts as the keyboard's repeat of the held key and
    // must not move the cursor a second time.
    view->SelectLeft(false);
    EXPECT_EQ(view->m_selStartOffset, 5) << "a held key's repeats are the timer's";
    view->CursorRepeatKeyUp(VK_LEFT);
    EXPECT_EQ(view->m_repeatTimer, 0u);
}

// Without the own repeat the keyboard's repeats of a held key accelerate the same way.
TEST_F(RepeatTest, KeyboardRepeatsAccelerateWithoutTheOwnRepeat) {
    CZukaView* view = Show(std::string(100, 'x') + "|");
    int offset = view->m_cursor.offset;
    std::vector<int> steps;
    for (int i = 0; i < 18; ++i) {
        // The first event is a real key-down and the later ones carry the auto-repeat flag, as a
        // held key produces them.
        sendKey(view->GetWidget(), QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, QString(), 0, i > 0);
        steps.push_back(offset - view->m_cursor.offset);
        offset = view->m_cursor.offset;
    }
    // Sixteen single steps and then double ones, the same point at which the timer-driven repeat
    // speeds up.
    std::vector<int> expected(16, 1);
    expected.resize(18, 2);
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(view->m_repeatTimer, 0u);
    // The release resets the acceleration. Without it the next press would carry on with two
    // characters per step.
    view->CursorRepeatKeyUp(VK_LEFT);
    Press(view, Qt::Key_Left);
    EXPECT_EQ(offset - view->m_cursor.offset, 1) << "after the release one step again";
}

// ---- Against Vim ------------------------------------------------------------------------------------

// vi's keys as the interpreter maps them to the view's motions (w and W with no operator pending).
void ViMotion(CZukaView* view, char key, unsigned count) {
    // Any key without a case of its own becomes the bracket jump, so a motion added to the
    // comparison needs its own case here.
    switch (key) {
    case 'w': view->MoveWordRight(count, true); break;
    case 'W': view->MoveBigWordRight(count, true); break;
    case 'b': view->MoveWordLeft(count, true); break;
    case 'B': view->MoveBigWordLeft(count); break;
    case 'e': view->MoveWordEnd(count, true); break;
    case 'E': view->MoveBigWordEnd(count); break;
    default: view->JumpToMatch(); break;
    }
}

// One motion to compare. The start is a line and a byte offset, both counted from 0; Vim counts
// from 1, and RunVim converts in both directions.
struct VimCase {
    char key;
    unsigned count;  // 0 for %, which takes none: N% goes to a percentage of the file
    TextPos start;
};

// What Vim did in one case: where the cursor ended, where it ended with one more line after the text
// (a motion whose answer that line changes has run into the text's end), and for B the cursor after
// each single step.
struct VimAnswer {
    // The first value equals the last entry of the steps. For keys other than B there is exactly
    // one step, the whole motion with its count.
    TextPos end, endWithLineAfter;
    std::vector<TextPos> steps;
};

// Printable ASCII with blanks; no line is empty or blank only, and none starts with '#' (the view's
// conditional jumps, which Vim's Vi-compatible % does not know, have their own table above).
std::string RandomText(std::mt19937& rng) {
    // The text is built so that Vim and the view differ only in the ways that ExpectedOfVim knows
    // about. Other content, such as empty lines, would need further rules there.
    static const std::string symbols = "!\"$%&'()*+,-./:;<=>?@[\\]^`{|}~#";
    std::string text;
    const int lines = std::uniform_int_distribution<int>(3, 7)(rng);
    for (int l = 0; l < lines; ++l) {
        std::string line;
        const int length = std::uniform_int_distribution<int>(1, 30)(rng);
        while (static_cast<int>(line.size()) < length) {
            // The bands give 45 percent letters, 10 digits, 3 underscores, 20 symbols, 17 spaces
            // and 5 tabs, so words, symbol runs and blanks all come up in short lines.
            const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
            char c;
            if (kind < 45)
                c = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[rng() % 52];
            else if (kind < 55)
                c = static_cast<char>('0' + rng() % 10);
            else if (kind < 58)
                c = '_';
            else if (kind < 78)
                c = symbols[rng() % symbols.size()];
            else
                c = kind < 95 ? ' ' : '\t';
            // Skipping draws again, since the loop runs until the line has its length. A '#'
            // further inside the line is allowed.
            if (line.empty() && c == '#') continue;
            line += c;
        }
        // A line of blanks gets one letter at its end. ExpectedOfVim relies on this when it looks
        // for the last word of the last line.
        if (line.find_first_not_of(" \t") == std::string::npos) line += 'x';
        text += line;
        // No line feed follows the last line, so the text ends right after its last character and
        // the view gets no extra empty row.
        if (l + 1 < lines) text += "\n";
    }
    return text;
}

// One run of vim -es over the text for all its cases.
bool RunVim(const std::string& folder, const std::string& text, const std::vector<VimCase>& cases,
            std::vector<VimAnswer>& answers) {
    // Writes a script that plays all cases twice in one run, first on the text as it is and then
    // with one more line after it, and reads the cursor positions back from a file. The result is
    // false when Vim cannot be started or the number of positions is not the expected one.
    const std::string textPath = folder + "/vim_text.txt", scriptPath = folder + "/vim_cases.vim",
                      outPath = folder + "/vim_out.txt";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before Vim opens it.
    std::ofstream(textPath, std::ios::binary) << text;
    std::ostringstream body;
    const auto record = [&] { body << "call add(g:r, line('.') . ' ' . col('.'))\n"; };
    for (const VimCase& c : cases) {
        body << "call cursor(" << c.start.line + 1 << ", " << c.start.offset + 1 << ")\n";
        // B is played as single steps with a record after each one, because the view's extra stops
        // depend on the line starts passed on the way and not on the final position alone.
        if (c.key == 'B') {
            for (unsigned k = 0; k < c.count; ++k) {
                body << "normal! B\n";
                record();
            }
        } else {
            // A count of 0 is left out of the command, since a typed 0 would itself be a motion to
            // the start of the line.
            body << "normal! " << (c.count ? std::to_string(c.count) : std::string()) << c.key << "\n";
            record();
        }
    }
    // Vi-compatible %: every bracket counts, in strings and after backslashes too, as in the view.
    std::ofstream(scriptPath) << "set cpo+=%M\nlet g:r = []\n"
                              << body.str() << "call append('$', 'qqq zzz')\n"
                              << body.str() << "call writefile(g:r, '" << outPath << "')\nqa!\n";
    // Each round uses the same file names. An old result must go first, or a run that writes
    // nothing would be judged by the answers of the round before.
    std::remove(outPath.c_str());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input and output go to /dev/null, so Vim neither waits for the terminal nor writes into the
    // test's output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"vim", "-u", "NONE", "-i", "NONE", "-n", "-N", "-es", "-S", scriptPath, textPath};
    // The pointers refer to the strings in args, which must not change or go away before the
    // process is started. The null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "vim", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The call returns an error number and starts no process on failure, so there is nothing to
    // wait for in that case.
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);

    std::ifstream out(outPath);
    std::vector<TextPos> all;
    for (int line, column; out >> line >> column;) all.push_back(TextPos{line - 1, column - 1});
    std::size_t perPass = 0;
    for (const VimCase& c : cases) perPass += c.key == 'B' ? c.count : 1;
    // Both passes have to be complete. One w, one B with count 3 and one % make 5 positions in a
    // pass and 10 in the file; any other number would assign answers to the wrong cases.
    if (all.size() != 2 * perPass) return false;
    answers.clear();
    std::size_t at = 0;
    for (const VimCase& c : cases) {
        VimAnswer answer;
        const std::size_t n = c.key == 'B' ? c.count : 1;
        answer.steps.assign(all.begin() + at, all.begin() + at + n);
        answer.end = all[at + n - 1];
        // The second pass records in the same order, so the partner of a position lies perPass
        // further on. In the example of w, 3B and %, B ends at entry 3 in the first pass and at
        // entry 8 in the second.
        answer.endWithLineAfter = all[perPass + at + n - 1];
        at += n;
        answers.push_back(answer);
    }
    return true;
}

std::string Pos(const TextPos& p) { return std::to_string(p.line) + "," + std::to_string(p.offset); }

// Where the view's cursor ends for a case, from Vim's answer and the differences the view's rules
// imply; each difference is counted under its name.
TextPos ExpectedOfVim(const VimCase& c, const VimAnswer& vim, const std::vector<std::string>& lines,
                      std::map<std::string, int>& differences) {
    const int last = static_cast<int>(lines.size()) - 1;
    // The added line gives a motion somewhere to go. If the answer changes with it, the motion had
    // been stopped by the end of the text and not by a word.
    const bool ranIntoTheEnd = vim.end != vim.endWithLineAfter;
    // Document end (w, W): where the motion would run past the text's last word, the view stops after
    // the text's last character, since its cursor may stand at a line's end; Vim stops on it.
    if ((c.key == 'w' || c.key == 'W') && ranIntoTheEnd) {
        ++differences["w and W stop after the text's end"];
        // For "ab cd" with w from the 'c', Vim stays on the 'd' at offset 4, and with a line after
        // the text it goes on to that line. The view is expected at offset 5, after the 'd'.
        return TextPos{last, static_cast<int>(lines[last].size())};
    }
    // Document end (e, E): the view stays on the last word's last character (or where it stood, past
    // it); Vim runs on over the blanks after it onto the text's last character.
    if ((c.key == 'e' || c.key == 'E') && ranIntoTheEnd) {
        // The search cannot come up empty, because RandomText puts a character other than a blank
        // in each line.
        const int lastWordEnd = static_cast<int>(lines[last].find_last_not_of(" \t"));
        const TextPos end{last, lastWordEnd};
        if (vim.end != end) ++differences["e and E keep to the last word's end"];
        // In a last line "cd" followed by two spaces, a start on 'c' with count 2 must end at
        // offset 1, where Vim runs on to 3. A start at offset 2 is already past the word and must
        // stay there.
        return c.start < end ? end : c.start;
    }
    // Line starts (B): taken back over a line start, B counts the line end above as part of a word,
    // so a line above that ends in blanks gives a stop right after those blanks before the stop on
    // its last word, where Vim goes on to that word at once.
    if (c.key == 'B') {
        // Rebuilds the list of places where the view stops, from Vim's single steps plus the extra
        // stops, and then picks the one that the count asks for.
        std::vector<TextPos> stops;
        TextPos from = c.start;
        for (const TextPos& step : vim.steps) {
            // For a line "ab" with two spaces above "cd", Vim goes from the start of "cd" straight
            // to offset 0 above. The view stops at offset 4 first, so count 1 gives offset 4 and
            // count 2 gives offset 0.
            if (step.line < from.line && (lines[step.line].back() == ' ' || lines[step.line].back() == '\t')) {
                stops.push_back(TextPos{step.line, static_cast<int>(lines[step.line].size())});
                ++differences["B stops after the blanks that end the line above"];
            }
            stops.push_back(step);
            from = step;
        }
        // Each of Vim's steps adds at least one stop, so the list is never shorter than the count.
        return stops[c.count - 1];
    }
    return vim.end;
}

TEST_F(CursorTest, WordMotionsAndBracketJumpEndWhereVimPutsTheCursor) {
    constexpr int kTexts = 40;
    // A fixed seed makes the run repeatable, so a failing text comes up again in the next run.
    std::mt19937 rng(16);
    int compared = 0;
    std::map<std::string, int> differences;
    for (int round = 0; round < kTexts; ++round) {
        const std::string text = RandomText(rng);
        std::vector<std::string> lines;
        // Cuts the text into lines without their line feeds; the last piece has none and ends the
        // loop. ExpectedOfVim works on these lines.
        for (std::size_t from = 0;;) {
            const std::size_t end = text.find('\n', from);
            lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
            if (end == std::string::npos) break;
            from = end + 1;
        }
        std::vector<VimCase> cases;
        auto randomStart = [&] {
            // Starts are always on a character and never after the last one, where Vim's cursor
            // could not stand in normal mode. No line is empty, so the remainder is well defined.
            const int line = static_cast<int>(rng() % lines.size());
            return TextPos{line, static_cast<int>(rng() % lines[line].size())};
        };
        // Six keys with three counts and two starts each make 36 cases, and the six bracket jumps
        // below bring a round to 42.
        for (const char key : std::string("wWbBeE"))
            for (unsigned count = 1; count <= 3; ++count)
                for (int k = 0; k < 2; ++k) cases.push_back(VimCase{key, count, randomStart()});
        for (int k = 0; k < 6; ++k) cases.push_back(VimCase{'%', 0, randomStart()});

        std::vector<VimAnswer> vim;
        ASSERT_TRUE(RunVim(folder, text, cases, vim)) << "vim did not run";
        // One window serves all cases of a round, as the motions do not change the text. The
        // cursor is placed anew before each case.
        CZukaView* view = ShowText(text);
        ASSERT_NE(view, nullptr);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const VimCase& c = cases[i];
            // Vim's lines are the view's rows: nothing wraps here.
            view->m_cursor = UnwrappedDisplayPos(c.start);
            view->m_cursorColumn = view->OffsetToColumn(c.start.line, c.start.offset);
            // Sets the column state to match the placed cursor, so that nothing of the case before
            // influences this one.
            view->UpdateDesiredColumn();
            ViMotion(view, c.key, c.count);
            const TextPos expected = ExpectedOfVim(c, vim[i], lines, differences);
            ++compared;
            EXPECT_EQ(Pos(UnwrappedLogicalPos(view->m_cursor)), Pos(expected))
                << (c.count ? std::to_string(c.count) : std::string()) << c.key << " from " << Pos(c.start) << " (vim "
                << Pos(vim[i].end) << ", with a line after the text " << Pos(vim[i].endWithLineAfter) << ") in:\n"
                << text;
        }
    }
    // Counting the comparisons makes sure that the loops really ran: 40 texts with 42 cases each
    // are 1680.
    EXPECT_EQ(compared, kTexts * 42);
    // Each named difference did come up, so the rules above are exercised.
    for (const char* name : {"w and W stop after the text's end", "e and E keep to the last word's end",
                             "B stops after the blanks that end the line above"})
        EXPECT_GT(differences[name], 0) << name;
    // The counts go into the test report, which shows how often each difference was met.
    for (const auto& [name, count] : differences) RecordProperty(name, count);
}

}  // namespace
