// The view's find commands: the find dialog, find next and previous, the word at the cursor, the
// recall of the input method's earlier readings, and the replace command with its dialog.
#include <algorithm>
#include <memory>
#include <string>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/input/ime.h"
#include "zkfind/zkfind.h"
#include "zuka/shell/app_core.h"
#include "zuka/search/find_dialog.h"
#include "zuka/search/fuzzy_dialog.h"
#include "zuka/search/replace_dialog.h"
#include "zuka/search/search.h"
#include "zuka/search/search_internal.h"
#include "zuka/view/view.h"

namespace {

using search_internal::WrapModeBit;

std::string NotFoundText(const std::string& pattern) {
    std::string text = kMsgNotFoundFormat;
    text.replace(text.find("%s"), 2, pattern);
    return text;
}

}  // namespace

DWORD search_internal::WrapModeBit() {
    const int loop = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->findLoop : 0;
    return loop >= 0 && loop <= 2 ? (DWORD{1} << loop) : 2;
}

// Drops a box selection and the box-select mode, as every find command does first.
static void DropBoxSelection(CZukaView* view) {
    if (view->m_bBoxSelection) view->ClearSelection();
    ZukaApp().state &= ~kAppStateBoxSelect;
}

void CZukaView::OnFind() {
    DropBoxSelection(this);
    CAppOptions* options = ZukaAppCore().m_pOptions;
    if (!options) return;
    CFindDlg dlg(this);
    dlg.m_startPos = ZukaAppCore().m_findStartPos;
    dlg.m_direction = ZukaAppCore().m_findDirection;
    dlg.m_wrapMode = options->findLoop;
    dlg.m_foldWidth = (options->findOptions & kFindOptionFoldWidth) != 0;
    dlg.m_regex = (options->findOptions & kFindOptionRegex) != 0;
    dlg.m_wholeWord = (options->findOptions & kFindOptionWholeWord) != 0;
    dlg.m_fuzzy = (options->findOptions & kFindOptionFuzzy) != 0;
    dlg.m_fuzzyBits = options->fazyOptions;
    CHistoryList& history = ZukaAppCore().m_settings.findHistory;
    if (HasSelection() && m_selStartLine == m_selEndLine) {
        // A pattern that found the selection is offered again rather than the text it found.
        auto finder = std::make_unique<CZkFind>();
        if (history.GetCount() > 0 && IsSelectionMatch(history.GetAt(0).c_str(), finder.get()))
            dlg.m_pattern = history.GetAt(0);
        else
            GetSelectedText(dlg.m_pattern);
    }
    const INT_PTR result = dlg.DoModal();
    const auto storeOptions = [&] {
        ZukaAppCore().SetCaseMode(dlg.m_caseMode);
        DWORD& find = options->findOptions;
        find &= ~(kFindOptionFoldWidth | kFindOptionRegex | kFindOptionWholeWord | kFindOptionFuzzy);
        if (dlg.m_foldWidth) find |= kFindOptionFoldWidth;
        if (dlg.m_regex) find |= kFindOptionRegex;
        if (dlg.m_wholeWord) find |= kFindOptionWholeWord;
        if (dlg.m_fuzzy) find |= kFindOptionFuzzy;
        options->fazyOptions = dlg.m_fuzzyBits;
    };
    if (result == IDOK) {
        ZukaAppCore().m_state &= ~kAppStatePlainSearch;
        const std::string pattern = dlg.m_pattern;
        if (pattern.empty()) return;
        SetMark(0);
        history.Add(pattern);
        ZukaAppCore().m_vi.m_lastSearchPattern = pattern;
        if (options->findOptions & kFindOptionShareHistory) ZukaAppCore().m_settings.SaveFindHistory();
        ZukaAppCore().m_findStartPos = std::clamp(dlg.m_startPos, 0, 2);
        ZukaAppCore().m_findDirection = dlg.m_direction == 1 ? 1 : 0;
        options->findLoop = static_cast<BYTE>(std::clamp(dlg.m_wrapMode, 0, 2));
        storeOptions();
        g_bPatternError = false;
        const int found = SearchText(pattern.c_str(), ZukaAppCore().m_findDirection == 1, ZukaAppCore().m_findStartPos,
                                     WrapModeBit(), nullptr, nullptr, nullptr);
        if (found == kSearchNotFound && !g_bPatternError)
            AfxMessageBox(NotFoundText(pattern).c_str());
        else if (found > 0)
            ZukaAppCore().m_settings.SaveSettings();
    } else if (result == kFindResultSaveSettings) {
        storeOptions();
        ZukaAppCore().m_settings.SaveSettings();
    }
}

namespace {

// The last search repeated count times in one direction; at the first failure it says so (in the
// status bar for a vi-style search) unless the pattern's error was reported already. The number of
// matches found.
UINT RepeatLastSearch(CZukaView* view, const std::string& pattern, UINT count, DWORD mode, bool backward) {
    UINT found = 0;
    for (; found < count; ++found) {
        const int result = view->SearchText(pattern.c_str(), backward, kOriginCursor, mode, nullptr, nullptr, nullptr);
        if (result == kSearchFound) continue;
        // A declined wrap is the user's own choice, and a bad pattern has been reported already.
        if (result == kSearchNotFound && !g_bPatternError) {
            if (mode & kSearchViStyle)
                ViewServices().SetStatusText(kMsgNotFoundStatus);
            else
                AfxMessageBox(kMsgNotFoundStatus);
        }
        break;
    }
    return found;
}

}  // namespace

bool CZukaView::FindNext(UINT count, UINT modeBits) {
    SetMark(0);
    DropBoxSelection(this);
    CViewServices& services = ViewServices();
    const std::string pattern = ZukaAppCore().m_vi.m_lastSearchPattern;
    if (pattern.empty()) {
        services.ResetRepeatCount();
        return false;
    }
    if (count == 0) count = services.TakeRepeatCount();
    const bool all = RepeatLastSearch(this, pattern, count, modeBits | WrapModeBit(), false) == count;
    services.ResetRepeatCount();
    return all;
}

// As FindNext, except that an empty pattern leaves the repeat count alone and that taking the typed
// count is the only reset.
bool CZukaView::FindPrevious(UINT count, UINT modeBits) {
    SetMark(0);
    DropBoxSelection(this);
    const std::string pattern = ZukaAppCore().m_vi.m_lastSearchPattern;
    if (pattern.empty()) return false;
    if (count == 0) count = ViewServices().TakeRepeatCount();
    return RepeatLastSearch(this, pattern, count, modeBits | WrapModeBit(), true) == count;
}

void CZukaView::FindWordAtCursor(bool backward) {
    SetMark(0);
    DropBoxSelection(this);
    CZukaDoc* doc = GetDocument();
    if (!doc) return;
    DisplayPos displayStart, displayEnd;
    if (HasSelection()) {
        displayStart = DisplayPos{m_selStartLine, m_selStartOffset};
        displayEnd = DisplayPos{m_selEndLine, m_selEndOffset};
        ClearSelection();
    } else {
        int line = m_cursor.line, offset = m_cursor.offset, column = m_cursorColumn;
        FindNextWord(line, offset, column, false, false, false);
        displayEnd = DisplayPos{line, offset};
        FindPrevWord(line, offset, column, false);
        displayStart = DisplayPos{line, offset};
    }
    ZukaAppCore().m_state |= kAppStatePlainSearch;
    const TextPos start = DisplayToLogical(displayStart), end = DisplayToLogical(displayEnd);
    if (start.line == end.line && start < end) {
        const std::string_view text = doc->m_lines.GetLineText(start.line);
        const int length = static_cast<int>(text.size());
        if (end.offset <= length) {
            const std::string word(text.substr(static_cast<std::size_t>(start.offset),
                                               static_cast<std::size_t>(end.offset - start.offset)));
            // The search starts beside the word, so that the word itself is not found again.
            m_cursor = backward ? displayStart : displayEnd;
            m_cursorColumn = OffsetToColumn(m_cursor.line, m_cursor.offset);
            UpdateDesiredColumn();
            g_bPatternError = false;
            const int found = SearchText(word.c_str(), backward, kOriginCursor, WrapModeBit(), nullptr, nullptr,
                                         nullptr);
            if (found == kSearchNotFound && !g_bPatternError) AfxMessageBox(kMsgNotFoundStatus);
            ZukaAppCore().m_settings.findHistory.Add(word);
            ZukaAppCore().m_vi.m_lastSearchPattern = word;
        }
    }
    ZukaAppCore().m_settings.SaveSettings();
}

void CZukaView::RecallImeReading(bool older) {
    if (!ZukaAppCore().m_bImeReadingRecall) return;
    const CHistoryList& history = ZukaAppCore().m_settings.imeHistory;
    HIMC himc = ImmGetContext(m_hWnd);
    if (!himc) return;
    std::string reading;
    char buffer[1024];
    const LONG n = ImmGetOpenStatus(himc) ? ImmGetCompositionString(himc, GCS_COMPREADSTR, buffer, sizeof buffer) : 0;
    if (n > 0) reading.assign(buffer, static_cast<std::size_t>(n));
    std::string entry;
    const CHistoryList::POSITION at = reading.empty() ? 0 : history.Find(reading);
    if (at != 0) {
        CHistoryList::POSITION pos = at;
        if (older)
            history.GetOlder(pos, entry);
        else
            history.GetNewer(pos, entry);
        if (pos == 0 || entry.empty()) return;
        ImmSetOpenStatus(himc, FALSE);
    } else {
        entry = history.GetAt(0);
        if (entry.empty()) return;
    }
    // The input method opens for the entry; the platform's input method takes no preset reading
    // (there is no SCS_SETSTR), so the reading cannot be handed to it for conversion.
    ImmSetOpenStatus(himc, TRUE);
}

void CZukaView::OnEditReplace() {
    CAppOptions* options = ZukaAppCore().m_pOptions;
    if (!options) return;
    CReplaceDlg dlg(this);
    dlg.m_range = 0;
    if (HasSelection() && !m_bBoxSelection) {
        if (m_selStartLine == m_selEndLine)
            GetSelectedText(dlg.m_pattern);
        else
            dlg.m_range = 1;
    }
    const DWORD find = options->findOptions;
    dlg.m_foldWidth = (find & kFindOptionFoldWidth) != 0;
    dlg.m_fuzzy = (find & kFindOptionFuzzy) != 0;
    dlg.m_regex = (find & kFindOptionRegex) != 0;
    dlg.m_updateScreen = (find & kFindOptionVerboseSubst) != 0;
    dlg.m_escapes = (find & kFindOptionReplaceEscapes) != 0;
    dlg.m_wholeWord = (find & kFindOptionWholeWord) != 0;
    dlg.m_fuzzyBits = options->fazyOptions;
    dlg.m_caseMode = CaseModeOf(find);
    m_state |= kViewReplaceDialog;
    dlg.DoModal();
    m_state &= ~kViewReplaceDialog;
    // The open-documents search may have moved the dialog to another view; the options are the
    // program's, whichever view it ended on.
    ZukaAppCore().SetCaseMode(dlg.m_caseMode);
    constexpr DWORD kReplaceOptions = kFindOptionFoldWidth | kFindOptionFuzzy | kFindOptionRegex |
                                      kFindOptionVerboseSubst | kFindOptionReplaceEscapes;
    DWORD bits = 0;
    if (dlg.m_foldWidth) bits |= kFindOptionFoldWidth;
    if (dlg.m_fuzzy) bits |= kFindOptionFuzzy;
    if (dlg.m_regex) bits |= kFindOptionRegex;
    if (dlg.m_updateScreen) bits |= kFindOptionVerboseSubst;
    if (dlg.m_escapes) bits |= kFindOptionReplaceEscapes;
    options->findOptions = (options->findOptions & ~kReplaceOptions) | bits;
    options->fazyOptions = dlg.m_fuzzyBits;
    ZukaAppCore().m_vi.m_lastSearchPattern = dlg.m_pattern;
    ZukaAppCore().m_settings.SaveSettings();
}

void CZukaView::OnUpdateEditReplace(CCmdUI* cmdUI) { cmdUI->Enable(CanEdit()); }
