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
    TextPos start{0, 0};
    bool movedPast = false;
    // The start stepped past the end of the document: nothing more before the wrap.
    bool passedEnd = false;
    int originLine = 0;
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
        if (!from || from->line < 0 || from->line >= lineCount) return kSearchNotFound;
        start = *from;
        start.offset = std::clamp(start.offset, 0, static_cast<int>(lines.GetLineText(start.line).size()));
        originLine = DisplayToLogical(m_cursor).line;
        break;
    default: {
        DisplayPos d = m_cursor;
        const int rows = std::max(m_displayLineCount, 1);
        // Past the last row the search has reached the end: the wrap behaviour decides what follows
        // (going on at row 0 silently would pass the end unasked, and never end with "never wrap").
        auto toNextRow = [&](DisplayPos& p) {
            if (p.line + 1 < rows) {
                p = DisplayPos{p.line + 1, 0};
                movedPast = true;
            } else {
                passedEnd = true;
            }
        };
        if (HasSelection() && !m_bBoxSelection) {
            const DisplayPos selStart{m_selStartLine, m_selStartOffset};
            const DisplayPos selEnd{m_selEndLine, m_selEndOffset};
            if (backward || origin == kOriginSelectionStart) {
                d = selStart;
            } else {
                d = selEnd;
                int length = 0;
                const char* text = GetDisplayLineTextLen(d.line, length);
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
            const char* text = GetDisplayLineTextLen(d.line, length);
            length = LengthWithoutNewline(text, length);
            if (!finder->m_wordBegin) {
                d.offset = NextCharOffset(text, length, d.offset);
            } else {
                while (d.offset < length && IsAsciiWordChar(static_cast<unsigned char>(text[d.offset]))) ++d.offset;
                while (d.offset < length && !IsAsciiWordChar(static_cast<unsigned char>(text[d.offset])))
                    d.offset = NextCharOffset(text, length, d.offset);
            }
            if (d.offset >= length) toNextRow(d);
        }
        start = DisplayToLogical(d);
        originLine = start.line;
        break;
    }
    }
    start.line = std::clamp(start.line, 0, std::max(lineCount - 1, 0));

    // ---- The scans ----
    int foundLine = -1;
    auto searchForward = [&](int first, int last, int firstOffset) {
        CScanLock lock(doc);
        for (int l = first; l <= last && l < lineCount; ++l) {
            const std::string_view text = lines.GetLineText(l).substr(0, TextLength(lines.GetLineText(l)));
            const int offset = l == first ? std::min(firstOffset, static_cast<int>(text.size())) : 0;
            if (caretRegex && offset > 0) continue;
            if (finder->doSearch(text.data(), text.data() + text.size(), text.data() + offset)) {
                foundLine = l;
                return true;
            }
        }
        return false;
    };
    auto searchBackward = [&](int first, int last, int firstOffset) {
        CScanLock lock(doc);
        for (int l = first; l >= last && l >= 0; --l) {
            const std::string_view text = lines.GetLineText(l).substr(0, TextLength(lines.GetLineText(l)));
            const int offset = l == first ? std::min(firstOffset, static_cast<int>(text.size()))
                                          : static_cast<int>(text.size());
            if (caretRegex && offset == 0) continue;
            if (finder->doSearchBackward(text.data(), text.data() + text.size(), text.data() + offset)) {
                foundLine = l;
                return true;
            }
        }
        return false;
    };

    bool found;
    if (!backward) {
        int line = start.line, offset = start.offset;
        // A line-start pattern cannot match again on the line where the cursor stands; the document's
        // start is not a place a match was found.
        if (finder->m_beginLine && !movedPast && !(findFlags & FIND_SUBMATCH) && origin != kOriginDocStart &&
            origin != kOriginDocEnd) {
            ++line;
            offset = 0;
        }
        found = !passedEnd && searchForward(line, lineCount - 1, offset);
    } else {
        found = searchBackward(start.line, 0, start.offset);
    }

    if (!found) {
        if (wrap == kSearchNeverWrap) return kSearchNotFound;
        if (wrap != kSearchWrapSilently &&
            AfxMessageBox(backward ? kMsgAskWrapBackward : kMsgAskWrapForward, MB_YESNOCANCEL) != IDYES)
            return kSearchDeclined;
        g_searchWrapped = true;
        originLine = std::clamp(originLine, 0, std::max(lineCount - 1, 0));
        found = backward ? searchBackward(lineCount - 1, originLine, INT32_MAX) : searchForward(0, originLine, 0);
        if (!found) return kSearchNotFound;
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
    const DisplayPos displayStart = LogicalToDisplay(logicalStart), displayEnd = LogicalToDisplay(logicalEnd);
    const DWORD viOptions = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->viOptions : 0;
    if ((mode & kSearchViStyle) && !(viOptions & kViOptionSelectMatch)) {
        m_cursor = displayStart;
        m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
    } else {
        m_selStartLine = displayStart.line;
        m_selStartOffset = displayStart.offset;
        m_selStartColumn = OffsetToColumn(displayStart.line, displayStart.offset);
        m_selEndLine = displayEnd.line;
        m_selEndOffset = displayEnd.offset;
        m_selEndColumn = OffsetToColumn(displayEnd.line, displayEnd.offset);
        m_state |= kViewSelection;
        m_state &= ~kViewLineSelection;
        if (mode & kSearchCursorAtStart) {
            m_cursor = displayStart;
            m_cursorColumn = m_selStartColumn;
            m_state |= kViewCursorAtStart;
        } else {
            m_cursor = displayEnd;
            m_cursorColumn = m_selEndColumn;
            m_state &= ~kViewCursorAtStart;
        }
    }
    UpdateDesiredColumn();
    if (!(mode & kSearchNoScroll)) {
        EnsureCursorVisible(false);
        UpdateCaret(false);
        if (HasSelection()) InvalidateSelection();
        InvalidateCursor();
        if (m_hWnd) ::UpdateWindow(m_hWnd);
    }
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
