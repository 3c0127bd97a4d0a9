// The view as a drop target: text from this or another program lands at the drop point, a box
// dragged from a view of the program lands as a box with its frame shown during the drag, a selection
// of the same document is moved or copied, and files go on to the main frame. Beside it the client
// point to text position helpers and the small commands of the same family: the next key as a control
// code, the character of the line above, the file line and the vi command prompt.
#include <algorithm>
#include <cstdio>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/window/uitypes.h"
#include "zkutil/zkutil.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/mouse/mouse.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

// "１文字入力してください。"
constexpr const char kTypeOneCharacter[] =
    "\x82\x50\x95\xb6\x8e\x9a\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";
// "ドロップした文字列の末尾の半端な文字を ? にしました。"
constexpr const char kDroppedLeadByte[] =
    "\x83\x68\x83\x8d\x83\x62\x83\x76\x82\xb5\x82\xbd\x95\xb6\x8e\x9a\x97\xf1\x82\xcc\x96\x96\x94\xf6\x82\xcc"
    "\x94\xbc\x92\x5b\x82\xc8\x95\xb6\x8e\x9a\x82\xf0\x20\x3f\x20\x82\xc9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";

// DrawDragRect passes this width for both the new and the old frame; with two different widths,
// taking a frame away would leave part of its edge on the screen.
constexpr int kDragFrameBorder = 3;

// The system gives the format its number at run time, so it is asked for on first use and then
// kept. Programs that register the same name get the same number, which is how a box can pass from
// one instance to another.
UINT BoxFormat() {
    static const UINT format = RegisterClipboardFormat("CF_BOX_TEXT");
    return format;
}

// The view of the document whose drag runs now; null when the drag comes from elsewhere.
CZukaView* DragSourceOf(const CZukaDoc* doc) {
    // The document holds the source as a pointer to a base of the view, hence the cast back. A
    // null document or an empty source pointer gives null, which the callers read as a drag from
    // elsewhere.
    return doc ? dynamic_cast<CZukaView*>(doc->m_pDragSourceView) : nullptr;
}

// A box block's header, or false for one too short to hold it. Another instance's payload is read no
// further than the block's own size.
bool ReadBoxHeader(HGLOBAL block, BoxDragHeader& header) {
    const auto* p = static_cast<const unsigned char*>(GlobalLock(block));
    if (!p || GlobalSize(block) < kBoxDragHeaderSize) return false;
    DWORD v[4];
    // Each number is built from four bytes, low byte first, so the bytes 05 01 00 00 give 0x105,
    // that is 261.
    for (int i = 0; i < 4; ++i)
        v[i] = p[i * 4] | (DWORD{p[i * 4 + 1]} << 8) | (DWORD{p[i * 4 + 2]} << 16) | (DWORD{p[i * 4 + 3]} << 24);
    header = BoxDragHeader{v[0], v[1], v[2], v[3]};
    return true;
}

// The size of a box from its payload lines: the lines that end with LF, the widest of them in bytes.
void PayloadSize(const std::string& payload, std::int64_t& height, std::int64_t& width) {
    // Text after the last LF counts for neither number: "ab\ncde\n" gives height 2 and width 3,
    // while "ab\ncde" gives height 1 and width 2.
    height = width = 0;
    std::size_t at = 0;
    for (std::size_t lf; (lf = payload.find('\n', at)) != std::string::npos; at = lf + 1) {
        ++height;
        width = std::max<std::int64_t>(width, static_cast<std::int64_t>(lf - at));
    }
}

// Where a dragged box would land with its grab point under the mouse at point, and its frame drawn
// there; the frame follows the scroll too, so it is made anew each time.
void ShowDragBox(CZukaView& view, const BoxDragHeader& header, POINT point) {
    const std::int64_t line = std::int64_t{view.YToRow(point.y)} + view.m_topLine - header.grabLine;
    const std::int64_t column =
        std::int64_t{std::max(view.XToColumn(point.x), 0)} + view.m_leftColumn - header.grabColumn;
    // The limits keep the place well inside an int, and negative values stay negative, since
    // OnDragEnter and OnDragOver test the sign.
    view.m_dragBoxLine = static_cast<int>(std::clamp<std::int64_t>(line, -0x40000000, 0x3fffffff));
    view.m_dragBoxColumn = static_cast<int>(std::clamp<std::int64_t>(column, -0x40000000, 0x3fffffff));
    // Right and bottom are the first column and line after the box: column 10 with width 5 gives
    // 15, and the left edge of column 15 is where the frame ends. The sum is made in 64 bits
    // because the width may be as large as the header says.
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{view.m_dragBoxColumn} + header.width, 0x3fffffff);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{view.m_dragBoxLine} + header.height, 0x3fffffff);
    view.m_dragFeedbackRect = RECT{view.ColumnToX(view.m_dragBoxColumn), view.LineToY(view.m_dragBoxLine),
                                   view.ColumnToX(static_cast<int>(right)), view.LineToY(static_cast<int>(bottom))};
    // The null second rectangle means that no old frame is taken away here. A caller that has a
    // frame on the screen must remove it first, as OnDragOver does, because m_dragFeedbackRect has
    // just been overwritten with the new place.
    view.DrawDragRect(&view.m_dragFeedbackRect, nullptr);
    view.m_bDragFrameShown = 1;
}

// The vi command asked for in a plain prompt, where no external-command dialog is there.
constexpr int kPromptEdit = 1001;
constexpr DlgControl kPromptControls[] = {
    {-1, CtlKind::Static, "\x76\x69\x20\x83\x52\x83\x7d\x83\x93\x83\x68\x81\x46", 0, 0},  // vi コマンド：
    {kPromptEdit, CtlKind::Edit, nullptr, 0, 0},
    {IDOK, CtlKind::Button, "OK", 0, CTL_DEFAULT},
    {IDCANCEL, CtlKind::Button, "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b", 0, 0},  // キャンセル
};
constexpr DlgTemplate kPromptTemplate{0, "\x76\x69\x20\x83\x52\x83\x7d\x83\x93\x83\x68\x8e\xc0\x8d\x73",  // vi コマンド実行
                                      kPromptControls};

// A small modal prompt whose answer is read from m_text after DoModal. On Cancel the text stays
// empty, as it is filled in OnOK alone.
class CViCommandPrompt : public CDialog {
public:
    explicit CViCommandPrompt(CWnd* parent) : CDialog(kPromptTemplate, parent) {}
    void OnOK() override {
        // The edit control is read before the base class ends the dialog, while its window still
        // exists.
        GetDlgItemText(kPromptEdit, m_text);
        CDialog::OnOK();
    }
    std::string m_text;
};

}  // namespace

// ---- Client points and text positions ------------------------------------------------------------------

DisplayPos CZukaView::PointToTextPos(POINT point, int& column) {
    const int last = std::max(m_displayLineCount - 1, 0);
    int line = YToRow(point.y) + m_topLine;
    column = std::max(XToColumn(point.x), 0) + m_leftColumn;
    // A point in the margin counts as the first column in sight: with the text scrolled right by
    // 20 columns it gives column 20, not 0.
    if (point.x < GetTextLeft()) column = m_leftColumn;
    if (line > last) {
        line = last;
        column = 0;
    } else if (line < 0) {
        line = 0;
        column = 0;
    }
    return DisplayPos{line, ColumnToOffset(line, column)};
}

// The two rows at the top and the two at the bottom are the scroll zones: with 30 lines to a page,
// rows 0 and 1 scroll back and rows 28 and up scroll forward. One call moves one line, and true
// tells the caller that the view has moved, so places worked out before the call are stale.
bool CZukaView::DragAutoScroll(POINT point) {
    const int row = YToRow(point.y);
    if (m_topLine > 0 && row < 2) {
        ScrollBack(1);
        return true;
    }
    // Scrolling forward goes on until the last line is the top one, so a drop point near the end
    // of the text can be brought up into the middle of the window.
    if (row >= m_linesPerPage - 2 && m_topLine < m_displayLineCount - 1) {
        ScrollForward(1);
        return true;
    }
    return false;
}

void CZukaView::MoveCursorToPoint(int x, int y) {
    int column;
    const DisplayPos at = PointToTextPos(POINT{x, y}, column);
    // OnDragOver comes again and again while the pointer rests; leaving early when nothing has
    // changed avoids a repaint for each of those calls.
    if (at.line == m_cursor.line && column == m_cursorColumn) return;
    // InvalidateCursor works from the current cursor, so it is called once before the change, for
    // the old place, and once after it, for the new one.
    InvalidateCursor();
    m_cursor = at;
    m_cursorColumn = column;
    InvalidateCursor();
    UpdateCaret(false);
}

// A null rect takes the old frame away, a null last draws a first one. The frame is drawn by
// inverting pixels, so last must be exactly the rectangle drawn before.
void CZukaView::DrawDragRect(const RECT* rect, const RECT* last) {
    CClientDC dc(this);
    const SIZE border{kDragFrameBorder, kDragFrameBorder};
    dc.DrawDragRect(rect, border, last, border);
}

// ---- The drop target --------------------------------------------------------------------------------------

namespace {

// Text and boxes land only where the text may change; files go to the frame whatever the view.
bool TakesTextDrops(const CZukaView& view) {
    return view.CanEdit() && !view.IsOutputView() && view.GetReadOnlyState() == 0;
}

// The effect of a text drag at the point: none inside the dragged selection of this document (for a
// copy strictly inside, for a move its ends too).
DROPEFFECT TextDropEffect(CZukaView& view, DWORD keyState, POINT point) {
    const DROPEFFECT effect = DropEffectFromKeyState(keyState);
    const CZukaView* source = DragSourceOf(view.GetDocument());
    // The test below is made on the ends of a stream selection; a box source is left to the box
    // branch of OnDragOver, which compares the box's corner instead.
    if (!source || source->m_bBoxSelection) return effect;
    int column;
    const DisplayPos at = view.PointToTextPos(point, column);
    const DisplayPos start{source->m_selStartLine, source->m_selStartOffset};
    const DisplayPos end{source->m_selEndLine, source->m_selEndOffset};
    // With a selection from offset 3 to 8 of one line, a drop at 3 or 8 is refused for a move,
    // which would change nothing, but taken for a copy, which puts a second piece beside the
    // first. Offsets 4 to 7 are refused for both.
    const bool inside = effect == DROPEFFECT_COPY ? (start < at && at < end) : (start <= at && at <= end);
    return inside ? DROPEFFECT_NONE : effect;
}

}  // namespace

DROPEFFECT CZukaView::OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) {
    // Files first: Qt offers a file list as text too, which would land as the names.
    if (data->IsDataAvailable(CF_HDROP)) {
        m_bTextDragOver = 1;
        // The bit is set or cleared on every entry with files, so that an earlier drag with the
        // other button leaves nothing behind. The files are passed on as a message that does not
        // carry the button, so it has to be noted here.
        if (keyState & MK_RBUTTON)
            ZukaApp().state |= kAppStateRightDrag;
        else
            ZukaApp().state &= ~kAppStateRightDrag;
        return DROPEFFECT_COPY;
    }
    if (data->IsDataAvailable(CF_TEXT)) {
        if (!TakesTextDrops(*this)) return DROPEFFECT_NONE;
        m_bTextDragOver = 1;
        // Only the flags are cleared. The m_selStart and m_selEnd fields stay, because for a drag
        // that began in this view TextDropEffect and OnDrop still read the dragged range from
        // them.
        m_state &= ~(kViewSelection | kViewLineSelection);
        m_bBoxSelection = 0;
        MoveCursorToPoint(point.x, point.y);
        return TextDropEffect(*this, keyState, point);
    }
    if (data->IsDataAvailable(BoxFormat())) {
        if (!TakesTextDrops(*this)) return DROPEFFECT_NONE;
        HGLOBAL block = data->GetGlobalData(BoxFormat());
        BoxDragHeader header{};
        const bool read = block && ReadBoxHeader(block, header);
        if (read && !DragSourceOf(GetDocument())) {
            // A box from another instance: its size is what its lines hold, not what it claims.
            std::int64_t height, width;
            PayloadSize(BlockText(block, kBoxDragHeaderSize, nullptr), height, width);
            header.height = static_cast<DWORD>(std::min<std::int64_t>(height, 0x7fffffff));
            header.width = static_cast<DWORD>(std::min<std::int64_t>(width, 0x7fffffff));
        }
        // The block fetched from the data object belongs to this function, so it is freed before
        // the failure return as well.
        if (block) GlobalFree(block);
        if (!read) return DROPEFFECT_NONE;
        // Kept for OnDragOver, which then need not fetch and read the payload again at each move
        // of the pointer.
        g_dragBoxHeader = header;
        m_bBoxDragOver = 1;
        ShowDragBox(*this, header, point);
        // The corner goes negative when the pointer is nearer to the start of the text than the
        // grab point is to the box's corner; such a box would begin outside the text.
        return (m_dragBoxLine >= 0 && m_dragBoxColumn >= 0) ? DropEffectFromKeyState(keyState) : DROPEFFECT_NONE;
    }
    return DROPEFFECT_NONE;
}

DROPEFFECT CZukaView::OnDragOver(COleDataObject* data, DWORD keyState, POINT point) {
    if (data->IsDataAvailable(CF_HDROP)) {
        MoveCursorToPoint(point.x, point.y);
        return DROPEFFECT_COPY;
    }
    if (data->IsDataAvailable(CF_TEXT)) {
        if (!TakesTextDrops(*this)) return DROPEFFECT_NONE;
        // The scroll comes first because the cursor's place is worked out from m_topLine; in the
        // other order the cursor would lag one line behind the pointer.
        DragAutoScroll(point);
        MoveCursorToPoint(point.x, point.y);
        return TextDropEffect(*this, keyState, point);
    }
    if (data->IsDataAvailable(BoxFormat())) {
        // Without m_bBoxDragOver no header was read on entry, and g_dragBoxHeader may still be
        // that of an earlier drag.
        if (!TakesTextDrops(*this) || !m_bBoxDragOver) return DROPEFFECT_NONE;
        // The old frame goes before the scroll: scrolling would carry its pixels along, and
        // inverting at the old place would then draw a second frame instead of removing the first.
        if (m_bDragFrameShown) DrawDragRect(nullptr, &m_dragFeedbackRect);
        m_bDragFrameShown = 0;
        // The lines uncovered by the scroll are painted at once, before the new frame is drawn; a
        // later paint would wipe out the part of the frame that lies over them.
        if (DragAutoScroll(point)) ::UpdateWindow(m_hWnd);
        ShowDragBox(*this, g_dragBoxHeader, point);
        if (m_dragBoxLine < 0 || m_dragBoxColumn < 0) return DROPEFFECT_NONE;
        if (const CZukaView* source = DragSourceOf(GetDocument())) {
            int top, bottomLine, left, rightColumn;
            source->GetBoxBounds(top, bottomLine, left, rightColumn);
            // A box held exactly over its own place would change nothing, so no drop is offered
            // there.
            if (top == m_dragBoxLine && left == m_dragBoxColumn) return DROPEFFECT_NONE;
        }
        return DropEffectFromKeyState(keyState);
    }
    return DROPEFFECT_NONE;
}

void CZukaView::OnDragLeave() {
    if (m_bDragFrameShown) DrawDragRect(nullptr, &m_dragFeedbackRect);
    m_bDragFrameShown = 0;
    m_bTextDragOver = m_bBoxDragOver = 0;
    InvalidateCursor();
}

BOOL CZukaView::OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point) {
    m_bTextDragOver = 0;
    CZukaDoc* doc = GetDocument();
    if (!doc) return FALSE;
    const bool hasFiles = data->IsDataAvailable(CF_HDROP);
    // Files take precedence over text, in the same order as in OnDragEnter, so that the drop does
    // what the drag showed.
    const bool hasText = !hasFiles && data->IsDataAvailable(CF_TEXT);
    const bool hasBox = data->IsDataAvailable(BoxFormat());
    // The frame is removed before the branches below, several of which return early and would
    // leave it on the screen.
    if (m_bDragFrameShown) DrawDragRect(nullptr, &m_dragFeedbackRect);
    m_bDragFrameShown = 0;
    BOOL result = FALSE;

    if (hasBox && !hasText && !hasFiles) {
        m_bBoxDragOver = 0;
        if (!TakesTextDrops(*this)) return FALSE;
        HGLOBAL block = data->GetGlobalData(BoxFormat());
        BoxDragHeader header{};
        const bool read = block && ReadBoxHeader(block, header);
        const std::string payload = read ? BlockText(block, kBoxDragHeaderSize, nullptr) : std::string();
        if (block) GlobalFree(block);
        if (!read) return FALSE;
        const std::int64_t line = std::int64_t{YToRow(point.y)} + m_topLine - header.grabLine;
        const std::int64_t column = std::int64_t{std::max(XToColumn(point.x), 0)} + m_leftColumn - header.grabColumn;
        // These refusals stand before BeginUndoGroup, so no group is left open by an early return.
        if (line < 0 || column < 0 || line > 0x3fffffff || column > 0x3fffffff) return FALSE;
        const int atLine = static_cast<int>(line), atColumn = static_cast<int>(column);
        CZukaView* source = DragSourceOf(doc);
        int top = 0, bottom = 0, left = 0, right = 0;
        if (source) {
            // The bounds are read before ClearSelection, since the source may be this very view
            // and its box would be gone afterwards.
            source->GetBoxBounds(top, bottom, left, right);
            if (atLine == top && atColumn == left) return FALSE;
        }
        ClearSelection();
        doc->m_undo.BeginUndoGroup(0);
        // The old place is blanked before the box is written. If a box in columns 5 to 9 moves to
        // column 7, columns 7 to 9 belong to both places, and blanking them last would wipe out
        // the new text. The payload was copied earlier and does not suffer.
        if (source && effect == DROPEFFECT_MOVE) source->BlankBox(top, bottom, left, right);
        int height = 0, width = 0;
        WriteBoxLines(payload, atLine, atColumn, height, width);
        if (source) {
            height = bottom - top + 1;
            width = right - left + 1;
        }
        m_boxAnchorLine = atLine;
        m_boxAnchorColumn = atColumn;
        // The far corner is inclusive too: column 10 with width 5 ends at 14. A size of 0 is
        // raised to 1, so the corner cannot fall before the anchor.
        m_boxLine = std::min(atLine + std::max(height, 1) - 1, std::max(m_displayLineCount - 1, 0));
        m_boxColumn = atColumn + std::max(width, 1) - 1;
        m_state |= kViewSelection;
        m_state &= ~kViewLineSelection;
        m_bBoxSelection = 1;
        SyncLayoutGeneration();
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        doc->m_undo.EndUndoGroup();
        // A move within the document has already blanked its old place above, so FALSE reports no
        // move for the starter of the drag to finish. A copy, or a box from elsewhere, returns
        // TRUE.
        result = (source && effect == DROPEFFECT_MOVE) ? FALSE : TRUE;
    } else if (hasText) {
        if (!TakesTextDrops(*this)) return FALSE;
        HGLOBAL block = data->GetGlobalData(CF_TEXT);
        bool cutLead = false;
        const std::string text = block ? BlockText(block, 0, &cutLead) : std::string();
        if (block) GlobalFree(block);
        if (cutLead) ViewServices().SetStatusText(kDroppedLeadByte);
        if (data->TextStatus() & ZK_CONV_LOST) ViewServices().ShowMessage(kPastedLostChars, MB_OK | MB_ICONEXCLAMATION);
        CZukaView* source = DragSourceOf(doc);
        if (effect == DROPEFFECT_MOVE && source) {
            // The drop point and the source range as logical positions, so that the removal can be
            // made through the source's own rows and the point found again in this view's.
            const DisplayPos start{source->m_selStartLine, source->m_selStartOffset},
                end{source->m_selEndLine, source->m_selEndOffset};
            TextPos dropLogical = DisplayToLogical(m_cursor);
            const TextPos startLogical = source->DisplayToLogical(start), endLogical = source->DisplayToLogical(end);
            if (source == this) {
                InvalidateSelection();
                m_state &= ~kViewDragSourceBit;
            }
            // Removal and insertion go into one group, so a single undo brings the text back to
            // its old place.
            doc->m_undo.BeginUndoGroup(0);
            std::string moved;
            source->GetRangeText(start, end, moved, 1);
            const DWORD editOptions = ZukaApp().options ? ZukaApp().options->editOptions : 0;
            // In overwrite mode with this option the moved text leaves blanks of the same byte
            // length and keeps its line ends. Nothing after it shifts, so the drop point needs no
            // correction in this branch.
            if ((ZukaApp().state & kAppStateOverwrite) && (editOptions & kDragMoveLeavesBlanks)) {
                for (char& c : moved)
                    if (c != '\n' && c != '\r') c = ' ';
                source->ReplaceText(moved.data(), static_cast<int>(moved.size()), start, end, 1, 1, 0);
            } else {
                if (endLogical <= dropLogical) {
                    if (dropLogical.line == endLogical.line) {
                        dropLogical.offset = startLogical.offset + (dropLogical.offset - endLogical.offset);
                        dropLogical.line = startLogical.line;
                    } else {
                        dropLogical.line -= endLogical.line - startLogical.line;
                    }
                }
                source->DeleteRange(start, end, 0, 0);
            }
            // The row is looked up after the removal, because the wrapping of the lines may have
            // changed with it.
            const DisplayPos drop = LogicalToDisplay(dropLogical);
            if (source != this) {
                source->m_cursor = drop;
                source->m_cursorColumn = source->OffsetToColumn(drop.line, drop.offset);
            }
            m_cursor = drop;
            m_cursorColumn = OffsetToColumn(drop.line, drop.offset);
            // The selection starts at the drop point; after the insertion the cursor stands behind
            // the new text, and the shared code below takes it as the other end.
            m_selStartLine = m_cursor.line, m_selStartOffset = m_cursor.offset, m_selStartColumn = m_cursorColumn;
            InsertKeepingRules(text.data(), static_cast<int>(text.size()), 1, 0);
            doc->m_undo.EndUndoGroup();
            g_dropInSourceView = source == this;
            result = FALSE;
        } else {
            if (source == this) {
                InvalidateSelection();
                m_state &= ~kViewDragSourceBit;
                g_dropInSourceView = true;
            }
            m_selStartLine = m_cursor.line, m_selStartOffset = m_cursor.offset, m_selStartColumn = m_cursorColumn;
            InsertKeepingRules(text.data(), static_cast<int>(text.size()), 1, 0);
            result = TRUE;
        }
        m_selEndLine = m_cursor.line, m_selEndOffset = m_cursor.offset, m_selEndColumn = m_cursorColumn;
        m_state |= kViewSelection;
        m_state &= ~(kViewCursorAtStart | kViewLineSelection);
        m_bBoxSelection = 0;
        InvalidateSelection();
    } else if (hasFiles) {
        // Files open through the main frame, as the system's file drops reach it.
        HGLOBAL files = data->GetGlobalData(CF_HDROP);
        if (!files) return FALSE;
        // A message posted with success hands the block over to its receiver. When there is no
        // main window or the post fails, nobody else will release it, so that is done here.
        if (!ZukaApp().mainWindow || !::PostMessage(ZukaApp().mainWindow, WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0)) {
            DragFinish(files);
            return FALSE;
        }
        return TRUE;
    } else {
        return FALSE;
    }

    // Reached after a text or box drop only: the view that received the text becomes the active
    // one. Files have returned before this, as they open elsewhere.
    if (CChildSplitterWnd* splitter = GetSplitter()) splitter->SetActivePane(0, 0, this);
    ActivateDocumentWindow();
    SyncLayoutGeneration();
    return result;
}

// ---- Commands ---------------------------------------------------------------------------------------------

void CZukaView::OnControlCodeInput() {
    DWORD& state = ZukaApp().state;
    const bool commandLine = (state & kAppStateCmdLine) != 0;
    // While the command line is in use the key goes to it, so neither vi command mode nor a view
    // that cannot be edited stands in the way.
    if (!commandLine && ((state & kAppStateViCommand) || !CanEdit())) return;
    // This merely arms the mode; the character itself comes with a later key.
    state |= kAppStateNextCharAsIs;
    CViewAppState& views = ZukaViewApp();
    views.activeView = this;
    views.activeDoc = GetDocument();
    if (!commandLine) ViewServices().SetStatusText(kTypeOneCharacter);
}

void CZukaView::OnPrevLineChar() {
    // The line above is a display line, so in a wrapped line it may be an earlier row of the same
    // text.
    if (m_cursor.line <= 0) return;
    const int line = m_cursor.line - 1;
    int column = m_cursorColumn;
    const int offset = ColumnToOffset(line, column);
    int length = 0;
    const char* text = GetDisplayLineTextLen(line, length);
    // When the line above is too short to reach the cursor's column there is nothing to copy and
    // nothing is typed; its line end does not count as a character.
    if (!text || offset >= LengthWithoutNewline(text, length)) return;
    // A double-byte character is taken whole. The check against length keeps a lead byte at the
    // very end from drawing in a byte beyond the text.
    const int n = (IsSjisLeadByte(static_cast<unsigned char>(text[offset])) && offset + 1 < length) ? 2 : 1;
    // Copied first, because typing changes the document and the pointer into its text may not
    // outlive that.
    const std::string character(text + offset, static_cast<std::size_t>(n));
    TypeText(character.data(), n);
}

void CZukaView::OnFileInfo() {
    const CZukaDoc* doc = GetDocument();
    if (!doc) return;
    int line = m_cursor.line + 1;
    int count = m_displayLineCount;
    if (IsLogicalNumbering()) {
        line = LayoutToLogicalLine(m_cursor.line) + 1;
        count = m_logicalLineCount;
    }
    const long long percent = count > 0 ? static_cast<long long>(line) * 100 / count : 0;
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "\" line %d of %d --%lld%%--", line, count, percent);
    ViewServices().SetStatusText("\"" + doc->GetPathName() + numbers);
}

void CZukaView::OnViCommand() {
    std::string text;
    int answer = ViewServices().ExternalCommandDialog(this, kIdViCommand, &text);
    // The answer -1 stands for no such dialog being there, as opposed to one that was cancelled;
    // only then does the plain prompt ask.
    if (answer == -1) {
        CViCommandPrompt prompt(this);
        answer = static_cast<int>(prompt.DoModal());
        text = prompt.m_text;
    }
    if (answer != IDOK || text.empty()) return;
    // In vi a colon command or a search waits for Enter, so the line end is added: ":w" is run as
    // ":w\n", while keys such as "dd" take effect as they are.
    if (text[0] == ':' || text[0] == '/' || text[0] == '?') text += '\n';
    ViewServices().ExecuteViKeys(this, text, true);
}
