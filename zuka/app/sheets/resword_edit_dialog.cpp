// The reserved-word editor and the reserved-word editing command (33095).
#include "zuka/app/sheets/resword_edit_dialog.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QWidget>

#include <algorithm>
#include <cerrno>

#include "platform/base/hooks.h"
#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/scrolling/scroll.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/browse_folder.h"
#include "zuka/app/sheets/settings_save_dialog.h"
#include "zuka/settings/settings_io.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"

namespace {

// Edits named sets of reserved words on a copy, and hands the result to the options only when the
// dialog ends with IDOK. m_words holds the words of the chosen set, blanks included, and a fixed
// group of row edits shows the part that begins at m_top. Typing goes from a row into m_words at
// once; StoreWords carries m_words into the set, so it must run before m_current moves to another
// one. Scrolling, sorting and loading a file refill the rows from the array. EditReservedWordSets
// makes the copies, saves the options and has the frames redrawn.
constexpr const char* kDuplicateSetName =
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x5a\x83\x62\x83\x67\x96\xbc\x82\xcd\x8a\xf9\x82\xc9\x93\x6f"
    "\x98\x5e\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42" /* 指定されたセット名は既に登録されています。 */;
constexpr const char* kAskDeleteSet =
    "\x82\xd9\x82\xf1\x82\xc6\x82\xc9\x8d\xed\x8f\x9c\x82\xb7\x82\xe9\x82\xcc\x81\x48" /* ほんとに削除するの？ */;
constexpr const char* kSaveRswTitle =
    "\x97\x5c\x96\xf1\x8c\xea\x88\xea\x97\x97\x82\xf0\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x95\xdb\x91\xb6"
    /* 予約語一覧をファイルに保存 */;
constexpr const char* kLoadRswTitle =
    "\x97\x5c\x96\xf1\x8c\xea\x88\xea\x97\x97\x82\xf0\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xa9\x82\xe7\x93\xc7"
    "\x8d\x9e\x82\xdd" /* 予約語一覧をファイルから読込み */;
constexpr const char* kRswFilter = "\x97\x5c\x96\xf1\x8c\xea\x88\xea\x97\x97(*.rsw)|*.rsw||" /* 予約語一覧(*.rsw)|*.rsw|| */;

constexpr int kRowStep = 4;  // entries one scroll unit moves

// Decides which lines of a word file count as words. The parameter is unsigned so that Shift-JIS
// lead bytes, which start at 0x81, compare as large values and not as negative ones.
bool IsWordStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '#' || c == '\\' || c >= 0x81;
}

}  // namespace

// Makes a new set object for each name, so later edits to one map do not reach the other. The
// destination is emptied first, so the two arguments must be different maps.
void CopyResWordSetMap(CResWordSetMap& destination, const CResWordSetMap& source) {
    FreeMapObjects(destination);
    for (const auto& [name, set] : source.Sets()) {
        auto copy = std::make_unique<CResWordSet>();
        copy->CopyWords(*set);
        destination.SetAt(name, std::move(copy));
    }
}

// The set "C" with the words "int", "" and "for" becomes a line "//  C", an empty line, "int" and
// "for". ParseRswText passes over the heading, because '/' starts no word.
std::string FormatRswText(const std::string& setName, const std::vector<std::string>& words) {
    std::string text;
    if (!setName.empty()) text.append("//  ").append(setName).append("\r\n\r\n");
    for (const std::string& word : words)
        if (!word.empty()) text.append(word).append("\r\n");
    return text;
}

std::vector<std::string> ParseRswText(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // For a last line without '\n' this puts pos beyond the text, which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The test for an empty line must come first, since line[0] is read after it.
        if (line.empty() || line == "<ignore case>" || !IsWordStart(static_cast<unsigned char>(line[0]))) continue;
        words.emplace_back(line);
    }
    return words;
}

// Blank entries go to the end and the length stays the same: "for", "", "#if" becomes "#if",
// "for", "".
void SortResWords(std::vector<std::string>& words) {
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        if (a.empty() || b.empty()) return !a.empty() && b.empty();
        return a < b;  // char_traits compares bytes unsigned: the Shift-JIS byte order
    });
}

// ---- The dialog --------------------------------------------------------------------------------------

CResWordEditDlg::CResWordEditDlg(CWnd* parent) : CDialog(g_resWordEditDialogTemplate, parent) {}

CResWordEditDlg::~CResWordEditDlg() = default;

CComboBox* CResWordEditDlg::Combo() const { return static_cast<CComboBox*>(GetDlgItem(kRwSetCombo)); }

// An empty result means that no set is selected; UpdateEnabled and OnSetChange rely on this.
std::string CResWordEditDlg::SelectedName() const {
    std::string name;
    CComboBox* combo = Combo();
    if (combo && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), name);
    return name;
}

BOOL CResWordEditDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Comes before ResetArray and LoadWords, which pass the array's length to the bar.
    PlaceScrollBar();
    SetDlgItemText(kRwFolderEdit, m_rwxDirectory.c_str());
    ResetArray(kRwMinEntries);
    CComboBox* combo = Combo();
    for (const auto& [name, set] : m_setMap.Sets()) combo->AddString(name.c_str());
    std::string shown = m_setName;
    // Only an empty name falls back to the first set. A name the map lacks leaves m_current null,
    // with blank, disabled rows.
    if (shown.empty() && !m_setMap.IsEmpty()) shown = m_setMap.Sets().begin()->first;
    if (CResWordSet* set = m_setMap.Lookup(shown)) {
        m_current = set;
        m_currentName = shown;
        // The position is looked up by name, as the combo box need not keep the map's order.
        combo->SetCurSel(combo->FindStringExact(-1, shown.c_str()));
    }
    LoadWords();
    UpdateEnabled();
    return TRUE;
}

// The rows and the bar side by side: the template's rows stack one under another, so the 32 row edits
// move into a grid whose second column is the bar, in the place of the first row.
void CResWordEditDlg::PlaceScrollBar() {
    m_scrollBar = std::make_unique<CScrollBar>();
    if (!m_scrollBar->Create(SBS_VERT | WS_VISIBLE, RECT{0, 0, 16, 100}, this, kRwScrollBar)) return;
    QWidget* first = GetDlgItem(kRwFirstRow)->GetWidget();
    QWidget* content = first ? first->parentWidget() : nullptr;
    auto* outer = content ? qobject_cast<QBoxLayout*>(content->layout()) : nullptr;
    if (!outer) return;
    int at = -1;
    // Finds the layout item that holds the first row edit; the grid is inserted at that index.
    for (int i = 0; i < outer->count() && at < 0; ++i)
        if (QLayout* row = outer->itemAt(i)->layout(); row && row->indexOf(first) >= 0) at = i;
    if (at < 0) return;
    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    for (int i = 0; i < kRwRowCount; ++i) {
        QWidget* row = GetDlgItem(kRwFirstRow + i)->GetWidget();
        // A widget must belong to one layout only, so each edit leaves its old row before it joins
        // the grid.
        for (int j = 0; j < outer->count(); ++j)
            if (QLayout* l = outer->itemAt(j)->layout(); l && l->indexOf(row) >= 0) l->removeWidget(row);
        grid->addWidget(row, i, 0);
    }
    QWidget* bar = m_scrollBar->GetWidget();
    bar->setParent(content);
    bar->setFixedWidth(18);
    grid->addWidget(bar, 0, 1, kRwRowCount, 1);
    outer->insertLayout(at, grid);
    // Qt hides a widget when its parent is set, so the bar has to be shown again.
    bar->show();
}

// Leaves the row edits untouched; a caller follows up with ShowRows, directly or through
// LoadWords.
void CResWordEditDlg::ResetArray(std::size_t size) {
    m_words.assign(size, std::string());
    m_top = 0;
    UpdateScrollBar();
}

void CResWordEditDlg::LoadWords() {
    const std::vector<std::string> none;
    const std::vector<std::string>& words = m_current ? m_current->Words() : none;
    // Beyond the minimum, the length is rounded up to whole pages of rows. With 32 rows, 1001
    // words would take (1001 + 31) / 32 × 32 = 1024 entries.
    const std::size_t size =
        words.size() <= kRwMinEntries ? kRwMinEntries : (words.size() + kRwRowCount - 1) / kRwRowCount * kRwRowCount;
    ResetArray(size);
    std::copy(words.begin(), words.end(), m_words.begin());
    ShowRows();
}

// Sorts m_words itself without refreshing the rows, so each caller goes on to load other words or
// close the dialog. Blanks are dropped from the set but stay in the array.
void CResWordEditDlg::StoreWords() {
    if (!m_current) return;
    SortResWords(m_words);
    std::vector<std::string> words;
    for (const std::string& word : m_words)
        if (!word.empty()) words.push_back(word);
    m_current->SetWords(std::move(words));
}

void CResWordEditDlg::ShowRows() {
    // Setting a row's text raises EN_CHANGE and so OnRowChange, which stores the same text again.
    // The flag keeps that from lengthening the array when the last row is filled.
    m_filling = true;
    // Needs m_top + kRwRowCount to be no more than the length of m_words.
    for (int i = 0; i < kRwRowCount; ++i)
        SetDlgItemText(kRwFirstRow + i, m_words[static_cast<std::size_t>(m_top + i)].c_str());
    m_filling = false;
}

void CResWordEditDlg::UpdateScrollBar() {
    if (!m_scrollBar || !m_scrollBar->GetSafeHwnd()) return;
    // The bar counts in units of four entries, and a page of 8 units is the 32 rows. For 128
    // entries the maximum is 127 / 4 = 31, so the last position is 31 - 8 + 1 = 24, which is entry
    // 96 = 128 - 32.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0,
                    (static_cast<int>(m_words.size()) - 1) / kRowStep, 8, m_top / kRowStep, 0};
    m_scrollBar->SetScrollInfo(&info);
}

void CResWordEditDlg::UpdateEnabled() {
    const BOOL on = !SelectedName().empty();
    for (int i = 0; i < kRwRowCount; ++i) GetDlgItem(kRwFirstRow + i)->EnableWindow(on);
    for (int id : {kRwDeleteSet, kRwLoadFile, kRwSaveFile, kRwSort}) GetDlgItem(id)->EnableWindow(on);
}

void CResWordEditDlg::OnRowChange(int row) {
    std::string text;
    GetDlgItemText(kRwFirstRow + row, text);
    m_words[static_cast<std::size_t>(m_top + row)] = text;
    const int lastTop = static_cast<int>(m_words.size()) - kRwRowCount;
    // Typing in the very last entry adds another page to scroll to. With 128 entries and m_top 96,
    // row 31 is entry 127 and the array grows to 160; m_top is then no longer the last top, so
    // further typing there adds nothing.
    if (!m_filling && row == kRwRowCount - 1 && m_top == lastTop) {
        m_words.resize(m_words.size() + kRwRowCount);
        UpdateScrollBar();
    }
}

void CResWordEditDlg::OnScroll(UINT code, int position) {
    const int lastTop = static_cast<int>(m_words.size()) - kRwRowCount;
    int top = m_top;
    switch (code) {
    case SB_LINEUP: top = std::max(0, m_top - kRowStep); break;
    // Stays within the array only while its length is a multiple of kRowStep; any new way of
    // resizing must keep to that.
    case SB_LINEDOWN: if (m_top < lastTop) top = m_top + kRowStep; break;
    case SB_PAGEUP: top = std::max(0, m_top - kRwRowCount); break;
    case SB_PAGEDOWN: top = std::min(m_top + kRwRowCount, lastTop); break;
    // A position past the last page (a bar not told the page) would show rows beyond the array.
    case SB_THUMBPOSITION: top = std::clamp(position * kRowStep, 0, lastTop); break;
    // Other codes, SB_THUMBTRACK among them, leave the rows alone, so a drag takes effect when the
    // thumb is released.
    default: return;
    }
    m_top = top;
    if (m_scrollBar && m_scrollBar->GetSafeHwnd()) m_scrollBar->SetScrollPos(m_top / kRowStep);
    ShowRows();
}

LRESULT CResWordEditDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL) {
        OnScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CResWordEditDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Every notification from a row ends here, whether or not it is a change, and does not reach
    // the base class.
    if (id >= kRwFirstRow && id < kRwFirstRow + kRwRowCount) {
        if (code == EN_CHANGE) OnRowChange(id - kRwFirstRow);
        return TRUE;
    }
    if (id == kRwSetCombo) {
        if (code == CBN_SELCHANGE) OnSetChange();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case kRwNewSet: OnNewSet(); return TRUE;
        case kRwDeleteSet: OnDeleteSet(); return TRUE;
        case kRwSort: OnSort(); return TRUE;
        case kRwSaveFile: OnSaveFile(); return TRUE;
        case kRwLoadFile: OnLoadFile(); return TRUE;
        case kRwFolderBrowse: OnBrowseFolder(); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CResWordEditDlg::OnSetChange() {
    // The combo box already shows the new choice, but m_current still points to the set being
    // left, which is the one that must receive the words.
    StoreWords();
    m_currentName = SelectedName();
    m_current = m_currentName.empty() ? nullptr : m_setMap.Lookup(m_currentName);
    // Without a set the disabled rows show nothing rather than the words of the set left.
    LoadWords();
    UpdateEnabled();
}

void CResWordEditDlg::OnNewSet() {
    CNewSetNameDlg dialog(this);
    if (dialog.DoModal() != IDOK || dialog.m_name.empty()) return;
    if (m_setMap.Lookup(dialog.m_name)) {
        AfxMessageBox(kDuplicateSetName);
        return;
    }
    // A set whose name has no file, or holds the ',' that separates the stored names, would be lost at
    // the next start.
    std::string fileName;
    if (!SetNameToFileName(dialog.m_name, fileName) || dialog.m_name.find(',') != std::string::npos) {
        ReportBadSetName(dialog.m_name);
        return;
    }
    // Done only after all the checks, and before m_current changes, so a refused name leaves the
    // current set as it was.
    StoreWords();
    m_setMap.SetAt(dialog.m_name, std::make_unique<CResWordSet>());
    m_current = m_setMap.Lookup(dialog.m_name);
    m_currentName = dialog.m_name;
    // A new set has no words, so blank entries are enough.
    ResetArray(kRwMinEntries);
    ShowRows();
    CComboBox* combo = Combo();
    // SetCurSel sends no CBN_SELCHANGE, which is why the members and rows were set by hand above.
    combo->SetCurSel(combo->AddString(dialog.m_name.c_str()));
    UpdateEnabled();
}

void CResWordEditDlg::OnDeleteSet() {
    const std::string name = SelectedName();
    if (name.empty()) return;
    if (AfxMessageBox(kAskDeleteSet, MB_YESNOCANCEL) != IDYES) return;
    // Cleared before the set is removed: OnSetChange below calls StoreWords, which would otherwise
    // write to the removed set.
    m_current = nullptr;
    m_setMap.RemoveKey(name);
    CComboBox* combo = Combo();
    if (const int index = combo->FindStringExact(-1, name.c_str()); index >= 0) combo->DeleteString(static_cast<UINT>(index));
    // With no sets left nothing gets selected, and OnSetChange then blanks and disables the rows.
    combo->SetCurSel(0);
    OnSetChange();
}

// Sorts the whole array, not just the visible rows, and keeps the scroll position. The set itself
// changes at the next StoreWords.
void CResWordEditDlg::OnSort() {
    SortResWords(m_words);
    ShowRows();
}

void CResWordEditDlg::OnSaveFile() {
    CFileDialog dialog(FALSE, "rsw", "*.rsw", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kRswFilter, this);
    dialog.m_ofn.lpstrTitle = kSaveRswTitle;
    // The program's folder to start in, as the sets' lists beside the program are.
    dialog.m_ofn.lpstrInitialDir = theApp.m_programDir.empty() ? nullptr : theApp.m_programDir.c_str();
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    // Writes the array as it stands, including edits not yet stored in the set and in their
    // present order.
    if (!WriteWholeFile(path, FormatRswText(m_currentName, m_words))) ReportCantWrite(path, errno);
}

void CResWordEditDlg::OnLoadFile() {
    CFileDialog dialog(TRUE, "rsw", "*.rsw", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kRswFilter, this);
    dialog.m_ofn.lpstrTitle = kLoadRswTitle;
    dialog.m_ofn.lpstrInitialDir = theApp.m_programDir.empty() ? nullptr : theApp.m_programDir.c_str();
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    std::string text;
    if (!ReadWholeFile(path, text)) {
        ReportCantOpen(path);
        return;
    }
    const std::vector<std::string> words = ParseRswText(text);
    std::size_t n = 0;
    for (const std::string& word : words) {
        // Grows by whole pages, which keeps the length a multiple of the row count if it was one
        // before.
        if (n == m_words.size()) m_words.resize(m_words.size() + kRwRowCount);
        m_words[n++] = word;
    }
    // Blanks what remains of the earlier words. If 40 entries were in use and the file has 10
    // words, entries 10 to 39 are cleared here.
    std::fill(m_words.begin() + static_cast<std::ptrdiff_t>(n), m_words.end(), std::string());
    m_top = 0;
    UpdateScrollBar();
    ShowRows();
}

void CResWordEditDlg::OnBrowseFolder() {
    // Takes over a typed folder first, so browsing starts from it.
    GetDlgItemText(kRwFolderEdit, m_rwxDirectory);
    std::string folder = m_rwxDirectory;
    if (!BrowseForFolder(this, folder, nullptr)) return;
    m_rwxDirectory = folder;
    SetDlgItemText(kRwFolderEdit, m_rwxDirectory.c_str());
}

void CResWordEditDlg::OnOK() {
    // The latest edits to the current set exist only in m_words until this call.
    StoreWords();
    GetDlgItemText(kRwFolderEdit, m_rwxDirectory);
    m_setName = m_currentName;
    EndDialog(IDOK);
}

// ---- The command -------------------------------------------------------------------------------------

void CZukaApp::OnEditReservedWords() {
    // The type's first set name wins and the second is the fallback. With neither, the name stays
    // empty and the dialog opens on the first set.
    std::string name;
    if (CZukaView* view = ActiveZukaView(); view && view->m_pTypeProp) {
        const CTypeProp& type = *view->m_pTypeProp;
        name = !type.rwSetName.empty() ? type.rwSetName : type.rwSetName2;
    }
    EditReservedWordSets(name);
}

void CZukaApp::EditReservedWordSets(const std::string& setName) {
    CResWordEditDlg dialog(m_pMainWnd);
    dialog.m_setName = setName;
    dialog.m_rwxDirectory = m_pOptions->rwxDirectory;
    // Before the first save the folder is the default one, which the user sees and may change.
    if (dialog.m_rwxDirectory.empty()) CAppOptions::DefaultRwxDirectory(dialog.m_rwxDirectory);
    CopyResWordSetMap(dialog.m_setMap, m_pOptions->resWordSets);
    if (dialog.DoModal() == IDOK) {
        // Replaces the options' sets with new objects, so a CResWordSet pointer obtained earlier
        // must not be used afterwards. It precedes SaveSettings so that the new words are the ones
        // saved.
        CopyResWordSetMap(m_pOptions->resWordSets, dialog.m_setMap);
        m_pOptions->rwxDirectory = dialog.m_rwxDirectory;
        m_settings.SaveSettings();
        m_settingArray.NotifyChanged();
        RedrawOtherFramesAll(nullptr);
    }
    FreeMapObjects(dialog.m_setMap);
}
