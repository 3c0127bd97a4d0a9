// Pages, scroll-bar requests, jumps, the jump dialog, the keep-cursor scrolls and comparison scrolling,
// driven through a real document window: keys through the accelerators of the default key
// assignments, menu commands routed from the main frame, and the messages a scroll bar sends.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/view/cursor/jump_dialog.h"
#include "zuka/view/tests/view_harness.h"

using namespace viewtest;

namespace {

constexpr DWORD kViPageToFirstNonBlank = 0x2000;    // viOptions
constexpr DWORD kJumpByLogicalLines = 0x40000;      // editOptions
constexpr DWORD kSyncCompareScroll = 0x40000000;    // findOptions
// 不正な行番号です。
const std::string kBadLineNumber = "\x95\x73\x90\xb3\x82\xc8\x8d\x73\x94\xd4\x8d\x86\x82\xc5\x82\xb7\x81\x42";

// The typed count the commands take, as the shell answers it.
class CountServices : public HarnessServices {
public:
    unsigned TakeRepeatCount() override { return Take(); }
    unsigned TakeRepeatCountAndClear() override { return Take(); }
    unsigned pendingCount = 0;

private:
    unsigned Take() {
        const unsigned n = pendingCount ? pendingCount : 1;
        pendingCount = 0;
        return n;
    }
};

// n lines "line0 <filler>"..., CR LF between them and none after the last.
std::string Lines(int n, const std::string& filler = "text of the line") {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? "\r\n" : "") + ("line" + std::to_string(i) + " " + filler);
    return text;
}

class ScrollTest : public ViewHarness {
protected:
    ScrollTest() {
        ZukaApp().services = &shell;
        options.curPosAtScroll = 0;
        options.scrollMargin = 0;
    }
    ~ScrollTest() override {
        tmpl->CloseAllDocuments();
        ZukaApp().services = &services;
    }

    // The text in a fresh, focused document window of exactly `rows` lines per page.
    CZukaView* Show(const std::string& text, int rows = 30, const std::string& type = "Default",
                    const std::string& file = "scroll.txt") {
        Open(text, type, file);
        CZukaView* view = ActiveView();
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        view->GetWidget()->activateWindow();
        view->SetFocus();
        Pump();
        SetRows(view, rows);
        ZukaViewApp().activeView = view;
        view->JumpTo(DisplayPos{0, 0}, false);
        Pump();
        return view;
    }

    // Sizes the window's panes so that the view shows `rows` whole lines.
    void SetRows(CZukaView* view, int rows) {
        CChildFrame* frame = dynamic_cast<CChildFrame*>(view->GetParentFrame());
        ASSERT_NE(frame, nullptr);
        RECT rc;
        frame->GetClientRect(&rc);
        int height = rc.bottom;
        for (int i = 0; i < 4 && view->m_linesPerPage != rows; ++i) {
            height += (rows - view->m_linesPerPage) * view->LinePitch();
            frame->m_wndSplitter.MoveWindow(0, 0, rc.right, height);
            Pump();
        }
        ASSERT_EQ(view->m_linesPerPage, rows);
    }

    void Command(UINT id, unsigned count = 0) {
        shell.pendingCount = count;
        main->SendMessage(WM_COMMAND, id);
    }
    // A request of the view's upright (or flat) bar, sent as the bar sends it: to the splitter that
    // owns the bar, which hands it to the pane.
    static void BarRequest(CZukaView* view, UINT message, UINT code, UINT pos = 0) {
        CScrollBar* bar = view->GetScrollBarCtrl(message == WM_VSCROLL ? SB_VERT : SB_HORZ);
        ASSERT_NE(bar, nullptr);
        ::SendMessage(view->GetSplitter()->m_hWnd, message, MAKEWPARAM(code, pos),
                      reinterpret_cast<LPARAM>(bar->m_hWnd));
    }
    static void Place(CZukaView* view, int top, int line, int column) {
        view->SetTopLine(top);
        view->m_cursor = DisplayPos{line, column};
        view->m_cursorColumn = view->OffsetToColumn(line, column);
        view->UpdateDesiredColumn();
    }

    CountServices shell;
};

// ---- Line and page motion ----------------------------------------------------------------------------

TEST_F(ScrollTest, PagesOfAHundredLinesAtThirtyPerPage) {
    CZukaView* view = Show(Lines(100));
    ASSERT_EQ(view->m_displayLineCount, 100);
    Place(view, 0, 5, 3);
    // Pages overlap by two lines; the cursor keeps its row in the window and its column.
    struct Step {
        int key;
        int top, line;
    } steps[] = {
        {Qt::Key_PageDown, 28, 33}, {Qt::Key_PageDown, 56, 61}, {Qt::Key_PageDown, 84, 89},
        // The last page: the top stops at the last line and the cursor with it.
        {Qt::Key_PageDown, 99, 99}, {Qt::Key_PageDown, 99, 99},
        {Qt::Key_PageUp, 71, 71},   {Qt::Key_PageUp, 43, 43},   {Qt::Key_PageUp, 15, 15},
        // The first page: the top stops at 0 and the cursor moves as far.
        {Qt::Key_PageUp, 0, 0},     {Qt::Key_PageUp, 0, 0},
    };
    for (const Step& s : steps) {
        Press(view, s.key);
        EXPECT_EQ(view->m_topLine, s.top) << s.key;
        EXPECT_EQ(view->m_cursor.line, s.line) << s.key;
        EXPECT_EQ(view->m_cursor.offset, 3) << "the wanted column";
    }
    // From inside the first page the window cannot move up: the cursor goes to line 0.
    Place(view, 0, 7, 3);
    Press(view, Qt::Key_PageUp);
    EXPECT_EQ(view->m_cursor.line, 0);
    // A pending count pages that often.
    Command(CZukaView::kIdNextPage, 2);
    EXPECT_EQ(view->m_topLine, 56);
    EXPECT_EQ(view->m_cursor.line, 56);
    Pump();
}

TEST_F(ScrollTest, LineAndPageMotionKeepTheLineEndColumnAndTheScrollMargin) {
    // Lines of 3, 12, 5, 20 ... letters: the end of each line is another column.
    std::string text;
    for (int i = 0; i < 100; ++i) text += (i ? "\r\n" : "") + std::string(3 + (i * 7) % 18, 'a' + i % 26);
    CZukaView* view = Show(text);
    auto length = [&](int line) { return 3 + (line * 7) % 18; };
    // End on a line of 10 letters, then down over 17, 6 and 13 letters: the column reached is kept
    // over the short line.
    Place(view, 0, 1, 0);
    Press(view, Qt::Key_End);
    EXPECT_EQ(view->m_cursor.offset, length(1));
    for (int expected : {10, 6, 10}) {
        Press(view, Qt::Key_Down);
        EXPECT_EQ(view->m_cursor.offset, expected) << "line " << view->m_cursor.line;
    }
    // A page keeps it too: line 32 has 11 letters, line 31 has 4.
    Press(view, Qt::Key_PageDown);
    EXPECT_EQ(view->m_cursor.line, 32);
    EXPECT_EQ(view->m_cursor.offset, 10);
    Press(view, Qt::Key_Up);
    EXPECT_EQ(view->m_cursor.offset, length(31));
    Press(view, Qt::Key_PageUp);
    EXPECT_EQ(view->m_cursor.line, 3);
    EXPECT_EQ(view->m_cursor.offset, 6);
    Press(view, Qt::Key_Down);
    EXPECT_EQ(view->m_cursor.offset, 10) << "back on a long line";

    // With a margin of 3 a page keeps the cursor on its row inside the margin, and the next step
    // down from there moves the window, not the cursor's row.
    options.scrollMargin = 3;
    Place(view, 0, 26, 0);
    Press(view, Qt::Key_PageDown);
    EXPECT_EQ(view->m_cursor.line - view->m_topLine, 26);
    Press(view, Qt::Key_Down);
    EXPECT_EQ(view->m_topLine, 29);
    EXPECT_EQ(view->m_cursor.line - view->m_topLine, 26);
    options.scrollMargin = 0;
}

// ---- Scroll-bar requests -----------------------------------------------------------------------------

TEST_F(ScrollTest, ScrollBarRequestsUnderEachCursorRule) {
    options.appOptions |= kAppOptionHScrollBar;
    CZukaView* view = Show(Lines(100));
    struct Case {
        const char* what;
        UINT message, code, pos;
        int top, left;
        int line[3];    // the cursor line under curPosAtScroll 0, 1, 2
        int column[3];  // and its column
    } cases[] = {
        {"line down", WM_VSCROLL, SB_LINEDOWN, 0, 11, 0, {15, 15, 16}, {2, 2, 2}},
        {"line up", WM_VSCROLL, SB_LINEUP, 0, 9, 0, {15, 15, 14}, {2, 2, 2}},
        {"page down", WM_VSCROLL, SB_PAGEDOWN, 0, 39, 0, {15, 39, 44}, {2, 2, 2}},
        {"page up", WM_VSCROLL, SB_PAGEUP, 0, 0, 0, {15, 15, 5}, {2, 2, 2}},
        {"thumb track", WM_VSCROLL, SB_THUMBTRACK, 50, 50, 0, {15, 50, 55}, {2, 2, 2}},
        // The release after tracking: the window stands where tracking left it.
        {"thumb position", WM_VSCROLL, SB_THUMBPOSITION, 70, 10, 0, {15, 15, 15}, {2, 2, 2}},
        {"top", WM_VSCROLL, SB_TOP, 0, 0, 0, {15, 15, 5}, {2, 2, 2}},
        {"bottom", WM_VSCROLL, SB_BOTTOM, 0, 99, 0, {15, 99, 99}, {2, 2, 2}},
        {"end of tracking", WM_VSCROLL, SB_ENDSCROLL, 0, 10, 0, {15, 15, 15}, {2, 2, 2}},
        {"column right", WM_HSCROLL, SB_LINERIGHT, 0, 10, 1, {15, 15, 15}, {2, 2, 3}},
        {"columns right by the thumb", WM_HSCROLL, SB_THUMBTRACK, 4, 10, 4, {15, 15, 15}, {2, 4, 6}},
    };
    for (int mode = 0; mode < 3; ++mode) {
        options.curPosAtScroll = static_cast<BYTE>(mode);
        for (const Case& c : cases) {
            Place(view, 10, 15, 2);
            view->m_leftColumn = 0;
            view->SetScrollPos(SB_HORZ, 0);
            BarRequest(view, c.message, c.code, c.pos);
            const std::string what = std::string(c.what) + " under rule " + std::to_string(mode);
            EXPECT_EQ(view->m_topLine, c.top) << what;
            EXPECT_EQ(view->m_leftColumn, c.left) << what;
            EXPECT_EQ(view->m_cursor.line, c.line[mode]) << what;
            EXPECT_EQ(view->m_cursorColumn, c.column[mode]) << what;
            EXPECT_EQ(view->m_cursor.offset, c.column[mode]) << what << ": the offset follows the column";
            EXPECT_EQ(view->m_wantedColumn, view->m_cursorColumn) << what;
            if (c.message == WM_VSCROLL) {
                EXPECT_EQ(view->GetScrollPos(SB_VERT), c.top) << what;
            }
        }
    }
    options.curPosAtScroll = 0;
    // A sideways request that comes without a bar (the wheel's) is not the bar's.
    Place(view, 10, 15, 2);
    view->m_leftColumn = 0;
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
    EXPECT_EQ(view->m_leftColumn, 0);
    // The bar's own widget: a click on its down arrow.
    QWidget* host = view->GetScrollBarCtrl(SB_VERT)->GetWidget();
    auto* qbar = qobject_cast<QScrollBar*>(host);
    if (!qbar) qbar = host->findChild<QScrollBar*>();
    ASSERT_NE(qbar, nullptr);
    qbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->m_topLine, 11);
    options.appOptions &= ~kAppOptionHScrollBar;
}

TEST_F(ScrollTest, ThumbTrackingMapsThroughTheScaleOfAScaledBar) {
    const int screen = GetSystemMetrics(SM_CYSCREEN);
    CZukaView* view = Show(Lines(3 * screen, "x"));
    ASSERT_GT(view->m_scrollScale, 2.0);
    for (int pos : {1, screen / 2, screen - 30}) {
        BarRequest(view, WM_VSCROLL, SB_THUMBTRACK, static_cast<UINT>(pos));
        EXPECT_EQ(view->m_topLine, static_cast<int>(pos * view->m_scrollScale)) << pos;
        EXPECT_EQ(view->GetScrollPos(SB_VERT), static_cast<int>(view->m_topLine / view->m_scrollScale));
    }
    BarRequest(view, WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(view->m_topLine, view->m_displayLineCount - 1);
}

// ---- Jumps -------------------------------------------------------------------------------------------

TEST_F(ScrollTest, JumpToAndGotoLineKinds) {
    CZukaView* view = Show(Lines(100) + "\r\n" + std::string(300, 'x'));
    struct Case {
        const char* what;
        std::function<bool(CZukaView*)> jump;
        bool result;
        int line, offset, top, left;
    } cases[] = {
        // The requested offset wins over the remembered column 0, which then follows it.
        {"off screen with an offset", [](CZukaView* v) { v->JumpTo(DisplayPos{60, 5}, false); return true; }, true, 60, 5, 56, 0},
        {"visible: no scroll", [](CZukaView* v) { v->JumpTo(DisplayPos{20, 2}, false); return true; }, true, 20, 2, 0, 0},
        {"the last line two rows above the bottom", [](CZukaView* v) { v->JumpTo(DisplayPos{100, 3}, false); return true; },
         true, 100, 3, 72, 0},
        {"no scroll", [](CZukaView* v) { v->JumpTo(DisplayPos{80, 1}, true); return true; }, true, 80, 1, 0, 0},
        {"an offset past the line end stops at it", [](CZukaView* v) { v->JumpTo(DisplayPos{3, 500}, false); return true; },
         true, 3, 22, 0, 0},
        {"logical line", [](CZukaView* v) { return v->GotoLine(40, 0, 4, false); }, true, 40, 4, 36, 0},
        {"display line", [](CZukaView* v) { return v->GotoLine(50, 1, 0, false); }, true, 50, 0, 46, 0},
        {"-1 is line 0", [](CZukaView* v) { return v->GotoLine(-1, 1, 0, false); }, true, 0, 0, 0, 0},
        {"the line count is out of range", [](CZukaView* v) { return v->GotoLine(101, 0, 0, false); }, false, 7, 0,
         0, 0},
        {"display line out of range", [](CZukaView* v) { return v->GotoLine(101, 1, 0, false); }, false, 7, 0, 0, 0},
        {"negative", [](CZukaView* v) { return v->GotoLine(-2, 2, 0, false); }, false, 7, 0, 0, 0},
        {"an unknown kind", [](CZukaView* v) { return v->GotoLine(3, 7, 0, false); }, false, 7, 0, 0, 0},
        // Kind 2 takes rows nobody counted: past the end is the last line.
        {"kind 2 past the end", [](CZukaView* v) { return v->GotoLine(100000, 2, 0, false); }, true, 100, 0, 72, 0},
        {"kind 2 inside", [](CZukaView* v) { return v->GotoLine(30, 2, 0, false); }, true, 30, 0, 26, 0},
        {"next line", [](CZukaView* v) { v->GotoNextLine(); return true; }, true, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Place(view, 0, 7, 0);
        shell.messages.clear();
        EXPECT_EQ(c.jump(view), c.result) << c.what;
        EXPECT_EQ(view->m_cursor.line, c.line) << c.what;
        EXPECT_EQ(view->m_cursor.offset, c.offset) << c.what;
        EXPECT_EQ(view->m_topLine, c.top) << c.what;
        EXPECT_EQ(view->m_leftColumn, c.left) << c.what;
        EXPECT_EQ(view->m_wantedColumn, view->m_cursorColumn) << c.what;
        if (c.result)
            EXPECT_TRUE(shell.messages.empty()) << c.what;
        else
            EXPECT_EQ(shell.messages, std::vector<std::string>{kBadLineNumber}) << c.what;
    }
    // A target far right scrolls sideways; one only sideways out of view at offset 0 brings the window
    // back to column 0 without moving it up or down.
    view->JumpTo(DisplayPos{100, 250}, false);
    EXPECT_GT(view->m_leftColumn, 0);
    view->JumpTo(DisplayPos{95, 0}, false);
    EXPECT_EQ(view->m_leftColumn, 0);
    EXPECT_EQ(view->m_topLine, 72);
    // The document ends go there through the same jump.
    Press(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->m_cursor, (DisplayPos{0, 0}));
    EXPECT_EQ(view->m_topLine, 0);
    Press(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->m_cursor, (DisplayPos{100, 300}));
    Pump();
}

TEST_F(ScrollTest, GotoLineInLayoutModeCountsLogicalLinesOrRows) {
    CTypeProp* type = Type("Wrap");
    type->option = (type->option | kTypeOptLayout) & ~(kTypeOptWrapAtWindow | kTypeOptLogicalNumbers);
    type->lineLength = 10;
    // Line i of 25 letters makes 3 rows: logical line i starts at row 3 i.
    std::string text;
    for (int i = 0; i < 40; ++i) text += (i ? "\r\n" : "") + std::string(25, 'a' + i % 26);
    CZukaView* view = Show(text, 30, "Wrap");
    ASSERT_EQ(view->m_displayLineCount, 120);
    EXPECT_TRUE(view->GotoLine(20, 0, 0, false));
    EXPECT_EQ(view->m_cursor, (DisplayPos{60, 0}));
    EXPECT_TRUE(view->GotoLine(20, 0, 12, false)) << "an offset in the logical line";
    EXPECT_EQ(view->m_cursor, (DisplayPos{61, 2}));
    EXPECT_TRUE(view->GotoLine(20, 1, 0, false));
    EXPECT_EQ(view->m_cursor, (DisplayPos{20, 0}));
    shell.messages.clear();
    EXPECT_FALSE(view->GotoLine(40, 0, 0, false));
    EXPECT_EQ(shell.messages, std::vector<std::string>{kBadLineNumber});
    EXPECT_TRUE(view->GotoLine(119, 1, 0, false));
    EXPECT_FALSE(view->GotoLine(120, 1, 0, false));
}

// ---- The jump dialog ---------------------------------------------------------------------------------

class JumpDialogTest : public ScrollTest {
protected:
    // Ctrl+G, and once the dialog runs: the number typed (when given), a radio clicked (when given),
    // then OK or Cancel. Returns what the dialog showed: its number and whether the radios were usable.
    struct Seen {
        std::string number;
        bool radiosEnabled = false;
        bool logicalChecked = false;
    };
    Seen Jump(CZukaView* view, const char* number, const char* radio = nullptr, bool ok = true) {
        Seen seen;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            seen.number = edit->text().toStdString();
            for (QRadioButton* r : dialog->findChildren<QRadioButton*>()) {
                seen.radiosEnabled = r->isEnabled();
                if (r->text() == QString::fromUtf8("\xe8\xab\x96\xe7\x90\x86") /* 論理 */)
                    seen.logicalChecked = r->isChecked();
                if (radio && r->text() == QString::fromUtf8(radio)) r->click();
            }
            if (number) {
                edit->selectAll();
                for (const char* c = number; *c; ++c)
                    sendKey(edit, QEvent::KeyPress, *c, Qt::NoModifier, QString(QChar(*c)));
            }
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if ((ok && b->text() == "OK") || (!ok && b->text() != "OK" && !qobject_cast<QRadioButton*>(b))) {
                    b->click();
                    return;
                }
        });
        Press(view, Qt::Key_G, Qt::ControlModifier);
        return seen;
    }
};

TEST_F(JumpDialogTest, CtrlGJumpsToTheTypedLineAndRemembersWhereItCameFrom) {
    CZukaView* view = Show(Lines(100));
    Place(view, 0, 7, 3);
    const Seen seen = Jump(view, "42");
    EXPECT_EQ(seen.number, "8") << "the cursor's line + 1";
    EXPECT_FALSE(seen.radiosEnabled) << "no logical numbers: nothing to choose";
    EXPECT_EQ(view->m_cursor, (DisplayPos{41, 0}));
    EXPECT_EQ(view->m_topLine, 37);
    EXPECT_EQ(view->GetDocument()->m_lines.GetMark(0), (TextPos{7, 3})) << "the previous-context mark";
    EXPECT_EQ(options.editOptions & kJumpByLogicalLines, 0u) << "a choice not offered is not stored";

    Jump(view, "5", nullptr, false);
    EXPECT_EQ(view->m_cursor.line, 41) << "cancelled";

    shell.messages.clear();
    Jump(view, "500");
    EXPECT_EQ(shell.messages, std::vector<std::string>{kBadLineNumber});
    EXPECT_EQ(view->m_cursor.line, 41);
}

TEST_F(JumpDialogTest, LogicalNumbersOfferTheChoiceAndKeepIt) {
    CTypeProp* type = Type("WrapLogical");
    type->option = (type->option | kTypeOptLayout | kTypeOptLogicalNumbers) & ~kTypeOptWrapAtWindow;
    type->lineLength = 10;
    std::string text;
    for (int i = 0; i < 40; ++i) text += (i ? "\r\n" : "") + std::string(25, 'a' + i % 26);
    CZukaView* view = Show(text, 30, "WrapLogical");
    options.editOptions &= ~kJumpByLogicalLines;
    Place(view, 0, 4, 0);  // row 4: the second row of logical line 1
    Seen seen = Jump(view, "11", "\xe8\xab\x96\xe7\x90\x86" /* 論理 */);
    EXPECT_TRUE(seen.radiosEnabled);
    EXPECT_FALSE(seen.logicalChecked);
    EXPECT_EQ(seen.number, "5") << "counted in rows";
    EXPECT_EQ(view->m_cursor, (DisplayPos{30, 0})) << "logical line 10 starts at row 30";
    EXPECT_NE(options.editOptions & kJumpByLogicalLines, 0u) << "the choice is kept";
    // Next time the choice stands and the number offered counts logical lines.
    seen = Jump(view, "3");
    EXPECT_TRUE(seen.logicalChecked);
    EXPECT_EQ(seen.number, "11");
    EXPECT_EQ(view->m_cursor, (DisplayPos{6, 0}));
    // Back to rows.
    Jump(view, "3", "\xe3\x83\xac\xe3\x82\xa4\xe3\x82\xa2\xe3\x82\xa6\xe3\x83\x88" /* レイアウト */);
    EXPECT_EQ(view->m_cursor, (DisplayPos{2, 0}));
    EXPECT_EQ(options.editOptions & kJumpByLogicalLines, 0u);
}

// ---- Keep-cursor scrolls and the view-menu pages -----------------------------------------------------

TEST_F(ScrollTest, ExposeCommandsScrollAndKeepTheCursorInTheWindow) {
    CZukaView* view = Show(Lines(100, "   a long filler text for sideways scrolling of the window"));
    struct Case {
        const char* what;
        UINT command;
        unsigned count;
        int top, line;  // before: top 10, cursor (12, column 3)
        int newTop, newLine, newColumn;
    } cases[] = {
        {"bottom: the cursor stays while it is in the window", CZukaView::kIdExposeBottom, 2, 10, 12, 12, 12, 3},
        {"bottom: a cursor above the window comes to the top row", CZukaView::kIdExposeBottom, 5, 10, 12, 15, 15, 3},
        {"top: one line when no count", CZukaView::kIdExposeTop, 0, 10, 12, 9, 12, 3},
        {"top: a cursor below the window comes to the last row", CZukaView::kIdExposeTop, 5, 10, 39, 5, 34, 3},
        {"top at line 0 does nothing", CZukaView::kIdExposeTop, 3, 0, 12, 0, 12, 3},
    };
    for (const Case& c : cases) {
        Place(view, c.top, c.line, 3);
        Command(c.command, c.count);
        EXPECT_EQ(view->m_topLine, c.newTop) << c.what;
        EXPECT_EQ(view->m_cursor.line, c.newLine) << c.what;
        EXPECT_EQ(view->m_cursorColumn, c.newColumn) << c.what;
        EXPECT_EQ(view->m_cursor.offset, c.newColumn) << c.what;
    }

    // Sideways by two columns; a cursor left behind moves along.
    Place(view, 10, 12, 0);
    auto leftEnabled = [&] {
        CTestCmdUI ui;
        ui.m_nID = CZukaView::kIdExposeLeft;
        ui.DoUpdate(view, FALSE);
        return ui.m_bEnabled != FALSE;
    };
    EXPECT_FALSE(leftEnabled());
    Press(view, Qt::Key_Period, Qt::ControlModifier);  // 33189
    EXPECT_EQ(view->m_leftColumn, 2);
    EXPECT_EQ(view->m_cursorColumn, 2);
    EXPECT_TRUE(leftEnabled());
    Press(view, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(view->m_leftColumn, 4);
    EXPECT_EQ(view->m_cursorColumn, 4);
    EXPECT_EQ(view->m_wantedColumn, 4);
    Press(view, Qt::Key_Comma, Qt::ControlModifier);  // 33188: the cursor is still in view
    EXPECT_EQ(view->m_leftColumn, 2);
    EXPECT_EQ(view->m_cursorColumn, 4);
    Press(view, Qt::Key_Comma, Qt::ControlModifier);
    Press(view, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(view->m_leftColumn, 0);
}

TEST_F(ScrollTest, ViewMenuPagesPutTheCursorOnAFirstNonBlankWhenAsked) {
    // Each line starts with blanks.
    std::string text;
    for (int i = 0; i < 100; ++i) text += (i ? "\r\n" : "") + std::string("    x") + std::to_string(i);
    CZukaView* view = Show(text);
    Place(view, 0, 5, 0);
    Command(CZukaView::kIdViewNextPage);
    EXPECT_EQ(view->m_cursor, (DisplayPos{33, 0})) << "without the option as the page key";
    options.viOptions |= kViPageToFirstNonBlank;
    Command(CZukaView::kIdViewNextPage);
    EXPECT_EQ(view->m_topLine, 56);
    EXPECT_EQ(view->m_cursor, (DisplayPos{56, 4})) << "the top line's first non-blank";
    Command(CZukaView::kIdViewPrevPage);
    EXPECT_EQ(view->m_topLine, 28);
    EXPECT_EQ(view->m_cursor, (DisplayPos{57, 4})) << "the last visible line's first non-blank";
    options.viOptions &= ~kViPageToFirstNonBlank;
}

// ---- Comparison scrolling ----------------------------------------------------------------------------

TEST_F(ScrollTest, ComparedDocumentsScrollTogether) {
    // The second document has ten lines more at its start: line n here is line n + 10 there.
    std::string extra;
    for (int i = 0; i < 10; ++i) extra += "extra" + std::to_string(i) + "\r\n";
    CZukaView* other = Show(extra + Lines(200), 30, "Default", "theirs.txt");
    CZukaDoc* theirs = other->GetDocument();
    CZukaView* view = Show(Lines(200), 30, "Default", "ours.txt");
    CZukaDoc* ours = view->GetDocument();
    ASSERT_NE(other, view);
    ours->CompareWith(theirs, false);
    ASSERT_EQ(ours->GetComparePartner(), theirs);
    ASSERT_EQ(ours->GetPartnerLine(50), 60);

    auto sync = [&](int top, int line) {
        Place(view, top, line, 0);
        ZukaViewApp().activeView = view;
        ::InvalidateRect(view->m_hWnd, nullptr, FALSE);
        Pump();
    };
    sync(40, 50);
    EXPECT_EQ(other->m_cursor.line, 0) << "the option is off";

    options.findOptions |= kSyncCompareScroll;
    struct Case {
        int top, line;
    } cases[] = {{40, 50}, {100, 129}, {0, 3}, {150, 160}};
    for (const Case& c : cases) {
        sync(c.top, c.line);
        EXPECT_EQ(other->m_cursor.line, c.line + 10) << c.line;
        // Both cursors stand at the same height of their windows, whatever the windows' sizes.
        const int height = other->m_linesPerPage * (c.line - c.top) / view->m_linesPerPage;
        EXPECT_EQ(other->m_cursor.line - other->m_topLine, std::min(height, other->m_cursor.line)) << c.line;
    }
    // Paging in this window pages the other along.
    sync(40, 50);
    Press(view, Qt::Key_PageDown);
    Pump();
    EXPECT_EQ(view->m_cursor.line, 78);
    EXPECT_EQ(other->m_cursor.line, 88);
    EXPECT_EQ(other->m_cursor.line - other->m_topLine, other->m_linesPerPage * 10 / view->m_linesPerPage);
    options.findOptions &= ~kSyncCompareScroll;
    ours->EndCompare();
}

}  // namespace
