// Painting one pane: the ruler strip, the left margin, the visible rows the paint reaches (each through
// a one-row bitmap), the end-of-text mark, the composition room, the caret and the line cursor; the
// drawing helpers that run outside painting, the invalidation helpers every cursor and editing
// operation calls, the display of a selection while it is extended, and the repaint after an edit. The
// view never erases: every invalidation passes FALSE and every pixel of the invalid area is drawn by
// the paint.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/base/hooks.h"
#include "platform/base/window.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scrolltypes.h"
#include "platform/ui/window/winapp.h"
#include "zkutil/zkutil.h"
#include "zuka/document/delayed_read.h"
#include "zuka/document/doc.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/layout/layout.h"
#include "zuka/view/paint/colour_scan.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::Options;

// The ruler text and the columns it was built for.
struct RulerCache {
    // One byte for each column; the byte at index 0 stands for column first.
    std::string text;
    // Both ends start at -1, so a pane whose left column is 0 does not match the empty cache and
    // the first ruler gets built.
    int first = -1;
    int last = -1;
};
// One cache serves all panes. DrawRuler compares both ends before using the text, so panes
// scrolled to different columns rebuild it in turn rather than show each other's ruler.
RulerCache& Ruler() {
    static RulerCache cache;
    return cache;
}

}  // namespace

// Colour numbers start at 1: n = 1 reads colors[0], n = 3 reads colors[2]. A null type or a number
// out of range gives 0, which is black.
COLORREF TypeColour(const CTypeProp* type, int n) {
    if (!type || n < 1 || n > kTypePropColorCount) return 0;
    return type->colors[n - 1];
}

// ---- OnDraw ------------------------------------------------------------------------------------------

void CZukaView::SyncLayoutGeneration() {
    CZukaDoc* doc = GetDocument();
    // Equal generations end the call at once. Otherwise the rows, the cursor and the scroll range
    // held by this pane belong to an older state of the document and are worked out again below.
    if (!doc || !m_pTypeProp || m_layoutGeneration == doc->m_generation) return;
    // The ends of a selection are kept as display rows and columns, which may name other text
    // after the change, so the selection is dropped rather than converted.
    m_state &= ~(kViewSelection | kViewLineSelection);
    m_bBoxSelection = 0;
    m_pTypeProp = doc->GetTypeProp();
    if (!m_pTypeProp) return;
    const int lineCount = doc->m_lines.GetLineCount();
    if (IsLayoutMode()) {
        // Without a table built the cursor's row is its logical line.
        TextPos logical =
            (m_state & kViewLayoutBuilt) ? LayoutToLogicalPos(m_cursor) : UnwrappedLogicalPos(m_cursor);
        // The logical position above has to be taken before this call: it is read from the old
        // table, which is rebuilt here. Only a logical position survives the rebuild, and it is
        // turned back into a display row afterwards.
        RecalcLayout(doc);
        m_state |= kViewLayoutBuilt;
        CLayoutList* layout = GetLayout();
        m_displayLineCount = layout ? std::max(layout->GetCount(), 1) : lineCount;
        if (logical.line >= lineCount) logical = TextPos{std::max(lineCount - 1, 0), 0};
        m_cursor = LogicalToLayoutPos(logical);
        m_cursorColumn = m_wantedColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    } else {
        m_displayLineCount = lineCount;
        if (m_cursor.line > lineCount) {
            m_cursor = DisplayPos{lineCount, 0};
            m_cursorColumn = 0;
        } else {
            m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
        }
    }
    if (m_cursor.line >= m_displayLineCount) {
        m_cursor = DisplayPos{std::max(m_displayLineCount - 1, 0), 0};
        m_wantedColumn = m_cursorColumn = 0;
    }
    m_logicalLineCount = lineCount;
    RecalcMetrics();
    UpdateScrollBars();
    ClampTopLine();
    // Recorded only at the end. The early return for a missing type leaves the old number in
    // place, so the next paint tries again.
    m_layoutGeneration = doc->m_generation;
    UpdateImeWindow();
}

// ---- Start-up work ------------------------------------------------------------------------------

namespace {

using StartupKind = CViewAppState::StartupKind;

constexpr const char* kStartupReadStopped =
    "\x92\x78\x89\x84\x83\x8a\x81\x5b\x83\x68\x82\xf0\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    /* 遅延リードを中断しました。 */;

// The view of a window of this thread that is still open; null otherwise.
CZukaView* LiveView(HWND window) {
    // A stored handle can outlive its window, so it is checked before FromHandle turns it into an
    // object. The cast then gives null for a window that is not an editing view.
    if (!window || !IsWindowOfThisThread(window)) return nullptr;
    return dynamic_cast<CZukaView*>(CWnd::FromHandle(window));
}

// Waiting work whose view has closed since is dropped: nothing would run it, and its document pointer
// could come back as another document's.
void DropClosedStartupWork() {
    auto& waiting = ZukaViewApp().waitingStartup;
    // An entry stays only while its handle still leads to a view and that view still shows the
    // same document. Callers rely on this: right after the purge, LiveView is not null for the
    // entries that remain.
    std::erase_if(waiting, [](const CViewAppState::WaitingStartup& w) {
        CZukaView* view = LiveView(w.view);
        return !view || view->GetDocument() != w.doc;
    });
}

// Queues the work when the view's document is still being read, or when earlier work for it waits
// (work runs in the order it was given); false when it may run now.
bool WaitsForRead(CZukaView* view, StartupKind kind, const std::string& text) {
    CZukaDoc* doc = view->GetDocument();
    if (!doc) return false;
    DropClosedStartupWork();
    auto& waiting = ZukaViewApp().waitingStartup;
    // The comparison is by document and not by view, so two panes of one document share a single
    // order of work.
    const bool behind = std::any_of(waiting.begin(), waiting.end(), [doc](const auto& w) { return w.doc == doc; });
    if (!behind && doc->GetDelayState() == kDelayNone) return false;
    // The window handle is stored instead of the view pointer, so that a view closed in the
    // meantime can be recognised through LiveView.
    waiting.push_back(CViewAppState::WaitingStartup{view->GetSafeHwnd(), doc, kind, text});
    // The read starts now rather than at the next idle time, which a start-up dialog's loop never has.
    CWinApp* app = AfxGetApp();
    if (doc->GetDelayState() == kDelayWaiting && ZukaApp().delayedReads && app && app->m_pMainWnd)
        ZukaApp().delayedReads->StartPending(app->m_pMainWnd->GetSafeHwnd());
    return true;
}

// While a start-up command runs, a box that only reports (OK alone) would wait for a user who may not be
// there: its text goes to the status bar and to standard error, and it answers OK. Boxes that ask keep
// asking.
class StartupReportsToStatusBar {
public:
    StartupReportsToStatusBar() {
        // InstallUiHooks hands back the set it replaces, so an empty set is installed for a moment
        // just to obtain the current one. The copy is then changed in its messageBox alone and
        // installed in its place.
        m_saved = InstallUiHooks(UiHooks{});
        UiHooks hooks = m_saved;
        hooks.messageBox = [saved = m_saved](HWND owner, const std::string& text, const std::string& caption, UINT type) {
            // Two kinds of box go on to the earlier hook, or to the default answer if there was
            // none: those with buttons other than a single OK, such as MB_YESNO, and those shown
            // while no start-up command is running.
            if ((type & MB_TYPEMASK) != MB_OK || !ZukaViewApp().runningStartupCommand) {
                if (saved.messageBox) return saved.messageBox(owner, text, caption, type);
                return DefaultMessageBoxAnswer(type);
            }
            ViewServices().SetStatusText(text);
            // Message texts are Shift-JIS inside the program; standard error receives UTF-8.
            std::string shown;
            zk::sjisToUtf8(text.data(), text.size(), shown);
            std::fprintf(stderr, "zuka: %s\n", shown.c_str());
            std::fflush(stderr);
            return IDOK;
        };
        InstallUiHooks(hooks);
    }
    ~StartupReportsToStatusBar() { InstallUiHooks(m_saved); }
    // A copy would put the saved hooks back a second time from its own destructor, possibly over
    // hooks installed since.
    StartupReportsToStatusBar(const StartupReportsToStatusBar&) = delete;
    StartupReportsToStatusBar& operator=(const StartupReportsToStatusBar&) = delete;

private:
    UiHooks m_saved;
};

// Runs one piece of start-up work on its view now. The view may be gone afterwards (a quit command).
void RunStartupWork(CZukaView* view, StartupKind kind, const std::string& text) {
    CViewAppState& viewApp = ZukaViewApp();
    switch (kind) {
    case StartupKind::kExCommand: {
        // The handle is taken before the command runs, because the view object may have been
        // destroyed by the time the window is to be invalidated.
        const HWND window = view->GetSafeHwnd();
        // The earlier value is put back afterwards instead of false, so a start-up command nested
        // in another does not end the outer one's reporting mode.
        const bool outer = viewApp.runningStartupCommand;
        viewApp.runningStartupCommand = true;
        int result = 0;
        {
            // The inner block ends the life of this object right after the command, so the former
            // message hooks are back before the running flag is restored.
            StartupReportsToStatusBar reports;
            ViewServices().ExecuteExCommand(view, text, result);
        }
        viewApp.runningStartupCommand = outer;
        // Results 1 and 2: the view closed with its document, or the program is ending.
        if (!result) ::InvalidateRect(window, nullptr, FALSE);
        break;
    }
    case StartupKind::kTypeScript: ViewServices().RunScriptCommand(view, text); break;
    case StartupKind::kScriptFile: {
        // As with commands, the script may close the view, so the repaint afterwards goes through
        // the handle and not through the object.
        const HWND window = view->GetSafeHwnd();
        ViewServices().RunScriptFile(view, text);
        ::InvalidateRect(window, nullptr, FALSE);
        break;
    }
    }
}

}  // namespace

bool CZukaView::RunStartupCommand(const std::string& command) {
    // False means the command was queued and the view is untouched. True means it has run, and the
    // caller must then not use the view any more, since the command may have closed it.
    if (WaitsForRead(this, StartupKind::kExCommand, command)) return false;
    RunStartupWork(this, StartupKind::kExCommand, command);
    return true;
}

void CZukaView::RunTypeScript(const std::string& script) {
    if (WaitsForRead(this, StartupKind::kTypeScript, script)) return;
    RunStartupWork(this, StartupKind::kTypeScript, script);
}

bool CZukaView::RunStartupScript(const std::string& command) {
    if (WaitsForRead(this, StartupKind::kScriptFile, command)) return false;
    RunStartupWork(this, StartupKind::kScriptFile, command);
    return true;
}

// Runs the queued work whose documents have finished reading, one piece at a time. The queue is
// purged and searched from its beginning after each piece, because the work itself can add
// entries, remove them or close views, which would make a kept iterator invalid.
void CZukaView::RunStartupWorkAfterRead() {
    // Work run from here may wait in a loop of its own (a type's script), in which another read can end:
    // the outer call goes on with what that one freed.
    static bool running = false;
    if (running) return;
    running = true;
    auto& waiting = ZukaViewApp().waitingStartup;
    for (;;) {
        DropClosedStartupWork();
        // The first match is taken. Entries of one document stand in the order they were given and
        // share its read state, so their order is kept, while a document still being read does not
        // hold up the others.
        auto next = std::find_if(waiting.begin(), waiting.end(), [](const CViewAppState::WaitingStartup& w) {
            return LiveView(w.view)->GetDocument()->GetDelayState() == kDelayNone;
        });
        if (next == waiting.end()) break;
        // The entry leaves the queue before it runs. A nested change to the queue then cannot
        // disturb it, and it cannot be picked a second time.
        CViewAppState::WaitingStartup work = std::move(*next);
        waiting.erase(next);
        RunStartupWork(LiveView(work.view), work.kind, work.text);
    }
    running = false;
}

bool CZukaView::StopWaitingStartupWork() {
    DropClosedStartupWork();
    auto& waiting = ZukaViewApp().waitingStartup;
    if (waiting.empty()) return false;
    // The list is moved out before any read is stopped, so whatever the stops set off finds none
    // of this work still queued.
    std::vector<CViewAppState::WaitingStartup> dropped = std::move(waiting);
    waiting.clear();
    for (const CViewAppState::WaitingStartup& work : dropped)
        if (CZukaView* view = LiveView(work.view)) view->GetDocument()->StopDelayedRead();
    ViewServices().SetStatusText(kStartupReadStopped);
    return true;
}

// The steps that can change the text, the focus or the view itself come first: first paint,
// start-up work, outline, layout, compare partner. Drawing follows from the back to the front:
// ruler, margin, rows, then the overlays, which invert or cover what the rows have put down.
void CZukaView::OnDraw(CDC* pDC) {
    CZukaDoc* doc = GetDocument();
    if (!doc || !pDC) return;
    CViewAppState& viewApp = ZukaViewApp();
    if (ZukaApp().listWalkRunning) return;
    if (m_pTypeProp && Options()) m_pTypeProp->BindKeywordRuleSets(&Options()->resWordSets);
    if (m_bNoRedraw) return;
    if (CLayoutList* layout = GetLayout()) layout->m_pLineList = &doc->m_lines;

    if (m_bFirstPaint) TakeFirstPaint();
    // While this flag is set, InvalidateCursor returns at once because the whole pane is due to be
    // drawn. It is cleared before the drawing so that cursor moves from now on mark their cells
    // again.
    m_bFullRepaintPending = 0;
    // After start-up work has run the view may no longer exist, so nothing of it is touched on
    // this path.
    if (RunStartupWorkAtPaint()) return;
    SyncOutlineAtPaint();

    if (m_layoutGeneration != doc->m_generation) {
        if (!m_pTypeProp) return;
        SyncLayoutGeneration();
    }
    if (!m_pTypeProp) return;

    ScrollComparePartner();
    UpdateVisibleLineCount();
    // Checked at each paint and not just after a new generation: the caret and the line cursor
    // drawn below use this row, which has to lie inside the display. With no rows the cursor goes
    // to row 0.
    if (m_cursor.line >= m_displayLineCount) {
        m_cursor = DisplayPos{std::max(m_displayLineCount - 1, 0), 0};
        m_cursorColumn = 0;
        UpdateDesiredColumn();
    }

    // This pointer and m_pPaintFont refer to objects that live only as long as this call. They are
    // set for the drawing helpers, DrawCaret among them, and have to be cleared before returning.
    m_pPaintDC = pDC;
    CFont font;
    font.CreateFontIndirect(&m_pTypeProp->GetLogFont());
    m_pPaintFont = &font;
    CFont* oldFont = font.IsValid() ? pDC->SelectObject(&font) : nullptr;
    TEXTMETRIC tm{};
    pDC->GetTextMetrics(&tm);
    // The cell width is measured from the font actually selected, before anything is placed by
    // column. A width of 0 keeps the previous value.
    if (tm.tmAveCharWidth > 0) m_charWidth = tm.tmAveCharWidth;
    if (m_charWidth != m_pTypeProp->fontWidthPnt) {
        // The type keeps the width in a BYTE, hence the cap at 255. InvalidateLeftMargin takes the
        // width of its area from this value.
        m_pTypeProp->fontWidthPnt = static_cast<BYTE>(std::min(m_charWidth, 255));
        UpdateImeWindow();
    }

    if (!(m_state & kViewPrintingPage)) DrawRuler(pDC);
    {
        // The lock object stays empty unless the document is still being read. In that case the
        // line list is held locked while the margin and the rows are drawn, and the end of this
        // block lets it go before the overlays.
        std::unique_lock<CLineList::Lock> readLock;
        if (doc->GetDelayState() != kDelayNone) readLock = std::unique_lock<CLineList::Lock>(doc->m_lines.GetLock());
        const int pitch = LinePitch();
        const int textLeft = GetTextLeft();
        const int top = LineToY(m_topLine);
        DrawMargin(pDC, font, textLeft, top, pitch);
        DrawRows(pDC, font, textLeft, top, pitch);
    }
    DrawOverlays(pDC);

    m_pPaintDC = nullptr;
    m_pPaintFont = nullptr;
    // The local font is destroyed when the function ends, and GDI cannot delete a font that is
    // still selected into a device context, so the former one goes back first.
    if (oldFont) pDC->SelectObject(oldFont);
    if (viewApp.grepAtStart) {
        // Cleared before the call, so that a paint arriving while StartGrep is still running does
        // not start it again.
        viewApp.grepAtStart = false;
        ViewServices().StartGrep();
    }
}

void CZukaView::TakeFirstPaint() {
    CWnd* focus = ZukaViewApp().lastFocusWindow;
    CFrameWnd* frame = GetParentFrame();
    // Only recorded: a document window never becomes the active one by being painted (of many
    // opened together and shown side by side, each paints once, behind the one active).
    if (frame) frame->CFrameWnd::SetActiveView(this, FALSE);
    // On its first paint the pane hands the focus back to the window that last had it, unless that
    // window is this pane or an outline pane.
    if (focus && focus != this && !ViewServices().IsOutlinePane(focus)) {
        focus->SetFocus();
        // A pane of this window that keeps the focus stays its active pane (a split paints the new
        // pane first while the old one holds the focus).
        if (auto* pane = dynamic_cast<CZukaView*>(focus); pane && frame && pane->GetParentFrame() == frame)
            frame->CFrameWnd::SetActiveView(pane, FALSE);
    }
    m_bFirstPaint = 0;
}

bool CZukaView::RunStartupWorkAtPaint() {
    // Start-up work that waits for the document's read lets this paint go on.
    CViewAppState& viewApp = ZukaViewApp();
    if (!viewApp.startupCommand.empty()) {
        // The command is moved out and the member cleared before it runs: the command may cause
        // another paint, which would otherwise find it again.
        const std::string command = std::move(viewApp.startupCommand);
        viewApp.startupCommand.clear();
        if (RunStartupCommand(command)) return true;
    }
    if (!viewApp.startupScriptStarted && Options() && !Options()->startupScript.empty()) {
        // Set before the script starts, for the same reason. The flag belongs to the application
        // and not to the view, so the first pane that gets here starts the script and later ones
        // do not.
        viewApp.startupScriptStarted = true;
        if (RunStartupScript(Options()->startupScript)) {
            ::InvalidateRect(m_hWnd, nullptr, FALSE);
            return true;
        }
    }
    return false;
}

void CZukaView::SyncOutlineAtPaint() {
    // Three conditions have to hold before the outline follows the caret: the type asks for it,
    // the outline bar is visible, and the outline is showing this view. Below, the window must
    // also be the active document window, so panes painted in the background leave the outline
    // alone.
    if (!m_pTypeProp || !(m_pTypeProp->olOption & kTypeOlSyncCaret) || !ViewServices().IsOutlineBarVisible() ||
        ViewServices().GetOutlineSelectedView() != this)
        return;
    if (auto* child = dynamic_cast<CMDIChildWnd*>(GetParentFrame()))
        if (child->GetMDIFrame() && child->GetMDIFrame()->MDIGetActive() == child)
            ViewServices().SyncOutlineSelection(this, (m_pTypeProp->olOption & kTypeOlCollapseOthers) != 0);
}

void CZukaView::DrawMargin(CDC* dc, CFont& font, int textLeft, int top, int pitch) {
    dc->SetBkColor(TypeColour(m_pTypeProp, 3));
    CDC marginDC;
    marginDC.CreateCompatibleDC(dc);
    CBitmap margin;
    // Both sizes are at least 1, because GDI answers a request for a bitmap of zero width or
    // height with a 1 by 1 monochrome one. The margin is composed here and copied in one step,
    // which avoids flicker.
    margin.CreateCompatibleBitmap(dc, std::max(textLeft, 1), std::max(m_clientHeight, 1));
    marginDC.SelectObject(&margin);
    marginDC.FillSolidRect(0, 0, std::max(textLeft, 1), std::max(m_clientHeight, 1), TypeColour(m_pTypeProp, 3));
    if (font.IsValid()) marginDC.SelectObject(&font);
    marginDC.SetTextColor(TypeColour(m_pTypeProp, 9));
    marginDC.SetBkMode(TRANSPARENT);
    if (!IsOutputView()) {
        if (m_pTypeProp->option & kTypeOptLineNumbers)
            DrawLineNumbers(&marginDC, m_topLine, m_visibleLineCount, 0, top, pitch);
        if (m_pTypeProp->option & kTypeOptMarkColumn)
            DrawMarkLetters(&marginDC, m_topLine, m_visibleLineCount, top, pitch);
    }
    // Copying starts at the first text row, so the ruler strip drawn just before stays as it is.
    // Source and target use the same y, since the bitmap is as high as the client area.
    if (textLeft > 0) dc->BitBlt(0, top, textLeft, m_clientHeight - top, &marginDC, 0, top, SRCCOPY);
}

void CZukaView::DrawRows(CDC* dc, CFont& font, int textLeft, int top, int pitch) {
    CDC rowDC;
    rowDC.CreateCompatibleDC(dc);
    CBitmap rowBitmap;
    // A single bitmap, one row high and as wide as the pane, is reused for each row. A row reaches
    // the window complete, with no visible step between background and text.
    rowBitmap.CreateCompatibleBitmap(dc, std::max(m_clientWidth, 1), pitch);
    rowDC.SelectObject(&rowBitmap);
    if (font.IsValid()) rowDC.SelectObject(&font);

    // Polygon fills with the brush selected in the window's own context, so the triangles of
    // DrawCompareMark depend on this selection. The old brush goes back after the loop, before
    // this one is destroyed.
    CBrush triangleBrush(TypeColour(m_pTypeProp, 19));
    CBrush* oldBrush = dc->SelectObject(&triangleBrush);
    dc->SetTextColor(TypeColour(m_pTypeProp, 1));
    // Only the rows the paint may reach are drawn: typing repaints one row, not the window. The
    // colouring state of the first of them is caught up as for any top row.
    int firstIndex = 0, endIndex = m_visibleLineCount;
    RECT clip{};
    if (dc->GetClipBox(&clip) == NULLREGION) {
        endIndex = 0;
    } else if (pitch > 0) {
        // The first index is rounded down and the end index rounded up, so rows touched only in
        // part are included. With top 20, pitch 16 and a clip from 50 to 70, first is 30 / 16 = 1
        // and end is 65 / 16 = 4, which draws rows 1 to 3.
        firstIndex = std::clamp((static_cast<int>(clip.top) - top) / pitch, 0, m_visibleLineCount);
        endIndex = std::clamp((static_cast<int>(clip.bottom) - top + pitch - 1) / pitch, firstIndex, m_visibleLineCount);
    }
    const bool compared = GetDocument()->GetComparePartner() != nullptr;
    // One state object goes through the rows from top to bottom, starting with the state at the
    // first row drawn. The loop must therefore keep its order and not skip rows.
    ColourScanState st = RowStartState(m_topLine + firstIndex);
    for (int i = firstIndex; i < endIndex; ++i) {
        const int row = m_topLine + i;
        const int y = LineToY(row);
        int selStart = 0, selEnd = 0;
        SelectionColumnsOfRow(row, selStart, selEnd);
        int length, rest, indent;
        GetDisplayLine(row, length, rest, indent);
        const COLORREF background =
            compared ? DrawCompareMark(dc, row, y, textLeft, pitch, g_lastLineMarks) : TypeColour(m_pTypeProp, 3);
        DrawRow(&rowDC, row, st, selStart, selEnd, background);
        dc->BitBlt(textLeft, y, m_clientWidth, pitch, &rowDC, 0, 0, SRCCOPY);
    }
    dc->SelectObject(oldBrush);

    // Below the text: background.
    const int below = LineToY(m_topLine + m_visibleLineCount);
    // Nothing erases the window, so the part under the last row has to be filled here. Otherwise
    // remains of deleted lines would stay on the screen.
    if (below < m_clientHeight) dc->FillSolidRect(textLeft, below, m_clientWidth - textLeft, m_clientHeight - below,
                                                  TypeColour(m_pTypeProp, 3));
}

COLORREF CZukaView::DrawCompareMark(CDC* dc, int row, int y, int textLeft, int pitch, std::uint16_t marks) {
    COLORREF background = TypeColour(m_pTypeProp, 3);
    const char* marginText = nullptr;
    // A line found only here takes precedence over a changed one when both bits are set. The
    // chosen colour is returned and becomes the background of the whole row, even when the
    // triangle below takes the place of the sign.
    if (marks & kMarkBitOnlyHere) {
        marginText = "+";
        background = TypeColour(m_pTypeProp, 21);
    } else if (marks & kMarkBitChanged) {
        marginText = "!";
        background = TypeColour(m_pTypeProp, 22);
    }
    const CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
    // A wrapped line covers several rows, but the triangle belongs before the line as a whole, so
    // only the row that starts at offset 0 gets it. Without a layout each row is a line of its
    // own.
    const bool startsLine = !layout || layout->GetEntry(row).startOffset == 0;
    if ((marks & kMarkBitPartnerBefore) && startsLine) {
        // The triangle fills the last character cell of the margin across and two thirds of the
        // row down: a pitch of 18 gives a height of 12.
        const POINT triangle[3] = {{textLeft - m_charWidth, y}, {textLeft, y},
                                   {textLeft - m_charWidth, y + 2 * pitch / 3}};
        dc->Polygon(triangle, 3);
    } else if (marginText) {
        dc->SetBkMode(TRANSPARENT);
        dc->TextOut(textLeft - m_charWidth, y, marginText, 1);
    }
    return background;
}

void CZukaView::DrawOverlays(CDC* dc) {
    // The selection overlay.
    if (HasSelection() && m_bBoxSelection) {
        // DrawRows receives no columns for a box selection, as SelectionColumnsOfRow leaves them
        // at 0. The box appears solely by inverting the finished rows, so this must come after
        // them.
        InvertBox(dc, m_boxAnchorLine, m_boxAnchorColumn, m_boxLine, m_boxColumn);
    } else if (HasSelection() && m_selStartLine == m_selEndLine && m_selStartOffset == m_selEndOffset) {
        // A selection whose two ends coincide has no cells to colour, so a bar two pixels wide
        // marks its place.
        dc->FillSolidRect(ColumnToX(m_selStartColumn), LineToY(m_selStartLine), 2,
                          PointsToPixels(m_pTypeProp->fontHeightPnt), TypeColour(m_pTypeProp, 15));
    }

    // Room for the composition window of the input method.
    const DWORD appState = ZukaApp().state;
    if (!(appState & (kAppStateOverwrite | kAppStateIncrementalSearch | kAppStateViCommand | kAppStateCmdLine)) &&
        !HasSelection() && (m_state & kViewComposing) && m_hIMC) {
        // Called without a buffer, the function returns the size of the attribute data, here used
        // as the number of columns by which the text after the cursor is pushed right. Zero and
        // the negative error codes are left out by the test, and the shift is capped at 1024.
        const LONG attrs = ImmGetCompositionString(m_hIMC, GCS_COMPATTR, nullptr, 0);
        if (attrs >= 1) PaintCursorLine(std::min<LONG>(attrs, 1024));
    }

    // The caret: only in the focused pane of the active window.
    bool active = (m_state & kViewFocus) != 0;
    if (active) {
        CChildSplitterWnd* splitter = GetSplitter();
        // In a split window the focus flag alone does not decide: a pane that is not the
        // splitter's active one shows no caret. If no active pane is recorded, the flag counts by
        // itself.
        if (splitter && splitter->GetActivePane() && splitter->GetActivePane() != this) active = false;
    }
    if (active) {
        DrawCaretAndCursorLine(dc);
        ShowCursorPosition();
    } else if (GetDocument()->GetComparePartner() || ViewServices().GetOutlineSelectedView() == this) {
        // A pane without the focus still shows its row when it is being compared or is the one the
        // outline follows. The forced form draws the underline whatever cursor style is set.
        DrawLineCursor(dc, m_cursor.line, true);
    }
}

// ---- Ruler, margin, caret ----------------------------------------------------------------------------

void CZukaView::DrawRuler(CDC* dc) {
    if (!IsRulerShown()) return;
    const int height = PointsToPixels(m_pTypeProp->fontHeightPnt);
    dc->FillSolidRect(0, 0, m_clientWidth, height + 1, TypeColour(m_pTypeProp, 24));
    const int textLeft = GetTextLeft();
    if (m_pTypeProp->tabStop == kTabStopExplicit) {
        CPen black(PS_SOLID, 1, RGB(0, 0, 0)), white(PS_SOLID, 1, RGB(255, 255, 255));
        for (int p : m_pTypeProp->GetTabPositions()) {
            if (p < m_leftColumn) continue;
            // Each explicit tab stop becomes a groove, black at x - 1 and white at x. With text
            // starting at 40, a left column of 0 and cells 8 wide, column 8 gives x = 104.
            const int x = textLeft + (p - m_leftColumn) * m_charWidth;
            CPen* old = dc->SelectObject(&black);
            dc->MoveTo(x - 1, 0);
            dc->LineTo(x - 1, height);
            dc->SelectObject(&white);
            dc->MoveTo(x, 0);
            dc->LineTo(x, height);
            dc->SelectObject(old);
        }
    }
    // The end is exclusive. When lines wrap at a fixed length the ruler stops there, so its end
    // shows the wrap position; with wrapping at the window, or none, it fills the page.
    int last = m_leftColumn + m_columnsPerPage;
    if (IsLayoutMode() && !(m_pTypeProp->option & kTypeOptWrapAtWindow))
        last = std::min<int>(last, static_cast<int>(m_pTypeProp->lineLength));
    RulerCache& ruler = Ruler();
    if (ruler.first != m_leftColumn || ruler.last != last) {
        ruler.text.clear();
        for (int c = m_leftColumn; c < last; ++c) {
            // Columns count from 0, so the first ten read ----+----1. Column 19 gives 2, and
            // column 99 gives 0, because just the last digit of the tens is shown.
            if (c % 10 == 4)
                ruler.text += '+';
            else if (c % 10 == 9)
                ruler.text += static_cast<char>('0' + (c + 1) / 10 % 10);
            else
                ruler.text += '-';
        }
        ruler.first = m_leftColumn;
        ruler.last = last;
    }
    // The text is drawn twice without a background: in white one pixel to the right and below,
    // then in black on top, which gives it a raised look.
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(255, 255, 255));
    dc->TextOut(textLeft + 1, 1, ruler.text.data(), static_cast<int>(ruler.text.size()));
    dc->SetTextColor(RGB(0, 0, 0));
    dc->TextOut(textLeft, 0, ruler.text.data(), static_cast<int>(ruler.text.size()));
    // The two lines that set off the margin lie at textLeft - 5 and textLeft - 4, so a margin
    // narrower than 5 pixels has no room for them.
    if (textLeft >= 5) {
        CPen black(PS_SOLID, 1, RGB(0, 0, 0)), white(PS_SOLID, 1, RGB(255, 255, 255));
        CPen* old = dc->SelectObject(&white);
        dc->MoveTo(textLeft - 4, 0);
        dc->LineTo(textLeft - 4, height + 1);
        dc->SelectObject(&black);
        dc->MoveTo(textLeft - 5, 0);
        dc->LineTo(textLeft - 5, height + 1);
        dc->SelectObject(old);
    }
}

void CZukaView::DrawLineNumbers(CDC* dc, int firstRow, int count, int x, int y, int pitch) {
    if (IsOutputView() || !m_pTypeProp) return;
    // With the mark column shown the numbers start one character further right. For a cell width
    // of 8 that is x + 10, otherwise x + 1.
    const int left = x + ((m_pTypeProp->option & kTypeOptMarkColumn) ? m_charWidth + 1 + 1 : 1);
    const int width = m_pTypeProp->lineNumWidth;
    char buffer[32];
    CLayoutList* layout = IsLogicalNumbering() ? GetLayout() : nullptr;
    int previous = -1;
    if (layout && firstRow > 0) previous = static_cast<int>(layout->GetEntry(firstRow - 1).logicalLine);
    for (int i = 0; i < count; ++i) {
        const int row = firstRow + i;
        int number = row;
        if (layout) {
            const int line = static_cast<int>(layout->GetEntry(row).logicalLine);
            if (line == previous) continue;
            previous = line;
            number = line;
        }
        // The width is a minimum: with 5, line index 41 gives three spaces and then 42, while a
        // longer number takes more room and is not cut. Lines are counted from 0 inside and from 1
        // on the screen.
        const int n = std::snprintf(buffer, sizeof buffer, "%*d: ", width, number + 1);
        dc->TextOut(left, y + i * pitch + 1, buffer, std::min<int>(n, sizeof buffer - 1));
    }
}

void CZukaView::DrawMarkLetters(CDC* dc, int firstRow, int count, int y, int pitch) {
    CZukaDoc* doc = GetDocument();
    if (IsOutputView() || !doc) return;
    CLayoutList* layout = IsLayoutMode() ? GetLayout() : nullptr;
    for (int i = 0; i < count; ++i) {
        const int row = firstRow + i;
        // Without a layout the row is the whole line, so the range is left open and the check on
        // the offset below is skipped.
        int line = row, rowStart = 0, rowEnd = 0x7fffffff;
        if (layout) {
            const LayoutLine entry = layout->GetEntry(row);
            line = static_cast<int>(entry.logicalLine);
            rowStart = static_cast<int>(entry.startOffset);
            rowEnd = rowStart + static_cast<int>(entry.length);
        }
        int mark = 0, offset = rowStart;
        // The search is given the start of this row and reports the offset of the mark. In layout
        // mode the letter is then drawn only on the row that contains this offset, not on the
        // other rows of the same wrapped line.
        if (!doc->m_lines.FindMarkOnLine(line, &mark, &offset)) continue;
        if (layout && (offset < rowStart || offset >= rowEnd)) continue;
        // The backquote is the character just before a, so mark 1 shows as a and mark 26 as z.
        const char letter = static_cast<char>('`' + mark);
        dc->TextOut(1, y + i * pitch, &letter, 1);
    }
}

void CZukaView::DrawCaretAndCursorLine(CDC* dc) {
    if (IsRulerShown() && !IsOutputView() && m_leftColumn <= m_cursorColumn &&
        m_cursorColumn < m_leftColumn + m_columnsPerPage - 4) {
        const RECT cell{ColumnToX(m_cursorColumn), 0, ColumnToX(m_cursorColumn) + m_charWidth,
                        PointsToPixels(m_pTypeProp->fontHeightPnt)};
        // Inverting twice would cancel itself, so this depends on DrawRuler having redrawn the
        // strip earlier in the same paint. Both are clipped to the same invalid area, which is why
        // a cursor move has to invalidate its ruler cell.
        dc->InvertRect(&cell);
    }
    DrawLineCursor(dc, m_cursor.line, false);
    if (!(m_state & kViewComposing)) DrawCaret(dc);
}

void CZukaView::DrawLineCursor(CDC* dc, int line, bool force) {
    if (!m_pTypeProp) return;
    if (!force) {
        if (!(m_state & kViewFocus) && ViewServices().GetOutlineSelectedView() != this) return;
        if (m_bBoxSelection && HasSelection()) return;
    }
    // Rows outside the page are skipped, so callers may pass the cursor row without checking where
    // it is.
    if (line < m_topLine || line >= m_topLine + m_linesPerPage) return;
    const int style = Options() ? Options()->lineCursor : 0;
    // The underline lies just below the height of the font. InvalidateLineCursor works out the
    // same y, and the two must change together, or old underlines would remain on the screen.
    const int y = LineToY(line) + PointsToPixels(m_pTypeProp->fontHeightPnt);
    const COLORREF colour = TypeColour(m_pTypeProp, 14);
    if (style == 2 && !force) {
        // Style 2 is a block half a character wide in the margin, one character left of the text,
        // or two characters in an output view.
        const int x = GetTextLeft() - (IsOutputView() ? 2 * m_charWidth : m_charWidth);
        dc->FillSolidRect(x, LineToY(line), std::max(m_charWidth / 2, 1), PointsToPixels(m_pTypeProp->fontHeightPnt),
                          colour);
        return;
    }
    if (style == 1 || force) dc->FillSolidRect(0, y, m_clientWidth, 1, colour);
}

void CZukaView::DrawCaret(CDC* dc) {
    if (!m_pTypeProp) return;
    const CAppOptions* options = Options();
    // In the dark phase of blinking nothing is drawn. The rows have just repainted the cell, so
    // leaving the caret out is enough to make it vanish.
    if (options && (options->appOptions & kAppOptionCaretBlink) && !ZukaViewApp().caretBlinkVisible) return;
    if (!IsCursorVisible() || (m_bBoxSelection && HasSelection())) return;
    const DWORD state = ZukaApp().state;
    int style = 0;
    if (options)
        style = (state & kAppStateViCommand) ? options->viCaretType
                : (state & kAppStateOverwrite) ? options->owCaretType
                                               : options->caretType;
    int length;
    const char* text = GetDisplayLineTextLen(m_cursor.line, length);
    // The line break is not counted, so a cursor at the end of the line is on no character and
    // gets a caret one cell wide.
    const int textLength = text ? LengthWithoutNewline(text, length) : 0;
    const bool onChar = text && m_cursor.offset < textLength;
    const unsigned char c = onChar ? static_cast<unsigned char>(text[m_cursor.offset]) : 0;
    // A Shift-JIS lead byte with its second byte still inside the text makes the caret two cells
    // wide, for instance 16 pixels for cells of 8. A lead byte at the very end counts as one cell.
    const int bytes = onChar && IsSjisLeadByte(c) && m_cursor.offset + 1 < textLength ? 2 : 1;
    const int x = ColumnToX(m_cursorColumn);
    const int y = LineToY(m_cursor.line);
    const int h = PointsToPixels(m_pTypeProp->fontHeightPnt);
    const int w = m_charWidth * bytes;
    const COLORREF back = TypeColour(m_pTypeProp, 15), fore = TypeColour(m_pTypeProp, 16);
    // Characters below 0x20, such as a tab, are not drawn into the caret; styles 2 and 3 fill the
    // cell for them.
    const bool printable = onChar && c >= 0x20;
    switch (style) {
    case 1:
        dc->FillSolidRect(x, y + h - 2, w, 2, back);
        break;
    case 2:
    case 3: {
        // Style 2 covers the lower half and style 3 the full height. For an odd height the lower
        // half takes the extra pixel: 15 gives a top at y + 7 and a height of 8, so both end at
        // the same pixel.
        const int top = style == 2 ? y + h / 2 : y;
        const int height = style == 2 ? h - h / 2 : h;
        if (!printable) {
            dc->FillSolidRect(x, top, w, height, back);
            break;
        }
        // The character drawn inverted in the caret's colours, through a bitmap so only the caret's
        // part of the cell changes.
        CDC cellDC;
        cellDC.CreateCompatibleDC(dc);
        CBitmap cell;
        cell.CreateCompatibleBitmap(dc, w, h);
        cellDC.SelectObject(&cell);
        if (m_pPaintFont && m_pPaintFont->IsValid()) cellDC.SelectObject(m_pPaintFont);
        cellDC.SetBkMode(OPAQUE);
        cellDC.SetBkColor(back);
        cellDC.SetTextColor(fore);
        const RECT r{0, 0, w, h};
        cellDC.ExtTextOut(0, 0, ETO_OPAQUE, &r, text + m_cursor.offset, bytes, nullptr);
        // The source starts at top - y, so the half-height caret shows the lower half of the
        // character and meets the untouched upper half exactly.
        dc->BitBlt(x, top, w, height, &cellDC, 0, top - y, SRCCOPY);
        break;
    }
    default:
        dc->FillSolidRect(x, y, 2, h, back);
        break;
    }
}

void CZukaView::InvertBox(CDC* dc, int line1, int column1, int line2, int column2) {
    // The corners may come in any order, since the cursor can move to either side of the anchor.
    // The box is cut to the visible rows and to the left column; nothing is inverted when no part
    // of it is in view.
    const int firstLine = std::max(std::min(line1, line2), m_topLine);
    const int lastLine = std::min(std::max(line1, line2), m_topLine + m_visibleLineCount - 1);
    const int firstColumn = std::max(std::min(column1, column2), m_leftColumn);
    const int lastColumn = std::max(column1, column2);
    if (firstLine > lastLine || lastColumn < m_leftColumn) return;
    // The extra pixel on the right keeps a box of zero width visible: from column 5 to column 5 it
    // is a line one pixel wide. The paint and ExtendBoxSelection both use this rectangle, so a box
    // is taken away by exactly the pixels that put it on.
    const RECT box{ColumnToX(firstColumn), LineToY(firstLine), ColumnToX(lastColumn) + 1, LineToY(lastLine + 1)};
    if (box.right <= box.left) return;
    dc->InvertRect(&box);
}

// ---- Invalidation ------------------------------------------------------------------------------------

void CZukaView::InvalidateCursor() {
    // Marks what the cursor covers at its present position: ruler cell, text cell, line cursor and
    // any selection. A caller that moves the cursor needs it before the move for the old place and
    // after it for the new one.
    if (m_bFullRepaintPending || !m_hWnd) return;
    InvalidateRulerColumn(m_cursorColumn);
    if (HasSelection() && !m_bBoxSelection) InvalidateSelection();
    InvalidateCursorCell();
    InvalidateLineCursor(m_cursor.line);
}

void CZukaView::InvalidateCursorCell() {
    if (!m_pTypeProp || !IsCursorVisible()) return;
    const int x = ColumnToX(m_cursorColumn);
    const int y = LineToY(m_cursor.line);
    // Two cells wide whatever is under the cursor, because the caret can cover a double-byte
    // character.
    const RECT cell{x, y, x + 2 * m_charWidth, y + LinePitch()};
    ::InvalidateRect(m_hWnd, &cell, FALSE);
}

void CZukaView::InvalidateRulerColumn(int column) {
    if (!IsRulerShown()) return;
    const int x = ColumnToX(column);
    const RECT cell{x, 0, x + m_charWidth, PointsToPixels(m_pTypeProp->fontHeightPnt)};
    ::InvalidateRect(m_hWnd, &cell, FALSE);
}

void CZukaView::InvalidateLineCursor(int line) {
    if (!m_pTypeProp) return;
    const int y = LineToY(line);
    if (Options() && Options()->lineCursor == 2) {
        const RECT block{0, y, GetTextLeft(), y + LinePitch()};
        ::InvalidateRect(m_hWnd, &block, FALSE);
    }
    // The underline strip is marked for every style, since DrawLineCursor can be forced to draw it
    // regardless of the style.
    const int underline = y + PointsToPixels(m_pTypeProp->fontHeightPnt);
    const RECT strip{0, underline, m_clientWidth, underline + 1};
    ::InvalidateRect(m_hWnd, &strip, FALSE);
}

void CZukaView::InvalidateSelection() {
    if (HasSelection() && !m_bBoxSelection) InvalidateLineRange(m_selStartLine, m_selEndLine);
}

void CZukaView::InvalidateLineRange(int first, int last) {
    const int from = std::max(std::min(first, last), m_topLine);
    const int to = std::min(last, m_topLine + m_linesPerPage) + 1;
    if (to <= from) return;
    const RECT area{GetTextLeft(), LineToY(from), m_clientWidth, LineToY(to)};
    ::InvalidateRect(m_hWnd, &area, FALSE);
}

void CZukaView::InvalidateLines(int first, int count) {
    // Here first counts from the top row of the window, unlike InvalidateLineRange, which takes
    // absolute rows. The area also starts at x = 0, so the margin is redrawn along with the text.
    const RECT area{0, LineToY(m_topLine + first), m_clientWidth, LineToY(m_topLine + first + count)};
    ::InvalidateRect(m_hWnd, &area, FALSE);
}

void CZukaView::InvalidateLeftMargin() {
    if (!m_pTypeProp) return;
    // One character cell and a pixel wide, enough for the letters that DrawMarkLetters places at x
    // = 1.
    const RECT area{0, 0, m_pTypeProp->fontWidthPnt + 1, m_clientHeight};
    ::InvalidateRect(m_hWnd, &area, FALSE);
}

// ---- Outside the paint -------------------------------------------------------------------------------

void CZukaView::PaintCursorLine(int shift) {
    if (HasSelection() || !CanEdit() || !IsCursorVisible() || !m_pTypeProp || !m_hWnd) return;
    // A context of its own is used even during a paint, because the paint's context is clipped to
    // the invalid area and the shifted text can reach beyond it.
    CClientDC dc(this);
    CFont font;
    font.CreateFontIndirect(&m_pTypeProp->GetLogFont());
    CDC rowDC;
    rowDC.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    const int pitch = LinePitch();
    bitmap.CreateCompatibleBitmap(&dc, std::max(m_clientWidth, 1), pitch);
    rowDC.SelectObject(&bitmap);
    if (font.IsValid()) rowDC.SelectObject(&font);
    // DrawOverlays calls this in the middle of a paint, when both pointers belong to OnDraw. They
    // point to the local objects for DrawRow alone and are then put back, so that DrawCaret finds
    // the paint's font again.
    CDC* savedDC = m_pPaintDC;
    CFont* savedFont = m_pPaintFont;
    m_pPaintDC = &rowDC;
    m_pPaintFont = &font;
    ColourScanState st = RowStartState(m_cursor.line);
    DrawRow(&rowDC, m_cursor.line, st, 0, 0, TypeColour(m_pTypeProp, 3));
    m_pPaintDC = savedDC;
    m_pPaintFont = savedFont;
    // The row bitmap has no margin, so the margin's width is taken off the source position. With
    // text at 40, cells of 8, left column 0, cursor column 10 and shift 4, the copy goes from 80
    // in the bitmap to 152 in the window.
    const int source = ColumnToX(m_cursorColumn) - ColumnToX(m_leftColumn);
    const int target = ColumnToX(m_cursorColumn + shift);
    dc.BitBlt(target, LineToY(m_cursor.line), m_clientWidth - target, pitch, &rowDC, source, 0, SRCCOPY);
}

void CZukaView::SelectionColumnsOfRow(int row, int& selStart, int& selEnd) const {
    selStart = selEnd = 0;
    if (!HasSelection() || m_bBoxSelection) return;
    int startLine = m_selStartLine, endLine = m_selEndLine;
    int startColumn = m_selStartColumn, endColumn = m_selEndColumn;
    // The swap works on local copies, so the ends may be given in either order and the stored
    // selection does not change.
    if (startLine > endLine || (startLine == endLine && startColumn > endColumn)) {
        std::swap(startLine, endLine);
        std::swap(startColumn, endColumn);
    }
    if (row < startLine || row > endLine) return;
    // For a selection from row 3, column 5 to row 5, column 2, row 3 gives 5 up to the end marker,
    // row 4 gives 0 up to the end marker, and row 5 gives 0 to 2.
    selStart = row == startLine ? startColumn : 0;
    selEnd = row == endLine ? endColumn : static_cast<int>(kWantedColumnEnd);
}

void CZukaView::ExtendSelection(int oldLine, int oldOffset, int oldColumn) {
    if (m_bBoxSelection) {
        ExtendBoxSelection(oldLine, oldColumn);
        return;
    }
    // Called after the cursor has moved, with its former position as arguments. The old first row
    // is noted before the ends change, because rows that drop out of the selection have to be
    // repainted too.
    const int oldStart = HasSelection() ? m_selStartLine : std::min(oldLine, m_cursor.line);
    const TextPos cursor{m_cursor.line, m_cursor.offset};
    if (!HasSelection()) {
        const TextPos old{oldLine, oldOffset};
        // The first step makes the old position the anchor. The two ends are stored in text order,
        // and kViewCursorAtStart records which of them follows the cursor from now on.
        const bool backwards = cursor < old;
        const TextPos& a = backwards ? cursor : old;
        const TextPos& b = backwards ? old : cursor;
        m_selStartLine = a.line;
        m_selStartOffset = a.offset;
        m_selStartColumn = backwards ? m_cursorColumn : oldColumn;
        m_selEndLine = b.line;
        m_selEndOffset = b.offset;
        m_selEndColumn = backwards ? oldColumn : m_cursorColumn;
        m_state |= kViewSelection;
        if (backwards)
            m_state |= kViewCursorAtStart;
        else
            m_state &= ~kViewCursorAtStart;
    } else if (m_state & kViewCursorAtStart) {
        m_selStartLine = m_cursor.line;
        m_selStartOffset = m_cursor.offset;
        m_selStartColumn = m_cursorColumn;
    } else {
        m_selEndLine = m_cursor.line;
        m_selEndOffset = m_cursor.offset;
        m_selEndColumn = m_cursorColumn;
    }
    // The ends never cross: the moving end passes the anchor and they swap.
    if (TextPos{m_selEndLine, m_selEndOffset} < TextPos{m_selStartLine, m_selStartOffset}) {
        // Line, offset and column of each end move together. With the anchor at offset 5 and the
        // moving end going from 8 to 2, the selection becomes 2 to 5 and the flag flips, so the
        // next step moves the start.
        std::swap(m_selStartLine, m_selEndLine);
        std::swap(m_selStartOffset, m_selEndOffset);
        std::swap(m_selStartColumn, m_selEndColumn);
        m_state ^= kViewCursorAtStart;
    }
    // The cursor is back at the anchor, so the selection ends. The repaint below still covers the
    // old rows, since it also uses the former start and cursor line.
    if (m_selStartLine == m_selEndLine && m_selStartColumn == m_selEndColumn) {
        m_state &= ~(kViewSelection | kViewLineSelection);
        m_bBoxSelection = 0;
    }
    if (IsCursorVisible()) {
        // The area reaches from the higher of the old and new start to the lower of the new end
        // and the former cursor row, cut to the window. That takes in the rows that were added as
        // well as those that were given up.
        const int from = std::max(std::min(oldStart, m_selStartLine), m_topLine);
        const int to = std::min(std::max(m_selEndLine, oldLine) + 1, m_topLine + m_visibleLineCount + 1);
        if (to > from) {
            const RECT area{GetTextLeft(), LineToY(from), m_clientWidth, LineToY(to)};
            ::InvalidateRect(m_hWnd, &area, FALSE);
        }
    } else {
        EnsureCursorVisible(false);
    }
}

void CZukaView::ExtendBoxSelection(int oldLine, int oldColumn) {
    if (!HasSelection()) {
        // The position before the move becomes the anchor, and the box begins there with both
        // corners equal.
        m_boxAnchorLine = m_boxLine = oldLine;
        m_boxAnchorColumn = m_boxColumn = oldColumn;
        m_state |= kViewSelection;
        m_bBoxSelection = 1;
    }
    CClientDC dc(this);
    // The old box away and the new one on: inverting twice leaves the cells both share as they were,
    // so only the strips that entered or left the box change.
    const int previousLine = m_boxLine, previousColumn = m_boxColumn;
    InvertBox(&dc, m_boxAnchorLine, m_boxAnchorColumn, previousLine, previousColumn);
    m_boxLine = m_cursor.line;
    m_boxColumn = m_cursorColumn;
    InvertBox(&dc, m_boxAnchorLine, m_boxAnchorColumn, m_boxLine, m_boxColumn);
}

bool CZukaView::IsLineInsideScrollMargins(int line) const {
    const int margin = Options() ? Options()->scrollMargin : 0;
    return m_topLine + margin <= line && line < m_topLine + m_linesPerPage - margin;
}

bool CZukaView::IsCursorInsideScrollMargins() const {
    // The last four columns of the page count as outside, the same limit DrawCaretAndCursorLine
    // uses for the ruler cell.
    return IsLineInsideScrollMargins(m_cursor.line) && m_leftColumn <= m_cursorColumn &&
           m_cursorColumn < m_leftColumn + m_columnsPerPage - 4;
}

void CZukaView::RefreshAfterEdit(int row, int lineDelta, int rowCount) {
    // After an edit the pixels already on the screen are moved and only the affected rows drawn
    // again. One row removed, none, or one row added each have their own way; any other difference
    // repaints the whole pane.
    if (m_bNoRedraw || !m_pTypeProp) return;
    CZukaDoc* doc = GetDocument();
    RECT states{};
    bool haveStates = false;
    if (doc && !m_pTypeProp->openCmntStr.empty()) {
        // With an opening comment string defined for the type, an edit can change the colouring of
        // lines far below. The call returns the last line affected, and everything from the edited
        // row to it is marked later on.
        const int lastChanged = doc->m_lines.UpdateLineStates(DisplayToLogical(m_cursor).line);
        int lastRow = lastChanged;
        if (IsLayoutMode()) {
            const int first = LogicalToLayoutLine(lastChanged);
            // The last logical line may be wrapped, so its remaining rows are added: first row 20
            // with 2 segments after it gives row 22, and the area ends above row 23.
            lastRow = first + (GetLayout() ? GetLayout()->CountSegmentsAfter(first) : 0);
        }
        states = RECT{GetTextLeft(), LineToY(row), m_clientWidth, LineToY(lastRow + 1)};
        haveStates = states.bottom > states.top;
    }
    InvalidateCursor();
    const int margin = Options() ? Options()->scrollMargin : 0;
    // An edit that keeps the number of rows does not scroll while the cursor is visible, even
    // inside the scroll margin. Otherwise the window has to follow the cursor.
    if (!IsCursorInsideScrollMargins() && !(lineDelta == 0 && IsCursorVisible())) {
        // The common case of a new line at the bottom of the window: moving the picture by one row
        // is enough, and a full repaint is avoided.
        if (lineDelta == 1 && m_cursor.line >= m_topLine + m_linesPerPage - margin &&
            m_cursor.line <= m_topLine + m_linesPerPage) {
            ScrollDeletedLines(m_topLine, true);
            ++m_topLine;
            SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale));
            // Counted from the new top line, hence after the increment. It starts at the row above
            // the cursor, which is the line that was broken, and goes on through the rows that
            // came into view.
            const int from = m_cursor.line - 1 - m_topLine;
            InvalidateLines(from, margin + 2);
            UpdateCaret(false);
            ::UpdateWindow(m_hWnd);
            return;
        }
        ClampTopLine();
        UpdateVisibleLineCount();
        EnsureCursorVisible(false);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        UpdateImeWindow();
        return;
    }
    const bool numbers = (m_pTypeProp->option & kTypeOptLineNumbers) && !IsOutputView();
    const auto invalidateMarginFrom = [&](int fromRow) {
        const RECT area{0, LineToY(fromRow), GetTextLeft(), m_clientHeight};
        ::InvalidateRect(m_hWnd, &area, FALSE);
    };
    switch (lineDelta) {
    case -1:
        // Normally the rows below move up. When the top line lies past the end because the last
        // row shown has gone, the rows above move down instead and the top line goes back by one.
        if (m_topLine < m_displayLineCount) {
            ScrollDeletedLines(row, false);
            // The page is no longer full, so the margin beside the empty part has to lose the
            // number left there.
            if (m_displayLineCount - m_topLine < m_linesPerPage) invalidateMarginFrom(m_displayLineCount);
        } else {
            ScrollRowsAbove(row);
            --m_topLine;
        }
        InvalidateLines(row - m_topLine, rowCount + 1);
        if (IsLogicalNumbering()) invalidateMarginFrom(row);
        if (haveStates) ::InvalidateRect(m_hWnd, &states, FALSE);
        UpdateCaret(false);
        ::UpdateWindow(m_hWnd);
        return;
    case 1:
        // The new row can enlarge the visible count, which DrawRows uses as its limit, so it is
        // updated before anything is painted.
        UpdateVisibleLineCount();
        ScrollInsertedLine(row);
        InvalidateLines(row - m_topLine, rowCount + 2);
        // When rows are numbered, a given place on the screen keeps its number, so the margin
        // needs repainting only if the new last row is on this page. Logical numbers move with
        // their lines, so there it is needed from the edited row down.
        if (numbers && (IsLogicalNumbering() || m_displayLineCount - m_topLine <= m_linesPerPage))
            invalidateMarginFrom(row);
        break;
    case 0:
        if (rowCount <= 1) {
            InvalidateLines(row - m_topLine, 1);
        } else {
            InvalidateLines(row - m_topLine, rowCount + 1);
            if (IsLogicalNumbering()) invalidateMarginFrom(row);
        }
        break;
    default:
        // A larger change may have left the top line past the end, so it is corrected and the
        // visible rows counted before the immediate repaint.
        ClampTopLine();
        UpdateVisibleLineCount();
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return;
    }
    if (haveStates) ::InvalidateRect(m_hWnd, &states, FALSE);
    // Marked a second time, because scrolling in the branches above may have moved the pixels of
    // the caret and the line cursor since the first call.
    InvalidateCursor();
    UpdateCaret(false);
    ::UpdateWindow(m_hWnd);
}
