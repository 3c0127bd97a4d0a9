// The grep dialog and its entry points, and the file-type list editor.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/dialogs/ownerdraw.h"
#include "zkfind/zkfind.h"
#include "zuka/shell/app_core.h"
#include "zuka/search/fuzzy_dialog.h"
#include "zuka/search/grep.h"
#include "zuka/search/grep_dialog.h"
#include "zuka/search/output.h"
#include "zuka/search/search.h"
#include "zuka/view/pane/view_commands.h"
#include "zuka/view/view.h"

// Runs the grep dialog from its opening values to the start of a search, and converts the
// file-type list for its editor. RunGrepDialog loads a CGrepDlg from the stored options and
// histories, shows it, and after OK writes the choices back, compiles the pattern and calls
// RunGrep. This table pairs check boxes with option bits and serves both directions, so a box
// added here is loaded and stored alike. Inside the dialog the directory text, the folder list and
// the drive combo show one path, and the handlers move them together when an entry is chosen.
const GrepFlagRow kGrepFlagRows[8] = {
    {&CGrepDlg::foldWidth, kFindOptionFoldWidth},     {&CGrepDlg::recurse, kFindOptionRecurse},
    {&CGrepDlg::regex, kFindOptionRegex},             {&CGrepDlg::wholeWord, kFindOptionWholeWord},
    {&CGrepDlg::fuzzy, kFindOptionFuzzy},             {&CGrepDlg::groupByFile, kFindOptionGroupByFile},
    {&CGrepDlg::hideErrors, kFindOptionHideErrors},   {&CGrepDlg::openFiles, kFindOptionOpenFiles},
};

namespace {

// The default choices of the file-type combo.
constexpr const char* kDefaultExtList = "*.cpp;*.c;*.h,*.txt,*.htm,*.h;*.inl,*.java,*.zks,*.*";
// The fuzzy bits that are not search flags of the grep.
constexpr DWORD kFuzzyNotFlags = 0x2 | 0x4;
// The rows of the folder and drive lists: their 16-pixel pictures and a line of text.
constexpr int kGrepListItemHeight = 20;

}  // namespace

// Turns a stored character code into the position of its radio button by searching
// kGrepCodeOfRadio, since the buttons need not stand in the order of the codes. An unknown code
// selects the first button. RunGrepDialog maps back by indexing the same table.
int GrepRadioOfCode(BYTE code) {
    for (int i = 0; i < 6; ++i)
        if (kGrepCodeOfRadio[i] == code) return i;
    return 0;
}

int ComposeGrepFlags(const CGrepDlg& dlg, bool ignoreCase) {
    int flags = 0;
    // Two bits of the fuzzy word must not reach the search flags: a word of 0x16 adds only 0x10.
    // With the fuzzy box off the word adds nothing, though the dialog still keeps it.
    if (dlg.fuzzy) flags |= static_cast<int>(dlg.fuzzyBits & ~kFuzzyNotFlags);
    if (dlg.regex) flags |= FIND_REGEX;
    if (dlg.wholeWord) flags |= FIND_WORD_START | FIND_WORD_END;
    if (ignoreCase) flags |= FIND_IGNORE_CASE;
    if (dlg.foldWidth) flags |= FIND_FOLD_WIDTH;
    return flags;
}

// ---- The dialog -------------------------------------------------------------------------------------

CGrepDlg::CGrepDlg(CWnd* parent) : CDialog(kGrepDialogTemplate, parent) {}

// Fills the controls in dependent steps: the path is trimmed, the lists are attached and filled,
// the combos get their entries, and only then are the members written to the controls. The case
// mode comes from the stored options here, so a value set by the caller beforehand is replaced.
BOOL CGrepDlg::OnInitDialog() {
    const CAppOptions* options = ZukaAppCore().m_pOptions;
    const DWORD find = options ? options->findOptions : 0;
    // A trailing "/" goes, but the root's.
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    CDialog::OnInitDialog();
    caseMode = CaseModeOf(find);
    SelectCaseMode(static_cast<CComboBox*>(GetDlgItem(kGrepCaseCombo)), caseMode);
    // Both lists paint their entries themselves: a picture by the entry's kind before its name.
    folderList.SubclassDlgItem(kGrepFolderList, this);
    SetOwnerDrawItems(&folderList, kGrepListItemHeight);
    folderList.Fill(directory);
    driveCombo.SubclassDlgItem(kGrepDriveCombo, this);
    SetOwnerDrawItems(&driveCombo, kGrepListItemHeight);
    driveCombo.Fill(directory);

    if (find & kFindOptionShareHistory) {
        // With a shared history the list in memory is dropped and loaded anew, so the combo shows
        // what is stored now.
        ZukaAppCore().m_settings.findHistory.RemoveAll();
        ZukaAppCore().m_settings.LoadFindHistory();
    }
    const CHistoryList& history = ZukaAppCore().m_settings.findHistory;
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kGrepPattern))) {
        for (int i = 0; i < history.GetCount(); ++i) combo->AddString(history.GetAt(i).c_str());
        if ((find & kFindOptionPatternFont) && CreatePatternFont(patternFont)) combo->SetFont(&patternFont);
    }
    // Only an empty pattern is replaced by the first history entry; one carried over from the last
    // search stays.
    if (pattern.empty() && history.GetCount() > 0) pattern = history.GetAt(0);

    if (auto* types = static_cast<CComboBox*>(GetDlgItem(kGrepMasks))) {
        const std::string list = options && !options->grepExtList.empty() ? options->grepExtList : kDefaultExtList;
        size_t start = 0;
        // Commas separate the choices, while semicolons stay inside one: "*.cpp;*.c;*.h,*.txt"
        // gives two entries. A comma at the very end adds no empty entry, because start then
        // equals the size.
        while (start < list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            types->AddString(list.substr(start, comma - start).c_str());
            start = comma + 1;
        }
    }
    int dirIndex = -1;
    if (auto* dirs = static_cast<CComboBox*>(GetDlgItem(kGrepDirectory))) {
        const CHistoryList& paths = ZukaAppCore().m_settings.grepPathHistory;
        for (int i = 0; i < paths.GetCount(); ++i) {
            dirs->AddString(paths.GetAt(i).c_str());
            if (paths.GetAt(i) == directory && dirIndex < 0) dirIndex = i;
        }
        // A folder missing from the history is put at the top of the combo only; the history
        // itself gains it when a folder grep is accepted.
        if (dirIndex < 0) {
            dirs->InsertString(0, directory.c_str());
            dirIndex = 0;
        }
    }
    // This must precede UpdateEnabling, which reads the check boxes from the controls and not from
    // the members.
    UpdateData(FALSE);
    if (auto* dirs = static_cast<CComboBox*>(GetDlgItem(kGrepDirectory))) dirs->SetCurSel(dirIndex);
    SetDlgItemText(kGrepDirectory, directory.c_str());
    UpdateEnabling();
    if (CDlgCtrl* combo = GetDlgItem(kGrepPattern)) GotoDlgCtrl(combo);
    // FALSE tells the dialog layer that the focus has been placed already, here on the pattern.
    return FALSE;
}

// Moves the members to or from the controls according to the direction in dx. The case combo is
// not part of it, so OnOK and the detail button read that one themselves. The radio value is the
// position of the button in its group, not the character code.
void CGrepDlg::DoDataExchange(CDataExchange* dx) {
    DDX_CBString(dx, kGrepPattern, pattern);
    DDX_CBString(dx, kGrepMasks, masks);
    DDX_Check(dx, kGrepRecurse, recurse);
    DDX_Check(dx, kGrepFoldWidth, foldWidth);
    DDX_Check(dx, kGrepRegex, regex);
    DDX_Check(dx, kGrepFuzzy, fuzzy);
    DDX_Check(dx, kGrepGroupByFile, groupByFile);
    DDX_Check(dx, kGrepHideErrors, hideErrors);
    DDX_Check(dx, kGrepOpenFiles, openFiles);
    DDX_Radio(dx, kGrepCodeRadios[0], charCodeIndex);
    DDX_Check(dx, kGrepWholeWord, wholeWord);
    DDX_CBString(dx, kGrepDirectory, directory);
}

// Works from the state of the controls, so it needs no UpdateData first. Regular expressions rule
// out the fuzzy search, and grepping open files makes the folder and mask controls pointless.
// Controls are only disabled, never changed, so their values are still there when they are enabled
// again.
void CGrepDlg::UpdateEnabling() {
    const bool regexOn = IsDlgButtonChecked(kGrepRegex) == BST_CHECKED;
    const bool fuzzyOn = IsDlgButtonChecked(kGrepFuzzy) == BST_CHECKED;
    const bool open = IsDlgButtonChecked(kGrepOpenFiles) == BST_CHECKED;
    if (CDlgCtrl* c = GetDlgItem(kGrepFuzzy)) c->EnableWindow(!regexOn);
    if (CDlgCtrl* c = GetDlgItem(kGrepDetail)) c->EnableWindow(fuzzyOn && !regexOn);
    for (int id : {kGrepMasks, kGrepDirectory, kGrepFolderList, kGrepDriveCombo, kGrepRecurse})
        if (CDlgCtrl* c = GetDlgItem(id)) c->EnableWindow(!open);
}

void CGrepDlg::SetDirectoryText(const std::string& path) { SetDlgItemText(kGrepDirectory, path.c_str()); }

void CGrepDlg::ChangeDrive(const std::string& mountPoint) {
    // Takes in what the user has typed so far; the UpdateData(FALSE) at the end rewrites the
    // controls from the members and would otherwise undo it.
    UpdateData(TRUE);
    // The working directory of the process moves too, and its name is read back, so the dialog
    // shows the path as the system reports it. If the change fails, directory keeps the text just
    // read.
    if (ChangeDirectorySjis(mountPoint)) {
        const std::string now = CurrentDirectorySjis();
        directory = now.empty() ? mountPoint : now;
    }
    folderList.Fill(directory);
    UpdateData(FALSE);
}

void CGrepDlg::OpenSelectedFolder() {
    const int index = folderList.GetCurSel();
    if (index < 0) return;
    // OpenEntry rebuilds the list, so index refers to the old entries and must not be used after
    // this call.
    const std::string path = folderList.OpenEntry(index);
    directory = path;
    // Sets this one text instead of calling UpdateData, which leaves the other controls as the
    // user has them.
    SetDirectoryText(path);
}

// Catches keys before the folder list gets them, and only while that list has the focus. Right
// opens the selected folder, and a printable ASCII character jumps to a matching entry. Blanks,
// bytes from 0x80 up and characters without a match go on to the default handling.
BOOL CGrepDlg::PreTranslateMessage(MSG* msg) {
    if (GetFocusedControlId() == kGrepFolderList) {
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RIGHT) {
            OpenSelectedFolder();
            return TRUE;
        }
        if (msg->message == WM_CHAR && msg->wParam > ' ' && msg->wParam < 0x80) {
            const int entry = folderList.EntryForChar(static_cast<char>(msg->wParam));
            if (entry >= 0) {
                folderList.SetCurSel(entry);
                return TRUE;
            }
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

BOOL CGrepDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
        case kGrepPattern:
            if (code == CBN_SELCHANGE) {
                auto* combo = static_cast<CComboBox*>(GetDlgItem(kGrepPattern));
                // At a selection change the edit part may still hold the old text, so the new one
                // is taken from the list entry.
                if (combo && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), pattern);
            } else if (code == EN_CHANGE) {
                GetDlgItemText(kGrepPattern, pattern);
            }
            return TRUE;
        case kGrepDirectory:
            if (code == CBN_SELCHANGE) {
                auto* combo = static_cast<CComboBox*>(GetDlgItem(kGrepDirectory));
                if (combo && combo->GetCurSel() >= 0) {
                    combo->GetLBText(combo->GetCurSel(), directory);
                    // Only a choice from the drop-down moves the drive combo and the folder list;
                    // typing a path leaves them where they are.
                    driveCombo.Fill(directory);
                    folderList.Fill(directory);
                }
            }
            return TRUE;
        case kGrepFolderList:
            if (code == LBN_DBLCLK) OpenSelectedFolder();
            return TRUE;
        case kGrepDriveCombo:
            if (code == CBN_SELCHANGE) {
                const std::string mountPoint = driveCombo.MountPointAt(driveCombo.GetCurSel());
                // An index out of range, as without a selection, gives an empty mount point and is
                // ignored.
                if (!mountPoint.empty()) ChangeDrive(mountPoint);
            }
            return TRUE;
        case kGrepFuzzy:
        case kGrepRegex:
            if (code == BN_CLICKED) UpdateEnabling();
            return TRUE;
        case kGrepOpenFiles:
            if (code == BN_CLICKED) {
                UpdateData(TRUE);
                UpdateEnabling();
            }
            return TRUE;
        case kGrepDetail:
            if (code == BN_CLICKED) {
                UpdateData(TRUE);
                // DoDataExchange leaves the case mode out, so it is read here before the detail
                // dialog takes it over.
                if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kGrepCaseCombo)); combo && combo->GetCurSel() >= 0)
                    caseMode = combo->GetCurSel();
                RunFuzzyDetailDialog(this, caseMode, foldWidth, fuzzyBits);
                SelectCaseMode(static_cast<CComboBox*>(GetDlgItem(kGrepCaseCombo)), caseMode);
                UpdateData(FALSE);
            }
            return TRUE;
        default: break;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CGrepDlg::OnOK() {
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kGrepCaseCombo)); combo && combo->GetCurSel() >= 0)
        caseMode = combo->GetCurSel();
    // When the controls cannot be read the dialog stays open.
    if (!UpdateData(TRUE)) return;
    GetDlgItemText(kGrepMasks, masks);
    EndDialog(IDOK);
}

// ---- The entry points -------------------------------------------------------------------------------

void CZukaAppCore::OnGrep() { RunGrepDialog(nullptr, false); }

void CZukaAppCore::OnUpdateGrep(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CZukaAppCore::OnTrayGrep() { RunGrepDialog(nullptr, true); }

void CZukaAppCore::StartGrep() {
    // Cleared first, so the request is used up once. The command is posted, not sent, so that the
    // modal dialog opens from the message loop after this function has returned.
    m_bGrepAtStart = 0;
    if (m_pMainWnd) m_pMainWnd->PostMessage(WM_COMMAND, kIdTrayGrep, 0);
}

void CZukaAppCore::RunGrepDialog(CZukaView* view) {
    // Must come before the other overload, which takes its starting pattern from
    // m_lastSearchPattern.
    if (view) view->SetPatternFromSelection();
    RunGrepDialog(nullptr, false);
}

// Opens the dialog and, after OK, starts the grep. The starting folder is the argument, else the
// first entry of the path history unless kFindOptionKeepHistory is set, else the working
// directory. Options and histories are written only past the check for Cancel and an empty
// pattern. m_pOptions must not be null.
void CZukaAppCore::RunGrepDialog(const char* directory, bool hideMainWindow) {
    CAppOptions& options = *m_pOptions;
    const DWORD find = options.findOptions;
    std::string dir;
    if (directory) dir = directory;
    else if (!(find & kFindOptionKeepHistory) && m_settings.grepPathHistory.GetCount() > 0)
        dir = m_settings.grepPathHistory.GetAt(0);
    else dir = CurrentDirectorySjis();
    // The option serves only while no masks are remembered; an accepted dialog leaves them
    // non-empty, with "*.*" standing in for an empty field.
    if (m_grepMasks.empty()) m_grepMasks = options.grepExt;

    CGrepDlg dlg(m_pMainWnd);
    dlg.pattern = m_vi.m_lastSearchPattern;
    dlg.masks = m_grepMasks;
    dlg.directory = dir;
    // The comparison turns a bit such as 0x80 into 1, the value a check box exchange expects.
    for (const GrepFlagRow& row : kGrepFlagRows) dlg.*row.member = (find & row.option) != 0;
    dlg.fuzzyBits = options.fazyOptions;
    dlg.charCodeIndex = GrepRadioOfCode(options.grepCharCode);

    // Only a call from the tray with the frame really hidden keeps it hidden; the window is hidden
    // again if the dialog ends without a search.
    const bool keepHidden = hideMainWindow && ShellServices().IsFrameHiddenToTray();
    if (keepHidden && m_pMainWnd) m_pMainWnd->ShowWindow(SW_HIDE);
    const INT_PTR result = dlg.DoModal();
    if (result != IDOK || dlg.pattern.empty()) {
        if (keepHidden && m_pMainWnd) m_pMainWnd->ShowWindow(SW_HIDE);
        else if ((options.appOptions & 0x100) && Documents().empty() && m_pMainWnd) {
            m_pMainWnd->SendMessage(WM_COMMAND, kIdFileNew, 0);
            ChangeToHomeDir();
        }
        return;
    }
    RestoreMainWindow();
    m_vi.m_lastSearchPattern = dlg.pattern;
    m_settings.findHistory.Add(dlg.pattern);
    if (find & kFindOptionShareHistory) m_settings.SaveFindHistory();
    m_grepMasks = dlg.masks.empty() ? "*.*" : dlg.masks;
    const bool runOnDirectory = !dlg.openFiles;
    // For a grep over open documents the folder field plays no part, so it does not enter the
    // history.
    if (runOnDirectory) m_settings.grepPathHistory.Add(dlg.directory);

    SetCaseMode(dlg.caseMode);
    // Read again after SetCaseMode and not taken from find, so that changes made by that call are
    // kept. The loop then touches only the eight bits of the table.
    DWORD bits = options.findOptions;
    for (const GrepFlagRow& row : kGrepFlagRows) bits = dlg.*row.member ? (bits | row.option) : (bits & ~row.option);
    options.findOptions = bits;
    options.fazyOptions = dlg.fuzzyBits;
    if (dlg.charCodeIndex >= 0 && dlg.charCodeIndex < 6) options.grepCharCode = kGrepCodeOfRadio[dlg.charCodeIndex];

    // The pattern is passed because case mode 1 ignores case only for an all-lower-case pattern.
    const int flags = ComposeGrepFlags(dlg, IsIgnoreCase(dlg.pattern.c_str()));
    BeginGrepOutput((options.findOptions & kFindOptionGroupByFile) != 0);
    if (!SetUpGrepSearch(dlg.pattern.c_str(), flags, WriteGrepMatch, ShowGrepProgress)) {
        AfxMessageBox(g_patternErrorText.empty() ? kMsgBadPattern : g_patternErrorText.c_str(),
                      MB_OK | MB_ICONEXCLAMATION);
        // A pattern that does not compile ends the run here, before RunGrep and SaveSettings; the
        // choices stored above remain in memory.
        return;
    }
    // A null directory selects the open documents instead of a folder.
    RunGrep(dlg.pattern, runOnDirectory ? dlg.directory.c_str() : nullptr, nullptr);
    m_settings.SaveSettings();
}

// ---- The file-type list editor ------------------------------------------------------------------------

CGrepExtListDlg::CGrepExtListDlg(CWnd* parent) : CDialog(kGrepExtListTemplate, parent) {}

void CGrepExtListDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kGrepExtListEdit, m_text); }

// Puts each comma-separated choice on its own line for the editor; "*.cpp;*.h,*.txt" becomes two
// lines, since semicolons are left alone.
std::string GrepExtListToText(const std::string& option) {
    std::string text;
    for (char c : option) {
        if (c == ',') text += "\r\n";
        else text += c;
    }
    return text;
}

// Joins the edited lines with commas again. A final line break adds no comma, and blank lines
// between two others collapse: "a", "", "b" gives "a,b".
std::string GrepExtListFromText(const std::string& text) {
    // Lines split at CR LF (a lone LF too, as an edit control may give).
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        // Skips the CR of a pair, and the LF after it ends the line; a CR without an LF stays in
        // the text.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += text[i];
        }
    }
    const bool endsInBreak = !text.empty() && text.back() == '\n';
    lines.push_back(line);  // after a final break: the empty text after it
    std::string option;
    for (size_t i = 0; i < lines.size(); ++i) {
        option += lines[i];
        if (i + 1 == lines.size()) break;
        const bool lastBreak = endsInBreak && i + 2 == lines.size();
        // No comma goes before an empty line; the comma comes when the next line has text, so a
        // gap of several blank lines still yields one.
        const bool beforeEmpty = lines[i + 1].empty();
        if (!lastBreak && !beforeEmpty) option += ',';
    }
    return option;
}
