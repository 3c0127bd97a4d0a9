// The view's document commands in a real main frame: the selection conversions against zkutil's
// functions and against expand and unexpand, their undo, the blank-line commands, the whole-text
// conversions, and the cipher commands with their password dialog driven through its control numbers.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMimeData>
#include <QLineEdit>
#include <QTimer>

#include <dirent.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/window/ui_internal.h"
#include "zkutil/tests/oracle.h"
#include "zkutil/zkutil.h"
#include "zuka/document/alloc_seam.h"
#include "zuka/document/cipher.h"
#include "zuka/document/undo.h"
#include "zuka/view/commands/doc_commands_crypt.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

// Test literals are UTF-8 in this source while documents hold CP932 bytes, so expected texts and
// messages go through here before they are compared. Each call runs iconv once, which is why loops
// below convert a short piece and repeat the result.
std::string Sjis(const std::string& utf8) {
    return zk::oracle::runOnInput({"iconv", "-f", "UTF-8", "-t", "CP932"}, utf8).out;
}
// Hands back what the tool wrote as output and looks at nothing else of the run, so a tool that
// fails shows up as a mismatch in the comparison that follows.
std::string Tool(std::vector<std::string> argv, const std::string& input) {
    return zk::oracle::runOnInput(std::move(argv), input).out;
}

// Message boxes answered with OK while the object lives, their texts kept.
class MessageLog {
public:
    // The hooks in force can be had only as the return value of an install, so an empty set goes
    // in first to fetch them. A copy with just the message box replaced then goes in, which leaves
    // the other hooks working as before.
    MessageLog() {
        m_saved = InstallUiHooks(UiHooks{});
        UiHooks hooks = m_saved;
        // The hook keeps a pointer to this object, so the log has to stay where it was built until
        // its destructor has put the old hooks back.
        hooks.messageBox = [this](HWND, const std::string& text, const std::string&, UINT) {
            texts.push_back(text);
            return IDOK;
        };
        InstallUiHooks(hooks);
    }
    // Puts back the set found at construction. Logs that overlap must therefore end in the reverse
    // order of their making, or an older log's hook would be installed again after that log is
    // gone.
    ~MessageLog() { InstallUiHooks(m_saved); }
    // In the order the boxes came up, as the bytes passed to the box; tests compare them with
    // Sjis() of the expected text.
    std::vector<std::string> texts;

private:
    UiHooks m_saved;
};

// The password dialog that a command runs, once its loop is up.
CCryptPasswordDlg* RunningPasswordDialog() {
    // The modal widget is the Qt side of the window, and its m_wnd leads to the dialog object.
    // Both casts are checked, so no modal window, or a modal window of another kind, gives null.
    auto* widget = dynamic_cast<ui_internal::WndWidget*>(QApplication::activeModalWidget());
    return widget ? dynamic_cast<CCryptPasswordDlg*>(widget->m_wnd) : nullptr;
}

// Goes through the button's own click(), so the dialog's handler has run when this returns. The id
// has to belong to a button, since the cast is not checked.
void Click(CDialog& dlg, int id) { static_cast<QAbstractButton*>(dlg.GetDlgItem(id)->GetInputWidget())->click(); }

// Answers the next password dialog: the texts typed into its edits, then OK (or Cancel).
void AnswerPassword(const std::string& password, const std::string& confirm, bool ok = true,
                    std::function<void(CCryptPasswordDlg&)> look = nullptr) {
    // The timer fires when an event loop next runs, which is the dialog's own modal loop. So this
    // has to be called before the command that opens the dialog. The arguments are captured by
    // value because this function has returned by then.
    QTimer::singleShot(0, [=] {
        CCryptPasswordDlg* dlg = RunningPasswordDialog();
        ASSERT_NE(dlg, nullptr);
        dlg->SetDlgItemText(kCryptPasswordEdit, password.c_str());
        // The confirmation edit is enabled when enciphering and disabled when deciphering, so
        // callers that decipher pass an empty confirmation and it is never typed.
        if (dlg->GetDlgItem(kCryptConfirmEdit)->IsWindowEnabled())
            dlg->SetDlgItemText(kCryptConfirmEdit, confirm.c_str());
        // Runs with both texts already typed and the dialog still open, the one moment a test can
        // look at the edits or at the state of the process while a password is held.
        if (look) look(*dlg);
        Click(*dlg, ok ? IDOK : IDCANCEL);
    });
}

// The smallest cost libsodium accepts for deriving a key from a password. The tests derive many
// keys, and a normal cost would make each one slow and large in memory.
const CipherLimits kSmall{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

// Runs each test in the harness's main frame with one document at a time. Show() opens the
// document and gives its view, Select() sets a selection in the view's own terms, and Undo() and
// Redo() work on the document's undo buffer directly. The document types, the application state
// and the options outlast a document, so a test that changes them has to put them back or rely on
// Show() to set them.
class DocCommandsViewTest : public ViewHarness {
protected:
    DocCommandsViewTest() {
        ZukaApp().services = &services;
        SetCipherLimitsForTesting(&kSmall);
    }
    // The documents are closed here, while this class's members still exist; the base destructor
    // would run too late for CloseAll().
    ~DocCommandsViewTest() override {
        SetCipherLimitsForTesting(nullptr);
        CloseAll();
    }
    // The modified flag is cleared first, so an edited document does not count as having unsaved
    // changes when it is closed. The pointer is dropped before the document goes, and Pump() lets
    // messages still queued for the closed windows run out before anything new opens.
    void CloseAll() {
        if (doc) doc->SetModifiedFlag(false);
        doc = nullptr;
        tmpl->CloseAllDocuments();
        Pump();
    }
    // Opens the text as a fresh document and gives its view. A wrap of 0 means no layout; any
    // other value is the line length in columns and selects the "Wrapped" type. Documents opened
    // earlier are closed, so views and documents from a previous call must not be used again. The
    // view can be null, which fails the expectation here, but callers that go on to use it assert
    // on it.
    CZukaView* Show(const std::string& text, int wrap = 0, int tabStop = 4, const std::string& name = "doc.txt") {
        CloseAll();
        CTypeProp* type = Type(wrap ? "Wrapped" : "Default");
        // Types keep their options from one call to the next, so each bit that matters is set or
        // cleared anew. With wrapping at the window off, the row width comes from lineLength and
        // not from the size of the test's window.
        type->option &= ~(kTypeOptWrapAtWindow | kTypeOptRuler | kTypeOptLogicalNumbers | kTypeOptLineNumbers);
        if (wrap) {
            type->option |= kTypeOptLayout;
            type->lineLength = wrap;
        } else {
            type->option &= ~kTypeOptLayout;
        }
        // Stored in one byte, where 255 is the mark for explicit tab positions, so a plain tab
        // width has to stay below that.
        type->tabStop = static_cast<BYTE>(tabStop);
        ZukaApp().noDelayedRead = true;  // the whole text at once, large or not
        doc = Open(text, wrap ? "Wrapped" : "Default", name);
        CZukaView* view = ActiveView();
        EXPECT_NE(view, nullptr);
        if (view) ZukaViewApp().activeView = view;
        return view;
    }
    // A stream selection between two logical positions, the cursor at its end.
    static void Select(CZukaView* view, TextPos fromLogical, TextPos toLogical) {
        // The view counts display rows, not lines of the text. With a wrap of 10, a line of 26
        // letters takes rows 0 to 2, so the logical position {1, 2} becomes row 3, offset 2.
        // Without layout the two agree.
        const DisplayPos from = view->LogicalToDisplay(fromLogical), to = view->LogicalToDisplay(toLogical);
        view->m_selStartLine = from.line;
        view->m_selStartOffset = from.offset;
        view->m_selEndLine = to.line;
        view->m_selEndOffset = to.offset;
        // Offsets count bytes and columns count screen cells, so the two differ after a tab. Both
        // are held in the view and have to describe the same place, hence the conversion for each
        // end.
        view->m_selStartColumn = view->OffsetToColumn(from.line, from.offset);
        view->m_selEndColumn = view->OffsetToColumn(to.line, to.offset);
        view->m_cursor = to;
        view->m_cursorColumn = view->m_selEndColumn;
        view->m_bBoxSelection = 0;
        view->m_state |= kViewSelection;
        // The cursor was put at the end of the selection, so the flag for a cursor at the start
        // has to be off to match it.
        view->m_state &= ~kViewCursorAtStart;
    }
    // Applies the undo step to the lines without going through a view command. The positions and
    // flags it reports are dropped, so afterwards the text can be checked but the view's cursor
    // and selection cannot be relied on.
    void Undo() {
        TextPos caret, a, b;
        std::uint32_t full = 0, self = 0;
        doc->m_undo.Undo(&doc->m_lines, &caret, &a, &b, &full, &self);
        Pump();
    }
    // The counterpart of Undo(), with the same limits: the lines change, and what the buffer
    // reports about the caret is dropped.
    void Redo() {
        TextPos caret, a, b;
        std::uint32_t full = 0, self = 0, insertOrReplace = 0;
        doc->m_undo.Redo(&doc->m_lines, &caret, &a, &b, &full, &self, &insertOrReplace);
        Pump();
    }
    // Reads the file back from the disk after saving, so the result shows what was written, line
    // ends and character code included, and not what the lines in memory hold.
    std::string SavedBytes(const std::string& path) {
        EXPECT_TRUE(doc->OnSaveDocument(path.c_str()));
        return zk::oracle::readFile(path);
    }

    // Set by Show() and null after CloseAll(). The template owns the document, so it is never
    // deleted through this pointer.
    CZukaDoc* doc = nullptr;
};

// ---- Selection conversions ---------------------------------------------------------------------------

// What zkutil's function of a code makes of a part; the part itself when it changes nothing.
std::string Converted(int code, const std::string& part) {
    // Works on a copy, so when the function reports no change the original part is returned
    // whatever was done to the copy.
    std::string out = part;
    return doTranslate(code, out) ? out : part;
}

// Runs each conversion code from 2 to 21 over three selections and compares the line with zkutil's
// result for the selected bytes alone. The lines before and after it must come through untouched.
// Codes 0 and 1 depend on columns and not just on the bytes, so they have their own test.
TEST_F(DocCommandsViewTest, SelectionConversionsFollowZkutilOnTheSelectedPart) {
    // One line with something for the different conversions to act on: full-width and plain
    // letters and digits, both kana, single-byte half-width kana, a wide space, HTML marks and a
    // JIS escape sequence.
    const std::string mixed =
        Sjis("abc ＡＢＣ 123 １２３ かな カナ ") + "\xb6\xc5\xde " + Sjis("　<b>&amp;&lt;x&gt; ") + "\x1b$B$\"\x1b(B";
    struct Row {
        std::string line;
        int from, to;  // on the line; -1 the line's end
    };
    // The range [4, 30) starts at the first full-width letter and stops between bytes 29 and 30,
    // the two halves of the last full-width katakana, so a selection that cuts a character is
    // tried too. The plain line is one that many codes leave as it is.
    const Row rows[] = {{mixed, 0, -1}, {mixed, 4, 30}, {"plain ascii", 0, -1}};
    for (int code = 2; code <= 21; ++code) {
        for (const Row& row : rows) {
            const int to = row.to < 0 ? static_cast<int>(row.line.size()) : row.to;
            SCOPED_TRACE("code " + std::to_string(code) + " [" + std::to_string(row.from) + ", " +
                         std::to_string(to) + ")");
            const std::string before = "first\r\n" + row.line + "\r\nlast";
            CZukaView* view = Show(before);
            ASSERT_NE(view, nullptr);
            Select(view, {1, row.from}, {1, to});
            const int records = doc->m_undo.GetRecordCount();
            // The menu commands are numbered consecutively from the first one, so the offset from
            // it is the conversion code.
            view->OnConvertSelection(CZukaView::kIdConvertFirst + code);
            Pump();
            const std::string part = row.line.substr(row.from, to - row.from);
            const std::string converted = Converted(code, part);
            const std::string line = row.line.substr(0, row.from) + converted + row.line.substr(to);
            EXPECT_EQ(Text(doc->m_lines), "first\r\n" + line + "\r\nlast");
            EXPECT_TRUE(view->HasSelection());
            // The selection has to cover the converted part exactly: its start stays and its end
            // moves with the new length. Three selected bytes that become nine end at from + 9,
            // and the cursor goes with the end.
            EXPECT_EQ(view->m_selStartLine, 1);
            EXPECT_EQ(view->m_selStartOffset, row.from);
            EXPECT_EQ(view->m_selEndOffset, row.from + static_cast<int>(converted.size()));
            EXPECT_EQ(view->m_cursor.offset, view->m_selEndOffset);
            // A conversion that changes nothing must leave no trace: no undo step to step through
            // and no modified mark that would call for saving.
            if (converted == part) {
                EXPECT_EQ(doc->m_undo.GetRecordCount(), records);
                EXPECT_FALSE(doc->IsModified());
            } else {
                EXPECT_EQ(doc->m_undo.GetRecordCount(), records + 1);
                EXPECT_TRUE(doc->IsModified());
                // Undo gives the bytes back even where converting back would differ.
                Undo();
                EXPECT_EQ(Text(doc->m_lines), before);
            }
        }
    }
}

// Code 0 turns tabs into blanks and code 1 turns blanks into tabs. GNU expand and unexpand give
// the expected lines for three tab widths, except where the table below replaces unexpand's
// answer.
TEST_F(DocCommandsViewTest, TabsAndBlanksAgreeWithExpandAndUnexpand) {
    const char* lines[] = {"a\t\tb", "ab    x", "abc     d", "a b", "\t x\t\ty  z", "    indented\tand  more    "};
    // Where GNU unexpand and the blank-to-tab rule part: a lone blank that reaches a stop stays a blank
    // when the blanks after it do not reach the next stop; unexpand makes it a tab.
    struct Differs {
        const char* line;
        int tab;
        const char* expected;
    };
    // In the first row, with stops every 2 columns, "y" ends at column 9. The next blank reaches
    // stop 10, but the one after it ends at 11, short of 12, so both stay blanks. In the second
    // row the blanks at the end run from column 23 to 27: the first reaches 24 and the next two
    // reach 26, so both groups become tabs and the last blank stays.
    const Differs differs[] = {
        {"\t x\t\ty  z", 2, "\t x\t\ty  z"},
        {"    indented\tand  more    ", 2, "\t\tindented\tand  more\t\t "},
        {"    indented\tand  more    ", 4, "\tindented\tand  more\t "},
    };
    for (const char* line : lines) {
        for (int tab : {2, 4, 8}) {
            SCOPED_TRACE(std::string(line) + " tab " + std::to_string(tab));
            const std::string t = std::to_string(tab);
            // The tools work on whole lines, so a line end is added for them and taken off again
            // before the comparison.
            const std::string expanded = Tool({"expand", "-t", t}, std::string(line) + "\n");
            std::string compressed = Tool({"unexpand", "-a", "-t", t}, std::string(line) + "\n");
            for (const Differs& d : differs)
                if (d.line == std::string(line) && d.tab == tab) compressed = std::string(d.expected) + "\n";
            for (int code : {0, 1}) {
                // A new document for each code, since the conversion before it has already changed
                // the text.
                CZukaView* view = Show(std::string(line) + "\r\nnext", 0, tab);
                ASSERT_NE(view, nullptr);
                Select(view, {0, 0}, {0, static_cast<int>(std::strlen(line))});
                view->ConvertSelection(code);
                const std::string& oracle = code == 0 ? expanded : compressed;
                EXPECT_EQ(Text(doc->m_lines), oracle.substr(0, oracle.size() - 1) + "\r\nnext") << "code " << code;
            }
        }
    }
    // A partly selected line keeps its columns: the tab after "c" still reaches column 8.
    CZukaView* view = Show("ab\tc\td\r\n", 0, 4);
    // Bytes 3 to 5 are "c", the tab and "d". The "c" ends at column 5, so its tab becomes three
    // blanks. Counting from byte offset 3 instead would give four. The tab before the selection
    // stays.
    Select(view, {0, 3}, {0, 6});
    view->ConvertSelection(0);
    EXPECT_EQ(Text(doc->m_lines), "ab\tc   d\r\n");
    // Explicit tab positions (tabStop 255; "3, 6" are the columns 2 and 5 counted from 0): the blanks
    // that reach a listed stop become tabs, those after the last stop stay.
    view = Show("a      b\r\n", 0, 4);
    CTypeProp* type = Type("Default");
    type->SetTabPositions("3, 6");
    // The stops lie at columns 2 and 5. The six blanks cover columns 1 to 6, so one blank reaches
    // the first stop, three reach the second, and two are left over.
    type->tabStop = kTabStopExplicit;
    Select(view, {0, 0}, {0, 8});
    view->ConvertSelection(1);
    EXPECT_EQ(Text(doc->m_lines), "a\t\t  b\r\n");
    // No new Select() is needed, because the converted part is still selected after the first
    // conversion. Going back gives the same line, since the tabs stood for exactly the blanks they
    // replaced.
    view->ConvertSelection(0);
    EXPECT_EQ(Text(doc->m_lines), "a      b\r\n");
    // The type outlives this document, so its tab width is set back for whatever opens next.
    type->tabStop = 4;
}

// Selections over several lines and over wrapped rows. Each conversion must change the right
// bytes, keep the selection on them, and cost one undo step however many lines it touches.
TEST_F(DocCommandsViewTest, MultiLineAndLayoutSelections) {
    struct Row {
        const char* what;
        int wrap;
        std::string before;
        TextPos from, to;
        int code;
        std::string after;
        TextPos end;  // logical
    };
    // Code 10 makes upper case and code 12 writes HTML marks as entities. An end at offset 0 takes
    // nothing of its line, so "cd" stays. In the last row the four selected "<" become 16 bytes,
    // so the end moves from 2 + 4 to 2 + 16 = 18, while the "<" on either side stay.
    const Row rows[] = {
        {"middle to middle", 0, "abc\r\ndef\r\nghi", {0, 1}, {2, 2}, 10, "aBC\r\nDEF\r\nGHi", {2, 2}},
        {"lengths change", 0, "<a>\r\n<b>", {0, 0}, {1, 3}, 12, "&lt;a&gt;\r\n&lt;b&gt;", {1, 9}},
        {"ends at offset 0", 0, "ab\r\ncd", {0, 0}, {1, 0}, 10, "AB\r\ncd", {1, 0}},
        {"layout rows", 10, "abcdefghijklmnopqrstuvwxyz\r\nxyz", {0, 5}, {1, 2}, 10,
         "abcdeFGHIJKLMNOPQRSTUVWXYZ\r\nXYz", {1, 2}},
        {"layout, lengths change", 10, "<<<<<<<<<<<<\r\nx", {0, 2}, {0, 6}, 12,
         "<<&lt;&lt;&lt;&lt;<<<<<<\r\nx", {0, 18}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CZukaView* view = Show(row.before, row.wrap);
        ASSERT_NE(view, nullptr);
        Select(view, row.from, row.to);
        const int records = doc->m_undo.GetRecordCount();
        view->ConvertSelection(row.code);
        Pump();
        EXPECT_EQ(Text(doc->m_lines), row.after);
        // The view holds the end as a display row, and the rows can shift when the length changes,
        // so it is turned back into a position in the text before it is compared.
        const TextPos end = view->DisplayToLogical(DisplayPos{view->m_selEndLine, view->m_selEndOffset});
        EXPECT_EQ(end.line, row.end.line);
        EXPECT_EQ(end.offset, row.end.offset);
        EXPECT_EQ(view->m_cursor.line, view->m_selEndLine);
        EXPECT_EQ(view->m_cursor.offset, view->m_selEndOffset);
        // The view updates its rows after a change. Building the rows again from the finished text
        // gives the count it should have arrived at, and so shows a row left over or missed.
        if (row.wrap) {
            CLayoutList fresh;
            BuildLayoutRows(doc->m_lines, view->m_pTypeProp, view->GetWrapColumn(), fresh);
            EXPECT_EQ(view->m_displayLineCount, fresh.GetCount());
        }
        EXPECT_EQ(doc->m_undo.GetRecordCount(), records + 1);
        Undo();
        EXPECT_EQ(Text(doc->m_lines), row.before);
    }
}

// A conversion does nothing without a selection, with a box selection, or in browse mode. Code 10
// would turn "abc" into "ABC", so unchanged text shows the refusal.
TEST_F(DocCommandsViewTest, ConversionIsRefusedWithoutSelectionInABoxOrReadOnly) {
    CZukaView* view = Show("abc");
    view->ConvertSelection(10);
    EXPECT_EQ(Text(doc->m_lines), "abc");
    Select(view, {0, 0}, {0, 3});
    view->m_bBoxSelection = 1;
    view->ConvertSelection(10);
    EXPECT_EQ(Text(doc->m_lines), "abc");
    view->m_bBoxSelection = 0;
    // Browse mode belongs to the application and not to this view, so it is taken off right after
    // the call and before the check.
    ZukaApp().state |= kAppStateBrowse;
    view->ConvertSelection(10);
    ZukaApp().state &= ~kAppStateBrowse;
    EXPECT_EQ(Text(doc->m_lines), "abc");
    // The private message takes the same path.
    view->SendMessage(UM_CONVERTSELECTION, 10, 0);
    Pump();
    EXPECT_EQ(Text(doc->m_lines), "abc");
}

// ---- Blank lines --------------------------------------------------------------------------------------

TEST_F(DocCommandsViewTest, BlankLineCommands) {
    struct Row {
        const char* what;
        std::string before;
        TextPos from, to;
        UINT command;
        std::string after;
    };
    const Row rows[] = {
        {"delete three", "a\r\n\r\n\r\n\r\nb", {0, 0}, {4, 1}, CZukaView::kIdDeleteBlankLines, "a\r\nb"},
        {"squeeze three", "a\r\n\r\n\r\n\r\nb", {0, 0}, {4, 1}, CZukaView::kIdSqueezeBlankLines, "a\r\n\r\nb"},
        {"two runs", "\r\n\r\na\r\n\r\n\r\nb\r\n", {0, 0}, {6, 1}, CZukaView::kIdSqueezeBlankLines,
         "\r\na\r\n\r\nb\r\n"},
        {"end at offset 0 keeps its line", "a\r\n\r\n\r\nb", {0, 0}, {2, 0}, CZukaView::kIdDeleteBlankLines,
         "a\r\n\r\nb"},
        {"squeeze stops at the selection", "\r\n\r\n\r\na", {1, 0}, {3, 0}, CZukaView::kIdSqueezeBlankLines,
         "\r\n\r\na"},
        {"nothing blank", "a\r\nb", {0, 0}, {1, 1}, CZukaView::kIdDeleteBlankLines, "a\r\nb"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CZukaView* view = Show(row.before);
        ASSERT_NE(view, nullptr);
        Select(view, row.from, row.to);
        const int records = doc->m_undo.GetRecordCount();
        if (row.command == CZukaView::kIdDeleteBlankLines)
            view->OnDeleteBlankLines();
        else
            view->OnSqueezeBlankLines();
        Pump();
        EXPECT_EQ(Text(doc->m_lines), row.after);
        // The row without blank lines changes nothing, so it has no step to undo.
        if (row.after != row.before) {
            EXPECT_EQ(doc->m_undo.GetRecordCount(), records + 1) << "one undo step";
            Undo();
            EXPECT_EQ(Text(doc->m_lines), row.before);
        }
    }
}

// ---- Whole-text conversions through the view ----------------------------------------------------------

TEST_F(DocCommandsViewTest, WholeTextConversionResetsTheCursorAndUndoesExactly) {
    // The text mixes kanji with a half-width kana byte and other bytes that need not survive a
    // conversion there and back. Undo therefore has to return the old bytes themselves and not
    // convert the new text back.
    const std::string before = Sjis("漢字") + "\xb6\r\n\x85\x40z\r\n";
    CZukaView* view = Show(before);
    Select(view, {1, 0}, {1, 2});
    view->OnConvertWholeText(CZukaView::kIdWholeSjisToJis);
    Pump();
    EXPECT_NE(Text(doc->m_lines), before);
    // The old selection's offsets mean nothing in the converted lines, so it is dropped. The
    // cursor keeps its line and goes from offset 2 to its start.
    EXPECT_FALSE(view->HasSelection());
    EXPECT_EQ(view->m_cursor.line, 1);
    EXPECT_EQ(view->m_cursor.offset, 0);
    Undo();
    EXPECT_EQ(Text(doc->m_lines), before);
    // Refused while the rest of the file is still being read.
    doc->m_delayState.store(kDelayReading);
    view->OnConvertWholeText(CZukaView::kIdWholeSjisToEuc);
    doc->m_delayState.store(kDelayNone);
    EXPECT_EQ(Text(doc->m_lines), before);
}

// ---- Encryption ---------------------------------------------------------------------------------------

std::vector<std::string> FilesUnder(const std::string& folder) {
    // Lists the regular files of a folder and its subfolders. lstat does not follow links, so a
    // link is neither listed nor entered and cannot lead round in a circle. A folder that cannot
    // be opened gives an empty list, and an entry gone before it is looked at is skipped.
    std::vector<std::string> out;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "/" + name;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                for (const std::string& inner : FilesUnder(path)) out.push_back(inner);
            } else if (S_ISREG(st.st_mode)) {
                out.push_back(path);
            }
        }
        closedir(dir);
    }
    return out;
}

// While a password is typed and used the process is left out of core dumps, and from the first
// deciphered text on for good (the text stays in the document and its undo steps); a copy of a
// deciphered text carries the mark clipboard histories leave alone. Runs before any other test of
// this program deciphers.
TEST_F(DocCommandsViewTest, NoCoreDumpHoldsAPasswordOrADecipheredTextAndNoHistoryItsCopy) {
    // If core dumps are already off, the change the test looks for cannot be seen, so it is
    // skipped and not passed.
    if (!ProcessDumpable()) GTEST_SKIP() << "this process is kept out of core dumps from its start";
    MessageLog messages;
    const std::string password = "s3cret-pass";
    CZukaView* view = Show("plain text\r\n", 0, 4, "dump.txt");
    ASSERT_NE(view, nullptr);
    // Starts as true so that the later check fails if the dialog never came up and the callback
    // never ran. It is set again before the second dialog for the same reason.
    bool dumpableWhileAsked = true;
    AnswerPassword(password, password, true, [&](CCryptPasswordDlg&) { dumpableWhileAsked = ProcessDumpable(); });
    view->OnEncryptText();
    Pump();
    EXPECT_FALSE(dumpableWhileAsked);
    EXPECT_TRUE(ProcessDumpable()) << "nothing secret is held after enciphering";
    // Registering a format name again gives the number it already has, so this is the same format
    // the copy command marks its data with.
    const UINT ignore = RegisterClipboardFormat("ClipboardViewerIgnore");
    view->SendMessage(WM_COMMAND, CZukaView::kIdSelectAll, 0);
    view->SendMessage(WM_COMMAND, CZukaView::kIdCopy, 0);
    EXPECT_FALSE(IsClipboardFormatAvailable(ignore)) << "the enciphered form is no secret";
    const char* const hint = "x-kde-passwordManagerHint";
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(hint));

    dumpableWhileAsked = true;
    AnswerPassword(password, "", true, [&](CCryptPasswordDlg&) { dumpableWhileAsked = ProcessDumpable(); });
    view->OnDecryptText();
    Pump();
    ASSERT_TRUE(doc->m_bDeciphered);
    EXPECT_FALSE(dumpableWhileAsked);
    // Here the state stays changed after the command, unlike after enciphering, because the
    // document now holds the deciphered text.
    EXPECT_FALSE(ProcessDumpable());
    view->SendMessage(WM_COMMAND, CZukaView::kIdSelectAll, 0);
    view->SendMessage(WM_COMMAND, CZukaView::kIdCopy, 0);
    EXPECT_TRUE(IsClipboardFormatAvailable(ignore));
    // The desktop's clipboard managers read their own form of the request.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(hint), QByteArray("secret"));
    EXPECT_TRUE(messages.texts.empty());
    // The clipboard's blocks go with its next emptying.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
}

// Memory refused to a cipher command costs that command only: the message, the text as it was, no
// undo step, and never the crash guard.
TEST_F(DocCommandsViewTest, MemoryRefusedToACipherCommandLeavesTheTextAndSaysSo) {
    const std::string password = "s3cret-pass";
    CZukaView* view = Show("plain text\r\n", 0, 4, "memory.txt");
    ASSERT_NE(view, nullptr);
    // The order matters: the first round ends with the text enciphered, and the second round needs
    // that form to decipher.
    for (const bool encipher : {true, false}) {
        SCOPED_TRACE(encipher ? "encipher" : "decipher");
        const std::string before = Text(doc->m_lines);
        const int undoSteps = doc->m_undo.GetRecordCount();
        MessageLog messages;
        // Every allocation that goes through the document's hook now fails. The hook is removed as
        // soon as the command is over, so that the checks, and the enciphering that prepares the
        // next round, can allocate.
        SetFileAllocationHook([](std::size_t) { throw std::bad_alloc(); });
        AnswerPassword(password, encipher ? password : "");
        if (encipher) view->OnEncryptText();
        else view->OnDecryptText();
        Pump();
        SetFileAllocationHook(nullptr);
        EXPECT_EQ(Text(doc->m_lines), before);
        EXPECT_EQ(doc->m_undo.GetRecordCount(), undoSteps);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], Sjis("メモリが不足しています。"));
        if (encipher) {
            // Enciphered for the decipher round.
            AnswerPassword(password, password);
            view->OnEncryptText();
            Pump();
            ASSERT_TRUE(Text(doc->m_lines).starts_with("Zuka encrypted text ver 2.0"));
        }
    }
}

// The edits hold the password as Qt's own characters: when the dialog ends they are empty, and the
// characters they held (a copy taken while the dialog ran shares them) are overwritten, after OK as
// after Cancel.
TEST_F(DocCommandsViewTest, PasswordEditsAreEmptiedAndTheirCharactersOverwritten) {
    CZukaView* view = Show("plain text\r\n", 0, 4, "edits.txt");
    ASSERT_NE(view, nullptr);
    // Cancel comes first because it leaves the plain text in place for the OK round, which
    // enciphers it.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QString password, confirm;
        QLineEdit* edits[2] = {};
        AnswerPassword("s3cret-pass", "s3cret-pass", ok, [&](CCryptPasswordDlg& dlg) {
            edits[0] = qobject_cast<QLineEdit*>(dlg.GetDlgItem(kCryptPasswordEdit)->GetInputWidget());
            edits[1] = qobject_cast<QLineEdit*>(dlg.GetDlgItem(kCryptConfirmEdit)->GetInputWidget());
            ASSERT_TRUE(edits[0] && edits[1]);
            // A QString copy shares its characters with the original until one of them is
            // modified. These copies are only read, so they still point at the edit's own buffer
            // and show what is later written over it. The password has 11 characters, hence 11
            // zeros after the dialog.
            password = edits[0]->text();
            confirm = edits[1]->text();
            // Still the dialog's: the edits are emptied once it ends.
            EXPECT_EQ(password, QString("s3cret-pass"));
        });
        view->OnEncryptText();
        Pump();
        ASSERT_EQ(password.size(), 11);
        EXPECT_EQ(password, QString(11, QChar(0)));
        EXPECT_EQ(confirm, QString(11, QChar(0)));
        EXPECT_EQ(Text(doc->m_lines).starts_with("Zuka encrypted text ver 2.0"), ok);
    }
}

// While a cipher command works, from the password's OK until the text is replaced, the wait cursor
// shows: the replacement of a large text is most of the wait.
TEST_F(DocCommandsViewTest, TheWaitCursorShowsUntilTheTextIsReplaced) {
    // Stands in for the harness's services and notes, each time the document's node is updated,
    // whether the wait cursor is up. That update comes when the replaced text marks the document
    // modified, so it samples the cursor near the end of the command.
    struct Watcher : HarnessServices {
        void UpdateDocumentNode(CChildFrame*, CZukaDoc*, const std::string&, const std::string&) override {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            waiting.push_back(cursor && cursor->shape() == Qt::WaitCursor);
        }
        std::vector<bool> waiting;
    } watcher;
    CZukaView* view = Show("plain text\r\n", 0, 4, "wait.txt");
    ASSERT_NE(view, nullptr);
    ZukaApp().services = &watcher;
    for (const bool encipher : {true, false}) {
        SCOPED_TRACE(encipher ? "encipher" : "decipher");
        watcher.waiting.clear();
        // The document has to be unmodified before each round, or the replacement would change
        // nothing about its state and might not be reported.
        doc->SetModifiedFlag(FALSE);
        AnswerPassword("s3cret-pass", encipher ? "s3cret-pass" : "");
        if (encipher) view->OnEncryptText();
        else view->OnDecryptText();
        Pump();
        ASSERT_FALSE(watcher.waiting.empty()) << "the replacement did not mark the document modified";
        // The first report must find the wait cursor, and once the command is over no override may
        // be left, or the cursor would keep waiting over the whole application.
        EXPECT_TRUE(watcher.waiting.front());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(Text(doc->m_lines), "plain text\r\n");
    ZukaApp().services = &services;
}

// A command whose new lines would not fit in the memory a file may take (its undo step takes the old ones
// over as they are) is refused as a read is, before anything changes; with the memory it goes ahead.
// Either way the guard, never the crash guard, meets the shortage.
TEST_F(DocCommandsViewTest, TheReadersMemoryLimitRefusesACipherCommand) {
    std::string text;
    const std::string chunk = Sjis("暗号化のテストです。日本語の文章、かなカナ。\r\n");  // one run of the converter
    while (text.size() < 64 * 1024) text += chunk;
    CZukaView* view = Show(text, 0, 4, "limit.txt");
    ASSERT_NE(view, nullptr);
    const std::string password = "s3cret-pass";
    struct Case {
        const char* what;
        bool encipher;
        std::uint64_t limit;  // in times the text
        bool refused;
    };
    // The rows build on each other. A refused command leaves the text for the next row, the second
    // row enciphers it, and the last one deciphers it, so the loop ends with the text it began
    // with.
    const Case cases[] = {
        {"encipher, twice the text", true, 2, true},
        {"encipher, six times the text", true, 6, false},
        {"decipher, twice the text", false, 2, true},
        {"decipher, six times the text", false, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = Text(doc->m_lines);
        const int undoSteps = doc->m_undo.GetRecordCount();
        MessageLog messages;
        // The limit is set for the command alone and back to 0 before the text is read, so opening
        // the document and checking it are not held to it.
        ZukaApp().memoryLimit = c.limit * text.size();
        AnswerPassword(password, c.encipher ? password : "");
        if (c.encipher) view->OnEncryptText();
        else view->OnDecryptText();
        Pump();
        ZukaApp().memoryLimit = 0;
        if (c.refused) {
            EXPECT_EQ(Text(doc->m_lines), before);
            EXPECT_EQ(doc->m_undo.GetRecordCount(), undoSteps);
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.texts[0], Sjis("メモリが不足しています。"));
        } else {
            EXPECT_TRUE(messages.texts.empty());
            EXPECT_EQ(Text(doc->m_lines).starts_with("Zuka encrypted text ver 2.0"), c.encipher);
        }
    }
    EXPECT_EQ(Text(doc->m_lines), text);
}

// Takes each text through the whole path: encipher, save, open the saved file as a new document,
// decipher, save again. The second file must equal the original text byte for byte, whatever its
// line ends and with or without a last one.
TEST_F(DocCommandsViewTest, EncipherSaveReopenDecipherGivesTheOriginalBytes) {
    std::string japanese;
    const std::string chunk = Sjis("暗号化のテストです。日本語の文章、かなカナ。\r\n");
    while (japanese.size() < 10u * 1024 * 1024) japanese += chunk;
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"8 bytes", "12345678"},
        {"48 bytes", std::string(46, 'a') + "\r\n"},
        {"49 bytes", std::string(47, 'b') + "\r\n"},
        {"LF", "one\ntwo\n"},
        {"CR", "one\rtwo\r"},
        {"CR LF without a last line end", "one\r\ntwo"},
        {"10 MiB of Japanese", japanese},
    };
    MessageLog messages;
    const std::string password = "s3cret-pass";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZukaView* view = Show(c.text, 0, 4, "secret.txt");
        ASSERT_NE(view, nullptr);
        AnswerPassword(password, password);
        view->OnEncryptText();
        Pump();
        const std::string form = Text(doc->m_lines);
        ASSERT_TRUE(form.starts_with("Zuka encrypted text ver 2.0")) << form.substr(0, 80);
        // The form states the length of the plain text in bytes, line ends as they were: 46
        // letters and CR LF give "text length = 48".
        EXPECT_NE(form.find("text length = " + std::to_string(c.text.size())), std::string::npos);
        const std::string path = folder + "/secret.txt";
        SavedBytes(path);
        doc->SetModifiedFlag(FALSE);
        // Reopened from the disk, deciphered and saved again.
        const std::string saved = zk::oracle::readFile(path);
        view = Show(saved, 0, 4, "secret.txt");
        ASSERT_NE(view, nullptr);
        AnswerPassword(password, "");
        view->OnDecryptText();
        Pump();
        EXPECT_TRUE(doc->m_bDeciphered);
        // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both texts, up to 10
        // MiB each.
        EXPECT_TRUE(SavedBytes(path) == c.text) << "the saved bytes differ";
    }
    EXPECT_TRUE(messages.texts.empty());
    // No file of the configuration or runtime folders holds the password or the plain text (the files
    // the user saved, in the harness's own folder, aside).
    const std::string marker = Sjis("暗号化のテストです");
    for (const char* variable : {"ZUKA_HOME", "XDG_RUNTIME_DIR"}) {
        const char* root = std::getenv(variable);
        // Without the variable there would be no folder to search and the check would pass without
        // having looked at anything.
        ASSERT_NE(root, nullptr);
        for (const std::string& file : FilesUnder(root)) {
            // The slash keeps a neighbouring folder whose name merely begins with this one's from
            // being skipped too.
            if (file.starts_with(folder + "/")) continue;
            const std::string bytes = zk::oracle::readFile(file);
            EXPECT_EQ(bytes.find(password), std::string::npos) << file;
            EXPECT_EQ(bytes.find(marker), std::string::npos) << file;
        }
    }
}

// Enciphering is one undoable change: undone, the text comes back byte for byte, its lines with it,
// each with its own line end also where they differ from the document's; redone, the form comes back
// as it was, and so on both ways. Wrapped or not.
TEST_F(DocCommandsViewTest, EncipheringUndoesToTheTextInOneStep) {
    std::string lines;
    const std::string word = Sjis("行");  // converted once: each conversion runs the converter
    // Each line carries its own number, so a line lost, doubled or out of place after undo makes
    // the texts differ.
    for (int i = 0; lines.size() < 300u * 1024; ++i) lines += word + std::to_string(i) + "\r\n";
    const std::string texts[] = {"",          "x", "one\r\ntwo", "a\r\n\r\nb\r\n", "one\ntwo\r\nthree\rfour\r\r\nfive\n\r",
                                 lines};
    MessageLog messages;
    for (const int wrap : {0, 20}) {
        for (const std::string& text : texts) {
            if (wrap && text.size() > 1024) continue;  // the layout of a large text is not what is tried here
            SCOPED_TRACE(text.substr(0, 16) + (wrap ? " wrapped" : ""));
            CZukaView* view = Show(text, wrap, 4, "secret.txt");
            ASSERT_NE(view, nullptr);
            const int records = doc->m_undo.GetRecordCount();
            // Kept besides the text because the joined bytes could agree even if they were divided
            // into lines differently.
            const int lineCount = doc->m_lines.GetLineCount();
            AnswerPassword("s3cret-pass", "s3cret-pass");
            view->OnEncryptText();
            Pump();
            const std::string form = Text(doc->m_lines);
            ASSERT_TRUE(form.starts_with("Zuka encrypted text ver 2.0"));
            EXPECT_EQ(doc->m_undo.GetRecordCount(), records + 1);
            // Two rounds, because redo has to leave a step that can be undone again, and the
            // second undo is the one that tries it.
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                Undo();
                EXPECT_TRUE(Text(doc->m_lines) == text);
                EXPECT_EQ(doc->m_lines.GetLineCount(), lineCount);
                Redo();
                EXPECT_TRUE(Text(doc->m_lines) == form);
            }
        }
    }
    EXPECT_TRUE(messages.texts.empty());
}

// Each damaged or foreign form must give its own message and leave the document as it was opened.
// The last case, an intact form, shows that the forms fail for what was changed in them and not
// for their CR LF line ends.
TEST_F(DocCommandsViewTest, DecipherFailuresKeepTheTextAndMakeNoUndoStep) {
    const std::string plain = "top secret\r\n";
    std::string form;
    ASSERT_EQ(EncipherText(&form, plain, "right-password", kSmall), CipherResult::kOk);
    std::string crlf;
    // EncipherText() is called directly here and its lines end in LF; the documents of this test
    // use CR LF, so each LF gets a CR before it.
    for (char ch : form) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // The first line end after the dashes closes their line, so ten bytes on is the tenth
    // character of the line below it, inside the body. An "A" there becomes "B" and anything else
    // becomes "A", so the character is certain to change.
    const std::size_t digit = crlf.find('\n', crlf.find("----")) + 10;
    std::string changedDigit = crlf;
    changedDigit[digit] = changedDigit[digit] == 'A' ? 'B' : 'A';
    std::string changedLength = crlf;
    // "top secret" and CR LF make 12 bytes, which is the length the form states. Saying 13 leaves
    // the body intact but no longer in agreement with its header.
    changedLength.replace(changedLength.find("= 12"), 4, "= 13");
    std::string v1 = crlf;
    v1.replace(v1.find("2.0"), 3, "1.0");
    struct Case {
        const char* what;
        std::string text;
        std::string password;
        const char* message;  // UTF-8; empty: deciphered
    };
    const Case cases[] = {
        {"wrong password", crlf, "wrong-password", "パスワードが違います。"},
        {"changed digit", changedDigit, "right-password", "暗号化された文書が壊れています。"},
        {"changed length", changedLength, "right-password", "暗号化された文書が壊れています。"},
        {"cut body", crlf.substr(0, crlf.size() / 2), "right-password", "暗号化された文書が壊れています。"},
        {"ver 1.0", v1, "right-password", "この文書は Zuka により暗号化されたものではないようです。"},
        {"not enciphered", "plain\r\n", "", "この文書は Zuka により暗号化されたものではないようです。"},
        {"CR LF form", crlf, "right-password", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZukaView* view = Show(c.text);
        ASSERT_NE(view, nullptr);
        MessageLog messages;
        // A text that does not begin like a form is turned away before a password is asked for, so
        // no answer is queued; an answer that found no dialog would fail the test. The ver 1.0
        // text does get one.
        if (c.text.starts_with("Zuka")) AnswerPassword(c.password, "");
        view->OnDecryptText();
        Pump();
        if (!*c.message) {
            EXPECT_EQ(Text(doc->m_lines), plain);
            EXPECT_TRUE(messages.texts.empty());
            continue;
        }
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.texts[0], Sjis(c.message));
        EXPECT_EQ(Text(doc->m_lines), c.text);
        // The document is newly opened, so any undo step at all would have come from the failed
        // command.
        EXPECT_FALSE(doc->m_undo.CanUndo());
        EXPECT_FALSE(doc->IsModified());
        EXPECT_FALSE(doc->m_bDeciphered);
    }
}

// With the option that forbids editing read-only files on and the file marked not writable, both
// commands must stop before asking for a password.
TEST_F(DocCommandsViewTest, ReadOnlyDocumentsAreNotEnciphered) {
    options.editOptions |= kEditOptionReadOnlyNoEdit;
    CZukaView* view = Show("text\r\n");
    doc->m_file.m_protect |= kProtectNotWritable;
    bool shown = false;
    // Should a dialog appear after all, it is noted and cancelled, since its modal loop would
    // otherwise wait for ever. Pump() below gives the timer its turn when no dialog opens, while
    // the captured variable still exists.
    QTimer::singleShot(0, [&] {
        if (CCryptPasswordDlg* dlg = RunningPasswordDialog()) {
            shown = true;
            Click(*dlg, IDCANCEL);
        }
    });
    view->OnEncryptText();
    view->OnDecryptText();
    Pump();
    EXPECT_FALSE(shown);
    EXPECT_EQ(Text(doc->m_lines), "text\r\n");
    options.editOptions &= ~kEditOptionReadOnlyNoEdit;
}

// Runs the dialog without a document and goes through two refusals and an acceptance in one timer
// callback. That works because each click is handled before it returns and the message boxes are
// answered at once by the log.
TEST_F(DocCommandsViewTest, PasswordDialogRefusesShortOnesAndWantsTheConfirmation) {
    MessageLog messages;
    CCryptPasswordDlg dlg;
    dlg.m_bConfirm = 1;
    // Three characters but six bytes in CP932. The minimum length is counted in bytes, so this is
    // just long enough although it has fewer characters than the refused "12345".
    const std::string threeKanji = Sjis("漢字字");
    bool stillOpen = false, echoHidden = false, imeOff = false;
    QTimer::singleShot(0, [&] {
        dlg.SetDlgItemText(kCryptPasswordEdit, "12345");
        dlg.SetDlgItemText(kCryptConfirmEdit, "12345");
        auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(kCryptPasswordEdit)->GetInputWidget());
        echoHidden = edit && edit->echoMode() == QLineEdit::Password;
        imeOff = edit && !edit->testAttribute(Qt::WA_InputMethodEnabled);
        Click(dlg, IDOK);  // five bytes: refused
        dlg.SetDlgItemText(kCryptPasswordEdit, threeKanji.c_str());
        dlg.SetDlgItemText(kCryptConfirmEdit, "other!");
        Click(dlg, IDOK);  // not confirmed: refused
        // Read after both refusals and before the last OK, so a window that is still there shows
        // that neither refusal closed the dialog.
        stillOpen = dlg.GetSafeHwnd() != nullptr;
        dlg.SetDlgItemText(kCryptConfirmEdit, threeKanji.c_str());
        QImage shot = dlg.GetWidget()->grab().toImage();
        Save(shot, "crypt_password_dialog");
        Click(dlg, IDOK);  // three double-byte characters, six bytes: taken
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(echoHidden);
    EXPECT_TRUE(imeOff);
    EXPECT_EQ(dlg.m_password, threeKanji);
    EXPECT_TRUE(dlg.m_confirmPassword.empty()) << "the confirmation is wiped once taken";
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_EQ(messages.texts[0], Sjis("長さが６文字以上のパスワードを入力してください。"));
    EXPECT_EQ(messages.texts[1], Sjis("確認の個所に同じパスワードを入力してください。"));
    // Without the confirmation the second edit is disabled and any password is taken.
    CCryptPasswordDlg plain;
    bool confirmDisabled = false;
    QTimer::singleShot(0, [&] {
        // m_bConfirm keeps its default in this second dialog. The minimum length goes with the
        // confirmation, so OK on empty edits is accepted and gives an empty password.
        confirmDisabled = !plain.GetDlgItem(kCryptConfirmEdit)->IsWindowEnabled();
        Click(plain, IDOK);
    });
    ASSERT_EQ(plain.DoModal(), IDOK);
    EXPECT_TRUE(confirmDisabled);
    EXPECT_TRUE(plain.m_password.empty());
}

// ---- Inserting a file and reloading through the view -------------------------------------------------

TEST_F(DocCommandsViewTest, InsertFileCasesAreOneUndoStepEach) {
    const std::string three = folder + "/three.txt";
    zk::oracle::writeFile(three, "L1\r\nL2\r\nL3");
    const std::string utf8 = folder + "/utf8.txt";
    zk::oracle::writeFile(utf8, "\xef\xbb\xbf" "日本語\n");
    struct Row {
        const char* what;
        std::string before;
        std::string path;
        TextPos at;
        std::string after;
        int lines;  // line count afterwards
    };
    const Row rows[] = {
        {"middle of a line", "abcdef", three, {0, 3}, "abcL1\r\nL2\r\nL3def", 3},
        {"after the last line", "a\r\nb", three, {2, 0}, "a\r\nb\r\nL1\r\nL2\r\nL3", 5},
        {"UTF-8 into Shift-JIS", "x\r\n", utf8, {0, 0}, Sjis("日本語") + "\r\nx\r\n", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CZukaView* view = Show(row.before);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(doc->m_file.m_charCode, kCharCodeSjis);
        Type("Default")->charCode = kCharCodeAuto;  // the inserted file's code is detected
        const int records = doc->m_undo.GetRecordCount();
        view->InsertFile(row.path.c_str(), row.at.line, row.at.offset);
        Pump();
        EXPECT_EQ(Text(doc->m_lines), row.after);
        EXPECT_EQ(doc->m_lines.GetLineCount(), row.lines);
        EXPECT_EQ(view->m_displayLineCount, row.lines);
        EXPECT_EQ(doc->m_file.m_charCode, kCharCodeSjis) << "the document's code stays";
        EXPECT_EQ(doc->m_file.m_bBom, 0);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->m_undo.GetRecordCount(), records + 1);
        Undo();
        EXPECT_EQ(Text(doc->m_lines), row.before);
    }
    // A file that cannot be read changes nothing, after the document's message.
    CZukaView* view = Show("keep");
    view->InsertFile((folder + "/missing.txt").c_str(), 0, 0);
    EXPECT_EQ(Text(doc->m_lines), "keep");
    EXPECT_FALSE(doc->m_undo.CanUndo());
}

// Writes the same text to the document's file in each code and reloads it with the command for
// that code. The lines must come out the same each time, as CP932 with the file's LF line ends
// kept.
TEST_F(DocCommandsViewTest, ReloadCommandsReadTheFileInTheirCode) {
    const std::string utf8 = "日本語のテキスト\nかなカナ\n";
    struct Case {
        UINT command;
        const char* code;
    };
    for (const Case& c : {Case{33105, "CP932"}, Case{33106, "EUC-JP"}, Case{33107, "ISO-2022-JP"},
                          Case{CZukaView::kIdReloadUtf16, "UTF-16LE"}, Case{CZukaView::kIdReloadUtf8, "UTF-8"},
                          Case{33104, "EUC-JP"}}) {
        SCOPED_TRACE(c.code);
        CZukaView* view = Show("old text\r\nsecond\r\nthird");
        ASSERT_NE(view, nullptr);
        view->m_cursor = DisplayPos{2, 3};
        Type("Default")->charCode = kCharCodeAuto;  // the plain reload detects
        // Written behind the open document's back, so what the reload shows can come only from the
        // disk.
        zk::oracle::writeFile(folder + "/doc.txt", zk::oracle::runOnInput({"iconv", "-f", "UTF-8", "-t", c.code}, utf8).out);
        view->OnReload(c.command);
        Pump();
        EXPECT_EQ(Text(doc->m_lines), Sjis(utf8));
        EXPECT_EQ(view->m_displayLineCount, 3);
        EXPECT_LT(view->m_cursor.line, 3);
        EXPECT_FALSE(doc->IsModified());
    }
}

}  // namespace
