// The view's window procedure: the program's private messages that scripts, the grep worker and the
// shell send to a view (each runs here, on the user-interface thread, while the sender waits), the
// input-method messages, the middle button and the wheel. The Output window's append and clearing
// live here too, since UM_APPENDOUTPUT is their main caller.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/ui/frames/frame.h"
#include "platform/ui/input/ime.h"
#include "platform/ui/input/input.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/scrolling/scroll.h"
#include "zuka/document/compare.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/paint/colour_scan.h"
#include "zuka/view/pane/view_commands.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_messages.h"
#include "zuka/view/view_services.h"

COLORREF TypeColour(const CTypeProp* type, int n);

namespace {

using view_internal::ViOptions;

constexpr DWORD kViOptionNoScriptHistory = 0x80000;  // vi keys from a script leave the histories alone
constexpr int kConversionCodeCount = 22;
constexpr int kColourBackground = 3;
constexpr int kMinFontPoints = 2;
constexpr int kMaxFontPoints = 200;

// A count a script sends: nothing to do at 0 or below.
unsigned ScriptCount(WPARAM wParam, unsigned limit) {
    const auto count = static_cast<long long>(static_cast<std::intptr_t>(wParam));
    if (count <= 0) return 0;
    return static_cast<unsigned>(std::min<long long>(count, limit));
}

int AsInt(WPARAM value) {
    const auto v = static_cast<long long>(static_cast<std::intptr_t>(value));
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- The procedure -----------------------------------------------------------------------------------

LRESULT CZukaView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // No help from inside a pane.
    if (message == WM_HELP) return 0;
    if (message >= WM_APP && message <= 0xBFFF) {
        LRESULT result = 0;
        if (HandlePrivateMessage(message, wParam, lParam, result)) return result;
        return CView::WindowProc(message, wParam, lParam);
    }
    const DWORD appState = ZukaApp().state;
    const HIMC himc = m_hIMC ? m_hIMC : ImmGetContext(m_hWnd);
    switch (message) {
    case WM_IME_STARTCOMPOSITION:
        if (himc && m_pTypeProp) {
            LOGFONT font = m_pTypeProp->GetLogFont();
            ImmSetCompositionFont(himc, &font);
        }
        m_state |= kViewComposing;
        // The input method opens its candidates where the composition starts: at the caret of the
        // text being typed, the command line's while one is typed, which moves without the view's.
        UpdateImeWindow();
        break;
    case WM_IME_ENDCOMPOSITION:
        m_state &= ~kViewComposing;
        HideCompositionWindow();
        break;
    case WM_IME_CHAR:
        // The text came with WM_IME_COMPOSITION already.
        return 0;
    case WM_IME_REQUEST:
        if (wParam == IMR_RECONVERTSTRING) {
            OnReconvert();
            return 0;
        }
        break;
    case WM_IME_NOTIFY:
        if (wParam == IMN_SETOPENSTATUS && himc && ImmGetOpenStatus(himc)) OnImeOpened(himc, appState);
        break;
    case WM_IME_COMPOSITION:
        return OnImeCompositionMessage(himc, wParam, lParam, appState);
    case WM_PAINT:
        return OnPaintMessage(wParam, lParam, appState);
    case WM_MBUTTONDOWN:
        if (ViewServices().IsMiddleButtonPasteOn()) ViewServices().Paste(this);
        break;
    case WM_MOUSEWHEEL:
        if (!TurnWheel(wParam)) return 0;
        break;
    default:
        break;
    }
    return CView::WindowProc(message, wParam, lParam);
}

// The input method opened: in vi command mode typing a character starts insert mode, unless the view
// cannot be edited (the input method is closed again) or a command waits for its character.
void CZukaView::OnImeOpened(HIMC himc, DWORD appState) {
    CViewServices& services = ViewServices();
    HideMousePointerOverText();
    if (services.TakeViImeSwitchFlag()) return;
    if (appState & kAppStateIncrementalSearch) UpdateImeWindow();
    if ((appState & kAppStateViCommand) && !(appState & kAppStateCmdLine)) {
        if (!CanEdit())
            ImmSetOpenStatus(himc, FALSE);
        else if (!services.ViWaitsForCharacter())
            services.StartViInsertForIme(this);
    }
}

LRESULT CZukaView::OnImeCompositionMessage(HIMC himc, WPARAM wParam, LPARAM lParam, DWORD appState) {
    InvalidateCursor();
    const LRESULT result = CView::WindowProc(WM_IME_COMPOSITION, wParam, lParam);
    const DWORD flags = static_cast<DWORD>(lParam);
    if (flags == 0) {
        PaintCursorLine(0);
        HideCompositionWindow();
        InvalidateCursor();
        return result;
    }
    // The reading of a result is read for the reading history; the input methods of Linux hand
    // over none, so there is nothing to keep.
    if (!(flags & GCS_RESULTSTR)) {
        const std::string composition = ReadImeString(GCS_COMPSTR);
        if (CanEdit() && !composition.empty() &&
            !(appState & (kAppStateOverwrite | kAppStateIncrementalSearch | kAppStateViCommand |
                          kAppStateCmdLine)) && !HasSelection()) {
            PaintCursorLine(static_cast<int>(composition.size()));
            DrawCompositionText(composition);
        } else {
            ShowCompositionWindow(composition);
        }
        InvalidateCursor();
        return result;
    }
    // The command line takes file names: a character Shift-JIS does not carry both ways comes in
    // the escaped form of names, never as a '?' that would be a wildcard. The command turns it
    // into what document text holds where its text is no name.
    const bool toCmdLine = (appState & kAppStateCmdLine) && !(appState & kAppStateIncrementalSearch) &&
                           !ViewServices().GetPendingKeyString().empty();
    const std::string text = ReadImeString(toCmdLine ? GCS_RESULTNAMESTR : GCS_RESULTSTR);
    if (text.empty()) {
        InvalidateCursor();
        return result;
    }
    if (const LONG lost = himc && !toCmdLine ? ImmGetLostCharacterCount(himc, GCS_RESULTSTR) : 0; lost > 0) {
        char status[96];
        // Shift-JIS にない文字 %d 個を ? に置き換えました。
        std::snprintf(status, sizeof status,
                      "Shift-JIS \x82\xc9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a %d \x8c\xc2\x82\xf0 ? \x82\xc9\x92"
                      "\x75\x82\xab\x8a\xb7\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81\x42",
                      static_cast<int>(lost));
        ViewServices().SetStatusText(status);
    }
    DeliverImeResult(text, appState);
    UpdateImeWindow();
    InvalidateCursor();
    return result;
}

// The text an input method hands over goes where typing goes at the moment: the incremental search,
// the command line, a running command's console, the character a vi command waits for, or the text.
void CZukaView::DeliverImeResult(const std::string& text, DWORD appState) {
    CViewServices& services = ViewServices();
    CChildFrame* frame = GetChildFrame();
    if (appState & kAppStateIncrementalSearch) {
        IncrementalSearchAppend(text.data(), static_cast<int>(text.size()));
    } else if ((appState & kAppStateCmdLine) && !services.GetPendingKeyString().empty()) {
        services.CmdLineInsertText(text);
    } else if (IsOutputView() && (services.IsShellCommandRunning() || services.GetRunningScriptCount() != 0)) {
        // Console input: echoed for a script, not for a shell command, whose own output shows it.
        if (!services.IsShellCommandRunning()) AppendText(text.data(), static_cast<int>(text.size()));
        m_typedInput.Append(text);
    } else if ((appState & kAppStateViCommand) && services.ViWaitsForCharacter()) {
        const auto lead = static_cast<unsigned char>(text[0]);
        services.ViProcessKey(this, lead, 1, false, false);
        if (text.size() > 1 && g_sjisCharSize[lead] == 2)
            services.ViProcessKey(this, static_cast<unsigned char>(text[1]), 1, false, false);
    } else if (!CanEdit() || (frame && frame->IsIconic())) {
        services.ResetRepeatCount();
    } else {
        TypeImeResult(text);
    }
}

// The text typed as many times as the repeat count asks, into vi's record of the insertion too; in vi
// overwrite mode a character at a time, so that each one replaces one.
void CZukaView::TypeImeResult(const std::string& text) {
    CViewServices& services = ViewServices();
    m_state |= kViewTypingImeResult;
    unsigned count = services.TakeRepeatCount();
    if (count < 2) count = 1;
    // A count no line could hold types what a line can take, not for ever.
    count = static_cast<unsigned>(
        std::min<std::size_t>(count, std::max<std::size_t>(1, CLineList::kMaxLineBytes / text.size())));
    std::string* viInsert = services.GetViInsertText();
    const bool overwrite = (ZukaApp().state & kAppStateOverwrite) != 0;
    for (unsigned i = 0; i < count; ++i) {
        if (viInsert && overwrite) {
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t size =
                    std::min<std::size_t>(g_sjisCharSize[static_cast<unsigned char>(text[at])], text.size() - at);
                TypeText(text.data() + at, static_cast<int>(size));
                at += size;
            }
        } else {
            TypeText(text.data(), static_cast<int>(text.size()));
        }
        if (viInsert) viInsert->append(text);
    }
    m_state &= ~kViewTypingImeResult;
    ::UpdateWindow(m_hWnd);
    services.ResetRepeatCount();
}

LRESULT CZukaView::OnPaintMessage(WPARAM wParam, LPARAM lParam, DWORD appState) {
    // With painting stopped nothing is drawn, so nothing reaches the screen either: the area is
    // left valid, and the full repaint when drawing starts again shows what changed.
    if (m_bNoRedraw) {
        ValidateRect(m_hWnd, nullptr);
        return 0;
    }
    // The paint may run the start-up ex command, whose quit closes this view (and may end the
    // program): nothing of the view is touched once its window is gone.
    const HWND self = m_hWnd;
    const LRESULT result = CView::WindowProc(WM_PAINT, wParam, lParam);
    if (!::IsWindow(self)) return result;
    // The room OnDraw keeps for a composition gets its text again, and so does a composition
    // shown over the text.
    if ((m_state & kViewComposing) && m_hWnd && !m_bNoRedraw &&
        (m_compositionOverText ||
         (!HasSelection() && CanEdit() &&
          !(appState & (kAppStateOverwrite | kAppStateIncrementalSearch | kAppStateViCommand | kAppStateCmdLine)))))
        DrawCompositionText(ReadImeString(GCS_COMPSTR));
    return result;
}

// Once per notch gathered: a touchpad's small deltas add up to one step, a fast wheel's large delta
// gives as many steps as notches. False when a step closed the view.
bool CZukaView::TurnWheel(WPARAM wParam) {
    const auto keys = static_cast<WPARAM>(LOWORD(static_cast<DWORD_PTR>(wParam)));
    m_wheelDelta += static_cast<short>(HIWORD(static_cast<DWORD_PTR>(wParam)));
    while (m_wheelDelta >= WHEEL_DELTA || m_wheelDelta <= -WHEEL_DELTA) {
        const bool away = m_wheelDelta > 0;
        m_wheelDelta += away ? -WHEEL_DELTA : WHEEL_DELTA;
        const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
        if (shift && ctrl)
            OnHScroll(away ? SB_LINELEFT : SB_LINERIGHT, 0, nullptr);  // no bar: ignored
        else if (shift)
            ViewServices().CycleDocuments(!away);
        else if (ctrl)
            ChangeFontHeight(away ? 1 : -1, true);
        else if (away)
            ScrollUpKeepCursor(5);
        else
            ScrollDownKeepCursor(5);
        if (!m_hWnd) return false;
    }
    return true;
}

bool CZukaView::HandlePrivateMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    // Each message belongs to one group alone, so the order they are tried in makes no difference.
    return HandleOutputMessage(message, wParam, lParam) || HandleScriptCommand(message, wParam, result) ||
           HandlePositionQuery(message, wParam, lParam, result) ||
           HandleDocumentQuery(message, wParam, lParam, result);
}

// The Output window's text as a shell command, grep or a script sends it, and its repaint.
bool CZukaView::HandleOutputMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto text = reinterpret_cast<const char*>(wParam);
    switch (message) {
    case UM_APPENDOUTPUT:
        // Each text as it arrives, whole and in arrival order; only the repaint waits for the last.
        if (text) {
            const int length = lParam > 0 ? static_cast<int>(std::min<LPARAM>(lParam, INT32_MAX))
                                          : static_cast<int>(std::strlen(text));
            AppendText(text, length, false);
            if (!m_appendRepaintPosted && PostMessage(kViewMsgAppendRepaint)) m_appendRepaintPosted = true;
            if (!m_appendRepaintPosted) RepaintAppendedOutput();
        }
        return true;
    case kViewMsgAppendRepaint:
        RepaintAppendedOutput();
        return true;
    case kViewMsgTakeOutputText:
        // A posted take waits for the repaint (ScheduleAppendRepaint: at once after a pause, else
        // at the end of the period); a sent one (lParam 1: a sender waits, or this thread appends
        // next) is taken now.
        if (auto* queue = reinterpret_cast<OutputTextQueue*>(wParam)) {
            m_waitingOutputQueue = queue;
            if (lParam) TakeWaitingOutput();
            ScheduleAppendRepaint();
        }
        return true;
    case kViewMsgAppendOutputLines:
        if (auto* record = reinterpret_cast<OutputLinesRecord*>(wParam)) {
            AppendLinePieces(record->pieces, record->tail);
            if (!m_appendRepaintPosted && PostMessage(kViewMsgAppendRepaint)) m_appendRepaintPosted = true;
            if (!m_appendRepaintPosted) RepaintAppendedOutput();
        }
        return true;
    default:
        return false;
    }
}

// What a script asks the view to do: edit, run vi keys, use the clipboard, move the cursor, stop or
// start drawing, become the active view.
bool CZukaView::HandleScriptCommand(UINT message, WPARAM wParam, LRESULT& result) {
    CZukaDoc* doc = GetDocument();
    CViewServices& services = ViewServices();
    const auto text = reinterpret_cast<const char*>(wParam);
    switch (message) {
    case UM_INSERTTEXT:
        if (text && CanEdit()) InsertAtCursor(text, static_cast<int>(std::strlen(text)), 1, 0);
        return true;
    case UM_EXECVIKEYS:
        if (text) {
            HandlePrivateMessage(UM_ACTIVATEVIEW, 0, 0, result);
            services.ExecuteViKeys(this, text, !(ViOptions() & kViOptionNoScriptHistory));
            result = 0;
        }
        return true;
    case UM_CLEARSELECTION:
        ClearSelection();
        return true;
    case UM_CONVERTSELECTION:
        if (CanEdit() && AsInt(wParam) >= 0 && AsInt(wParam) < kConversionCodeCount && HasSelection())
            services.ConvertSelection(this, AsInt(wParam));
        return true;
    case UM_SELECTALL:
        services.SelectAll(this);
        return true;
    case UM_LAYOUTRETTOLOGICALRET:
        if (CanEdit() && IsLayoutMode() && HasSelection()) services.LayoutBreaksToLineEnds(this);
        return true;
    case UM_CUT:
        if (CanEdit() && HasSelection()) services.CutToClipboard(this);
        return true;
    case UM_COPY:
        if (HasSelection()) services.CopyToClipboard(this);
        return true;
    case UM_PASTE:
        if (CanEdit()) services.Paste(this);
        return true;
    case UM_CLOSEDOCUMENT:
        // A script closing a view closes the view's document. The frame closes it after this call has
        // returned (and looks the pointer up first), so the view is not destroyed inside its own message.
        if (doc) services.PostToMainFrame(UM_CLOSEDOCUMENT, reinterpret_cast<WPARAM>(doc), 0);
        return true;
    case UM_RUNTYPESCRIPT: {
        // The document posted a heap copy of its type's script, which is the view's now.
        std::unique_ptr<char[]> owned(reinterpret_cast<char*>(wParam));
        if (owned) RunTypeScript(owned.get());
        return true;
    }
    case UM_CURSORDOWN:
    case UM_CURSORUP: {
        const unsigned n = ScriptCount(wParam, static_cast<unsigned>(std::max(m_displayLineCount, 1)));
        if (n && message == UM_CURSORDOWN) MoveDown(n, false);
        if (n && message == UM_CURSORUP) MoveUp(n, false);
        return true;
    }
    case UM_CURSORLEFT:
    case UM_CURSORRIGHT: {
        // Past the text's last byte every move has stopped (a box selection moves on past line ends).
        const std::size_t bytes = doc ? doc->m_lines.GetStorageStats().liveBytes : 0;
        const unsigned n = ScriptCount(wParam, static_cast<unsigned>(std::min<std::size_t>(bytes + 1, INT32_MAX)));
        if (n && message == UM_CURSORLEFT) MoveLeft(n, false, false);
        if (n && message == UM_CURSORRIGHT) MoveRight(n, 0);
        return true;
    }
    case UM_STOPDRAW:
        m_bNoRedraw = 1;
        return true;
    case UM_STARTDRAW:
        m_bNoRedraw = 0;
        UpdateScrollBars();
        if (ZukaViewApp().activeView == this) ShowCursorPosition();
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        services.ViewDrawingResumed(this);
        return true;
    case UM_ACTIVATEVIEW:
        if (CChildFrame* frame = GetChildFrame(); frame && frame->GetMDIFrame())
            ::SendMessage(frame->GetMDIFrame()->m_hWndMDIClient, WM_MDIACTIVATE,
                          reinterpret_cast<WPARAM>(frame->m_hWnd), 0);
        return true;
    default:
        return false;
    }
}

// What a script asks of the view's lines, positions and selection.
bool CZukaView::HandlePositionQuery(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    CZukaDoc* doc = GetDocument();
    const auto validLine = [this](int line) { return line >= 0 && line < m_displayLineCount; };
    switch (message) {
    case UM_LAYOUTTOLOGICALLINE:
        result = LayoutToLogicalLine(std::clamp(AsInt(wParam), 0, std::max(m_displayLineCount - 1, 0)));
        return true;
    case UM_LOGICALTOLAYOUTLINE: {
        const int lines = doc ? doc->m_lines.GetLineCount() : 1;
        result = LogicalToLayoutLine(std::clamp(AsInt(wParam), 0, std::max(lines - 1, 0)));
        return true;
    }
    case UM_GETDISPLAYLINECOUNT:
        result = m_displayLineCount;
        return true;
    case UM_GETLINECOUNT:
        result = doc ? doc->m_lines.GetLineCount() : 0;
        return true;
    case UM_GETCURSORLINE:
        result = m_cursor.line;
        return true;
    case UM_GETCURSOROFFSET:
        result = m_cursor.offset;
        return true;
    case UM_GETLINESTRING:
        if (auto* out = reinterpret_cast<MessageString*>(lParam)) {
            out->clear();
            if (const int line = AsInt(wParam); validLine(line)) {
                int length, rest, indent;
                const char* row = GetDisplayLine(line, length, rest, indent);
                if (row) out->assign(row, static_cast<std::size_t>(LengthWithoutNewline(row, rest)));
            }
        }
        return true;
    case UM_OFFSETTOCOLUMN:
        if (const int line = AsInt(wParam); validLine(line)) {
            const int length = GetDisplayLineLengthNoEol(line);
            result = OffsetToColumn(line, std::clamp(AsInt(static_cast<WPARAM>(lParam)), 0, length));
        }
        return true;
    case UM_COLUMNTOOFFSET:
        if (const int line = AsInt(wParam); validLine(line)) {
            int column = std::max(AsInt(static_cast<WPARAM>(lParam)), 0);
            result = ColumnToOffset(line, column);
        }
        return true;
    case UM_HASSELECTION:
        result = HasSelection() ? 1 : 0;
        return true;
    case UM_GETSELECTION:
        if (auto* range = reinterpret_cast<SelectionRange*>(wParam)) {
            if (HasSelection() && m_bBoxSelection) {
                int top, bottom, left, right;
                GetBoxBounds(top, bottom, left, right);
                *range = SelectionRange{{top, bottom, left, right}};
                result = 1;
            } else if (HasSelection()) {
                *range = SelectionRange{{m_selStartLine, m_selStartOffset, m_selEndLine, m_selEndOffset}};
            } else {
                // No selection: an empty one at the cursor, not what a former selection left behind.
                *range = SelectionRange{{m_cursor.line, m_cursor.offset, m_cursor.line, m_cursor.offset}};
            }
        }
        return true;
    case UM_ISLAYOUTMODE:
        result = IsLayoutMode() ? 1 : 0;
        return true;
    case UM_ISBOXSELECTED:
        result = m_bBoxSelection ? 1 : 0;
        return true;
    default:
        return false;
    }
}

// What a script asks of the view's document, its pane and the bars beside it.
bool CZukaView::HandleDocumentQuery(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    CZukaDoc* doc = GetDocument();
    CViewServices& services = ViewServices();
    switch (message) {
    case UM_GETOTHERPANE: {
        // The pane's window handle: a script may keep it, and a dead handle is only refused later.
        CChildSplitterWnd* splitter = GetSplitter();
        if (splitter && splitter->GetRowCount() == 2) {
            const int other = splitter->GetPane(0, 0) == this ? 1 : 0;
            if (CWnd* pane = splitter->GetPane(other, 0)) result = reinterpret_cast<LRESULT>(pane->m_hWnd);
        }
        return true;
    }
    case UM_GETMATCHINGBLOCKS:
        // The sender's list is filled; nothing made here outlives the call.
        if (auto* list = reinterpret_cast<std::vector<MatchingBlock>*>(lParam); list && doc && doc->GetComparePartner()) {
            *list = doc->GetMatchingBlocks();
            result = 1;
        }
        return true;
    case UM_GETSETTINGS:
        if (auto* list = reinterpret_cast<MessageStringList*>(wParam); list && m_pTypeProp) {
            std::string formatted;
            m_pTypeProp->FormatText(formatted);
            for (std::size_t at = 0; at < formatted.size();) {
                const std::size_t end = formatted.find('\n', at);
                if (end == std::string::npos) break;  // a last part without line feed is no line
                std::string line = formatted.substr(at, end - at);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.empty()) break;
                list->push_back(std::move(line));
                at = end + 1;
            }
        }
        return true;
    case UM_ISVIEW:
        result = doc ? 1 : 0;
        return true;
    case UM_READCONSOLELINE:
        if (auto* out = reinterpret_cast<MessageString*>(wParam)) result = ReadConsoleLine(out);
        return true;
    case UM_GETDOCPATH:
        // The frame's form: the path into the sender's string, which no answer can outlive.
        if (auto* out = reinterpret_cast<MessageString*>(lParam)) *out = doc ? doc->GetPathName() : std::string();
        return true;
    case UM_GETOUTLINEBARWND:
        result = reinterpret_cast<LRESULT>(services.GetOutlineBarWindow());
        return true;
    case UM_GETOUTLINENODE:
        result = static_cast<LRESULT>(services.FindOutlineDocumentNode(GetChildFrame()));
        return true;
    default:
        return false;
    }
}

// ---- The Output window -------------------------------------------------------------------------------

void CZukaView::AppendText(const char* text, int length, bool redraw) {
    if (!text) return;
    if (length <= 0) length = static_cast<int>(std::strlen(text));
    if (length <= 0) return;
    if (redraw) {
        MoveToTextEnd();
    } else {
        // The end without scrolling there yet: the repaint that follows shows it.
        const int last = std::max(m_displayLineCount - 1, 0);
        int offset, column;
        GetDisplayLineEnd(last, offset, column);
        if (HasSelection()) ClearSelection();
        m_cursor = DisplayPos{last, offset};
        m_cursorColumn = column;
        UpdateDesiredColumn();
    }
    InsertAtCursor(text, length, redraw ? 1 : 0, 0);
    UpdateScrollBars();
    if (redraw) SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale), TRUE);
}

void CZukaView::AppendLinePieces(std::vector<std::unique_ptr<CLineList>>& pieces, const std::string& tail) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    if (IsLayoutMode()) {
        // The rows are laid out as the text arrives, from the row it goes into: the pieces go in as the
        // text they hold.
        std::string text;
        for (const std::unique_ptr<CLineList>& piece : pieces)
            for (int i = 0; piece && i < piece->GetLineCount(); ++i) text.append(piece->GetLineText(i));
        pieces.clear();
        text += tail;
        AppendText(text.data(), static_cast<int>(text.size()), false);
        return;
    }
    const bool group = !doc->m_undo.GetOpenGroup();
    if (group) doc->m_undo.BeginUndoGroup(0);
    CLineList& lines = doc->m_lines;
    const int last = lines.GetLineCount() - 1;
    bool added = false;
    if (const CLineRecord* end = lines.GetLineNode(last);
        end && doc->InsertLinePieces(pieces, last, static_cast<int>(end->TextWithoutNewline().size()), &added, false) >= 0)
        SyncLayoutGeneration();
    pieces.clear();
    AppendText(tail.data(), static_cast<int>(tail.size()), false);
    UpdateScrollBars();
    if (group) doc->m_undo.EndUndoGroup();
}

namespace {

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void CZukaView::ScheduleAppendRepaint() {
    if (m_appendRepaintPosted || m_appendRepaintTimed) return;
    const std::int64_t wait = m_lastAppendRepaintMs + kAppendRepaintPeriodMs - SteadyMilliseconds();
    if (wait > 0 && SetTimer(kAppendRepaintTimer, static_cast<UINT>(wait), AppendRepaintTimerProc)) {
        m_appendRepaintTimed = true;
        return;
    }
    if (PostMessage(kViewMsgAppendRepaint)) m_appendRepaintPosted = true;
    else RepaintAppendedOutput();
}

void CZukaView::AppendRepaintTimerProc(HWND hwnd, UINT /*message*/, UINT_PTR id, DWORD /*tick*/) {
    if (id != kAppendRepaintTimer) return;
    if (auto* view = dynamic_cast<CZukaView*>(CWnd::FromHandle(hwnd))) view->RepaintAppendedOutput();
}

void CZukaView::TakeWaitingOutput() {
    OutputTextQueue* queue = m_waitingOutputQueue;
    if (!queue) return;
    m_waitingOutputQueue = nullptr;
    std::string batch;
    {
        const std::lock_guard<std::mutex> hold(queue->lock);
        // A queue given to another window since (this one's post went unanswered) is not this one's.
        if (queue->postedTo != m_hWnd) return;
        batch.swap(queue->text);
        queue->postedTo = nullptr;
    }
    if (!batch.empty()) AppendText(batch.data(), static_cast<int>(batch.size()), false);
}

void CZukaView::RepaintAppendedOutput() {
    TakeWaitingOutput();
    m_appendRepaintPosted = false;
    if (m_appendRepaintTimed && m_hWnd) KillTimer(kAppendRepaintTimer);
    m_appendRepaintTimed = false;
    m_lastAppendRepaintMs = SteadyMilliseconds();
    if (!m_hWnd) return;
    UpdateScrollBars();
    EnsureCursorVisible(false);
    SetScrollPosCached(SB_VERT, static_cast<int>(m_topLine / m_scrollScale), TRUE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateCaret(false);
}

void CZukaView::ClearContents(bool markFocused) {
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    doc->DeleteContents();
    ClearViewState();
    InvalidateCursor();
    ++doc->m_generation;
    if (markFocused) m_state |= kViewFocus;
    UpdateScrollBars();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ---- Font height -------------------------------------------------------------------------------------

void CZukaView::ChangeFontHeight(int points, bool relative) {
    if (!m_pTypeProp) return;
    int height = relative ? m_pTypeProp->fontHeightPnt + points : points;
    // The height is kept in a byte: a value outside it would wrap to a tiny or huge font.
    height = relative ? std::clamp(height, kMinFontPoints, kMaxFontPoints) : std::clamp(height, 1, 255);
    m_pTypeProp->fontHeightPnt = static_cast<BYTE>(height);
    m_pTypeProp->fontWidthPnt = static_cast<BYTE>(height / 2);
    m_pTypeProp->lineHeight = static_cast<BYTE>(std::min(m_pTypeProp->lineSpace + height, 255));
    m_charWidth = 0;
    m_pTypeProp->SetupLogFont();
    if (m_hIMC) {
        LOGFONT font = m_pTypeProp->GetLogFont();
        ImmSetCompositionFont(m_hIMC, &font);
    }
    RecalcMetrics();
    // A window-wide wrap follows the new character width.
    if (IsLayoutMode() && (m_pTypeProp->option & kTypeOptWrapAtWindow)) RecalcLayout();
    UpdateScrollBars();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateCaret(false);
    char status[32];
    std::snprintf(status, sizeof status, "font height = %d", height);
    ViewServices().SetStatusText(status);
}

// ---- Input method ------------------------------------------------------------------------------------

std::string CZukaView::ReadImeString(DWORD index) const {
    const HIMC himc = m_hIMC ? m_hIMC : ImmGetContext(m_hWnd);
    if (!himc) return {};
    // Asked for its length first and read whole: a fixed buffer would cut a long text, perhaps
    // between the two bytes of a character.
    const LONG length = ImmGetCompositionString(himc, index, nullptr, 0);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    const LONG got = ImmGetCompositionString(himc, index, text.data(), static_cast<DWORD>(length));
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

void CZukaView::ShowCompositionWindow(const std::string& text) {
    if (ZukaApp().state & kAppStateCmdLine) {
        ViewServices().ShowCmdLineComposition(text);
        return;
    }
    // What the last composition covered is painted first; the paint then draws this one over it.
    if (m_compositionOverText || !text.empty()) InvalidateLines(m_cursor.line - m_topLine, 1);
    m_compositionOverText = !text.empty();
    ::UpdateWindow(m_hWnd);
}

void CZukaView::HideCompositionWindow() {
    ViewServices().ShowCmdLineComposition({});
    if (!m_compositionOverText) return;
    m_compositionOverText = false;
    InvalidateLines(m_cursor.line - m_topLine, 1);
}

void CZukaView::DrawCompositionText(const std::string& text) {
    if (text.empty() || !m_pTypeProp || !m_hWnd || !IsCursorVisible()) return;
    CClientDC dc(this);
    CFont font;
    font.CreateFontIndirect(&m_pTypeProp->GetLogFont());
    CFont* old = font.IsValid() ? dc.SelectObject(&font) : nullptr;
    const int x = ColumnToX(m_cursorColumn);
    const int y = LineToY(m_cursor.line);
    const int pitch = LinePitch();
    const int width = static_cast<int>(text.size()) * m_charWidth;
    const COLORREF background = TypeColour(m_pTypeProp, kColourBackground);
    const COLORREF foreground = TypeColour(m_pTypeProp, kColourText);
    dc.FillSolidRect(x, y, width, pitch, background);
    // The clause being converted shows inverted; the rest as typed.
    std::vector<BYTE> attributes(text.size(), ATTR_INPUT);
    const HIMC himc = m_hIMC ? m_hIMC : ImmGetContext(m_hWnd);
    if (himc) {
        const LONG n = ImmGetCompositionString(himc, GCS_COMPATTR, nullptr, 0);
        if (n > 0) {
            std::vector<BYTE> read(static_cast<std::size_t>(n));
            const LONG got = ImmGetCompositionString(himc, GCS_COMPATTR, read.data(), static_cast<DWORD>(n));
            for (std::size_t i = 0; i < attributes.size() && i < static_cast<std::size_t>(std::max<LONG>(got, 0)); ++i)
                attributes[i] = read[i];
        }
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size =
            std::min<std::size_t>(g_sjisCharSize[static_cast<unsigned char>(text[at])], text.size() - at);
        const bool target = attributes[at] == ATTR_TARGET_CONVERTED || attributes[at] == ATTR_TARGET_NOTCONVERTED;
        const int cx = x + static_cast<int>(at) * m_charWidth;
        const int cw = static_cast<int>(size) * m_charWidth;
        if (target) dc.FillSolidRect(cx, y, cw, pitch, foreground);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(target ? background : foreground);
        dc.TextOut(cx, y, text.data() + at, static_cast<int>(size));
        at += size;
    }
    dc.FillSolidRect(x, y + pitch - 2, width, 1, foreground);
    if (old) dc.SelectObject(old);
}
