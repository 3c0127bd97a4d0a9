// The clipboard, editing, insert and toggle commands sent to a real view as WM_COMMAND, as a menu or
// a key sends them (the update rule is asked first). A table gives the text with the cursor ('|'),
// the selection made before, the command, and the text, cursor and selection after; every row that
// changes the text is one undo step back to the original bytes and forward again, and on a read-only
// view the same row changes nothing. The clipboard rows meet other programs through Qt's clipboard,
// with iconv as the judge of the UTF-8 they see.
#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/window/ui_internal.h"
#include "zuka/document/undo.h"
#include "zuka/settings/option_bits.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/edit/editcmd_text.h"
#include "zuka/view/edit/line_string_dialog.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

// Records what the view asks of the shell as strings in calls, in the order asked, and answers the
// view's questions from plain fields that a row's setup fills in. ZukaApp().services holds its
// address while a test runs, so a test that wants a fresh state assigns a new value to the same
// object instead of replacing it.
class EditCmdServices : public HarnessServices {
public:
    // Hands the count out once and falls back to 1, so a count set by a row's setup serves one
    // command: after repeat = 3 the first call gives 3, the next gives 1.
    unsigned TakeRepeatCount() override {
        const unsigned n = repeat;
        repeat = 1;
        return n;
    }
    void ResetRepeatCount() override { calls.push_back("reset count"); }
    // A null pointer tells the caller that no vi insert is running. Otherwise the caller gets the
    // member itself, not a copy, so whatever it writes there stays in viInsert.
    std::string* GetViInsertText() override { return viInsertRunning ? &viInsert : nullptr; }
    char GetCmdLinePrompt() override { return prompt; }
    void ClearCmdLine() override { calls.push_back("close command line"); }
    void CmdLineInsertText(const std::string& text) override { calls.push_back("command line <" + text + ">"); }
    void CycleDocuments(bool next) override { calls.push_back(next ? "next window" : "previous window"); }
    bool IsShellCommandRunning() override { return shellRunning; }
    int GetRunningScriptCount() override { return scripts; }
    bool IsTelnetConnected() override { return telnet; }
    void SendToTelnet(const std::string& bytes) override { calls.push_back("telnet <" + bytes + ">"); }
    void CancelMode(CZukaView*) override { calls.push_back("vi cancel"); }
    char GetPendingViCommand() override { return pendingVi; }
    void ViBeep() override { calls.push_back("beep"); }
    void ReapplyTypeSettings() override { calls.push_back("reapply types"); }
    void ApplyScrollBarOption() override { calls.push_back("scroll bars"); }
    void FitLineLengthToWindow(CZukaView*) override { calls.push_back("fit wrap"); }
    void SaveAppSettings() override { calls.push_back("save settings"); }

    unsigned repeat = 1;
    bool viInsertRunning = false;
    std::string viInsert;
    char prompt = 0;
    bool shellRunning = false, telnet = false;
    int scripts = 0;
    char pendingVi = 0;
    std::vector<std::string> calls;
};

using Prep = std::function<void(CZukaView*)>;

// One line of a command table. RunRows takes it twice, first on a writable document and then on a
// read-only one, so setup has to be repeatable and must not change the text.
struct Row {
    const char* what;
    std::string before;
    Prep setup;  // the selection, the clipboard, the settings of the row
    UINT command;
    std::string after;
    std::string selection = "";  // as Selection() writes it; empty for none
    // Added to baseEditOptions, so 0 means the plain baseline of the fixture and not an empty
    // option word.
    DWORD editOptions = 0;
    // Added after RunRows has cleared the overwrite, ruled-protect and box-select bits; the other
    // application state bits keep the value they had before the table.
    DWORD state = 0;
    int wrap = 0;  // a wrapping type of this width; 0 none
};

// The view's selection in display coordinates: "s{line}:{offset}-{line}:{offset}" or
// "b{top}:{left}-{bottom}:{right}" in columns; empty for none.
std::string Selection(CZukaView* v) {
    // The result is compared as a string with the selection column of a table, so the format has
    // to stay in step with the rows.
    if (!v->HasSelection()) return "";
    // Large enough for the longest form: a letter, four int values of up to 11 characters and
    // three separators make 48, plus the terminator.
    char text[96];
    if (v->m_bBoxSelection) {
        int top, bottom, left, right;
        // The corners come from the view's own method and not from the anchor fields, so the text
        // does not depend on the direction in which the box was drawn.
        v->GetBoxBounds(top, bottom, left, right);
        std::snprintf(text, sizeof text, "b%d:%d-%d:%d", top, left, bottom, right);
    } else {
        std::snprintf(text, sizeof text, "s%d:%d-%d:%d", v->m_selStartLine, v->m_selStartOffset, v->m_selEndLine,
                      v->m_selEndOffset);
    }
    return text;
}

// A stream selection over display offsets [from, to) of the cursor's line, or across lines.
Prep Stream(int line1, int offset1, int line2, int offset2) {
    // The returned function writes the selection fields directly, without mouse or keys. It
    // converts offsets with the view it is given, so it can run only after Show has opened the
    // text and the lines named exist.
    return [=](CZukaView* v) {
        v->m_selStartLine = line1;
        v->m_selStartOffset = offset1;
        v->m_selEndLine = line2;
        v->m_selEndOffset = offset2;
        // Columns are derived from the offsets and not passed in, because tabs make the two
        // differ; the two forms of the same position must agree.
        v->m_selStartColumn = v->OffsetToColumn(line1, offset1);
        v->m_selEndColumn = v->OffsetToColumn(line2, offset2);
        v->m_bBoxSelection = 0;
        v->m_state |= kViewSelection;
        // The cursor stands at the end of the selection, as it would after selecting forward, and
        // its column is kept equal to the selection's end column.
        v->m_cursor = DisplayPos{line2, offset2};
        v->m_cursorColumn = v->m_selEndColumn;
    };
}

// Both corners belong to the box: Box(0, 1, 1, 1) over "abc" and "def" takes the b and the e, so a
// cut leaves "ac" and "df". The cursor is not moved and stays where Show put it.
Prep Box(int top, int left, int bottom, int right) {
    return [=](CZukaView* v) {
        v->m_boxAnchorLine = top;
        v->m_boxAnchorColumn = left;
        v->m_boxLine = bottom;
        v->m_boxColumn = right;
        v->m_bBoxSelection = 1;
        v->m_state |= kViewSelection;
    };
}

// Our own clipboard text (Shift-JIS), optionally also as a box.
void PutClipboard(const std::string& text, bool box = false) {
    // A failed ASSERT leaves this function but not its caller, so a test goes on with the old
    // clipboard and its later checks fail too.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying drops every format, so a box or logical text left by an earlier row cannot be
    // pasted or read in place of this one.
    ASSERT_TRUE(EmptyClipboard());
    // Clipboard text ends in a NUL that counts in the block size: "xy" becomes a block of 3 bytes.
    const std::string bytes = text + '\0';
    // The clipboard takes over the block it is given, as in Win32, so nothing is freed here and
    // the box format below needs a block of its own.
    SetClipboardData(CF_TEXT, GlobalFromBytes(bytes.data(), bytes.size()));
    if (box) SetClipboardData(CZukaView::BoxTextFormat(), GlobalFromBytes(bytes.data(), bytes.size()));
    ASSERT_TRUE(CloseClipboard());
}

// The text is captured by value, since the function runs long after the table's arguments are
// gone. It fills the clipboard anew in both passes of a row, so what a cut or copy left there does
// not reach the next pass.
Prep Clip(const std::string& text, bool box = false) {
    return [=](CZukaView*) { PutClipboard(text, box); };
}

// Runs a first and b second. Order matters where both touch the same thing; in the vi row, for
// example, the selection is made before the flag is set. More than two steps nest.
Prep Both(Prep a, Prep b) {
    return [=](CZukaView* v) {
        a(v);
        b(v);
    };
}

// The bytes under a format, as another program or instance reads them.
std::string MimeBytes(const char* mime) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(mime)) return "<none>";
    const QByteArray bytes = data->data(mime);
    // Built with an explicit length, because the bytes may hold NULs: the box format carries its
    // terminator and one pasted text has a NUL in the middle.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// iconv over the bytes.
std::string Iconv(const std::string& bytes, const char* from, const char* to) {
    // An array and not a literal pointer, because mkstemp writes the real name over the Xs. The
    // bytes go through a file since popen opens a pipe in one direction, here for reading iconv's
    // output.
    char in[] = "/tmp/zuka-editcmd-XXXXXX";
    const int fd = mkstemp(in);
    if (fd < 0) return "<no temp>";
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return "<write>";
    close(fd);
    const std::string command = std::string("iconv -f ") + from + " -t " + to + " " + in;
    std::string out;
    // The exit status is not looked at: a missing iconv gives an empty string, and input it
    // rejects gives what was converted up to that place. Callers therefore check the size of the
    // result before they compare with it.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    unlink(in);
    return out;
}

// Opens a small document per case, sends it a command and compares text, cursor and selection.
// Show builds the document and view, a Prep arranges selection, clipboard or shell, Send runs the
// command, and RunRows does all of this for a table, adding the undo and read-only checks.
class EditCmdTest : public ViewHarness {
protected:
    EditCmdTest() {
        // The harness has its own services object; the view's questions are turned to shell for
        // the life of this test and back again in the destructor.
        ZukaApp().services = &shell;
        // Bits that change editing are cleared whatever the harness had set, so a row gets just
        // the ones it names. The bits given as numbers are those which tests below turn on one at
        // a time.
        baseEditOptions = (options.editOptions & ~(kEditOptionOverwriteByChars | kEditOptionProtectOnlyOther |
                                                   kEditOptionBackspaceJoins | kEditOptionMergeTyping | 0x1 |
                                                   0x40 | 0x80 | 0x400 | 0x1000 | 0x8000 | 0x10000 | 0x20000)) |
                          kEditOptionNoRuledProtect;
        options.editOptions = baseEditOptions;
        // The quote rows rest on this prefix: "a" and "b" become "> a" and "> b".
        options.quoteStr = "> ";
        options.viOptions &= ~kViOptionAvailable;
    }
    ~EditCmdTest() override {
        // Views and document go first, while shell still answers them. Changing the order would
        // let their closing reach the other services object.
        CloseAll();
        // The clipboard lets go of the blocks it was given.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        // Must not be left out: shell is a member and is destroyed right after this body, and the
        // application would keep a pointer to it.
        ZukaApp().services = &services;
    }

    void CloseAll() {
        // With the flag down the document counts as unchanged, so closing it after an edit raises
        // no question about saving.
        if (doc) doc->SetModifiedFlag(false);
        // Cleared before the template destroys the document, so that no dangling pointer is left
        // if the next open fails.
        doc = nullptr;
        tmpl->CloseAllDocuments();
    }

    // Closes whatever was open, so a view or doc pointer taken before the call is dead after it.
    // The text carries its cursor as '|'; a wrap above 0 picks the wrapping type with lines of
    // that many columns. Returns null, with a failure noted, if no view came up.
    CZukaView* Show(const std::string& marked, int wrap = 0, DWORD extraTypeOption = 0) {
        CloseAll();
        CTypeProp* type = ViewHarness::Type(wrap ? "Wrapped" : "Default");
        // The type object is shared by the calls of a test, so bits left by an earlier row, or by
        // extraTypeOption, have to be cleared before this row's are added.
        type->option &= ~(kTypeOptWrapAtWindow | kTypeOptRuler | kTypeOptIndentRows | kTypeOptLogicalNumbers |
                          kTypeOptHalfBlanks | kTypeOptLineNumbers);
        type->option |= extraTypeOption;
        if (wrap) {
            type->option |= kTypeOptLayout;
            type->lineLength = wrap;
        } else {
            type->option &= ~kTypeOptLayout;
        }
        type->tabStop = 8;
        // Separates the marked text into the bytes for the document and the logical position where
        // the '|' stood.
        const Marked m = Parse(marked);
        doc = Open(m.text, wrap ? "Wrapped" : "Default", "edit.txt");
        CZukaView* view = ActiveView();
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void. The
        // null return below lets the caller stop.
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        ZukaViewApp().activeView = view;
        // The mark is a logical position, while the view keeps display rows. At width 10, offset
        // 12 of a line is offset 2 of its second row.
        view->m_cursor = view->LogicalToDisplay(m.cursor);
        // Column and desired column follow from the cursor just set; left at their old values,
        // vertical moves and box pastes would start from the wrong column.
        view->m_cursorColumn = view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset);
        view->UpdateDesiredColumn();
        return view;
    }

    // SendMessage returns after the command has been handled, so the result can be checked on the
    // next line. A command that opens a modal dialog stays inside this call until the dialog
    // closes.
    static void Send(CZukaView* view, UINT command) { view->SendMessage(WM_COMMAND, command, 0); }

    // Takes each row in a fixed order: options, new document, protection, application state,
    // setup, command. The state goes back right after the command, so the checks and the next Show
    // do not run in overwrite or box-select mode. A missing view ends the whole table.
    void RunRows(const std::vector<Row>& rows) {
        const DWORD savedState = ZukaApp().state;
        for (const Row& row : rows) {
            for (const bool readOnly : {false, true}) {
                // Computed from the baseline in both passes, so neither the previous row's bits
                // nor the read-only bit carry over.
                options.editOptions = baseEditOptions | row.editOptions;
                if (readOnly) options.editOptions |= kEditOptionReadOnlyNoEdit;
                CZukaView* view = Show(row.before, row.wrap);
                ASSERT_NE(view, nullptr) << row.what;
                // Has to come after Show, since the flag belongs to the document that Show has
                // just opened.
                if (readOnly) doc->m_file.m_protect |= kProtectNotWritable;
                ZukaApp().state = (savedState & ~(kAppStateOverwrite | kAppStateRuledProtect | kAppStateBoxSelect)) |
                                  row.state;
                if (row.setup) row.setup(view);
                // Taken after the setup, so the comparison and the undo count cover the command
                // alone.
                const std::string before = Text(doc->m_lines);
                const int undoCount = doc->m_undo.GetRecordCount();
                Send(view, row.command);
                ZukaApp().state = savedState;
                const std::string after = Text(doc->m_lines);
                if (readOnly) {
                    // Cursor and selection are left out here, because commands such as select all
                    // still work on a read-only view.
                    EXPECT_EQ(after, before) << row.what << " (read-only)";
                    doc->m_file.m_protect &= ~kProtectNotWritable;
                    continue;
                }
                EXPECT_EQ(Where(view), row.after) << row.what;
                EXPECT_EQ(Selection(view), row.selection) << row.what;
                // The stored column must match the stored offset after any command in a table; a
                // command that moves the cursor and forgets the column fails here even if the text
                // is right.
                EXPECT_EQ(view->m_cursorColumn, view->OffsetToColumn(view->m_cursor.line, view->m_cursor.offset))
                    << row.what;
                ExpectLayoutCurrent(view, row.what);
                // Rows that merely move or select have nothing to undo, so the undo checks are for
                // rows whose bytes changed.
                if (after == before) continue;
                EXPECT_EQ(doc->m_undo.GetRecordCount(), undoCount + 1) << row.what << ": one undo step";
                TextPos caret, from, to;
                std::uint32_t full = 0, self = 0, kind = 0;
                // Works on the line list directly and not through the view, whose counts and
                // cursor are out of date from here on. That does no harm because the next pass
                // opens a new document. The positions and flags handed back are not used.
                doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
                EXPECT_EQ(Text(doc->m_lines), before) << row.what << " (undo)";
                doc->m_undo.Redo(&doc->m_lines, &caret, &from, &to, &full, &self, &kind);
                EXPECT_EQ(Text(doc->m_lines), after) << row.what << " (redo)";
            }
        }
        options.editOptions = baseEditOptions;
    }

    // Compares the line counts the view keeps with the document. Without layout a line is one row;
    // with layout the rows are built again from nothing and counted, which shows up an edit that
    // updated its rows wrongly. Contents of the rows are not compared.
    void ExpectLayoutCurrent(CZukaView* view, const char* what) {
        EXPECT_EQ(view->m_logicalLineCount, doc->m_lines.GetLineCount()) << what;
        if (!view->IsLayoutMode()) {
            EXPECT_EQ(view->m_displayLineCount, doc->m_lines.GetLineCount()) << what;
            return;
        }
        CLayoutList fresh;
        BuildLayoutRows(doc->m_lines, view->m_pTypeProp, view->GetWrapColumn(), fresh);
        EXPECT_EQ(view->m_displayLineCount, fresh.GetCount()) << what;
    }

    // The update rule of a command: enabled, and its check mark (-1 none).
    static std::pair<bool, int> Update(CZukaView* view, UINT command, std::string* text = nullptr) {
        // Sends the update notification by the same route a menu uses, so nothing is carried out.
        // The text is wanted by the tests of menu items that write their own caption.
        CTestCmdUI ui;
        ui.m_nID = command;
        view->OnCmdMsg(command, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        if (text) *text = ui.m_strText;
        return {ui.m_bEnabled != FALSE, ui.m_nCheck};
    }

    EditCmdServices shell;
    // Borrowed: the document template owns the document. Null between CloseAll and the next Show.
    CZukaDoc* doc = nullptr;
    DWORD baseEditOptions = 0;
};

// ---- Clipboard -------------------------------------------------------------------------------------

TEST_F(EditCmdTest, CutPasteAndTheirFormsChangeTheTextAsOneStep) {
    const DWORD over = kAppStateOverwrite, box = kAppStateBoxSelect;
    // In the box paste row the column is 2. "abc" becomes "ab1c", the empty line is filled with
    // two blanks before its 2, "0123456789" becomes "01323456789", and a new line "  4" is added
    // for the fourth piece. In the overwrite cuts the blanks take the place of the removed bytes,
    // so what stands to the right does not move.
    const std::vector<Row> rows = {
        {"cut a stream", "abcd", Stream(0, 1, 0, 3), CZukaView::kIdCut, "a|d"},
        {"cut across lines", "ab\ncd", Stream(0, 1, 1, 1), CZukaView::kIdCut, "a|d"},
        {"overwrite cut blanks a stream, line ends stay", "abc\ndef", Stream(0, 1, 1, 2), CZukaView::kIdCut,
         "a|  \n  f", "", 0x40, over},
        {"overwrite cut blanks a box", "abc\ndef", Box(0, 1, 1, 1), CZukaView::kIdCut, "a| c\nd f", "", 0x40, over},
        {"a box cut removes the columns", "abc\ndef", Box(0, 1, 1, 1), CZukaView::kIdCut, "a|c\ndf"},
        {"append cut", "abcd", Both(Clip("y"), Stream(0, 0, 0, 2)), CZukaView::kIdAppendCut, "|cd"},
        {"paste", "a|b", Clip("xy"), CZukaView::kIdPaste, "axy|b"},
        {"paste of CR LF lines", "a|b", Clip("x\r\ny"), CZukaView::kIdPaste, "ax\ny|b"},
        {"paste leaving the cursor before", "a|b", Clip("xy"), CZukaView::kIdPaste, "a|xyb", "", 0x1},
        {"paste over a stream selection", "abcd", Both(Clip("X"), Stream(0, 1, 0, 3)), CZukaView::kIdPaste, "aX|d"},
        {"paste over a box selection", "abc\ndef", Both(Clip("X"), Box(0, 1, 1, 1)), CZukaView::kIdPaste,
         "aX|c\ndf"},
        {"overwrite paste with 0x80", "abcd", Clip("XY"), CZukaView::kIdPaste, "XY|cd", "", 0x80, over},
        {"quote paste", "|", Clip("a\r\nb"), CZukaView::kIdQuotePaste, "> a\n> b|"},
        {"box-select mode pastes one below the other", "ab|c\nxyz", Clip("1\r\n2"), CZukaView::kIdPaste,
         "ab|1c\nxy2z", "", 0, box},
        // Into lines of 3, 0 and 10 bytes and past the last line, from column 2.
        {"box paste", "ab|c\n\n0123456789", Clip("1\r\n2\r\n3\r\n4\r\n"), CZukaView::kIdBoxPaste,
         "ab|1c\n  2\n01323456789\n  4"},
        {"a box on the clipboard pastes as a box with 0x20000", "a|b\ncd", Clip("1\r\n2\r\n", true),
         CZukaView::kIdPaste, "a|1b\nc2d", "", 0x20000},
        {"box overwrite", "abcd\nefgh", Both(Clip("XY\r\nZW"), [](CZukaView* v) { v->m_cursor = {0, 1}; v->m_cursorColumn = 1; }),
         CZukaView::kIdBoxPaste, "a|XYd\neZWh", "", 0x40, over},
        {"box overwrite past the last line and an empty line", "a|bc", Clip("X\r\n\r\nZ"), CZukaView::kIdBoxPaste,
         "a|Xc\n\n Z", "", 0x40, over},
        {"box overwrite right of a short line", "abcd\nx", Both(Clip("1\r\n2"), [](CZukaView* v) { v->m_cursor = {0, 3}; v->m_cursorColumn = 3; }),
         CZukaView::kIdBoxPaste, "abc|1\nx  2", "", 0x40, over},
        {"layout mode: a wrapped line pasted keeps no wrap point", "|", Clip("0123456789abc"), CZukaView::kIdPaste,
         "0123456789abc|", "", 0, 0, 10},
    };
    RunRows(rows);
}

// For each case the clipboard is given its earlier text, a selection is copied, and three formats
// are read back: UTF-8 plain text, the box format and the logical text.
TEST_F(EditCmdTest, CopyFormsOnTheClipboard) {
    struct Case {
        const char* what;
        std::string text;
        Prep select;
        UINT command;
        // Put on the clipboard even when it is empty. The append commands put their copy behind
        // it, and the others must replace it.
        std::string previous;
        std::string cfText;
        std::string box;  // "<none>" when absent
        DWORD editOptions = 0;
        int wrap = 0;
        // The selected text without line ends at wrap points. Of these cases just the layout one,
        // with 0x1000 set, puts it on the clipboard.
        std::string logical = "<none>";
    };
    const std::vector<Case> cases = {
        // Other programs get LF line ends, as text on this system has them; the box format keeps CR LF.
        {"a box of ab and cd", "ab\ncd", Box(0, 0, 1, 1), CZukaView::kIdCopy, "", "ab\ncd\n", "ab\r\ncd\r\n"},
        {"a stream", "ab\ncd", Stream(0, 1, 1, 1), CZukaView::kIdCopy, "", "b\nc", "<none>"},
        {"a stream ending at a line start", "ab\ncd", Stream(0, 0, 1, 0), CZukaView::kIdCopy, "", "ab\n", "<none>"},
        {"append", "x", Stream(0, 0, 0, 1), CZukaView::kIdAppendCopy, "y", "yx", "<none>"},
        {"append after lines", "x\ny", Stream(0, 0, 1, 1), CZukaView::kIdAppendCopy, "a\r\nb\r\n", "a\nb\nx\ny",
         "<none>"},
        {"quote", "a\nb", Stream(0, 0, 1, 1), CZukaView::kIdQuoteCopy, "", "> a\n> b", "<none>"},
        {"layout rows beside the logical text", "0123456789abc", Stream(0, 0, 1, 3), CZukaView::kIdCopy, "",
         "0123456789\nabc", "<none>", 0x1000, 10, "0123456789abc"},
    };
    const UINT logicalFormat = CZukaView::LogicalTextFormat();
    for (const Case& c : cases) {
        options.editOptions = baseEditOptions | c.editOptions;
        CZukaView* view = Show(c.text, c.wrap);
        PutClipboard(c.previous);
        c.select(view);
        Send(view, c.command);
        EXPECT_EQ(MimeBytes("text/plain;charset=utf-8"), c.cfText) << c.what;
        // The box format includes its terminator: "ab" and "cd", each with CR LF, are 8 bytes and
        // the NUL makes 9. The UTF-8 text above is compared without one.
        EXPECT_EQ(MimeBytes("application/x-zuka-cf-box-text"),
                  c.box == "<none>" ? c.box : c.box + std::string(1, '\0'))
            << c.what;
        ASSERT_TRUE(OpenClipboard(nullptr));
        // The block still belongs to the clipboard, so its bytes are copied into a string before
        // the clipboard is closed. One byte less than the block's size leaves out the terminator.
        HANDLE logical = GetClipboardData(logicalFormat);
        const std::string logicalText =
            logical ? std::string(static_cast<const char*>(GlobalLock(logical)), GlobalSize(logical) - 1) : "<none>";
        CloseClipboard();
        EXPECT_EQ(logicalText, c.logical) << c.what;
        if (c.wrap) {
            // Pasting in layout mode takes the logical text: the wrap point does not become a line end.
            Send(view, CZukaView::kIdTextEnd);
            // A selection still standing would be replaced by the paste, and the text would then
            // not show the 13 characters twice.
            view->ClearSelection();
            Send(view, CZukaView::kIdPaste);
            EXPECT_EQ(Where(view), "0123456789abc0123456789abc|") << c.what;
        }
    }
    options.editOptions = baseEditOptions;
}

TEST_F(EditCmdTest, TextOfOtherProgramsPastesAsIconvGivesAndCopiesReadBackAsIconvGives) {
    // Japanese, WAVE DASH, NUL, CR LF, and é that Shift-JIS lacks.
    const std::string head = "\xe6\x97\xa5\xe6\x9c\xac\xe3\x80\x9c" + std::string(1, '\0') + "a\r\nb";
    const std::string tail = "\xe3\x81\x82z";
    const std::string utf8 = head + "\xc3\xa9" + tail;
    // Head and tail are converted apart because iconv would stop at the character between them,
    // which Shift-JIS lacks; the '?' is set in its place by hand.
    const std::string expected = Iconv(head, "UTF-8", "CP932") + "?" + Iconv(tail, "UTF-8", "CP932");
    // If iconv gave nothing, the expected text would be the single '?', so the test stops here
    // instead of comparing with that.
    ASSERT_GT(expected.size(), 5u);
    CZukaView* view = Show("|");
    auto* data = new QMimeData;
    data->setData("text/plain;charset=utf-8", QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())));
    // Qt's clipboard takes ownership of the object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    shell.messages.clear();
    Send(view, CZukaView::kIdPaste);
    // The pasted line end becomes the document's, LF for a new one.
    std::string lf = expected;
    // Removes one byte, the CR, and leaves the LF. The text holds one such pair.
    lf.erase(lf.find("\r\n"), 1);
    EXPECT_EQ(Text(doc->m_lines), lf);
    // Said once, in a box, as the reading of such a file says it.
    EXPECT_EQ(shell.messages, std::vector<std::string>{kPastedLostChars});

    // Back out: the text with its NUL as iconv reads it, its line end an LF.
    Send(view, CZukaView::kIdSelectAll);
    Send(view, CZukaView::kIdCopy);
    // Judged from the document's Shift-JIS bytes and not from the first UTF-8 text, since the lost
    // character is a '?' by now and cannot come back.
    EXPECT_EQ(MimeBytes("text/plain;charset=utf-8"), Iconv(lf, "CP932", "UTF-8"));

    // A lead byte alone at the end would take the next byte of the document. Through UTF-8 it is a
    // '?' already; another instance's private format carries it as it stands.
    view = Show("|x", 10);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    SetClipboardData(CF_TEXT, GlobalFromBytes("ab?", 4));
    // The length 4 counts the literal's own terminator: two letters, the lead byte and the NUL.
    // Both formats end up as "ab?" in the text, so it is the status message with its 1 that shows
    // a byte was replaced.
    SetClipboardData(CZukaView::LogicalTextFormat(), GlobalFromBytes("ab\x82", 4));
    ASSERT_TRUE(CloseClipboard());
    shell.status.clear();
    Send(view, CZukaView::kIdPaste);
    EXPECT_EQ(Where(view), "ab?|x");
    ASSERT_FALSE(shell.status.empty());
    EXPECT_NE(shell.status.back().find("1"), std::string::npos);
}

TEST_F(EditCmdTest, LargeCopiesGiveTheBytesIconvGivesAcrossTheirPieces) {
    // A large selection is put together some thousands of lines at a time and converted a megabyte
    // at a time; neither edge may change a byte. Each text is as iconv reads it, its line ends LF as
    // other programs here take them.
    constexpr std::size_t kEdge = std::size_t{1} << 20;
    const std::string kanji = "\x93\xfa\x96\x7b\x8c\xea\x82\xa0\x83\x41\x81\x5b";  // 日本語あアー
    // 49 bytes: three runs of six double-byte characters at 12 bytes each, 3 letters and 10
    // digits. With CR LF a line takes 51.
    const std::string row = kanji + "abc" + kanji + kanji + "0123456789";
    struct Case {
        const char* what;
        std::string text;  // lines joined by LF
        bool loneLead = false;
    };
    std::vector<Case> cases;
    {
        // A CR LF whose CR is the last byte before the megabyte and whose LF the first after it, in
        // many more lines than one piece of the line list holds.
        std::string text, form;
        // text is what the document is opened with; form follows its size with CR LF line ends,
        // because the megabyte is counted in that form. Stopping 200 bytes early keeps the length
        // of the filler below from going negative.
        while (form.size() + row.size() + 2 < kEdge - 200) {
            text += row + "\n";
            form += row + "\r\n";
        }
        // The loop ends after 20556 lines, or 1048356 bytes, so the filler is 219 bytes long. Its
        // CR is then byte 1048575 and its LF byte 1048576, one on either side of the edge.
        const std::string pad(kEdge - 1 - form.size(), 'x');
        text += pad + "\n";
        // More lines after the edge, so that the piece following it has something to convert as
        // well.
        for (int i = 0; i < 3000; ++i) text += row + "\n";
        text += row;
        cases.push_back({"a CR LF across the megabyte", text});
    }
    {
        // A line longer than a piece, a double-byte character lying across the megabyte in it.
        std::string line = "a";
        while (line.size() < kEdge + 4096) line += "\x93\xfa";
        cases.push_back({"a pair across the megabyte in one long line", "xy\n" + line + "\nz"});
    }
    cases.push_back({"a lone lead byte at the end", row + "\n" + row + "\x82", true});
    for (const Case& c : cases) {
        CZukaView* view = Show("|" + c.text);
        ASSERT_NE(view, nullptr) << c.what;
        Send(view, CZukaView::kIdSelectAll);
        Send(view, CZukaView::kIdCopy);
        const std::string& form = c.text;
        // iconv stops at the lone byte; the copy gives it as '?'.
        const std::string expected = c.loneLead
                                         ? Iconv(form.substr(0, form.size() - 1), "CP932", "UTF-8") + "?"
                                         : Iconv(form, "CP932", "UTF-8");
        // Catches an iconv that failed or stopped early; a short expected text would make the
        // comparison below meaningless.
        ASSERT_GT(expected.size(), form.size() / 2) << c.what;
        const std::string copied = MimeBytes("text/plain;charset=utf-8");
        EXPECT_EQ(copied.size(), expected.size()) << c.what;
        // A plain truth check and not EXPECT_EQ, so that a failure does not print megabytes of
        // text. The sizes above give the first hint.
        EXPECT_TRUE(copied == expected) << c.what;
        // Plain text for other programs is the same UTF-8.
        EXPECT_TRUE(MimeBytes("text/plain") == expected) << c.what;
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text().toUtf8().size(),
                  static_cast<qsizetype>(expected.size()))
            << c.what;
    }
}

// A paste of megabytes from another program (LF and CR LF lines, kanji, kana and ASCII, so that the
// conversion's pieces and the line list's large insertion are crossed) gives iconv's bytes with the
// document's line ends, undoes to the document's own bytes and redoes to the pasted ones; a cut of it
// all then leaves the removed text as the last deleted one, and its undo and redo hold as well.
TEST_F(EditCmdTest, ALargePasteAndItsCutUndoAndRedoToTheSameBytes) {
    std::string utf8;
    // Every third line ends in CR LF and the others in LF, so both kinds of line end occur in all
    // parts of the text.
    for (int i = 0; utf8.size() < (std::size_t{3} << 20); ++i)
        utf8 += std::to_string(i) + " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\x82\xe3\x82\xa2\xe3\x83\xbc abc" +
                (i % 3 ? "\n" : "\r\n");  // 日本語あアー
    std::string joined;  // the Shift-JIS lines joined by LF, as a deletion hands them out
    for (const char c : Iconv(utf8, "UTF-8", "CP932"))
        if (c != '\r') joined += c;
    // A character of 3 bytes in UTF-8 takes 2 in Shift-JIS, so the converted text stays well above
    // half the size. Anything less means that iconv did not finish.
    ASSERT_GT(joined.size(), utf8.size() / 2);
    auto crLf = [](const std::string& text) {  // the document's form: every line break a CR LF
        std::string out;
        for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    TextPos caret, from, to;
    std::uint32_t full = 0, self = 0, kind = 0;
    // Both act on the document's line list directly; the view is not told. The tests below
    // therefore look at the bytes and not at the cursor.
    auto undo = [&] { doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self); };
    auto redo = [&] { doc->m_undo.Redo(&doc->m_lines, &caret, &from, &to, &full, &self, &kind); };

    CZukaView* view = Show("ab|cd\nef");
    ASSERT_NE(view, nullptr);
    const std::string original = Text(doc->m_lines);
    // Makes sure the document's line breaks are CR LF, which crLf and the expected text below
    // depend on.
    ASSERT_EQ(original, "abcd\r\nef");
    auto* data = new QMimeData;
    data->setData("text/plain;charset=utf-8", QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())));
    QGuiApplication::clipboard()->setMimeData(data);
    Send(view, CZukaView::kIdPaste);
    // The LF lines of the pasted text are expected with CR LF as well: a paste takes on the line
    // ends of the document.
    const std::string expected = "ab" + crLf(joined) + "cd\r\nef";
    EXPECT_TRUE(Text(doc->m_lines) == expected) << Text(doc->m_lines).size() << " bytes, " << expected.size()
                                                << " expected";
    undo();
    EXPECT_TRUE(Text(doc->m_lines) == original);
    redo();
    EXPECT_TRUE(Text(doc->m_lines) == expected);

    // Below the size from which a file is read in the background.
    const std::string cut = joined.substr(0, joined.find('\n', std::size_t{3} << 19) + 1);
    view = Show("|" + cut);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Text(doc->m_lines) == crLf(cut));
    Send(view, CZukaView::kIdSelectAll);
    Send(view, CZukaView::kIdCut);
    EXPECT_EQ(Text(doc->m_lines), "");
    // The deleted text is kept with LF between lines, while the document held CR LF; so it is
    // compared with cut itself and not with crLf(cut).
    EXPECT_TRUE(view->m_lastDeleted == cut) << view->m_lastDeleted.size() << " bytes";
    undo();
    EXPECT_TRUE(Text(doc->m_lines) == crLf(cut));
    // The record gave its text back to the document; the last deleted text, which it shared, stays.
    EXPECT_TRUE(view->m_lastDeleted == cut) << view->m_lastDeleted.size() << " bytes after the undo";
    redo();
    EXPECT_EQ(Text(doc->m_lines), "");
}

TEST_F(EditCmdTest, ACutWhoseCopyFailsKeepsTheText) {
    CZukaView* view = Show("abcd");
    Stream(0, 1, 0, 3)(view);
    // Holding the clipboard open makes the view's own attempt to open it fail, which is the
    // failure wanted here.
    ASSERT_TRUE(OpenClipboard(nullptr));  // held by someone else
    shell.messages.clear();
    Send(view, CZukaView::kIdCut);
    // Released before the checks, so that a failed ASSERT cannot leave the clipboard held for the
    // tests that follow.
    CloseClipboard();
    EXPECT_EQ(Text(doc->m_lines), "abcd");
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], "OpenClipboard \x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42");
    // A cut deletes after its copy has succeeded. With the copy failed, the selection also stays,
    // and the user can try again.
    EXPECT_EQ(Selection(view), "s0:1-0:3");
}

TEST_F(EditCmdTest, QuoteAndBlankTexts) {
    // CR is dropped wherever it stands, so "b\rc" stays one line, "bc". The final line end starts
    // no new line, and no prefix follows it.
    EXPECT_EQ(QuoteText("a\r\nb\rc\n", "> "), "> a\n> bc\n");
    // The earlier text "p" stays as it is in front; the prefix goes on the new lines alone, and
    // their LF becomes CR LF.
    EXPECT_EQ(ClipboardTextForm("p", "a\nb\n", true, "# "), "p# a\r\n# b\r\n");
    std::string text = "a\x82\xa0\nb";
    // Blanks are counted in bytes: "a" and one double-byte character give three, and the line end
    // is kept, so columns and lines stay where they were.
    BlankOutText(text);
    EXPECT_EQ(text, "   \n ");
}

// ---- Editing commands ------------------------------------------------------------------------------

TEST_F(EditCmdTest, EditingCommandsOnTextAndSelection) {
    const DWORD protect = kAppStateRuledProtect;
    const std::string rule = "\x84\xab";  // ┃ (a box-drawing character)
    // Centring puts the smaller half on the left: "abc" in 10 columns gets (10 - 3) / 2 = 3
    // blanks. In the ruled cell of 7 columns "ab" gets 2 on the left and 3 on the right, so the
    // right-hand rule does not move. A selection ending at the head of a line leaves that line
    // alone.
    const std::vector<Row> rows = {
        {"select all", "ab\n|cd", nullptr, CZukaView::kIdSelectAll, "ab\ncd|", "s0:0-1:2"},
        {"select all of an empty text", "|", nullptr, CZukaView::kIdSelectAll, "|", "s0:0-0:0"},
        {"centre at width 10", "|abc", nullptr, CZukaView::kIdAlignCentre, "   abc|", "s0:0-0:6", 0, 0, 10},
        {"right at width 10", "|abc", nullptr, CZukaView::kIdAlignRight, "       abc|", "s0:0-0:10", 0, 0, 10},
        {"left at width 10", "  a|bc  ", nullptr, CZukaView::kIdAlignLeft, "abc|", "s0:0-0:3", 0, 0, 10},
        {"centre over two selected lines", "ab\ncdef\nx", Stream(0, 0, 2, 0), CZukaView::kIdAlignCentre,
         "    ab\n   cdef|\nx", "s0:0-1:7", 0, 0, 10},
        {"a text wider than its room keeps every character", "|0123456789", nullptr, CZukaView::kIdAlignRight,
         "0123456789|", "s0:0-0:10", 0, 0, 10},
        {"align in a ruled cell", rule + "  a|b     " + rule, nullptr, CZukaView::kIdAlignRight,
         rule + "|       ab" + rule, "", 0, protect},
        {"centre in a ruled cell", rule + "a|b     " + rule, nullptr, CZukaView::kIdAlignCentre,
         rule + "|  ab   " + rule, "", 0, protect},
        {"wide blank", "a|b", nullptr, CZukaView::kIdWideBlank, "a\x81\x40|b"},
        {"blank", "a|b", nullptr, CZukaView::kIdBlank, "a |b"},
        {"tab", "a|b", nullptr, CZukaView::kIdTab, "a\t|b"},
        {"select word right", "|ab cd", nullptr, CZukaView::kIdSelectWordRight, "ab |cd", "s0:0-0:3"},
        {"select word left", "ab cd|", nullptr, CZukaView::kIdSelectWordLeft, "ab |cd", "s0:3-0:5"},
        {"select right or erase", "|ab", nullptr, CZukaView::kIdSelectRightOrErase, "a|b", "s0:0-0:1"},
        {"word right or draw drops the selection", "|ab cd", Stream(0, 0, 0, 1), CZukaView::kIdWordRightOrDraw,
         "ab |cd"},
    };
    RunRows(rows);
}

TEST_F(EditCmdTest, OverstrikeTable) {
    struct Case {
        std::string text;
        bool underline;
        std::string result;
    };
    // Bold is a character, a backspace and the character again; underline puts "_" and a backspace
    // in front. The two are independent: taking the underline from "_\ba\ba" leaves the bold
    // "a\ba". A double-byte character is repeated whole after a single backspace, and a tab is
    // left alone.
    const std::vector<Case> cases = {
        {"a", true, "_\ba"},
        {"_\ba", true, "a"},
        {"a\ba", true, "_\ba\ba"},
        {"_\ba\ba", true, "a\ba"},
        {"a", false, "a\ba"},
        {"a\ba", false, "a"},
        {"_\ba", false, "_\ba\ba"},
        {"_\ba\ba", false, "_\ba"},
        {"\t", true, "\t"},
        {"\x82\xa0", false, "\x82\xa0\b\x82\xa0"},  // あ
        {"\x82\xa0", true, "_\b\x82\xa0"},
        {"ab", true, "_\ba_\bb"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToggleOverstrikeText(c.text, c.underline), c.result) << c.text;
    // Through the command, the selection stays over the rewritten text; lines join as line ends.
    const std::vector<Row> rows = {
        {"underline", "ab\nc", Stream(0, 0, 1, 1), CZukaView::kIdUnderline, "_\ba_\bb\n_\bc|", "s0:0-1:3"},
        {"bold", "a\ba", Stream(0, 0, 0, 3), CZukaView::kIdBold, "a|", "s0:0-0:1"},
    };
    RunRows(rows);
}

TEST_F(EditCmdTest, ModesToggleAndExcludeEachOther) {
    CZukaView* view = Show("ab");
    // A reference to the application's own state word, not a copy, so it shows what the commands
    // do and has to be restored at the end.
    DWORD& state = ZukaApp().state;
    const DWORD saved = state;
    // Both modes start switched off, because the commands toggle: with a bit left on, the first
    // send would leave the mode and not enter it.
    state &= ~(kAppStateBoxSelect | 0x2000u);
    Stream(0, 0, 0, 1)(view);
    Send(view, CZukaView::kIdBoxSelectMode);
    EXPECT_FALSE(view->HasSelection());
    EXPECT_TRUE(state & kAppStateBoxSelect);
    EXPECT_EQ(Update(view, CZukaView::kIdBoxSelectMode).second, 1);
    options.editOptions = baseEditOptions | 0x400;
    Send(view, CZukaView::kIdRuledLineMode);
    EXPECT_TRUE(state & 0x2000u);
    EXPECT_FALSE(state & kAppStateBoxSelect);
    Send(view, CZukaView::kIdBoxSelectMode);
    EXPECT_FALSE(state & 0x2000u);
    Send(view, CZukaView::kIdRuledProtect);
    // Compared with the bit itself and not with a fixed value, so the check holds whichever way
    // the option stood at the start.
    EXPECT_EQ(Update(view, CZukaView::kIdRuledProtect).second, (state & kAppStateRuledProtect) ? 1 : 0);
    state = saved;
    options.editOptions = baseEditOptions;
}

TEST_F(EditCmdTest, LineEndAndLineHeadStringsThroughTheDialog) {
    struct Case {
        const char* what;
        std::string text;
        Prep select;
        UINT command;
        std::string typed;
        int position;  // -1: as the command presets it
        std::string after;
    };
    const std::vector<Case> cases = {
        {"';' at the end of lines 2 to 4", "l1\nl2\nl3\nl4\nl5", Stream(1, 0, 4, 0), CZukaView::kIdLineEndString, ";",
         -1, "l1\nl2;\nl3;\nl4;\n|l5"},
        {"'# ' at the head of the cursor line", "a\nb|", nullptr, CZukaView::kIdLineHeadString, "# ", -1, "a\n# b|"},
        {"the end chosen in the dialog", "a|\nb", nullptr, CZukaView::kIdLineHeadString, "!", 1, "a|!\nb"},
        {"an empty text does nothing", "a|", nullptr, CZukaView::kIdLineEndString, "", -1, "a|"},
    };
    for (const Case& c : cases) {
        CZukaView* view = Show(c.text);
        if (c.select) c.select(view);
        const std::string before = Text(doc->m_lines);
        // Neither of the two values the radio button can give, so the check after the command
        // fails if the dialog never came up.
        int preset = -2;
        // Queued before the command is sent, because the modal dialog runs its event loop inside
        // Send. The timer fires in that loop, with the dialog already active.
        QTimer::singleShot(0, [&] {
            auto* widget = dynamic_cast<ui_internal::WndWidget*>(QApplication::activeModalWidget());
            auto* dlg = widget ? dynamic_cast<CLineStringDlg*>(widget->m_wnd) : nullptr;
            // Leaves this function alone and not the test; preset then keeps its -2.
            ASSERT_NE(dlg, nullptr);
            auto radio = [&](int id) {
                return static_cast<QAbstractButton*>(dlg->GetDlgItem(id)->GetInputWidget());
            };
            // Read before anything is changed, as it is the command's own choice between head and
            // end that is being tested.
            preset = radio(kLineStringEndRadio)->isChecked() ? 1 : 0;
            dlg->SetDlgItemText(kLineStringEdit, c.typed.c_str());
            if (c.position >= 0) radio(c.position ? kLineStringEndRadio : kLineStringHeadRadio)->click();
            // Pressing OK ends the modal loop, and with it the Send that waits below.
            static_cast<QAbstractButton*>(dlg->GetDlgItem(IDOK)->GetInputWidget())->click();
        });
        Send(view, c.command);
        EXPECT_EQ(preset, c.command == CZukaView::kIdLineEndString ? 1 : 0) << c.what;
        EXPECT_EQ(Where(view), c.after) << c.what;
        if (Text(doc->m_lines) != before) {
            TextPos caret, from, to;
            std::uint32_t full = 0, self = 0;
            doc->m_undo.Undo(&doc->m_lines, &caret, &from, &to, &full, &self);
            EXPECT_EQ(Text(doc->m_lines), before) << c.what << " (one undo step)";
        }
    }
}

TEST_F(EditCmdTest, ReplaceAllTimesWithItsClockAndReportsTheCount) {
    CZukaView* view = Show("a\nb\nc");
    // Static, because the clock is a plain function pointer and the function put there can capture
    // nothing.
    static double now = 100.0;
    CZukaView::SecondsFn saved = CZukaView::ReplaceAllClock();
    // Moves on by 1.25 at every reading. A start at 100.0 and an end at 101.25 give the 1.25 in
    // the message; one more reading between them would make it 2.50.
    CZukaView::ReplaceAllClock() = [] {
        const double t = now;
        now += 1.25;
        return t;
    };
    shell.status.clear();
    view->ReplaceAll(0, 3, "-", false, true);
    // Put back before the checks, so that a failed ASSERT cannot leave later tests with the false
    // clock.
    CZukaView::ReplaceAllClock() = saved;
    EXPECT_EQ(Where(view), "-|a\n-b\n-c");
    ASSERT_FALSE(shell.status.empty());
    EXPECT_EQ(shell.status.back(), "3 \x89\xd3\x8f\x8a\x82\xf0\x92\x75\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42 ( 1.25 sec.)");
}

// ---- Insert commands -------------------------------------------------------------------------------

TEST_F(EditCmdTest, InsertCommandsAndDeletingLines) {
    CTypeProp* type = Type("Default");
    type->shortText[0] = "XY";
    // With a selection the text is split at its comma into a part before and a part after it;
    // without one, shortText is inserted. An escaped comma does not split: "a\,b" goes in front of
    // the word as "a,b", with nothing behind it.
    type->shortTextSel[0] = "<b>,</b>";
    type->shortTextSel[1] = "a\\,b";
    // The second byte of this character has the value of a backslash. Read byte by byte it would
    // escape what follows; read by characters, the comma after it still splits the text.
    type->shortTextSel[2] = "\x83\x5c\\,,\x83\x5c";  // ソ, an escaped comma, the comma, ソ
    // Builds a setup that leaves the count in the shell, where the command takes it once.
    const auto count = [this](unsigned n) { return [this, n](CZukaView*) { shell.repeat = n; }; };
    // Line commands in layout mode work on whole logical lines: "0123456789abc" fills two rows at
    // width 10, yet from the second row it is duplicated as one line. A page break adds a line end
    // after itself when text follows on the line and none at the end of a line.
    const std::vector<Row> rows = {
        {"delete one line", "a\n|b\nc\nd", nullptr, CZukaView::kIdDeleteLines, "a\n|c\nd"},
        {"3 lines with 2 left delete to the end", "a\n|b\nc\nd", count(3), CZukaView::kIdDeleteLines, "a\n|"},
        {"2 lines of 4", "|a\nb\nc\nd", count(2), CZukaView::kIdDeleteLines, "|c\nd"},
        {"the last line", "a\n|b", nullptr, CZukaView::kIdDeleteLines, "a\n|"},
        {"short text", "a|b", nullptr, CZukaView::kIdShortTextFirst, "aXY|b"},
        {"tags around a selected word", "x word y", Stream(0, 2, 0, 6), CZukaView::kIdShortTextFirst,
         "x <b>|word</b> y"},
        {"an escaped comma", "x word y", Stream(0, 2, 0, 6), CZukaView::kIdShortTextFirst + 1, "x a,b|word y"},
        {"a backslash trail byte is no escape", "w", Stream(0, 0, 0, 1), CZukaView::kIdShortTextFirst + 2,
         "\x83\x5c,|w\x83\x5c"},
        {"page break at a line end", "ab|", nullptr, CZukaView::kIdPageBreak, "ab\x0c|"},
        {"page break inside a line", "a|b", nullptr, CZukaView::kIdPageBreak, "a\x0c\n|b"},
        {"duplicate a line", "a\n|b\nc", nullptr, CZukaView::kIdDuplicateLine, "a\nb\n|b\nc"},
        {"duplicate the last line", "a\nb|", nullptr, CZukaView::kIdDuplicateLine, "a\nb\n|b"},
        {"duplicate a wrapped line from its second row", "0123456789ab|c", nullptr, CZukaView::kIdDuplicateLine,
         "0123456789abc\n|0123456789abc", "", 0, 0, 10},
        {"wrap points become line ends", "0123456789abcdefghijKL", Stream(0, 0, 2, 2), CZukaView::kIdBreaksToLineEnds,
         "0123456789\n|abcdefghij\nKL", "", 0, 0, 10},
    };
    RunRows(rows);
}

TEST_F(EditCmdTest, WrapPointsWithIndentsKeepTheIndentAsBlanks) {
    options.editOptions = baseEditOptions;
    CZukaView* view = Show("  0123456789abcdef", 10, kTypeOptIndentRows);
    ASSERT_GE(view->m_displayLineCount, 2);
    // Read from the view and not written as a number, so the check follows whatever indent the
    // layout gives the second row.
    const int indent = view->GetDisplayLineIndent(1);
    ASSERT_GT(indent, 0);
    Send(view, CZukaView::kIdSelectAll);
    Send(view, CZukaView::kIdBreaksToLineEnds);
    const CLineRecord* second = doc->m_lines.GetLineNode(1);
    ASSERT_NE(second, nullptr);
    // The first row holds two blanks and the digits 0 to 7, 10 columns in all, so the second
    // starts with the 8. Its indent was just a matter of display and has to become real blanks for
    // the line to look the same.
    EXPECT_EQ(std::string(second->TextWithoutNewline()).substr(0, indent + 1), std::string(indent, ' ') + "8")
        << Where(view);
}

TEST_F(EditCmdTest, MenuTextsOfShortTextsAndThePath) {
    CTypeProp* type = Type("Default");
    type->shortText[9] = "ten";
    type->shortText[0] = "one";
    type->shortTextSel[0] = "<b>,</b>";
    CZukaView* view = Show("x");
    std::string text;
    // The tenth entry, index 9, is shown as "1&0" and has Alt+0 as its key.
    EXPECT_TRUE(Update(view, CZukaView::kIdShortTextLast, &text).first);
    EXPECT_EQ(text, "1&0 \"ten\"\tAlt+0");
    Update(view, CZukaView::kIdShortTextFirst, &text);
    EXPECT_EQ(text, "&1 \"one\"\tAlt+1");
    Stream(0, 0, 0, 1)(view);
    Update(view, CZukaView::kIdShortTextFirst, &text);
    EXPECT_EQ(text, "&1 \"<b>\", \"</b>\"\tAlt+1");
    view->ClearSelection();
    // The selection had moved the cursor behind the x. It goes back to the head of the line, so
    // that the path is expected in front.
    view->m_cursor = DisplayPos{0, 0};
    view->m_cursorColumn = 0;
    Update(view, CZukaView::kIdInsertDocPath, &text);
    EXPECT_EQ(text, "\"" + doc->GetPathName() + "\"");
    Send(view, CZukaView::kIdInsertDocPath);
    // The quotes belong to the menu caption; the path goes into the text without them.
    EXPECT_EQ(Where(view), doc->GetPathName() + "|x");

    // The tools: the title, or the body without one; control characters shown as '^' and a letter.
    options.regscrTitle[0].clear();
    options.regscrBody[0] = "#dd";
    options.regscrTitle[9] = "t\x01";
    options.regscrBody[1].clear();
    options.regscrTitle[1].clear();
    view->m_pTypeProp->regscrTitle[2] = "x";
    // Joins the enabled state and the caption into one string, so that a single comparison covers
    // both.
    const auto update = [&](UINT id) {
        const bool enabled = Update(view, id, &text).first;
        return (enabled ? "on " : "off ") + text;
    };
    // Ids count up with the index: 33081 is entry 0 and 33090 entry 9, shown with the key 0. Entry
    // 0 has no title and shows its body, entry 1 has neither and is disabled, and 33158 takes its
    // title from the type and not from the common options.
    EXPECT_EQ(update(33081), "on &1 #dd");
    EXPECT_EQ(update(33090), "on &0 t^A");
    EXPECT_EQ(update(33082), "off &2 ");
    EXPECT_EQ(update(33158), "on &C x");
}

// ---- Toggles and keys ------------------------------------------------------------------------------

TEST_F(EditCmdTest, HalfPagesMoveHalfTheWindowAndStopAtTheEnd) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i + 1) + (i < 199 ? "\n" : "");
    CZukaView* view = Show("|" + text);
    // Set by hand, so that half a page is 20 lines whatever size the test window has.
    view->m_linesPerPage = 40;
    Send(view, CZukaView::kIdHalfPageDown);
    EXPECT_EQ(view->m_topLine, 20);
    EXPECT_EQ(view->m_cursor.line, 20);
    Send(view, CZukaView::kIdHalfPageUp);
    EXPECT_EQ(view->m_topLine, 0);
    EXPECT_EQ(view->m_cursor.line, 0);
    view->SetTopLine(185);
    view->m_cursor = DisplayPos{190, 0};
    Send(view, CZukaView::kIdHalfPageDown);
    // 185 + 20 and 190 + 20 both lie past the text of 200 lines, so window and cursor stop
    // together at the last index, 199.
    EXPECT_EQ(view->m_topLine, 199);
    EXPECT_EQ(view->m_cursor.line, 199);
}

TEST_F(EditCmdTest, FontSizeStopsAtItsLimits) {
    CZukaView* view = Show("x");
    CTypeProp* type = view->m_pTypeProp;
    const int saved = type->fontHeightPnt;
    type->fontHeightPnt = 200;
    EXPECT_FALSE(Update(view, CZukaView::kIdFontBigger).first);
    // Sent although the menu item is disabled: the command has to keep the limit itself, since a
    // key could reach it without the menu.
    Send(view, CZukaView::kIdFontBigger);
    EXPECT_EQ(type->fontHeightPnt, 200);
    type->fontHeightPnt = 3;
    EXPECT_TRUE(Update(view, CZukaView::kIdFontSmaller).first);
    Send(view, CZukaView::kIdFontSmaller);
    EXPECT_EQ(type->fontHeightPnt, 2);
    EXPECT_FALSE(Update(view, CZukaView::kIdFontSmaller).first);
    Send(view, CZukaView::kIdFontSmaller);
    EXPECT_EQ(type->fontHeightPnt, 2);
    // Goes through the view and not straight to the field, so the view follows the restored size
    // too.
    view->ChangeFontHeight(saved, false);
}

TEST_F(EditCmdTest, UpdateRulesOfCommandsHandledElsewhere) {
    CZukaView* view = Show("ab");
    EXPECT_TRUE(Update(view, CZukaView::kIdShiftRight).first);
    // A box selection changes the answer for the shift and bold commands, while find stays
    // available until the document is being read.
    Box(0, 0, 0, 1)(view);
    EXPECT_FALSE(Update(view, CZukaView::kIdShiftRight).first);
    EXPECT_FALSE(Update(view, CZukaView::kIdBold).first);
    EXPECT_TRUE(Update(view, CZukaView::kIdFind).first);
    view->m_state |= kViewDelayedRead;
    EXPECT_FALSE(Update(view, CZukaView::kIdFind).first);
    view->m_state &= ~kViewDelayedRead;
}

// ---- Escape ------------------------------------------------------------------------------------------

TEST_F(EditCmdTest, ModeTogglesFlipTheirBitsSaveAndApply) {
    struct Case {
        const char* what;
        UINT command;
        // A function and not a value, since the bits have to be read again after the command has
        // changed them.
        std::function<DWORD()> bits;  // the bits the command turns over
        DWORD mask;
        std::vector<std::string> calls;
    };
    CZukaView* view = Show("a|b");
    ASSERT_NE(view, nullptr);
    CTypeProp* type = view->m_pTypeProp;
    ASSERT_NE(type, nullptr);
    const std::vector<Case> cases = {
        {"layout mode", CZukaView::kIdToggleLayoutMode, [&] { return type->option; }, kTypeOptLayout,
         {"reapply types"}},
        {"line numbers", CZukaView::kIdToggleLineNumbers, [&] { return type->option; }, kTypeOptLineNumbers,
         {"fit wrap"}},
        {"horizontal scroll bar", CZukaView::kIdToggleHScrollBar, [&] { return options.appOptions; },
         kAppOptionHScrollBar, {"save settings", "scroll bars"}},
    };
    for (const Case& c : cases) {
        const DWORD before = c.bits() & c.mask;
        // Two rounds: the first turns the bit over from whatever it was, the second turns it back.
        // Both directions are tested and the settings end as they began.
        for (int round = 0; round < 2; ++round) {
            shell.calls.clear();
            EXPECT_EQ(Update(view, c.command).second, (c.bits() & c.mask) ? 1 : 0) << c.what;
            Send(view, c.command);
            EXPECT_EQ(c.bits() & c.mask, round == 0 ? (before ^ c.mask) : before) << c.what;
            // Compared as a list, so the order counts too: for the scroll bar the settings are
            // saved before the bars are changed.
            EXPECT_EQ(shell.calls, c.calls) << c.what;
            EXPECT_EQ(Update(view, c.command).second, (c.bits() & c.mask) ? 1 : 0) << c.what;
        }
    }
    // A document still being read in the background keeps its mode.
    doc->m_delayState = kDelayReading;
    shell.calls.clear();
    const DWORD option = type->option;
    Send(view, CZukaView::kIdToggleLayoutMode);
    EXPECT_EQ(type->option, option);
    EXPECT_TRUE(shell.calls.empty());
    doc->m_delayState = kDelayNone;
}

TEST_F(EditCmdTest, RightButtonEndsAMouseSelectionAndUpdatesTakeNewLineCounts) {
    CZukaView* view = Show("abc\ndef|");
    ASSERT_NE(view, nullptr);
    // The left button is down over a selection: the right button drops both.
    Stream(0, 1, 1, 2)(view);
    // Sets the flag a real press would leave, without sending one; with it the right button ends
    // the mouse selection, and without it the selection stays.
    view->m_state |= CZukaView::kViewButtonDown;
    shell.calls.clear();
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_FALSE(view->HasSelection());
    EXPECT_EQ(view->m_state & CZukaView::kViewButtonDown, 0u);
    EXPECT_EQ(shell.calls, std::vector<std::string>{"reset count"});
    // Without a mouse selection a selection stays (the context menu's way).
    Stream(0, 1, 1, 2)(view);
    view->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(Selection(view), "s0:1-1:2");
    view->ClearSelection();

    // Lines that came to the document behind the view's back are counted on its update.
    TextPos end{1, 3};
    // Goes straight into the line list, so no view is told. Two line ends are added to 2 lines,
    // and the view still says 2 until the update brings it to 4.
    ASSERT_TRUE(doc->m_lines.InsertText(&end, "\nghi\njkl"));
    EXPECT_EQ(view->m_logicalLineCount, 2);
    // A null sender leaves no view out, so the one view here is updated as well.
    doc->UpdateAllViews(nullptr);
    EXPECT_EQ(view->m_logicalLineCount, 4);
    EXPECT_EQ(view->m_displayLineCount, 4);
}

TEST_F(EditCmdTest, EscapeInEachOfItsCases) {
    struct Case {
        const char* what;
        DWORD state;
        DWORD editOptions;
        DWORD viOptions;
        Prep setup;
        std::string calls;         // what the view asked of the shell, joined by ", "
        std::string selection;     // after
        DWORD stateAfter;          // the bits of kModes after
        std::string statusPrefix;  // of the last status text; "" for none expected
    };
    // The bits checked after Escape. The incremental search bit is not among them, so that case
    // rests on its calls and its selection alone.
    const DWORD kModes = kAppStateBoxSelect | 0x2000u | kAppStateCmdLine | kAppStateNextCharAsIs;
    const auto output = [](CZukaView* v) { v->m_viewFlags |= kViewFlagOutput; };
    // Makes a setup out of a change to the shell. It runs after the shell has been renewed for the
    // case, so the change is not lost.
    const auto set = [this](std::function<void(EditCmdServices&)> f) { return [this, f](CZukaView*) { f(shell); }; };
    // In the first case Escape is typed into the command line as a character: the next-character
    // bit falls and the command line stays open. In the vi case with its flag set the selected "a"
    // is deleted, leaving "|b", while with 0x10000 the selection just disappears.
    const std::vector<Case> cases = {
        {"the next character as it is goes into the command line", kAppStateCmdLine | kAppStateNextCharAsIs, 0, 0,
         nullptr, "command line <\x1b>", "", kAppStateCmdLine, ""},
        {"a shell command reads it", 0, 0, 0, Both(output, set([](EditCmdServices& s) { s.shellRunning = true; })), "",
         "", 0, ""},
        {"a script starts its prompt again", 0, 0, 0, Both(output, set([](EditCmdServices& s) { s.scripts = 1; })), "",
         "", 0, ""},
        {"a session is sent ESC", 0, 0, 0, Both(output, set([](EditCmdServices& s) { s.telnet = true; })),
         "telnet <\x1b>", "", 0, ""},
        {"the incremental search goes on", kAppStateIncrementalSearch, 0, 0, Stream(0, 0, 0, 1), "reset count",
         "s0:0-0:1", 0, ""},
        {"a ':' line closes", kAppStateCmdLine, 0, 0, set([](EditCmdServices& s) { s.prompt = ':'; }),
         "close command line", "", 0, ""},
        {"the idle Output window gives way", 0, 0, 0, output, "next window", "", 0, ""},
        {"vi: a change's selection is deleted", 0, 0, kViOptionAvailable,
         Both(Stream(0, 0, 0, 1), [](CZukaView* v) { v->m_bViSuppressChar = 1; }), "vi cancel", "", 0, ""},
        {"vi with 0x10000 only drops the selection", 0, 0x10000, kViOptionAvailable, Stream(0, 0, 0, 1), "", "", 0,
         ""},
        {"box-select mode is left with 0x8000", kAppStateBoxSelect, 0x8000, 0, nullptr, "", "", 0, ""},
        {"ruled-line mode is left with 0x8000", 0x2000u, 0x8000, 0, nullptr, "", "", 0, ""},
        {"without 0x8000 the mode stays and the folder shows", kAppStateBoxSelect, 0, 0, nullptr, "", "",
         kAppStateBoxSelect, "["},
        {"a selection is dropped", 0, 0, 0, Stream(0, 0, 0, 1), "", "", 0, ""},
    };
    const DWORD savedState = ZukaApp().state;
    const DWORD savedVi = options.viOptions;
    for (const Case& c : cases) {
        // Assigned into the same object, so the pointer in ZukaApp().services still holds; calls,
        // messages and flags of the previous case are gone.
        shell = EditCmdServices();
        options.editOptions = baseEditOptions | c.editOptions;
        options.viOptions = (savedVi & ~kViOptionAvailable) | c.viOptions;
        CZukaView* view = Show("a|b");
        ZukaApp().state = (savedState & ~(kModes | kAppStateIncrementalSearch | kAppStateViCommand)) | c.state;
        if (c.viOptions) ZukaApp().state &= ~kAppStateViCommand;
        if (c.setup) c.setup(view);
        const std::string before = Text(doc->m_lines);
        Send(view, CZukaView::kIdCancelMode);
        // Joined into one string, so that a case can state the calls and their order in a single
        // field, and an empty one means that nothing was asked.
        std::string calls;
        for (const std::string& call : shell.calls) calls += (calls.empty() ? "" : ", ") + call;
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(Selection(view), c.selection) << c.what;
        EXPECT_EQ(ZukaApp().state & kModes, c.stateAfter) << c.what;
        if (!c.statusPrefix.empty()) {
            ASSERT_FALSE(shell.status.empty()) << c.what;
            EXPECT_EQ(shell.status.back().substr(0, c.statusPrefix.size()), c.statusPrefix) << c.what;
        }
        // The name of a case also chooses its extra checks: "deleted", "script" and "shell
        // command" are searched for in it. Rewording a name, or using one of these words in a new
        // one, changes what is tested.
        const std::string what = c.what;
        if (what.find("deleted") != std::string::npos) {
            EXPECT_EQ(Where(view), "|b") << c.what;
        } else if (what.find("script") == std::string::npos) {
            EXPECT_EQ(Text(doc->m_lines), before) << c.what;
        }
        if (what.find("shell command") != std::string::npos) {
            std::string typed;
            // Escape for a running command goes into the view's pending input and not into the
            // text, so it is fetched from there.
            view->TakePendingInput(&typed);
            EXPECT_EQ(typed, "\x1b") << c.what;
        }
        if (what.find("script") != std::string::npos) {
            // The interrupted line is kept, and a new prompt with the cursor behind it starts on
            // the next line.
            EXPECT_EQ(Where(view), "ab\n> |") << c.what;
        }
        view->m_viewFlags &= ~kViewFlagOutput;
    }
    // State and options live outside the case loop and are put back by hand; the shell needs
    // nothing, as it goes away with the test.
    ZukaApp().state = savedState;
    options.viOptions = savedVi;
    options.editOptions = baseEditOptions;
}

}  // namespace
