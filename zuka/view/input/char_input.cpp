// Character input: where a typed character goes (the Output window's typed input, the incremental
// search, the repeat count, vi, the text), the outdents a file type asks for after ':', '}' and '#',
// the flash of a matching bracket, the incremental search and the paging of browse mode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/ui/frames/frame.h"
#include "platform/ui/input/input.h"
#include "platform/ui/paint/dc.h"
#include "zkfind/zkfind.h"
#include "zuka/settings/app_options.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/sjis.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/cursor/cursor_row.h"
#include "zuka/view/edit/edit_text.h"
#include "zuka/view/pane/view_internal.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

using view_internal::EditOptions;
using view_internal::IsBlank;
using view_internal::kSearchPrompt;

// The search mode bit that takes the string as plain text even when regular expressions are on.
constexpr int kSearchPlain = 0x200;
// Start the search at the start of the current selection: the previous match grows in place.
constexpr int kSearchFromSelectionStart = 4;

constexpr int kFlashMilliseconds = 100;
constexpr int kMaxCountDigits = 4;

constexpr const char* kRepeatCountFormat = "\x8c\x4a\x82\xe8\x95\xd4\x82\xb5\x89\xf1\x90\x94\x81\x46%u";  // 繰り返し回数：%u

void PauseFor(CZukaView*, int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

int FirstNonBlank(const CursorRow& row) {
    int p = 0;
    while (p < row.textLength && IsBlank(row.At(p))) ++p;
    return p;
}

// 0, DEL and the C1 range are no characters of their own; 0xE0-0xFF are lead bytes that cannot come
// alone. Half-width kana (0xA0-0xDF) and 0x01-0x7E are typed.
bool IsTypable(unsigned char c) { return (c != 0 && c < 0x7F) || (c >= 0xA0 && c <= 0xDF); }

// The text of a display row for the search engine, which reads the byte at its end.
std::string RowText(const CZukaView& view, int line) {
    const CursorRow row = RowOf(view, line);
    return std::string(row.text, static_cast<std::size_t>(row.textLength));
}

bool Matches(CZkFind& find, const std::string& text) {
    return find.doSearch(text.data(), text.data() + text.size(), text.data());
}

}  // namespace

std::string& CZukaView::IncrementalSearchString() { return ZukaViewApp().incrementalSearch; }

CZukaView::FlashPauseFn& CZukaView::FlashPause() {
    static FlashPauseFn pause = &PauseFor;
    return pause;
}

// ---- The typed-input buffer -------------------------------------------------------------------------

void CZukaView::QueueRepeatedInput(char c, int count, bool echo) {
    if (count < 1) count = 1;
    // Lines of the buffer end with LF, whichever end the key gave.
    if (c == '\r') c = '\n';
    const std::string text(static_cast<std::size_t>(count), c);
    QueueInput(text.c_str(), echo);
}

void CZukaView::QueueInput(const char* text, bool echo) {
    if (!text || !*text) return;
    // The echo goes first and outside the buffer's lock: a reader never waits for the window.
    if (echo) ViewServices().AppendOutput(text);
    m_typedInput.Append(text);
}

// ---- Typed characters ---------------------------------------------------------------------------------

// Typing hides the mouse pointer while it stands over the window; it comes back when the mouse moves
// or the window loses the focus.
void CZukaView::HideMousePointerOverText() {
    CViewServices& services = ViewServices();
    if (!services.IsMousePointerShown()) return;
    POINT p{};
    RECT client{};
    GetCursorPos(&p);
    ScreenToClient(&p);
    GetClientRect(&client);
    if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom) {
        ShowCursor(FALSE);
        services.SetMousePointerShown(false);
    }
}

void CZukaView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    (void)nFlags;
    CViewServices& services = ViewServices();
    CZukaAppState& app = ZukaApp();
    const unsigned char c = static_cast<unsigned char>(nChar);
    const unsigned repeat = nRepCnt ? nRepCnt : 1;

    if (IsOutputView() && (services.IsShellCommandRunning() || services.GetRunningScriptCount() != 0)) {
        // A script's console input is echoed; a shell command echoes what it reads itself.
        QueueRepeatedInput(static_cast<char>(c), static_cast<int>(repeat), !services.IsShellCommandRunning());
        return;
    }
    if (app.state & kAppStateNextCharAsIs) {
        app.state &= ~kAppStateNextCharAsIs;
        services.SetStatusText(std::string());
    }
    HideMousePointerOverText();
    if (app.state & kAppStateIncrementalSearch) {
        IncrementalSearchString().push_back(static_cast<char>(c));
        IncrementalSearchUpdate();
        return;
    }
    if ((app.state & kAppStateCountEntry) && c >= '0' && c <= '9') {
        int digits = 0;
        unsigned count = services.GetTypedRepeatCount(&digits);
        count = count * 10 + (c - '0');
        ++digits;
        services.SetTypedRepeatCount(count, digits);
        char message[64];
        std::snprintf(message, sizeof message, kRepeatCountFormat, count);
        services.SetStatusText(message);
        if (digits >= kMaxCountDigits) app.state &= ~kAppStateCountEntry;
        return;
    }
    if (c == '\t' && CanEdit() && !m_bViSuppressChar) {
        if (HasSelection() && !m_bBoxSelection && m_selEndLine > m_selStartLine && !(app.state & kAppStateCmdLine)) {
            ShiftSelectedLines(GetKeyState(VK_SHIFT) < 0, true);
            return;
        }
        if (!HasSelection() && (app.state & (kAppStateViCommand | kAppStateOverwrite)) &&
            (EditOptions() & kEditOptionOverwriteOnlyMoves)) {
            services.ViProcessKey(this, '\t', repeat, false, false);
            return;
        }
    } else if (c == ' ' && (app.state & kAppStateBrowse) && !(app.state & kAppStateCmdLine)) {
        BrowsePage(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
        return;
    }
    if (app.state & (kAppStateViCommand | kAppStateCmdLine)) {
        services.ViProcessKey(this, c, repeat, false, false);
        return;
    }
    if (c == 27) {
        // The host gets the Escape of a connection typed into the Output window.
        if (IsOutputView() && services.IsTelnetConnected())
            services.SendToTelnet("\x1b");
        else
            services.CancelMode(this);
        return;
    }
    if (!CanEdit()) return;
    if (!IsTypable(c)) {
        Default();
        return;
    }
    if (IsOutputView() && services.IsTelnetConnected()) {
        services.SendToTelnet(std::string(1, static_cast<char>(c)));
        return;
    }

    const unsigned typed = services.TakeRepeatCount();
    const unsigned count = typed >= 2 ? typed : repeat;
    std::string text;
    bool softTab = false;
    if (c == '\t' && m_pTypeProp && (m_pTypeProp->option & kTypeOptSoftTabs)) {
        softTab = true;
        const int column = m_cursorColumn;
        int stop = column + 1;
        if (m_pTypeProp->tabStop == kTabStopExplicit) {
            for (int position : m_pTypeProp->GetTabPositions())
                if (position > column) {
                    stop = position;
                    break;
                }
        } else {
            const int width = m_pTypeProp->TabStop();
            stop = (column / width + 1) * width;
        }
        text.assign(static_cast<std::size_t>(stop - column), ' ');
    } else {
        text.assign(count, static_cast<char>(c));
    }
    if (std::string* record = services.GetViInsertText()) record->append(softTab ? std::string(1, '\t') : text);

    const DWORD typeEdit = m_pTypeProp ? m_pTypeProp->editOption : 0;
    if (text == ":" && (typeEdit & (kTypeEditCaseIndent | kTypeEditLabelIndent)) && LabelOutdent()) {
        services.ResetRepeatCount();
        return;
    }
    TypeText(text.data(), static_cast<int>(text.size()));
    services.ResetRepeatCount();
    FlashMatchingBracket(static_cast<char>(c));
    AutoOutdentCloseBrace(static_cast<char>(c));
    AutoOutdentHash(static_cast<char>(c));
}

bool CZukaView::LabelOutdent() {
    const DWORD typeEdit = m_pTypeProp ? m_pTypeProp->editOption : 0;
    CZukaDoc* doc = GetDocument();
    if (!doc) return false;
    const bool selection = HasSelection();
    // What the rules read is the row as it stands once the selection is gone; the deletion and the
    // rewrite are undone together.
    auto measure = [this](int& p, int& e, std::string& row) {
        const CursorRow r = RowOf(*this, m_cursor.line);
        row.assign(r.text, static_cast<std::size_t>(r.textLength));
        p = FirstNonBlank(r);
        e = std::clamp(m_cursor.offset, 0, r.textLength);
    };
    auto rule = [&](const std::string& row, int p, int e, std::string& indent) {
        const char* begin = row.data();
        if (p > e) return false;
        if ((typeEdit & kTypeEditCaseIndent) && IsCaseOrDefault(begin + p, begin + e) && GetBraceIndent(indent))
            return true;
        indent.clear();
        if (!(typeEdit & kTypeEditLabelIndent)) return false;
        if (IsIdentifier(begin + p, begin + e)) return true;
        if (p == 0 && e > 1 && row[static_cast<std::size_t>(e - 1)] == ':' && IsIdentifier(begin, begin + e - 1)) {
            std::string autoIndent;
            GetCursorAutoIndent(autoIndent, false, false, false, 0, true);
            if (!autoIndent.empty() && IsBlank(static_cast<unsigned char>(autoIndent[0]))) indent = autoIndent.substr(0, 1);
            return true;
        }
        return false;
    };

    int p = 0, e = 0;
    std::string row, indent;
    if (!selection) {
        measure(p, e, row);
        if (!rule(row, p, e, indent)) return false;
    } else {
        // The rules look at the row without the selection, so it is deleted first; when no rule
        // applies the colon then goes in where the selection was, in the same group.
        doc->m_undo.BeginUndoGroup(0);
        DeleteSelection(1, 1);
        measure(p, e, row);
        if (!rule(row, p, e, indent)) {
            TypeText(":", 1);
            doc->m_undo.EndUndoGroup();
            return true;
        }
    }
    std::string label = indent + row.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(e - p)) + ":";
    int end = e;
    // In overwrite mode the colon covers the character under the cursor, never the line end.
    if ((ZukaApp().state & kAppStateOverwrite) && end < static_cast<int>(row.size()))
        end += g_sjisCharSize[static_cast<unsigned char>(row[static_cast<std::size_t>(end)])];
    end = std::min(end, static_cast<int>(row.size()));
    ReplaceText(label.data(), static_cast<int>(label.size()), DisplayPos{m_cursor.line, 0},
                DisplayPos{m_cursor.line, end}, 1, 0, 0);
    if (selection) doc->m_undo.EndUndoGroup();
    return true;
}

void CZukaView::ReplaceRowHead(const std::string& text, int end) {
    const CursorRow row = RowOf(*this, m_cursor.line);
    if (std::string_view(row.text, static_cast<std::size_t>(std::min(end, row.textLength))) == text) return;
    ReplaceText(text.data(), static_cast<int>(text.size()), DisplayPos{m_cursor.line, 0},
                DisplayPos{m_cursor.line, end}, 1, 0, 0);
}

void CZukaView::AutoOutdentCloseBrace(char c) {
    if (c != '}' || !m_pTypeProp || !(m_pTypeProp->editOption & kTypeEditBraceIndent) || HasSelection()) return;
    const CursorRow row = RowOf(*this, m_cursor.line);
    const int p = FirstNonBlank(row);
    if (row.At(p) != '}' || m_cursor.offset != p + 1) return;
    std::string indent;
    if (!GetBraceIndent(indent)) return;
    ReplaceRowHead(indent + "}", m_cursor.offset);
}

void CZukaView::AutoOutdentHash(char c) {
    if (c != '#' || !m_pTypeProp || !(m_pTypeProp->editOption & kTypeEditHashToStart) || HasSelection()) return;
    const CursorRow row = RowOf(*this, m_cursor.line);
    const int p = FirstNonBlank(row);
    if (p == 0 || row.At(p) != '#' || m_cursor.offset != p + 1) return;
    ReplaceRowHead("#", m_cursor.offset);
}

void CZukaView::FlashMatchingBracket(char c) {
    if (!(EditOptions() & kEditOptionShowMatch)) return;
    char partner;
    switch (c) {
    case ')': partner = '('; break;
    case ']': partner = '['; break;
    case '}': partner = '{'; break;
    default: return;
    }
    DisplayPos pos = m_cursor;
    if (pos.offset > 0) {
        // From the typed bracket, which stands before the cursor.
        const CursorRow row = RowOf(*this, pos.line);
        int at = std::min(pos.offset, row.length) - 1;
        if (at > 0 && GetByteKind(row.text, at) == kByteTrail) --at;
        pos.offset = std::max(at, 0);
    } else {
        if (pos.line == 0) return;
        --pos.line;
        pos.offset = GetDisplayLineLength(pos.line);
    }
    if (!FindMatchingBracket(c, partner, true, pos)) return;
    const int column = OffsetToColumn(pos.line, pos.offset);
    if (!IsPosVisible(pos.line, column)) return;
    const DisplayPos saved = m_cursor;
    const int savedColumn = m_cursorColumn;
    m_cursor = pos;
    m_cursorColumn = column;
    UpdateCaret(false);
    ::UpdateWindow(m_hWnd);
    FlashPause()(this, kFlashMilliseconds);
    m_cursor = saved;
    m_cursorColumn = savedColumn;
    UpdateCaret(false);
    ::UpdateWindow(m_hWnd);
}

// ---- Incremental search ---------------------------------------------------------------------------------

void CZukaView::IncrementalSearchUpdate() {
    CViewServices& services = ViewServices();
    const std::string& text = IncrementalSearchString();
    if (!text.empty()) {
        const int loop = ZukaApp().options ? ZukaApp().options->findLoop : 0;
        // The search string is taken as it stands: the same string must find the same text however its
        // characters arrived, and a half-typed pattern must not fail to compile.
        const int mode = (loop >= 0 && loop < 9 ? (1 << loop) : 0) | kSearchPlain;
        services.SearchText(this, text, true, kSearchFromSelectionStart, mode);
    } else if (HasSelection()) {
        const DisplayPos start{m_selStartLine, m_selStartOffset};
        const int column = m_selStartColumn;
        InvalidateSelection();
        ClearSelection();
        m_cursor = start;
        m_cursorColumn = column;
        UpdateDesiredColumn();
        UpdateCaret(false);
    }
    services.SetStatusText(std::string(kSearchPrompt) + text);
}

void CZukaView::IncrementalSearchAppend(const char* text, int length) {
    if (text && length > 0) IncrementalSearchString().append(text, static_cast<std::size_t>(length));
    IncrementalSearchUpdate();
}

void CZukaView::IncrementalSearchBackspace() {
    std::string& text = IncrementalSearchString();
    if (!text.empty()) {
        const int last = static_cast<int>(text.size()) - 1;
        const bool trail = last > 0 && GetByteKind(text.data(), last) == kByteTrail;
        text.resize(static_cast<std::size_t>(trail ? last - 1 : last));
    }
    IncrementalSearchUpdate();
}

// ---- Browse mode paging -----------------------------------------------------------------------------------

int CZukaView::FindNextBoundary(bool toEnd) {
    if (!m_pTypeProp || m_pTypeProp->boudaryString1.empty()) return -1;
    const int flags = (m_pTypeProp->option & kTypeOptBoundaryRegex) ? FIND_REGEX : 0;
    CZkFind first;
    // A separator that does not compile marks no line: paging goes on as past the last separator
    // (going back to the document start instead would page the wrong way).
    if (!first.setup(m_pTypeProp->boudaryString1.c_str(), flags)) return -1;
    CZkFind second;
    const bool two = !m_pTypeProp->boudaryString2.empty();
    if (two && !second.setup(m_pTypeProp->boudaryString2.c_str(), flags)) return -1;
    const int last = m_displayLineCount - 1;
    const int to = toEnd ? last : std::min(m_topLine + m_linesPerPage, last);
    for (int line = m_topLine + 1; line <= to; ++line) {
        if (!Matches(first, RowText(*this, line))) continue;
        if (two && (line + 1 > last || !Matches(second, RowText(*this, line + 1)))) continue;
        return line;
    }
    return -1;
}

int CZukaView::FindPrevBoundary() {
    if (m_topLine <= 0) return -1;
    if (!m_pTypeProp || m_pTypeProp->boudaryString1.empty()) return 0;
    const int flags = (m_pTypeProp->option & kTypeOptBoundaryRegex) ? FIND_REGEX : 0;
    CZkFind first;
    if (!first.setup(m_pTypeProp->boudaryString1.c_str(), flags)) return 0;
    CZkFind second;
    const bool two = !m_pTypeProp->boudaryString2.empty();
    if (two && !second.setup(m_pTypeProp->boudaryString2.c_str(), flags)) return 0;
    const int last = m_displayLineCount - 1;
    for (int line = std::min(m_topLine - 1, last); line >= 1; --line) {
        if (!Matches(first, RowText(*this, line))) continue;
        if (two && (line + 1 > last || !Matches(second, RowText(*this, line + 1)))) continue;
        return line;
    }
    return 0;
}

void CZukaView::BrowsePage(bool backward, bool toEnd) {
    const int target = backward ? FindPrevBoundary() : FindNextBoundary(toEnd);
    auto cursorToLineStart = [this](int line) {
        m_cursor = DisplayPos{std::clamp(line, 0, std::max(m_displayLineCount - 1, 0)), 0};
        m_cursorColumn = 0;
        UpdateDesiredColumn();
        UpdateCaret(false);
    };
    if (target < 0) {
        if (backward) {
            ViewServices().ActivatePreviousWindow();
            return;
        }
        const bool endShown = m_displayLineCount - 1 < m_topLine + m_linesPerPage;
        if (endShown || toEnd) {
            CChildFrame* frame = GetChildFrame();
            if (CMDIFrameWnd* mainFrame = frame ? frame->GetMDIFrame() : nullptr) mainFrame->MDINext();
            return;
        }
        for (int i = 0; i < m_linesPerPage - 2; ++i) {
            ScrollForward(1);
            ::UpdateWindow(m_hWnd);
        }
        cursorToLineStart(m_topLine);
        return;
    }
    if (target == m_topLine && m_cursor.line == target) return;
    if (target <= m_cursor.line) {
        cursorToLineStart(target);
        SetTopLine(target);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return;
    }
    // The window and the cursor go down together, so that the eye can follow the text.
    while (m_cursor.line < target) {
        const int step = std::min(2, target - m_cursor.line);
        ScrollForward(step);
        m_cursor.line += step;
        m_cursor.offset = 0;
        ::UpdateWindow(m_hWnd);
    }
    cursorToLineStart(target);
}
