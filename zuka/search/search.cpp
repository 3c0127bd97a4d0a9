// The one search entry of the editor: the start by origin, the scan of the line list forward or
// backward, the wrap at the document's ends, and the match shown as the selection or the cursor.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/ui/paint/dc.h"
#include "zkfind/zkfind.h"
#include "zkscript/zkscript.h"
#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/search/search.h"
#include "zuka/search/search_internal.h"
#include "zuka/view/view.h"

bool g_searchCaretAnchored = false;
bool g_searchDollarAnchored = false;
CZkFind* g_pActiveFind = nullptr;

namespace {

using search_internal::TextLength;

// One character on from offset within text (a double-byte character as a whole).
int NextCharOffset(const char* text, int length, int offset) {
    if (offset >= length) return offset + 1;
    const unsigned char c = static_cast<unsigned char>(text[offset]);
    return offset + ((isDBCSLeadByte(c) && offset + 1 < length) ? 2 : 1);
}

bool IsAsciiWordChar(unsigned char c) { return c < 0x80 && dbcs_iscsym(c); }

// The lines of a document being read in the background are read under its lock, which is not held
// across anything that may pump messages (the questions, the repaint).
class CScanLock {
public:
    explicit CScanLock(CZukaDoc* doc) {
        if (doc->GetDelayState() != kDelayNone) m_lock = std::unique_lock<CLineList::Lock>(doc->m_lines.GetLock());
    }

private:
    std::unique_lock<CLineList::Lock> m_lock;
};

// A search from the cursor: where it starts (display coordinates), whether that is past the cursor's
// row, and whether it stepped past the document's last row, where nothing is left before the wrap.
struct CursorStart {
    DisplayPos display;
    bool movedPast = false;
    bool passedEnd = false;
};

CursorStart StartAtCursor(const CZukaView& v, const CZkFind& finder, bool backward, int origin, DWORD mode) {
    CursorStart start{v.m_cursor};
    DisplayPos& d = start.display;
    const int rows = std::max(v.m_displayLineCount, 1);
    // Past the last row the search has reached the end: the wrap behaviour decides what follows (going
    // on at row 0 silently would pass the end unasked, and never end with "never wrap").
    auto toNextRow = [&](DisplayPos& p) {
        if (p.line + 1 < rows) {
            p = DisplayPos{p.line + 1, 0};
            start.movedPast = true;
        } else {
            start.passedEnd = true;
        }
    };
    if (v.HasSelection() && !v.m_bBoxSelection) {
        const DisplayPos selStart{v.m_selStartLine, v.m_selStartOffset};
        const DisplayPos selEnd{v.m_selEndLine, v.m_selEndOffset};
        if (backward || origin == kOriginSelectionStart) {
            d = selStart;
        } else {
            d = selEnd;
            int length = 0;
            const char* text = v.GetDisplayLineTextLen(d.line, length);
            length = LengthWithoutNewline(text, length);
            if (selStart == selEnd) {
                // One character on, never onto the second byte of a double-byte character.
                if (d.offset >= length)
                    toNextRow(d);
                else
                    d.offset = NextCharOffset(text, length, d.offset);
            } else if (d.offset >= length) {
                toNextRow(d);
            }
        }
    } else if (!backward && (mode & kSearchViStyle)) {
        // vi searches from the character after the cursor (after the word, for a word pattern).
        int length = 0;
        const char* text = v.GetDisplayLineTextLen(d.line, length);
        length = LengthWithoutNewline(text, length);
        if (!finder.m_wordBegin) {
            d.offset = NextCharOffset(text, length, d.offset);
        } else {
            while (d.offset < length && IsAsciiWordChar(static_cast<unsigned char>(text[d.offset]))) ++d.offset;
            while (d.offset < length && !IsAsciiWordChar(static_cast<unsigned char>(text[d.offset])))
                d.offset = NextCharOffset(text, length, d.offset);
        }
        if (d.offset >= length) toNextRow(d);
    }
    return start;
}

// Where a search starts (a logical position inside the text) and the line its wrap searches up to.
struct SearchStart {
    TextPos start;
    int originLine = 0;
    bool movedPast = false;  // past the cursor's row: a line-start pattern may match on the next one
    bool passedEnd = false;  // past the end of the document: nothing more before the wrap
};

// The start for the origin asked for: the document's start or end, a given place (false when it lies
// outside the text), or the cursor or the selection. The line count is the one the search started
// with, as for the scans.
bool FindSearchStart(const CZukaView& v, const CLineList& lines, int lineCount, const CZkFind& finder, bool backward,
                     int origin, DWORD mode, const TextPos* from, SearchStart& where) {
    TextPos& start = where.start;
    switch (origin) {
    case kOriginDocStart:
        break;
    case kOriginDocEnd: {
        // The end of the text: a backward search from here sees the last line too.
        start.line = std::max(lineCount - 1, 0);
        start.offset = TextLength(lines.GetLineText(start.line));
        break;
    }
    case kOriginGiven:
        if (!from || from->line < 0 || from->line >= lineCount) return false;
        start = *from;
        start.offset = std::clamp(start.offset, 0, static_cast<int>(lines.GetLineText(start.line).size()));
        where.originLine = v.DisplayToLogical(v.m_cursor).line;
        break;
    default: {
        const CursorStart atCursor = StartAtCursor(v, finder, backward, origin, mode);
        where.movedPast = atCursor.movedPast;
        where.passedEnd = atCursor.passedEnd;
        start = v.DisplayToLogical(atCursor.display);
        where.originLine = start.line;
        break;
    }
    }
    start.line = std::clamp(start.line, 0, std::max(lineCount - 1, 0));
    return true;
}

// The scan of the document's lines for the pattern, line by line from a first line towards a last one,
// the first line from a given offset. The line count is the one the search started with: lines that a
// background read adds meanwhile are not searched.
class CLineScan {
public:
    CLineScan(CZukaDoc* doc, CZkFind& finder, bool caretRegex, int lineCount)
        : m_doc(doc), m_lines(doc->m_lines), m_finder(finder), m_caretRegex(caretRegex), m_lineCount(lineCount) {}

    // The line of the match, or -1 when there is none.
    int Forward(int first, int last, int firstOffset) const {
        CScanLock lock(m_doc);
        for (int l = first; l <= last && l < m_lineCount; ++l) {
            const std::string_view text = m_lines.GetLineText(l).substr(0, TextLength(m_lines.GetLineText(l)));
            const int offset = l == first ? std::min(firstOffset, static_cast<int>(text.size())) : 0;
            if (m_caretRegex && offset > 0) continue;
            if (m_finder.doSearch(text.data(), text.data() + text.size(), text.data() + offset)) return l;
        }
        return -1;
    }
    int Backward(int first, int last, int firstOffset) const {
        CScanLock lock(m_doc);
        for (int l = first; l >= last && l >= 0; --l) {
            const std::string_view text = m_lines.GetLineText(l).substr(0, TextLength(m_lines.GetLineText(l)));
            const int offset = l == first ? std::min(firstOffset, static_cast<int>(text.size()))
                                          : static_cast<int>(text.size());
            if (m_caretRegex && offset == 0) continue;
            if (m_finder.doSearchBackward(text.data(), text.data() + text.size(), text.data() + offset)) return l;
        }
        return -1;
    }

private:
    CZukaDoc* m_doc;
    CLineList& m_lines;
    CZkFind& m_finder;
    bool m_caretRegex;  // a line-start pattern matches only where the scan of a line starts at its start
    int m_lineCount;
};

// The match made the selection (the cursor at the end the mode asks for), or, for a vi search without
// the option that selects matches, the cursor's place; then scrolled to and painted unless the mode
// says not to.
void ShowMatch(CZukaView& v, DisplayPos displayStart, DisplayPos displayEnd, DWORD mode) {
    const DWORD viOptions = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->viOptions : 0;
    if ((mode & kSearchViStyle) && !(viOptions & kViOptionSelectMatch)) {
        v.m_cursor = displayStart;
        v.m_cursorColumn = v.OffsetToColumn(v.m_cursor.line, v.m_cursor.offset);
    } else {
        v.m_selStartLine = displayStart.line;
        v.m_selStartOffset = displayStart.offset;
        v.m_selStartColumn = v.OffsetToColumn(displayStart.line, displayStart.offset);
        v.m_selEndLine = displayEnd.line;
        v.m_selEndOffset = displayEnd.offset;
        v.m_selEndColumn = v.OffsetToColumn(displayEnd.line, displayEnd.offset);
        v.m_state |= kViewSelection;
        v.m_state &= ~kViewLineSelection;
        if (mode & kSearchCursorAtStart) {
            v.m_cursor = displayStart;
            v.m_cursorColumn = v.m_selStartColumn;
            v.m_state |= kViewCursorAtStart;
        } else {
            v.m_cursor = displayEnd;
            v.m_cursorColumn = v.m_selEndColumn;
            v.m_state &= ~kViewCursorAtStart;
        }
    }
    v.UpdateDesiredColumn();
    if (!(mode & kSearchNoScroll)) {
        v.EnsureCursorVisible(false);
        v.UpdateCaret(false);
        if (v.HasSelection()) v.InvalidateSelection();
        v.InvalidateCursor();
        if (v.m_hWnd) ::UpdateWindow(v.m_hWnd);
    }
}

}  // namespace

int CZukaView::SearchText(const char* pattern, bool backward, int origin, DWORD mode, TextPos* from,
                          TextPos* matchStart, TextPos* matchEnd) {
    return RunSearch(ZukaAppCore().GetFindFlags(mode, pattern), pattern, backward, origin, mode, from, matchStart,
                     matchEnd);
}

int CZukaView::RunSearch(DWORD findFlags, const char* pattern, bool backward, int origin, DWORD mode,
                         TextPos* from, TextPos* matchStart, TextPos* matchEnd) {
    g_searchWrapped = false;
    g_bPatternError = false;
    CViewServices& services = ViewServices();
    if (!(ZukaApp().state & kAppStateIncrementalSearch)) services.SetStatusText("");
    g_isMatched.store(false);  // the script engine's: a script reads it after its request returned
    CZukaDoc* doc = GetDocument();
    if (!doc) return kSearchNotFound;

    // The object in g_pActiveFind stays for its owner (it keeps the match and the groups); one made
    // here lives for the call and is in g_pActiveFind only while the call runs.
    std::unique_ptr<CZkFind> own;
    CZkFind* finder = g_pActiveFind;
    if (!finder) {
        own = std::make_unique<CZkFind>();
        finder = own.get();
        g_pActiveFind = finder;
    }
    struct ActiveFindRelease {
        bool owned;
        ~ActiveFindRelease() {
            if (owned) g_pActiveFind = nullptr;
        }
    } release{own != nullptr};

    if (!finder->setup(pattern, static_cast<int>(findFlags))) {
        AfxMessageBox(finder->m_errorMessage.empty() ? kMsgBadPattern : finder->m_errorMessage.c_str());
        g_bPatternError = true;
        return kSearchBadPattern;
    }
    g_searchCaretAnchored = finder->m_beginLine;
    g_searchDollarAnchored = finder->m_endLine;
    const bool caretRegex = (findFlags & FIND_REGEX) && finder->m_beginLine;
    const DWORD wrap = mode & kSearchWrapMask;

    CLineList& lines = doc->m_lines;
    const int lineCount = lines.GetLineCount();
    // ---- Where the search starts ----
    SearchStart where;
    if (!FindSearchStart(*this, lines, lineCount, *finder, backward, origin, mode, from, where))
        return kSearchNotFound;
    const TextPos start = where.start;
    int originLine = where.originLine;

    // ---- The scans ----
    const CLineScan scan(doc, *finder, caretRegex, lineCount);
    int foundLine = -1;
    if (!backward) {
        int line = start.line, offset = start.offset;
        // A line-start pattern cannot match again on the line where the cursor stands; the document's
        // start is not a place a match was found.
        if (finder->m_beginLine && !where.movedPast && !(findFlags & FIND_SUBMATCH) && origin != kOriginDocStart &&
            origin != kOriginDocEnd) {
            ++line;
            offset = 0;
        }
        if (!where.passedEnd) foundLine = scan.Forward(line, lineCount - 1, offset);
    } else {
        foundLine = scan.Backward(start.line, 0, start.offset);
    }

    if (foundLine < 0) {
        if (wrap == kSearchNeverWrap) return kSearchNotFound;
        if (wrap != kSearchWrapSilently &&
            AfxMessageBox(backward ? kMsgAskWrapBackward : kMsgAskWrapForward, MB_YESNOCANCEL) != IDYES)
            return kSearchDeclined;
        g_searchWrapped = true;
        originLine = std::clamp(originLine, 0, std::max(lineCount - 1, 0));
        foundLine = backward ? scan.Backward(lineCount - 1, originLine, INT32_MAX) : scan.Forward(0, originLine, 0);
        if (foundLine < 0) return kSearchNotFound;
    }

    // ---- The match ----
    if (g_searchWrapped) services.SetStatusText(kMsgWrapped);
    ClearSelection();
    InvalidateCursor();
    const std::string_view text = lines.GetLineText(foundLine);
    const int textLength = TextLength(text);
    TextPos logicalStart{foundLine, std::min(static_cast<int>(finder->m_matchBegin - text.data()), textLength)};
    TextPos logicalEnd{foundLine, std::min(static_cast<int>(finder->m_matchEnd - text.data()), textLength)};
    logicalEnd.offset = std::max(logicalEnd.offset, logicalStart.offset);
    if (matchStart) *matchStart = logicalStart;
    if (matchEnd) *matchEnd = logicalEnd;
    ShowMatch(*this, LogicalToDisplay(logicalStart), LogicalToDisplay(logicalEnd), mode);
    g_isMatched.store(true);
    return kSearchFound;
}

bool CZukaView::IsSelectionMatch(const char* pattern, CZkFind* finder) {
    g_bPatternError = false;
    CZukaDoc* doc = GetDocument();
    if (!doc || !finder || !pattern || !HasSelection() || m_bBoxSelection) return false;
    const TextPos start = DisplayToLogical(DisplayPos{m_selStartLine, m_selStartOffset});
    const TextPos end = DisplayToLogical(DisplayPos{m_selEndLine, m_selEndOffset});
    if (start.line != end.line) return false;
    const CAppOptions* options = ZukaAppCore().m_pOptions;
    const DWORD find = options ? options->findOptions : 0;
    if (!(find & kFindOptionRegex) && end.offset - start.offset != static_cast<int>(std::strlen(pattern)))
        return false;
    DWORD flags = FIND_SUBMATCH;
    if ((find & kFindOptionFuzzy) && !(find & kFindOptionRegex))
        flags |= options->fazyOptions & ~static_cast<DWORD>(FIND_IGNORE_CASE | FIND_FOLD_WIDTH);
    if (find & kFindOptionRegex) flags |= FIND_REGEX;
    if (find & kFindOptionIgnoreCase) flags |= FIND_IGNORE_CASE;
    if (find & kFindOptionFoldWidth) flags |= FIND_FOLD_WIDTH;
    if (find & kFindOptionViGroups) flags |= FIND_VI_GROUPING;
    if (!finder->setup(pattern, static_cast<int>(flags))) {
        AfxMessageBox(finder->m_errorMessage.empty() ? kMsgBadPattern : finder->m_errorMessage.c_str());
        g_bPatternError = true;
        return false;
    }
    CScanLock lock(doc);
    const std::string_view text = doc->m_lines.GetLineText(start.line);
    if (start.offset < 0 || end.offset > static_cast<int>(text.size())) return false;
    if (!finder->doSearch(text.data(), text.data() + text.size(), text.data() + start.offset)) return false;
    // Exactly the selection: the search that found it would find it again.
    return finder->m_matchBegin == text.data() + start.offset && finder->m_matchEnd == text.data() + end.offset;
}

bool CZukaAppCore::SearchText(CZukaView* view, const std::string& pattern, bool forward, int startMode,
                          int modeBits) {
    if (!view) return false;
    return view->SearchText(pattern.c_str(), !forward, startMode, static_cast<DWORD>(modeBits), nullptr, nullptr,
                            nullptr) == kSearchFound;
}
