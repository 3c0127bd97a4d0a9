// Character input driven as a user drives it: Qt key events on the view's window, through the
// accelerators of the default key assignments, so that only the characters no key took reach the
// view. Tables give the text with the cursor before ('|' marks it), the keys typed, and the text with
// the cursor after. What goes elsewhere (vi, the search, the line shifter, the Output window's reader)
// is recorded at the services the view calls.
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/input/ime.h"
#include "platform/ui/input/input.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/document/undo.h"
#include "zuka/text/sjis.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

struct SearchCall {
    std::string pattern;
    bool forward;
    int startMode;
    int modeBits;
};

// The shell's side as each test scripts it: the typed repeat count, running commands, and the
// receivers of what the view hands on.
class CharServices : public HarnessServices {
public:
    unsigned TakeRepeatCount() override {
        const unsigned n = count ? count : 1;
        count = 0;
        digits = 0;
        return n;
    }
    unsigned TakeRepeatCountAndClear() override { return TakeRepeatCount(); }
    void ResetRepeatCount() override {
        count = 0;
        digits = 0;
    }
    unsigned GetTypedRepeatCount(int* d) override {
        *d = digits;
        return count;
    }
    void SetTypedRepeatCount(unsigned n, int d) override {
        count = n;
        digits = d;
    }
    bool IsShellCommandRunning() override { return shellRunning; }
    int GetRunningScriptCount() override { return scripts; }
    void AppendOutput(const std::string& text) override { echoed += text; }
    bool IsMousePointerShown() override { return pointerShown; }
    void SetMousePointerShown(bool shown) override { pointerShown = shown; }
    bool ViProcessKey(CZukaView*, UINT key, unsigned, bool, bool) override {
        viKeys.push_back(static_cast<char>(key));
        return true;
    }
    bool SearchText(CZukaView*, const std::string& pattern, bool forward, int startMode, int modeBits) override {
        searches.push_back(SearchCall{pattern, forward, startMode, modeBits});
        return false;
    }
    void ShiftSelectedLines(CZukaView*, bool left, bool toFirstNonBlank) override {
        shifts.push_back(std::string(left ? "left" : "right") + (toFirstNonBlank ? ", first non-blank" : ""));
    }
    void ActivatePreviousWindow() override { ++previousWindow; }
    std::string* GetViInsertText() override { return viInsertRunning ? &viInsert : nullptr; }

    unsigned count = 0;
    int digits = 0;
    bool shellRunning = false;
    int scripts = 0;
    std::string echoed;
    std::string viKeys;
    std::vector<SearchCall> searches;
    bool pointerShown = false;
    std::vector<std::string> shifts;
    int previousWindow = 0;
    bool viInsertRunning = false;
    std::string viInsert;
};

// The Qt key of a character as a keyboard reports it (0 for what has no key of its own).
int QtKeyOf(QChar ch) {
    const char16_t u = ch.unicode();
    if (u == '\t') return Qt::Key_Tab;
    if (u == ' ') return Qt::Key_Space;
    if (u >= 'a' && u <= 'z') return Qt::Key_A + (u - 'a');
    if (u > ' ' && u < 0x7F) return u;
    return 0;
}

// Where the flash's pause found the cursor.
std::vector<DisplayPos> g_flashSeen;
void RecordFlash(CZukaView* view, int milliseconds) {
    EXPECT_EQ(milliseconds, 100);
    g_flashSeen.push_back(view->m_cursor);
}

class CharInputTest : public ViewHarness {
protected:
    CharInputTest() {
        ZukaApp().services = &shell;
        options.editOptions = (options.editOptions & ~(kEditOptionMergeTyping | kEditOptionShowMatch | 0x100u)) |
                              kEditOptionNoRuledProtect;
        baseEditOptions = options.editOptions;
        CZukaView::IncrementalSearchString().clear();
        g_flashSeen.clear();
        savedPause = CZukaView::FlashPause();
        CZukaView::FlashPause() = &RecordFlash;
    }
    ~CharInputTest() override {
        CZukaView::FlashPause() = savedPause;
        CloseAll();
        ZukaApp().services = &services;
    }

    void CloseAll() {
        for (CZukaDoc* d : docs) d->SetModifiedFlag(false);
        docs.clear();
        doc = nullptr;
        tmpl->CloseAllDocuments();
    }

    // A fresh document of the marked text under the type, with the focus in its view.
    CZukaView* Show(const std::string& marked, DWORD typeEdit = 0, DWORD typeOption = 0, bool keepOthers = false) {
        if (!keepOthers) CloseAll();
        CTypeProp* type = Type("Default");
        type->option &= ~(kTypeOptLayout | kTypeOptWrapAtWindow | kTypeOptRuler | kTypeOptSoftTabs |
                          kTypeOptBoundaryRegex);
        type->option |= typeOption;
        type->editOption = typeEdit;
        type->tabStop = 4;
        const Marked m = Parse(marked);
        doc = Open(m.text, "Default", "char" + std::to_string(docs.size()) + ".txt");
        docs.push_back(doc);
        CZukaView* view = FocusActiveView();
        if (!view) return nullptr;
        view->m_cursor = UnwrappedDisplayPos(m.cursor);
        view->m_cursorColumn = view->OffsetToColumn(m.cursor.line, m.cursor.offset);
        view->UpdateDesiredColumn();
        return view;
    }

    // Each character of a UTF-8 text typed as its own key.
    static void Keys(CZukaView* view, const char* utf8) {
        for (QChar ch : QString::fromUtf8(utf8)) Press(view, QtKeyOf(ch), Qt::NoModifier, QString(ch));
    }

    struct Row {
        const char* what;
        std::string before;  // Shift-JIS, '|' the cursor
        const char* keys;    // UTF-8, typed key by key
        std::string after;
        DWORD typeEdit = 0;
        DWORD state = 0;
        unsigned count = 0;  // a repeat count typed before the keys
        DWORD typeOption = 0;
        DWORD editOptions = 0;  // besides the base
    };
    void RunRows(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            options.editOptions = baseEditOptions | row.editOptions;
            CZukaView* view = Show(row.before, row.typeEdit, row.typeOption);
            ASSERT_NE(view, nullptr);
            ZukaApp().state = row.state;
            shell.count = row.count;
            Keys(view, row.keys);
            ZukaApp().state = 0;
            EXPECT_EQ(Where(view), row.after) << row.what;
            EXPECT_EQ(view->m_cursorColumn, view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset))
                << row.what;
        }
        options.editOptions = baseEditOptions;
    }

    CharServices shell;
    DWORD baseEditOptions = 0;
    CZukaView::FlashPauseFn savedPause = nullptr;
    CZukaDoc* doc = nullptr;
    std::vector<CZukaDoc*> docs;
};

// ---- Typing ----------------------------------------------------------------------------------------

TEST_F(CharInputTest, TypedCharactersGoIntoTheText) {
    RunRows({
        {"ASCII keys", "ab|cd", "xy", "abxy|cd"},
        {"half-width kana keys (0xB1 0xB2)", "|\x8a\xbf", "ｱｲ", "\xb1\xb2|\x8a\xbf"},
        {"a typed repeat count of 3", "|x", "a", "aaa|x", 0, 0, 3},
        {"the count is used once", "|x", "ab", "aaab|x", 0, 0, 3},
        {"overwrite by bytes: the half of a double-byte character left becomes a blank", "|x\x8a\xbfz", "ab",
         "ab| z", 0, kAppStateOverwrite},
        {"overwrite by characters (editOptions 0x200)", "|x\x8a\xbfz", "ab", "ab|z", 0, kAppStateOverwrite, 0, 0,
         kEditOptionOverwriteByChars},
        {"overwrite at the line end appends", "ab|\nc", "xy", "abxy|\nc", 0, kAppStateOverwrite},
        {"a tab is inserted in overwrite mode", "a|bc", "\t", "a\t|bc", 0, kAppStateOverwrite},
        {"a hard tab", "ab|", "\t", "ab\t|"},
        {"soft tabs fill to the next stop of 4", "ab|", "\t", "ab  |", 0, 0, 0, kTypeOptSoftTabs},
        {"soft tabs are not multiplied by the count", "abcd|", "\t", "abcd    |", 0, 0, 5, kTypeOptSoftTabs},
        {"browse mode refuses typing", "a|b", "xy", "a|b", 0, kAppStateBrowse},
        // Ruled-line protection: the box-drawing character to the right keeps its column.
        {"typing before a ruled line takes a blank of its room", "ab|  \x84\xa0", "x", "abx| \x84\xa0", 0, 0x4000},
        {"typing with no room left pushes it", "ab|\x84\xa0", "x", "abx|\x84\xa0", 0, 0x4000},
        {"without protection the blanks stay", "ab|  \x84\xa0", "x", "abx|  \x84\xa0"},
    });
}

TEST_F(CharInputTest, RepeatCountEntryTakesFourDigitsThenTypes) {
    CZukaView* view = Show("|");
    ZukaApp().state = kAppStateCountEntry;
    Keys(view, "12");
    EXPECT_EQ(shell.count, 12u);
    ASSERT_FALSE(shell.status.empty());
    EXPECT_EQ(shell.status.back(), "\x8c\x4a\x82\xe8\x95\xd4\x82\xb5\x89\xf1\x90\x94\x81\x46" "12");
    EXPECT_TRUE(ZukaApp().state & kAppStateCountEntry);
    Keys(view, "a");
    EXPECT_EQ(Where(view), std::string(12, 'a') + "|");
    EXPECT_EQ(shell.count, 0u) << "typing used the count up";

    // After the fourth digit the entry has ended: a fifth digit is typed, the count times.
    Show("|");
    ZukaApp().state = kAppStateCountEntry;
    Keys(ActiveView(), "00035");
    EXPECT_FALSE(ZukaApp().state & kAppStateCountEntry);
    EXPECT_EQ(Where(ActiveView()), "555|");
    ZukaApp().state = 0;
}

TEST_F(CharInputTest, TextTheViewCannotTakeIsDropped) {
    // A document that may not be edited (read-only with editOptions 0x2000) keeps its text; a lone lead
    // byte is no character.
    options.editOptions |= kEditOptionReadOnlyNoEdit;
    CZukaView* view = Show("a|b");
    doc->m_file.m_protect |= kProtectReadOnlyRequest;
    Keys(view, "xy");
    EXPECT_EQ(Where(view), "a|b");
    doc->m_file.m_protect &= ~kProtectReadOnlyRequest;
    options.editOptions = baseEditOptions;

    view = Show("a|b");
    view->SendMessage(WM_CHAR, 0x81, 1);
    view->SendMessage(WM_CHAR, 0x7F, 1);
    EXPECT_EQ(Where(view), "a|b");
}

TEST_F(CharInputTest, VisAndTheCommandLineTakeTheCharacters) {
    CZukaView* view = Show("a|b");
    ZukaApp().state = kAppStateViCommand;
    Keys(view, "dw");
    ZukaApp().state = 0x80;  // the command line is open
    Keys(view, "q");
    ZukaApp().state = 0;
    EXPECT_EQ(shell.viKeys, "dwq");
    EXPECT_EQ(Where(view), "a|b");

    // A running vi insert records what is typed, the count times.
    shell.viInsertRunning = true;
    shell.count = 2;
    Keys(view, "x");
    EXPECT_EQ(shell.viInsert, "xx");
    EXPECT_EQ(Where(view), "axx|b");
}

// ---- The Output window's typed input -----------------------------------------------------------------

TEST_F(CharInputTest, OutputWindowQueuesTypedInputWhileACommandRuns) {
    CZukaView* view = Show("output|");
    view->m_viewFlags |= kViewFlagOutput;

    shell.scripts = 1;  // a script reads its console: the text is echoed
    Keys(view, "abc");
    EXPECT_EQ(view->GetPendingInputLength(), 3);
    EXPECT_EQ(shell.echoed, "abc");
    view->QueueRepeatedInput('\r', 1, false);  // a line end queues as LF
    std::string line;
    EXPECT_EQ(view->ReadConsoleLine(&line), 1);
    EXPECT_EQ(line, "abc");

    shell.scripts = 0;
    shell.shellRunning = true;  // a shell command echoes itself
    shell.count = 0;
    view->SendMessage(WM_CHAR, 'z', 3);
    std::string pending;
    view->TakePendingInput(&pending);
    EXPECT_EQ(pending, "zzz");
    EXPECT_EQ(shell.echoed, "abc");
    EXPECT_EQ(Text(doc->m_lines), "output") << "the text is not touched";

    shell.shellRunning = false;
    view->m_viewFlags &= ~kViewFlagOutput;
}

// ---- Outdents ---------------------------------------------------------------------------------------

TEST_F(CharInputTest, LabelAndBraceOutdents) {
    constexpr DWORD brace = 0x1, hash = 0x2, caseLabel = 0x8, label = 0x10;
    RunRows({
        {"an identifier label goes to the line start", "\tif (x) {\n\t\tpublic|", ":", "\tif (x) {\npublic:|", label},
        {"a label rule off: the colon is typed", "\t\tpublic|", ":", "\t\tpublic:|"},
        {"case aligns with the line of the switch's brace", "\tswitch (x) {\n\t\t\tcase 1|", ":",
         "\tswitch (x) {\n\tcase 1:|", caseLabel},
        {"default too", "  switch (x) {\n\t\tdefault|", ":", "  switch (x) {\n  default:|", caseLabel},
        {"case without an enclosing brace falls to the identifier rule", "\t\tcase 1|", ":", "\t\tcase 1:|",
         caseLabel | label},
        {"not an identifier: typed as it is", "\t\tx = a ? b |", ":", "\t\tx = a ? b :|", label},
        {"a closing brace aligns with its '{' line", "\tif (a) {\n\t\tx;\n\t\t\t|", "}",
         "\tif (a) {\n\t\tx;\n\t}|", brace},
        {"nested braces are skipped", "{\n\t{\n\t}\n\t\t|", "}", "{\n\t{\n\t}\n}|", brace},
        {"'}' after other text changes nothing", "{\n\tx|", "}", "{\n\tx}|", brace},
        {"brace rule off", "{\n\t\t|", "}", "{\n\t\t}|"},
        {"'#' loses its blanks", "  \t|", "#", "#|", hash},
        {"'#' after text stays", "  a|", "#", "  a#|", hash},
        {"hash rule off", "  |", "#", "  #|"},
    });
}

TEST_F(CharInputTest, LabelOutdentIsOneUndoStepWithTheReplacedSelection) {
    CZukaView* view = Show("\t\tpublic|xyz", 0x10);
    // Select "xyz" and type ':' over it.
    Press(view, Qt::Key_End, Qt::ShiftModifier, QString());
    ASSERT_TRUE(view->HasSelection());
    const int records = doc->m_undo.GetRecordCount();
    Keys(view, ":");
    EXPECT_EQ(Where(view), "public:|");
    EXPECT_EQ(doc->m_undo.GetRecordCount(), records + 1);
    TextPos caret, from, to;
    std::uint32_t full = 0, self = 0;
    doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
    EXPECT_EQ(Text(doc->m_lines), "\t\tpublicxyz");
}

// ---- Tab over a selection ------------------------------------------------------------------------------

TEST_F(CharInputTest, TabOverSeveralLinesShiftsThem) {
    CZukaView* view = Show("|a\nb\nc\nd");
    view->SelectDown();
    view->SelectDown();
    ASSERT_TRUE(view->HasSelection());
    Press(view, Qt::Key_Tab, Qt::NoModifier, "\t");
    // The selection ends at the start of line 3, which it does not take; it stays over the shifted lines.
    EXPECT_EQ(Text(doc->m_lines), "\ta\r\n\tb\r\nc\r\nd");
    ASSERT_TRUE(view->HasSelection());
    Press(view, Qt::Key_Backtab, Qt::ShiftModifier, "\t");
    EXPECT_EQ(Text(doc->m_lines), "a\r\nb\r\nc\r\nd");
    EXPECT_TRUE(shell.shifts.empty()) << "the view shifts the lines itself";

    // A selection inside one line is replaced by the tab.
    view = Show("|abc");
    view->SelectRight(false);
    Press(view, Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(Where(view), "\t|bc");
}

// ---- Incremental search ------------------------------------------------------------------------------

TEST_F(CharInputTest, IncrementalSearchAsksForPlainSearchesOfTheGrowingString) {
    options.findLoop = 1;
    CZukaView* view = Show("a.b ab\x8a\xbf\x8e\x9a|");
    ZukaApp().state = kAppStateIncrementalSearch;
    Keys(view, "a.");
    // An input-method result, committed as the input method commits it, joins whole: the same mode as
    // typed keys.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xe6\xbc\xa2\xe5\xad\x97"));  // 漢字
    QCoreApplication::sendEvent(view->GetWidget(), &commit);
    view->IncrementalSearchBackspace();  // both bytes of the last character
    ZukaApp().state = 0;

    const int mode = (1 << 1) | 0x200;
    const std::vector<std::string> patterns{"a", "a.", "a.\x8a\xbf\x8e\x9a", "a.\x8a\xbf"};
    ASSERT_EQ(shell.searches.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        EXPECT_EQ(shell.searches[i].pattern, patterns[i]) << i;
        EXPECT_TRUE(shell.searches[i].forward) << i;
        EXPECT_EQ(shell.searches[i].startMode, 4) << i;
        EXPECT_EQ(shell.searches[i].modeBits, mode) << "search " << i << " is plain however it was typed";
    }
    EXPECT_EQ(CZukaView::IncrementalSearchString(), "a.\x8a\xbf");
    EXPECT_EQ(shell.status.back(), std::string("\x83\x54\x81\x5b\x83\x60\x95\xb6\x8e\x9a\x97\xf1\x81\x46") + "a.\x8a\xbf");
    EXPECT_EQ(Text(doc->m_lines), "a.b ab\x8a\xbf\x8e\x9a") << "the text is not touched";
}

TEST_F(CharInputTest, EmptiedIncrementalSearchDropsTheMatch) {
    CZukaView* view = Show("xx abc|");
    // The previous match "a", selected as the search front end selects it.
    view->m_cursor = DisplayPos{0, 3};
    view->m_cursorColumn = 3;
    view->SelectRight(false);
    ASSERT_TRUE(view->HasSelection());
    CZukaView::IncrementalSearchString() = "a";
    view->IncrementalSearchBackspace();
    EXPECT_FALSE(view->HasSelection());
    EXPECT_EQ(view->m_cursor, (DisplayPos{0, 3}));
    EXPECT_EQ(view->m_cursorColumn, 3);
    EXPECT_TRUE(shell.searches.empty()) << "nothing to search for";
}

// ---- One undo record for a typed paragraph -------------------------------------------------------------

TEST_F(CharInputTest, TypedParagraphIsOneUndoRecord) {
    for (const bool merge : {true, false}) {
        options.editOptions = baseEditOptions | (merge ? kEditOptionMergeTyping : 0);
        CZukaView* view = Show("x\n|y");
        const int records = doc->m_undo.GetRecordCount();
        const char* typed = "The quick brown fox, ｱｲｳ.";
        Keys(view, typed);
        // Committed input and a line end join the same record.
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac"));  // 日本
        QCoreApplication::sendEvent(view->GetWidget(), &commit);
        Press(view, Qt::Key_Return, Qt::NoModifier, "\r");
        Keys(view, "ok ");
        const std::string after = Text(doc->m_lines);
        EXPECT_EQ(after, "x\r\nThe quick brown fox, \xb1\xb2\xb3.\x93\xfa\x96\x7b\r\nok y");
        const int expected = merge ? 1 : static_cast<int>(QString::fromUtf8(typed).size()) + 2 + 3;
        EXPECT_EQ(doc->m_undo.GetRecordCount(), records + expected) << "merge " << merge;
        if (!merge) continue;
        TextPos caret, from, to;
        std::uint32_t full = 0, self = 0, kind = 0;
        doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
        EXPECT_EQ(Text(doc->m_lines), "x\r\ny");
        doc->m_undo.Redo(&doc->m_lines, &caret, &from, &to, &full, &self, &kind);
        EXPECT_EQ(Text(doc->m_lines), after);
    }
    options.editOptions = baseEditOptions;
}

// A typed character, Return and the input method opening hide the mouse pointer while it stands over
// the window, and only then.
TEST_F(CharInputTest, TypingReturnAndTheInputMethodHideThePointerOverTheWindow) {
    CZukaView* view = Show("ab|");
    const HIMC himc = ImmGetContext(view->m_hWnd);
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"a typed character", [&] { Keys(view, "x"); }},
        {"Return", [&] { Press(view, Qt::Key_Return, Qt::NoModifier, "\r"); }},
        {"the input method opening", [&] {
             ImmSetOpenStatus(himc, FALSE);
             ImmSetOpenStatus(himc, TRUE);
         }},
    };
    for (const bool over : {true, false}) {
        POINT p{over ? 20 : -200, over ? 10 : -200};
        view->ClientToScreen(&p);
        SetCursorPos(p.x, p.y);
        for (const auto& [what, act] : actions) {
            shell.pointerShown = true;
            const int shown = ShowCursor(TRUE) - 1;
            ShowCursor(FALSE);
            act();
            EXPECT_EQ(shell.pointerShown, !over) << what;
            EXPECT_EQ(ShowCursor(TRUE) - 1, over ? shown - 1 : shown) << what;
            ShowCursor(FALSE);
            if (over) ShowCursor(TRUE);
        }
    }
}

// ---- The matching bracket ------------------------------------------------------------------------------

TEST_F(CharInputTest, ClosingBracketShowsItsPartnerAndComesBack) {
    options.editOptions = baseEditOptions | kEditOptionShowMatch;
    CZukaView* view = Show("f(a, [b]|");
    Keys(view, ")");
    ASSERT_EQ(g_flashSeen.size(), 1u);
    EXPECT_EQ(g_flashSeen[0], (DisplayPos{0, 1})) << "shown on the '(' the ')' closes";
    EXPECT_EQ(Where(view), "f(a, [b])|");
    EXPECT_EQ(view->m_cursorColumn, 9);

    // Over lines, and not for a partner outside the window or for other characters.
    view = Show("{\n\tx;\n\t|");
    Keys(view, "}");
    ASSERT_EQ(g_flashSeen.size(), 2u);
    EXPECT_EQ(g_flashSeen[1], (DisplayPos{0, 0}));

    std::string far = "(\n";
    for (int i = 0; i < 200; ++i) far += "x\n";
    view = Show(far + "|");
    view->EnsureCursorVisible(true);
    ASSERT_GT(view->m_topLine, 0);
    Keys(view, ")a");
    EXPECT_EQ(g_flashSeen.size(), 2u);

    options.editOptions = baseEditOptions;
    view = Show("(|");
    Keys(view, ")");
    EXPECT_EQ(g_flashSeen.size(), 2u) << "editOptions 0x10 off";
}

// ---- Browse paging --------------------------------------------------------------------------------------

class BrowsePagingTest : public CharInputTest {
protected:
    // Chapters start at lines 0, 10, ..., 90 ("第" then the number) of a 200-line text.
    CZukaView* ShowBook(const std::string& separator, DWORD option, bool keepOthers = false) {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            if (i % 10 == 0 && i < 100)
                text += "\x91\xe6" + std::to_string(i / 10) + "\n";
            else
                text += "line " + std::to_string(i) + "\n";
        }
        text += "|end";
        CZukaView* view = Show(text, 0, option, keepOthers);
        Type("Default")->boudaryString1 = separator;
        Type("Default")->boudaryString2.clear();
        view->m_cursor = DisplayPos{0, 0};
        view->m_cursorColumn = 0;
        view->SetTopLine(0);
        ZukaApp().state = kAppStateBrowse;
        return view;
    }
    ~BrowsePagingTest() override { ZukaApp().state = 0; }
    static void Space(CZukaView* view, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Press(view, Qt::Key_Space, mods, " ");
    }
};

TEST_F(BrowsePagingTest, SpacePagesFromSeparatorToSeparator) {
    CZukaView* view = ShowBook("^\x91\xe6", kTypeOptBoundaryRegex);
    const int page = view->m_linesPerPage;
    ASSERT_GT(page, 12) << "the window shows more than one chapter";
    for (int chapter = 1; chapter < 10; ++chapter) {
        Space(view);
        EXPECT_EQ(view->m_cursor, (DisplayPos{chapter * 10, 0})) << chapter;
        EXPECT_EQ(view->m_topLine, chapter * 10) << chapter;
    }
    // No separator after the last: a page on (two lines kept), the cursor on the new top line.
    Space(view);
    EXPECT_EQ(view->m_topLine, 90 + page - 2);
    EXPECT_EQ(view->m_cursor, (DisplayPos{90 + page - 2, 0}));

    // Shift goes back to the nearest separator above the window.
    Space(view, Qt::ShiftModifier);
    EXPECT_EQ(view->m_topLine, 90);
    EXPECT_EQ(view->m_cursor, (DisplayPos{90, 0}));
    Space(view, Qt::ShiftModifier);
    EXPECT_EQ(view->m_topLine, 80);
    EXPECT_EQ(Text(doc->m_lines).substr(0, 4), "\x91\xe6" "0\r") << "browsing edits nothing";
}

TEST_F(BrowsePagingTest, DocumentEndActivatesTheNextWindow) {
    CZukaView* first = ShowBook("^\x91\xe6", kTypeOptBoundaryRegex);
    CZukaView* second = ShowBook("^\x91\xe6", kTypeOptBoundaryRegex, true);
    ASSERT_EQ(ActiveView(), second);
    // Ctrl runs the search to the document end, and at the end the next window comes.
    second->SetTopLine(95);
    second->m_cursor = DisplayPos{95, 0};
    Space(second, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(ActiveView(), first);
    EXPECT_EQ(second->m_cursor, (DisplayPos{95, 0}));

    // Backward at the document start asks the main frame for the previous window.
    first->GetWidget()->activateWindow();
    first->SetFocus();
    Pump();
    Space(first, Qt::ShiftModifier);
    EXPECT_EQ(shell.previousWindow, 1);
}

TEST_F(BrowsePagingTest, SeparatorsThatDoNotCompileOrTwoLineSeparators) {
    // An unclosed group compiles to nothing: paging goes on a page at a time, never back to the start.
    CZukaView* view = ShowBook("^(\x91\xe6", kTypeOptBoundaryRegex);
    const int page = view->m_linesPerPage;
    Space(view);
    EXPECT_EQ(view->m_topLine, page - 2);
    view->SetTopLine(50);
    Space(view, Qt::ShiftModifier);
    EXPECT_EQ(view->m_topLine, 0) << "backward: the document start";

    // Plain text separators; a second pattern the next line must match.
    view = ShowBook("\x91\xe6" "3", 0);
    Type("Default")->boudaryString2 = "line 31";
    Space(view);
    EXPECT_EQ(view->m_cursor.line, 30);
    Type("Default")->boudaryString2 = "line 99";
    view->SetTopLine(0);
    view->m_cursor = DisplayPos{0, 0};
    Space(view);
    EXPECT_EQ(view->m_cursor.line, page - 2) << "no line pair matches: a page on";
}

}  // namespace
