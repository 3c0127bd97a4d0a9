// The application sheet's pages 0 to 2: 起動, ﾌｧｲﾙ and ﾌｧｲﾙ2.
#include "zuka/app/sheets/app_sheet.h"
#include "zuka/app/sheets/app_sheet_ddx.h"

using namespace app_sheet;

namespace {

// The position of these names in a combo is the value stored: 0 to 2 in the order below, and 3,
// the maximum, in the width and height lists only. Reordering a list would change the meaning of
// settings already saved.
constexpr const char* kDefault = "\x83\x66\x83\x74\x83\x48\x83\x8b\x83\x67" /* デフォルト */;
constexpr const char* kSaved = "\x95\xdb\x91\xb6\x92\x6c" /* 保存値 */;
constexpr const char* kAtExit = "\x8f\x49\x97\xb9\x8e\x9e" /* 終了時 */;
constexpr const char* kMaximum = "\x8d\xc5\x91\xe5\x92\x6c" /* 最大値 */;

}  // namespace

// ---- 起動 --------------------------------------------------------------------------------------------

CAppPropertyPageStartup::CAppPropertyPageStartup() : CAppPropertyPage(g_appPageStartupTemplate) {}

// The combos are filled before the base call because its exchange selects by index, which needs
// the items to be there.
BOOL CAppPropertyPageStartup::OnInitDialog() {
    FillCombo(*this, 1229, {kDefault, kSaved, kAtExit});
    FillCombo(*this, 1230, {kDefault, kSaved, kAtExit, kMaximum});
    FillCombo(*this, 1231, {kDefault, kSaved, kAtExit, kMaximum});
    SpinRange(*this, 1254, 1, 100);
    // The colour buttons take no part in DoDataExchange; each carries its colour in m_color, which
    // OnCommand changes.
    m_olTextColor.Attach(1302, this);
    m_olBgColor.Attach(1062, this);
    return CAppPropertyPage::OnInitDialog();
}

void CAppPropertyPageStartup::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1078, m_imeOn);
    DDX_Check(dx, 1064, m_trayIcon);
    DDX_Check(dx, 1065, m_singleInstance);
    DDX_Check(dx, 1067, m_restoreFiles);
    DDX_Check(dx, 1069, m_hScrollBar);
    DDX_Check(dx, 1070, m_topMost);
    DDX_Check(dx, 1079, m_slashOption);
    DDX_CBIndex(dx, 1229, m_windowPos);
    DDX_CBIndex(dx, 1230, m_windowWidth);
    DDX_CBIndex(dx, 1231, m_windowHeight);
    Number(dx, 1253, m_obwdPercent, 1, 70);
    Setting(dx, 1136, m_homeDir);
    Setting(dx, 1137, m_scriptDir);
    Setting(dx, 1138, m_startupScript);
}

// The picker buttons act on the page's members only, which reach the options after OK. Button 1236
// is different: its step runs at once, so a later Cancel does not hold it back.
BOOL CAppPropertyPageStartup::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam)) {
        switch (ControlOf(wParam)) {
        case 1236:
            // The command sets this before the sheet runs; calling an empty std::function would
            // throw.
            if (m_saveWindowPlacement) m_saveWindowPlacement();
            return TRUE;
        case 1302:
        case 1062: {
            CColorButton& button = ControlOf(wParam) == 1302 ? m_olTextColor : m_olBgColor;
            // A field that fails its check keeps the palette from opening.
            if (!UpdateData(TRUE)) return TRUE;
            CColorPaletteDlg palette(this);
            palette.m_color = button.m_color;
            if (palette.DoModal() == IDOK) {
                // The colour changes only on OK, and no exchange repaints it, hence the explicit
                // Redraw.
                button.m_color = palette.m_color;
                button.Redraw();
            }
            return TRUE;
        }
        // No extension means the folder picker; the start-up script below passes one and gets the
        // file picker.
        case 1256: Browse(m_homeDir, nullptr); return TRUE;
        case 1257: Browse(m_scriptDir, nullptr); return TRUE;
        case 1259: Browse(m_startupScript, "zks"); return TRUE;
        default: break;
        }
    }
    return CAppPropertyPage::OnCommand(wParam, lParam);
}

// ---- ﾌｧｲﾙ ---------------------------------------------------------------------------------------------

CAppPropertyPageFile::CAppPropertyPageFile() : CAppPropertyPage(g_appPageFileTemplate) {}

// The three ranges match the checks on edits 1135, 1137 and 1079. Both recent-list counts start at
// 1, so neither list can be set to zero here.
BOOL CAppPropertyPageFile::OnInitDialog() {
    SpinRange(*this, 1082, 1, 16);
    SpinRange(*this, 1083, 1, 16);
    SpinRange(*this, 1080, 0, 255);
    return CAppPropertyPage::OnInitDialog();
}

void CAppPropertyPageFile::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1064, m_otherInstance);
    DDX_Check(dx, 1063, m_deleteEmpty);
    DDX_Check(dx, 1066, m_jumpToEof);
    DDX_Check(dx, 1068, m_chdirOnOpen);
    DDX_Check(dx, 1069, m_chdirActive);
    DDX_Check(dx, 1125, m_trimOnSave);
    DDX_Check(dx, 1128, m_retypeOnRename);
    DDX_Check(dx, 1129, m_longNames);
    DDX_Check(dx, 1130, m_newOnLastClose);
    DDX_Check(dx, 1131, m_tempOnSave);
    DDX_Check(dx, 1067, m_ctrlZEof);
    DDX_Check(dx, 1070, m_lockFiles);
    DDX_Check(dx, 1072, m_askReload);
    DDX_Check(dx, 1073, m_saveUnmodified);
    DDX_Check(dx, 1074, m_uuBom);
    Setting(dx, 1169, m_openExt);
    Setting(dx, 1170, m_saveExt);
    Number(dx, 1135, m_MRUcount, 1, 16);
    Number(dx, 1137, m_MRUdirCount, 1, 16);
    DDX_Check(dx, 1071, m_delayedRead);
    Number(dx, 1079, m_delayedRdLimit, 0u, 255u);
}

// Box 1071 and the number in 1079 follow each other. Emptying the field counts as 0 and unticks
// the box; the next non-zero digit ticks it again.
BOOL CAppPropertyPageFile::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = ControlOf(wParam);
    if (Changed(wParam) && id == 1079) {
        CheckDlgButton(1071, EditValue(1079) != 0 ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    if (Clicked(wParam) && id == 1071) {
        // Ticked with 0 or a blank field, the box needs a number to go with it, so 1 is put in.
        // Unticking leaves the number as it was.
        if (IsDlgButtonChecked(1071) && EditValue(1079) == 0) SetDlgItemInt(1079, 1, FALSE);
        return TRUE;
    }
    return CAppPropertyPage::OnCommand(wParam, lParam);
}

// ---- ﾌｧｲﾙ2 --------------------------------------------------------------------------------------------

CAppPropertyPageFile2::CAppPropertyPageFile2() : CAppPropertyPage(g_appPageFile2Template) {}

BOOL CAppPropertyPageFile2::OnInitDialog() {
    SpinRange(*this, 1172, 0, 255);
    SpinRange(*this, 1175, 0, 255);
    CAppPropertyPage::OnInitDialog();
    // Radio 0, button 1143, greys box 1173; another choice, or -1 for none, leaves it open.
    // OnCommand applies the same rule to clicks, so the two must be changed together.
    Enable(1173, m_backup != 0);
    return TRUE;
}

void CAppPropertyPageFile2::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1170, m_autoSave);
    // The spin's range is the edit's: what does not fit a byte of minutes never reaches the options.
    Number(dx, 1171, m_autoSaveInterval, 0u, 255u);
    DDX_Check(dx, 1173, m_autoBackup);
    Number(dx, 1174, m_autoBackupInterval, 0u, 255u);
    DDX_Radio(dx, 1143, m_backup);
    Setting(dx, 1147, m_backupDir);
}

// Handles the two interval pairs first, then the backup radios and the folder picker.
BOOL CAppPropertyPageFile2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = ControlOf(wParam);
    // Each interval edit and its check box: a value makes the box ticked, ticking with none gives 5.
    struct Pair {
        int box, edit;
    };
    // Ticking 1170 beside an empty 1171 writes 5; typing 0 there afterwards unticks it. A number
    // already present is kept when its box is ticked, and unticking does not clear it.
    for (const Pair p : {Pair{1170, 1171}, Pair{1173, 1174}}) {
        if (Changed(wParam) && id == p.edit) {
            CheckDlgButton(p.box, EditValue(p.edit) != 0 ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        if (Clicked(wParam) && id == p.box) {
            if (IsDlgButtonChecked(p.box) && EditValue(p.edit) == 0) SetDlgItemInt(p.edit, 5, FALSE);
            return TRUE;
        }
    }
    if (Clicked(wParam)) {
        switch (id) {
        // Greying 1173 does not untick it, so its state is still exchanged and comes back
        // unchanged when another radio is chosen.
        case 1143: Enable(1173, false); return TRUE;
        case 1144:
        case 1145:
        case 1146:
        // 1147 is absent from these cases because it is the backup folder's edit, not a radio.
        case 1148: Enable(1173, true); return TRUE;
        case 1256: Browse(m_backupDir, nullptr); return TRUE;
        default: break;
        }
    }
    return CAppPropertyPage::OnCommand(wParam, lParam);
}
