// The replace dialog: searching up and down in the selection, the file or every open document,
// replacing one match, and replacing all, either through the substitute engine (whole lines, no screen
// update) or match by match, with a click on "全置換中止" read from the held input.
#include "zuka/search/replace_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "platform/ui/commands/cmdtarget.h"
#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/frames/frame.h"
#include "platform/ui/input/input_hold.h"
#include "zkfind/zkfind.h"
#include "zkutil/zkutil.h"
#include "zuka/shell/app_core.h"
#include "zuka/search/fuzzy_dialog.h"
#include "zuka/search/search.h"
#include "zuka/search/search_internal.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

namespace {

using search_internal::TextLength;
using search_internal::WrapModeBit;

// Shown for kSearchNotFound alone. A malformed pattern sets g_bPatternError instead, and the
// callers test that flag so that a bad pattern is not also reported as missing text.
constexpr const char* kMsgNotFound =
    "\x8e\x77\x92\xe8\x95\xb6\x8e\x9a\x97\xf1\x82\xcd\x8c\x9f\x8d\xf5\x82\xb3\x82\xea\x82\xdc\x82\xb9\x82\xf1"
    "\x82\xc5\x82\xb5\x82\xbd\x81\x42";  // 指定文字列は検索されませんでした。
constexpr const char* kMsgDelayedRead =
    "\x92\x78\x89\x84\x83\x8a\x81\x5b\x83\x68\x92\x86\x82\xcd\x91\x53\x92\x75\x8a\xb7\x82\xc5\x82\xab\x82\xdc"
    "\x82\xb9\x82\xf1\x81\x42";  // 遅延リード中は全置換できません。
constexpr const char* kMsgNoScreenUpdateOverAll =
    "\x89\xe6\x96\xca\x8d\x58\x90\x56\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\x6e\x82\x6d\x82\xc5\x82\xcc"
    "\x8a\x4a\x83\x74\x83\x40\x83\x43\x83\x8b\x91\x53\x91\xcc\x82\xcc\x92\x75\x8a\xb7\x8b\x40\x94\x5c\x82\xcd"
    "\x8e\xc0\x91\x95\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";
// 画面更新オプションＯＮでの開ファイル全体の置換機能は実装されていません。\n
constexpr const char* kMsgDocumentReplaced =
    "'%s': %d \x8c\xc2\x8f\x8a\x82\xf0\x92\x75\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// '%s': %d 個所を置換しました。\n
constexpr const char* kMsgDocumentNoEdit =
    "'%s': \x82\xb1\x82\xcc\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x95\xd2\x8f\x57\x8b\xd6"
    "\x8e\x7e\x82\xc5\x82\xb7\x81\x42\n";  // '%s': このドキュメントは編集禁止です。\n
// Takes the count only and goes to the status text. The two document messages above take the name
// first, through Formatted.
constexpr const char* kMsgCountReplaced =
    "%d \x8c\xc2\x8f\x8a\x82\xf0\x92\x75\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";  // %d 個所を置換しました。
// Put on the replace-all button itself while ReplaceMatchByMatch runs, so the button that started
// the run also stops it. The old text is read beforehand and put back afterwards.
constexpr const char* kStopButtonText = "\x91\x53\x92\x75\x8a\xb7\x92\x86\x8e\x7e";  // 全置換中止
constexpr const char* kRunningCaption =
    "\x91\x53\x92\x75\x8a\xb7\x8e\xc0\x8d\x73\x92\x86...\x81\x79\x91\x53\x92\x75\x8a\xb7\x92\x86\x8e\x7e\x81\x7a"
    "\x83\x7b\x83\x5e\x83\x93\x82\xf0\x89\x9f\x82\xb7\x82\xc6\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e\x7e\x82\xb5"
    "\x82\xdc\x82\xb7\x81\x42";  // 全置換実行中...【全置換中止】ボタンを押すと処理を中止します。

// The options the buttons store as they start: width, regular expressions, whole words, escapes.
constexpr DWORD kButtonOptions =
    kFindOptionFoldWidth | kFindOptionRegex | kFindOptionWholeWord | kFindOptionReplaceEscapes;

// The dialog's own search object as g_pActiveFind for one operation, so that every search of it
// leaves its match and groups there.
class CActiveFindScope {
public:
    // The object is published as g_pActiveFind before any search of the operation runs, so the
    // scope must be opened ahead of the first IsSelectionMatch or SearchText whose groups are
    // needed.
    CActiveFindScope() : m_finder(std::make_unique<CZkFind>()) { g_pActiveFind = m_finder.get(); }
    // Sets the pointer to null and does not restore an earlier one, so two scopes must not
    // overlap: the end of the inner one would leave the outer without its search object.
    ~CActiveFindScope() { g_pActiveFind = nullptr; }
    CZkFind* get() const { return m_finder.get(); }

private:
    std::unique_ptr<CZkFind> m_finder;
};

// The buffer holds the name plus 256 bytes for the fixed text and the number, so a long path does
// not cut the message short. A format without %d, such as kMsgDocumentNoEdit, simply ignores the
// count.
std::string Formatted(const char* format, const std::string& name, int count) {
    std::vector<char> buffer(name.size() + 256);
    std::snprintf(buffer.data(), buffer.size(), format, name.c_str(), count);
    return buffer.data();
}

// A document that has no path yet is reported by its title instead.
std::string NameOf(CZukaDoc* doc) {
    if (!doc->GetPathName().empty()) return doc->GetPathName();
    std::string title;
    doc->GetPlainTitle(&title);
    return title;
}

// Widget titles take UTF-16, while the texts here are Shift_JIS bytes. The length comes from
// strlen, so the text must end in NUL.
QString QtTextOf(const char* sjis) {
    std::u16string units;
    zk::sjisToUtf16(sjis, std::strlen(sjis), units);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// One character on from pos (a double-byte character as a whole, never onto its second byte); from a
// line's end the start of the next line; none past the last line.
std::optional<TextPos> StepOneCharacter(const CLineList& lines, const TextPos& pos) {
    const std::string_view text = lines.GetLineText(pos.line);
    const int length = TextLength(text);
    // The end of a line is a position of its own. In a line "ab", offset 1 steps to 2, and only
    // from 2 does the step go to offset 0 of the next line.
    if (pos.offset < length) {
        const auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(pos.offset)]);
        // A lead byte that is the last byte of its line counts as one byte; a step of two would
        // put the offset past the line's length.
        return TextPos{pos.line, pos.offset + ((isDBCSLeadByte(c) && pos.offset + 1 < length) ? 2 : 1)};
    }
    // The replace loop takes the empty result as the end of the text and stops there.
    if (pos.line + 1 >= lines.GetLineCount()) return std::nullopt;
    return TextPos{pos.line + 1, 0};
}

// A box selection is a column block, not one run of text between two positions, so for the
// selection range it counts as no selection.
bool HasStreamSelection(const CZukaView* view) { return view->HasSelection() && !view->m_bBoxSelection; }

// The edits of replace refuse a view that may not be edited, with the view's own message.
bool MayEdit(CZukaView* view) {
    if (view->CanEdit()) return true;
    AfxMessageBox(kMsgNoEdit);
    return false;
}

}  // namespace

// The view is held as a plain pointer and may be null, which the handlers check.
// SearchOpenDocuments changes it to the view in which it finds a match.
CReplaceDlg::CReplaceDlg(CZukaView* view, CWnd* parent) : CDialog(g_replaceDialogTemplate, parent), m_view(view) {}

BOOL CReplaceDlg::OnInitDialog() {
    ZukaAppCore().m_state &= ~kAppStatePlainSearch;
    const DWORD options = ZukaAppCore().m_pOptions ? ZukaAppCore().m_pOptions->findOptions : 0;
    SelectCaseMode(static_cast<CComboBox*>(GetDlgItem(kCaseCombo)), m_caseMode);
    // Copied before the base class runs, so that the choice below depends on what the caller
    // passed in and not on anything the exchange with the controls does to the member.
    const std::string given = m_pattern;
    CDialog::OnInitDialog();
    const CHistoryList& finds = ZukaAppCore().m_settings.findHistory;
    const CHistoryList& replacements = ZukaAppCore().m_settings.replaceHistory;
    auto* patternCombo = static_cast<CComboBox*>(GetDlgItem(kReplacePattern));
    auto* replaceCombo = static_cast<CComboBox*>(GetDlgItem(kReplaceText));
    if (patternCombo)
        for (int i = 0; i < finds.GetCount(); ++i) patternCombo->AddString(finds.GetAt(i).c_str());
    if (replaceCombo)
        for (int i = 0; i < replacements.GetCount(); ++i) replaceCombo->AddString(replacements.GetAt(i).c_str());
    // A pattern given by the caller wins; otherwise the first entry of the find history is
    // offered, or an empty field when there is no history.
    if (!given.empty())
        SetDlgItemText(kReplacePattern, given.c_str());
    else
        SetDlgItemText(kReplacePattern, finds.GetCount() > 0 ? finds.GetAt(0).c_str() : "");
    // Brings the member in line with the field, which may now hold a history entry instead of the
    // given pattern.
    GetDlgItemText(kReplacePattern, m_pattern);
    // The replacement offers its history but starts as given.
    SetDlgItemText(kReplaceText, m_replacement.c_str());
    // Must follow the base class call, since it reads the check boxes and radio buttons that the
    // data exchange has just set.
    UpdateEnabling();
    if (CDlgCtrl* selection = GetDlgItem(kReplaceSelection))
        selection->EnableWindow(m_view && HasStreamSelection(m_view));
    // The font is a member because the combo boxes go on using it after this method returns.
    if ((options & kFindOptionPatternFont) && CreatePatternFont(m_patternFont)) {
        if (patternCombo) patternCombo->SetFont(&m_patternFont);
        if (replaceCombo) replaceCombo->SetFont(&m_patternFont);
    }
    if (patternCombo) GotoDlgCtrl(patternCombo);
    // FALSE tells the dialog code that the focus has been set here and must not be moved to the
    // default control.
    return FALSE;
}

// One list serves both directions: TakeControls reads the controls into the members with
// UpdateData(TRUE), and Search writes the members back with UpdateData(FALSE).
void CReplaceDlg::DoDataExchange(CDataExchange* dx) {
    DDX_CBIndex(dx, kCaseCombo, m_caseMode);
    DDX_CBString(dx, kReplacePattern, m_pattern);
    DDX_CBString(dx, kReplaceText, m_replacement);
    // The range is the index of the checked button in its group: 0 the whole file, 1 the
    // selection, 2 the open documents. The searches and ReplaceAll compare with these numbers, so
    // the order of the buttons in the template matters.
    DDX_Radio(dx, kReplaceWholeFile, m_range);
    DDX_Check(dx, kReplaceFoldWidth, m_foldWidth);
    DDX_Check(dx, kReplaceRegex, m_regex);
    DDX_Check(dx, kReplaceUpdateScreen, m_updateScreen);
    DDX_Check(dx, kReplaceFuzzy, m_fuzzy);
    DDX_Check(dx, kReplaceEscapes, m_escapes);
    DDX_Check(dx, kReplaceWholeWord, m_wholeWord);
}

// Asks the controls and not the members, because a click changes the members only at the next
// TakeControls. Regular expressions exclude the fuzzy search: with both boxes checked, the fuzzy
// box and its detail button are disabled, but the check mark stays.
void CReplaceDlg::UpdateEnabling() {
    const bool regex = IsDlgButtonChecked(kReplaceRegex) == BST_CHECKED;
    const bool fuzzy = IsDlgButtonChecked(kReplaceFuzzy) == BST_CHECKED;
    if (CDlgCtrl* box = GetDlgItem(kReplaceFuzzy)) box->EnableWindow(!regex);
    if (CDlgCtrl* detail = GetDlgItem(kReplaceDetail)) detail->EnableWindow(fuzzy && !regex);
    // Replacing one match has no selection range; ReplaceOne uses the selection itself as the
    // candidate match.
    if (CDlgCtrl* one = GetDlgItem(kReplaceOne))
        one->EnableWindow(GetCheckedRadioButton(kReplaceWholeFile, kReplaceOpenDocuments) != kReplaceSelection);
}

BOOL CReplaceDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kCaseCombo) {
        // A combo box with no entry chosen gives a negative index; the previous case mode is then
        // kept.
        if (code == CBN_SELCHANGE)
            if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kCaseCombo)); combo && combo->GetCurSel() >= 0)
                m_caseMode = combo->GetCurSel();
        return TRUE;
    }
    if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
    switch (id) {
        case kReplaceRegex:
        case kReplaceFuzzy:
        case kReplaceWholeFile:
        case kReplaceSelection:
        case kReplaceOpenDocuments: UpdateEnabling(); return TRUE;
        case kReplaceDetail: RunFuzzyDetailDialog(this, m_caseMode, m_foldWidth, m_fuzzyBits); return TRUE;
        case kReplaceSearchDown: Search(false); return TRUE;
        case kReplaceSearchUp: Search(true); return TRUE;
        case kReplaceOne: ReplaceOne(); return TRUE;
        case kReplaceAll: ReplaceAll(); return TRUE;
        // Undo and redo act on m_view, which after a search over the open documents is the view of
        // the last match and not necessarily the one the dialog was opened for.
        case kReplaceUndo:
            if (m_view) m_view->Undo();
            return TRUE;
        case kReplaceRedo:
            if (m_view) m_view->Redo();
            return TRUE;
        default: return CDialog::OnCommand(wParam, lParam);
    }
}

// Enter searches down. The base class is not called, since it would close the dialog.
void CReplaceDlg::OnOK() { Search(false); }

// Moves the controls into the members and the shared settings. The result is false when the
// exchange fails, the pattern is empty or there is no view; in the last two cases the case mode
// and options have already been stored.
bool CReplaceDlg::TakeControls() {
    if (!UpdateData(TRUE)) return false;
    if (m_caseMode < 0) m_caseMode = 0;
    ZukaAppCore().SetCaseMode(m_caseMode);
    if (CAppOptions* options = ZukaAppCore().m_pOptions) {
        DWORD bits = 0;
        if (m_foldWidth) bits |= kFindOptionFoldWidth;
        if (m_regex) bits |= kFindOptionRegex;
        if (m_wholeWord) bits |= kFindOptionWholeWord;
        if (m_escapes) bits |= kFindOptionReplaceEscapes;
        // Only the bits in kButtonOptions are replaced; the other find options keep their values.
        // An option added to the lines above must be added to that mask too, or unchecking its box
        // would never clear the bit.
        options->findOptions = (options->findOptions & ~kButtonOptions) | bits;
    }
    return !m_pattern.empty() && m_view;
}

// Without escapes the replacement is taken literally. With them it is expanded from the matched
// text and the finder's groups, so this must be called after the search for that match and before
// the next search overwrites the groups.
std::string CReplaceDlg::ReplacementFor(const std::string& matched, CZkFind* finder) {
    if (!m_escapes) return m_replacement;
    std::string out;
    ExpandReplacement(&out, m_replacement.c_str(), matched.c_str(), m_view, finder);
    return out;
}

void CReplaceDlg::AddToHistories() {
    ZukaAppCore().m_settings.findHistory.Add(m_pattern);
    ZukaAppCore().m_settings.replaceHistory.Add(m_replacement);
}

// ---- Searching ----

void CReplaceDlg::Search(bool backward) {
    if (!TakeControls()) return;
    const DWORD mode = WrapModeBit() | kSearchSubmatch;
    // Cleared first, so that after the search the flag speaks of this pattern alone.
    g_bPatternError = false;
    if (m_range == 2) {
        if (!SearchOpenDocuments(backward) && !g_bPatternError) AfxMessageBox(kMsgNotFound);
        return;
    }
    CZukaView* view = m_view;
    if (m_range == 1 && HasStreamSelection(view)) {
        // Within the selection: from its start (its end backward); a match found becomes the selection,
        // and what follows works on the whole file.
        const DisplayPos edge = backward ? DisplayPos{view->m_selEndLine, view->m_selEndOffset}
                                         : DisplayPos{view->m_selStartLine, view->m_selStartOffset};
        TextPos from = view->DisplayToLogical(edge);
        const int result = view->SearchText(m_pattern.c_str(), backward, kOriginGiven, mode, &from, nullptr, nullptr);
        if (result == kSearchFound) {
            // The match is now the selection, so another search with the selection range would
            // look no further than the match itself. The range is switched to the whole file and
            // the controls are made to show it.
            m_range = 0;
            UpdateData(FALSE);
            UpdateEnabling();
        }
        // Only a plain miss goes on to the search from the cursor below; a find or a bad pattern
        // ends here.
        if (result != kSearchNotFound) return;
    }
    const int result = view->SearchText(m_pattern.c_str(), backward, kOriginCursor, mode, nullptr, nullptr, nullptr);
    if (result == kSearchNotFound && !g_bPatternError) AfxMessageBox(kMsgNotFound);
}

// Searches the current view from its cursor, then the other views in turn, wrapping round the list
// until the first comes up again. With three views and a start at index 1, the order is 1, 2, 0
// downward and 1, 0, 2 upward.
bool CReplaceDlg::SearchOpenDocuments(bool backward) {
    std::vector<CZukaView*> views;
    ZukaAppCore().CollectViews(views);
    auto at = std::find(views.begin(), views.end(), m_view);
    // The current view must be in the list, since the round starts and ends at it. Inserting
    // invalidates the iterator, so it is set anew.
    if (at == views.end()) {
        views.insert(views.begin(), m_view);
        at = views.begin();
    }
    const int count = static_cast<int>(views.size());
    const int first = static_cast<int>(at - views.begin());
    int current = first;
    // No wrapping within a document: a search that wrapped would find an earlier match there again
    // and the next document would never get its turn.
    constexpr DWORD kMode = kSearchNeverWrap | kSearchSubmatch;
    bool wrapped = false;
    for (;;) {
        CZukaView* view = views[static_cast<std::size_t>(current)];
        const int result =
            view->SearchText(m_pattern.c_str(), backward, kOriginCursor, kMode, nullptr, nullptr, nullptr);
        if (result == kSearchBadPattern) return false;
        if (result != kSearchNotFound) {
            // Later searches, replacements and undo from the dialog now work on the view that has
            // the match, and its window is brought to the front.
            m_view = view;
            if (CChildFrame* frame = view->GetChildFrame(); frame && frame->GetMDIFrame())
                ::SendMessage(frame->GetMDIFrame()->m_hWndMDIClient, WM_MDIACTIVATE,
                              reinterpret_cast<WPARAM>(frame->m_hWnd), 0);
            return true;
        }
        current += backward ? -1 : 1;
        if (current >= count || current < 0) {
            current = backward ? count - 1 : 0;
            wrapped = true;
        }
        // Back at the start without a match. With a single view this holds after the first pass.
        if (wrapped && current == first) return false;
        // A document reached anew is searched whole: from its start, or backward from its end.
        CZukaView* next = views[static_cast<std::size_t>(current)];
        // The search starts at the cursor, so the cursor is really moved in each document reached,
        // and it stays moved even when nothing is found there.
        next->ClearSelection();
        if (backward) {
            // The maximum keeps the line number at 0 for a view that has no display lines.
            const int last = std::max(next->m_displayLineCount - 1, 0);
            next->m_cursor = DisplayPos{last, next->GetDisplayLineLengthNoEol(last)};
        } else {
            next->m_cursor = DisplayPos{0, 0};
        }
        next->m_cursorColumn = next->OffsetToColumn(next->m_cursor.line, next->m_cursor.offset);
        next->UpdateDesiredColumn();
    }
}

// ---- Replacing ----

void CReplaceDlg::ReplaceOne() {
    if (!TakeControls()) return;
    CZukaView* view = m_view;
    if (!MayEdit(view)) return;
    const DWORD mode = WrapModeBit() | kSearchSubmatch;
    CActiveFindScope finder;
    g_bPatternError = false;
    // When the selection already is a match, it is replaced as it stands. Otherwise the next match
    // is searched for and selected, and the same click goes on to replace it.
    if (!view->IsSelectionMatch(m_pattern.c_str(), finder.get())) {
        if (g_bPatternError) return;
        const int result = view->SearchText(m_pattern.c_str(), false, kOriginCursor, mode, nullptr, nullptr, nullptr);
        if (result != kSearchFound) {
            if (result == kSearchNotFound && !g_bPatternError) AfxMessageBox(kMsgNotFound);
            return;
        }
    }
    const DisplayPos start{view->m_selStartLine, view->m_selStartOffset};
    const DisplayPos end{view->m_selEndLine, view->m_selEndOffset};
    std::string matched;
    view->GetSelectedText(matched);
    // Expanded before the text changes and before the search below, while the finder still holds
    // the groups of this match.
    const std::string text = ReplacementFor(matched, finder.get());
    view->ReplaceText(text.data(), static_cast<int>(text.size()), start, end, 1, 0, 0);
    view->SetModified(true);
    // Goes on from where the replacement left the cursor, so that the next match is selected for
    // another click. Finding none is not reported, as the replacement itself has been done.
    TextPos from = view->DisplayToLogical(view->m_cursor);
    view->SearchText(m_pattern.c_str(), false, kOriginGiven, mode, &from, nullptr, nullptr);
    if (!g_bPatternError) AddToHistories();
}

void CReplaceDlg::ReplaceAll() {
    // The result is kept and not acted on at once, so that a document still being read is reported
    // even when the pattern is empty.
    const bool ready = TakeControls();
    CZukaView* view = m_view;
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc) return;
    if (doc->GetDelayState() != kDelayNone) {
        AfxMessageBox(kMsgDelayedRead);
        return;
    }
    if (!ready) return;
    CWaitCursor wait;
    const DWORD mode =
        m_updateScreen ? (kSearchNeverWrap | kSearchSubmatch) : (kSearchNeverWrap | kSearchNoScroll | kSearchSubmatch);
    constexpr DWORD kEveryMatch = 0x10;

    if (m_range == 2) {
        if (m_updateScreen) {
            AfxMessageBox(kMsgNoScreenUpdateOverAll);
            return;
        }
        const DWORD flags = ZukaAppCore().GetFindFlags(mode, m_pattern.c_str());
        std::vector<CZukaView*> views;
        ZukaAppCore().CollectViews(views);
        for (CZukaView* each : views) {
            CZukaDoc* eachDoc = each->GetDocument();
            // The Output window is the program's report, no document of the user's.
            if (!eachDoc || each->IsOutputView()) continue;
            // A document that may not be edited gets a line in the Output window and the run goes
            // on with the others; for a single document the message box of MayEdit ends the
            // operation.
            if (!each->CanEdit()) {
                ZukaAppCore().AppendOutput(Formatted(kMsgDocumentNoEdit, NameOf(eachDoc), 0));
                continue;
            }
            TextPos start{0, 0}, end{eachDoc->m_lines.GetLineCount(), 0};
            const int n =
                each->FastSubstitute(&start, &end, m_pattern.c_str(), m_replacement.c_str(), flags, kEveryMatch, false);
            if (g_bPatternError) return;  // the engine reported it; every document would fail alike
            if (n <= 0) continue;
            AddToHistories();
            each->SetModified(true);
            ZukaAppCore().AppendOutput(Formatted(kMsgDocumentReplaced, NameOf(eachDoc), n));
        }
        return;
    }
    if (!MayEdit(view)) return;

    const CLineList& lines = doc->m_lines;
    TextPos start{0, 0}, end{lines.GetLineCount(), 0};
    if (m_range == 0) {
        if (end.line > 0 && lines.GetLineText(end.line - 1).empty()) end.line -= 1;
    } else {
        if (!HasStreamSelection(view)) return;
        start = view->DisplayToLogical(DisplayPos{view->m_selStartLine, view->m_selStartOffset});
        end = view->DisplayToLogical(DisplayPos{view->m_selEndLine, view->m_selEndOffset});
    }

    int count = 0;
    if (!m_updateScreen && start.offset == 0 && end.offset == 0) {
        // Whole lines: the substitute engine, which reports its own count and time.
        const DWORD flags = ZukaAppCore().GetFindFlags(mode, m_pattern.c_str());
        count = view->FastSubstitute(&start, &end, m_pattern.c_str(), m_replacement.c_str(), flags, kEveryMatch, false);
        if (count > 0) {
            AddToHistories();
            view->SetModified(true);
        } else if (g_bPatternError) {
            // The pattern is set up once more on a separate object just to get its error text; the
            // general message stands in when there is none.
            CZkFind probe;
            probe.setup(m_pattern.c_str(), static_cast<int>(flags));
            AfxMessageBox(probe.m_errorMessage.empty() ? kMsgBadPattern : probe.m_errorMessage.c_str());
        }
        return;
    }

    count = ReplaceMatchByMatch(start, end, mode);
    // The start still holds, because the replacements all lie at or after it; the end was moved
    // along by ReplaceMatchByMatch. Both are converted only now, since the display lines may have
    // changed.
    if (m_range == 1) {
        // The selection covers the same text as before, now replaced.
        const DisplayPos a = view->LogicalToDisplay(start), b = view->LogicalToDisplay(end);
        view->SelectRange(&a, &b, false);
    }
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    char report[96];
    std::snprintf(report, sizeof report, kMsgCountReplaced, count);
    ViewServices().SetStatusText(report);
    if (count > 0) {
        AddToHistories();
        view->SetModified(true);
    }
}

// Replaces the matches that begin before the end of the range and returns their number. Each
// search starts from where the last replacement left off, so inserted text is not searched again,
// and the end is moved to keep marking the same place in the changed text.
int CReplaceDlg::ReplaceMatchByMatch(TextPos start, TextPos& end, DWORD mode) {
    CZukaView* view = m_view;
    CZukaDoc* doc = view->GetDocument();
    CLineList& lines = doc->m_lines;
    CActiveFindScope finder;
    g_bPatternError = false;
    TextPos matchStart, matchEnd;
    int result = view->SearchText(m_pattern.c_str(), false, kOriginGiven, mode, &start, &matchStart, &matchEnd);
    // Checked before the undo group is opened and the button and title are changed, so this return
    // has nothing to put back. Only the start of a match is tested; a match may reach past the end
    // of the range.
    if (result != kSearchFound || g_bPatternError || !(matchStart < end)) return 0;

    view->ClearSelection();
    CUndoManager& undo = doc->m_undo;
    // A group that is already open is joined and left for its owner to close. Otherwise one is
    // opened here, so that the whole run is undone as a unit.
    const bool ownGroup = undo.GetOpenGroup() == nullptr;
    if (ownGroup) undo.BeginUndoGroup(0);
    CDlgCtrl* stopButton = GetDlgItem(kReplaceAll);
    const std::string buttonText = stopButton ? stopButton->GetWindowText() : std::string();
    QWidget* window = GetWidget();
    const QString caption = window ? window->windowTitle() : QString();
    if (stopButton) stopButton->SetWindowText(kStopButtonText);
    if (window) window->setWindowTitle(QtTextOf(kRunningCaption));
    const HWND stopWindow = stopButton ? stopButton->GetSafeHwnd() : nullptr;

    int count = 0;
    {
        // Nothing is dispatched while the loop runs; the only input it looks at is a press on the button.
        CInputHold hold;
        const bool anchored = g_searchCaretAnchored || g_searchDollarAnchored;
        // Line -1 equals no real position, so the first match is never taken for a place just
        // replaced.
        TextPos lastEnd{-1, 0};  // where the last replacement ended
        std::string matched;
        for (;;) {
            MSG msg;
            // Looked at once per pass, between replacements. Stopping breaks out of the loop and
            // does not return, so the title, button and undo group are still restored, and the
            // replacements made so far stay and are counted.
            if (stopWindow && CInputHold::Peek(&msg, stopWindow, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) break;
            const bool empty = matchStart == matchEnd;
            TextPos next = matchEnd;
            int line = matchStart.line;
            // Take the pattern x* on "xb", replaced by "-". The x becomes "-" and the cursor
            // stands at offset 1, where x* matches again with nothing. That match equals lastEnd
            // and is skipped, so "b" does not get a second "-" in front of it.
            if (empty && matchStart == lastEnd) {
                // An empty match right after a replacement is the place just replaced: passed over.
                const auto on = StepOneCharacter(lines, matchStart);
                if (!on) break;
                next = *on;
            } else {
                view->GetLogicalRangeText(matchStart, matchEnd, matched);
                const std::string text = ReplacementFor(matched, finder.get());
                // Replacing nothing by nothing would add to the count and the undo group without
                // changing the text.
                if (empty && text.empty()) {
                    // Nothing to change here: one character on.
                    const auto on = StepOneCharacter(lines, matchStart);
                    if (!on) break;
                    next = *on;
                } else {
                    const int linesBefore = lines.GetLineCount();
                    view->ClearSelection();
                    view->ReplaceLogicalText(text.data(), static_cast<int>(text.size()), matchStart, matchEnd,
                                             m_updateScreen ? 1 : 0, 0, 0);
                    if (m_updateScreen && view->m_hWnd) ::UpdateWindow(view->m_hWnd);
                    ++count;
                    // Taken as the end of the inserted text; the new range end, lastEnd and the
                    // next search are all derived from it.
                    const TextPos cursor = view->DisplayToLogical(view->m_cursor);
                    // The end of the range moves with the text before it.
                    if (!(end < matchEnd)) {
                        // On the end's own line the offset shifts too. With the end at offset 10
                        // and the match at 2 to 4 replaced by five bytes, the cursor is at 7 and
                        // the end becomes 7 + 10 - 4 = 13. If the match ends on an earlier line,
                        // only the line number moves, by the lines gained or lost.
                        if (matchEnd.line == end.line)
                            end = TextPos{cursor.line, cursor.offset + end.offset - matchEnd.offset};
                        else
                            end.line += lines.GetLineCount() - linesBefore;
                    } else {
                        // The match reached past the end, so the range now closes with the
                        // inserted text; the test of next against end then finishes the loop.
                        end = cursor;
                    }
                    lastEnd = cursor;
                    next = cursor;
                    // The replacement may contain line breaks, so the step to the next line for
                    // anchored patterns has to count from the line where it ends.
                    line = cursor.line;
                    if (empty) {
                        // After an empty match the next search starts one character further on.
                        const auto on = StepOneCharacter(lines, cursor);
                        if (!on) break;
                        next = *on;
                    }
                }
            }
            // Without this, ^a replaced by nothing would eat through a line "aa": after the first
            // removal the second a stands at the start of the line and would match again.
            if (anchored) {
                // ^ and $ match once per line.
                if (line + 1 >= lines.GetLineCount()) break;
                next = TextPos{line + 1, 0};
            }
            if (!(next < end)) break;
            result = view->SearchText(m_pattern.c_str(), false, kOriginGiven, mode, &next, &matchStart, &matchEnd);
            if (result != kSearchFound || g_bPatternError || !(matchStart < end)) break;
        }
    }

    if (window) window->setWindowTitle(caption);
    if (stopButton) stopButton->SetWindowText(buttonText.c_str());
    if (ownGroup) undo.EndUndoGroup();
    // Without screen updates the view was not kept in step during the loop, and the text may now
    // have fewer lines than the position it was scrolled to.
    if (!m_updateScreen) view->ClampTopLine();
    return count;
}
