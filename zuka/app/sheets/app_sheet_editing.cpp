// The application sheet's pages 3 to 5: 編集, vi and 書式.
#include <ctime>

#include "zuka/app/sheets/app_sheet.h"
#include "zuka/app/sheets/app_sheet_ddx.h"
#include "zuka/search/search.h"

using namespace app_sheet;

// ---- 編集 ---------------------------------------------------------------------------------------------

CAppPropertyPageEdit::CAppPropertyPageEdit() : CAppPropertyPage(g_appPageEditTemplate) {}

// The ranges repeat those DoDataExchange checks, 0 to 8 and 0 to 255, so the arrows cannot reach a
// number the page would refuse. Change both together.
BOOL CAppPropertyPageEdit::OnInitDialog() {
    SpinRange(*this, 1261, 0, 8);
    SpinRange(*this, 1225, 0, 255);
    return CAppPropertyPage::OnInitDialog();
}

// Runs in both directions: members to controls when the page opens, controls to members when it is
// left or accepted. A radio group travels as the index of the chosen button, counted from the id
// given, with -1 for none.
void CAppPropertyPageEdit::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1030, m_cutToBlanks);
    DDX_Check(dx, 1031, m_pasteOverwrites);
    DDX_Check(dx, 1032, m_moveOnly);
    DDX_Check(dx, 1039, m_overwriteEach);
    DDX_Check(dx, 1037, m_undoTyping);
    DDX_Check(dx, 1038, m_ruleProtectOff);
    DDX_Check(dx, 1041, m_boxExclusive);
    DDX_Check(dx, 1042, m_pasteCaretAtStart);
    DDX_Check(dx, 1043, m_showMatch);
    DDX_Check(dx, 1044, m_blankDeleteRules);
    DDX_Check(dx, 1045, m_copyWrapAsBreak);
    DDX_Check(dx, 1046, m_readOnlyLocked);
    DDX_Check(dx, 1047, m_bsJoinsLines);
    DDX_Check(dx, 1048, m_escBeforeVi);
    DDX_Check(dx, 1049, m_escCancelsBox);
    DDX_Check(dx, 1050, m_boxPasteFormat);
    DDX_Check(dx, 1051, m_logicalLineJump);
    DDX_Check(dx, 1028, m_clipboardHistory);
    DDX_Radio(dx, 1157, m_ruleErase);
    Number(dx, 1260, m_scrollMargin, 0, 8);
    DDX_Check(dx, 1023, m_undoUnlimited);
    Number(dx, 1226, m_undoLevel, 0u, 255u);
    Setting(dx, 1241, m_quoteStr);
}

// Keeps box 1023 and the number in 1226 in step, with 0 standing for the ticked box. Typing 20
// unticks it; clearing the field makes EditValue return 0 and ticks it again.
BOOL CAppPropertyPageEdit::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = ControlOf(wParam);
    if (Clicked(wParam) && id == 1023) {
        if (IsDlgButtonChecked(1023)) SetDlgItemInt(1226, 0, FALSE);
        return TRUE;
    }
    if (Changed(wParam) && id == 1226) {
        CheckDlgButton(1023, EditValue(1226) == 0 ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    return CAppPropertyPage::OnCommand(wParam, lParam);
}

// ---- vi -----------------------------------------------------------------------------------------------

CAppPropertyPageVi::CAppPropertyPageVi() : CAppPropertyPage(g_appPageViTemplate) {}

// The base call puts the members into the boxes; ApplyEnabling reads the boxes, so it has to come
// second.
BOOL CAppPropertyPageVi::OnInitDialog() {
    CAppPropertyPage::OnInitDialog();
    ApplyEnabling();
    return TRUE;
}

void CAppPropertyPageVi::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1029, m_viEnabled);
    DDX_Check(dx, 1033, m_viAtStart);
    DDX_Check(dx, 1036, m_viOnOpen);
    DDX_Check(dx, 1035, m_viFirst);
    DDX_Check(dx, 1037, m_showCommand);
    DDX_Check(dx, 1034, m_imeInsert);
    // One box for two bits: it shows 0x4000 (exchanged last) and gives its state to both.
    DDX_Check(dx, 1038, m_imeFindRepeat);
    // With m_imeFindRepeat 1 and m_imeFind 0 the box ends up unticked, and taking the data back
    // then sets both to 0. Swapping the two lines would show the other bit.
    DDX_Check(dx, 1038, m_imeFind);
    DDX_Check(dx, 1039, m_imeSearch);
    DDX_Check(dx, 1040, m_selectChange);
    DDX_Check(dx, 1041, m_noScriptHistory);
    DDX_Check(dx, 1070, m_bsLimit);
    DDX_Check(dx, 1071, m_bsBlanks);
    DDX_Check(dx, 1042, m_selectMatch);
    DDX_Check(dx, 1069, m_zzExits);
    DDX_Check(dx, 1068, m_qExits);
    DDX_Check(dx, 1072, m_escBeep);
    DDX_Check(dx, 1073, m_pageCursor);
    DDX_Check(dx, 1074, m_vimVisual);
    DDX_Check(dx, 1075, m_matchPunctuation);
    DDX_Radio(dx, 1167, m_insSpace);
}

// Asks the controls and not the members, which are stale between exchanges. Only the enabled state
// changes: a greyed box keeps its tick and is still exchanged. 1071 depends on 1070 alone,
// whatever 1029 says.
void CAppPropertyPageVi::ApplyEnabling() {
    const bool vi = IsDlgButtonChecked(1029) != 0;
    for (int id : {1033, 1036, 1035}) Enable(id, vi);
    Enable(1071, IsDlgButtonChecked(1070) != 0);
}

BOOL CAppPropertyPageVi::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam) && (ControlOf(wParam) == 1029 || ControlOf(wParam) == 1070)) {
        ApplyEnabling();
        return TRUE;
    }
    return CAppPropertyPage::OnCommand(wParam, lParam);
}

// ---- 書式 ---------------------------------------------------------------------------------------------

namespace {

// The position in each array is the value of the type member, so it must match the order in which
// DDX_Radio counts the group. The ids do not ascend: 1070 is type 3 and 1067 is type 4.
constexpr int kDateRadios[5] = {1064, 1065, 1066, 1070, 1067};
constexpr int kTimeRadios[5] = {1069, 1072, 1073, 1074, 1075};
constexpr int kDateEdit = 1068, kTimeEdit = 1076, kDateExample = 1024, kTimeExample = 1025;
// The type whose format the user writes. The preset arrays stop at index 3, so this value must
// never index them.
constexpr int kCustom = 4;

int IndexOf(const int (&ids)[5], int id) {
    for (int i = 0; i < 5; ++i)
        if (ids[i] == id) return i;
    return -1;
}

}  // namespace

// Indexed by radio 0 to 3, in strftime notation. At five past nine the second time format,
// "%H:%M", gives 09:05.
const char* const CAppPropertyPageFormat::kDatePresets[4] = {"%y/%m/%d", "%m/%d", "%d-%b-%Y", "%x"};
const char* const CAppPropertyPageFormat::kTimePresets[4] = {"%H:%M:%S", "%H:%M", "%H\x8e\x9e%M\x95\xaa" /* %H時%M分 */,
                                                             "%X"};

CAppPropertyPageFormat::CAppPropertyPageFormat() : CAppPropertyPage(g_appPageFormatTemplate) {}

// A format edit is open only for the custom type; with a preset, or with -1 for no choice, it
// stays greyed.
BOOL CAppPropertyPageFormat::OnInitDialog() {
    CAppPropertyPage::OnInitDialog();
    Enable(kDateEdit, m_dateFormType == kCustom);
    Enable(kTimeEdit, m_timeFormType == kCustom);
    ShowExamples();
    return TRUE;
}

void CAppPropertyPageFormat::DoDataExchange(CDataExchange* dx) {
    DDX_Radio(dx, kDateRadios[0], m_dateFormType);
    Setting(dx, kDateEdit, m_dateFormat);
    DDX_Radio(dx, kTimeRadios[0], m_timeFormType);
    Setting(dx, kTimeEdit, m_timeFormat);
    DDX_Radio(dx, 1227, m_jisEscape);
    Setting(dx, 1040, m_burasageChras);
    Setting(dx, 1037, m_gyoutouKinsokuChras);
    Setting(dx, 1038, m_gyoumatsuKinsokuChras);
}

// Formats from the members, so whoever changes a type or a format must store it before calling
// this. One reading of the clock serves both lines, and a type of -1 leaves its line empty.
void CAppPropertyPageFormat::ShowExamples() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SetDlgItemText(kDateExample, m_dateFormType < 0 ? "" : FormatTimeSafely(m_dateFormat, local).c_str());
    SetDlgItemText(kTimeExample, m_timeFormType < 0 ? "" : FormatTimeSafely(m_timeFormat, local).c_str());
}

// Date and time share one path: Group holds references, so writing g.type or g.format changes the
// page's own members even though g is const.
BOOL CAppPropertyPageFormat::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = ControlOf(wParam);
    struct Group {
        const int (&radios)[5];
        const char* const (&presets)[4];
        int edit;
        int& type;
        std::string& format;
    };
    for (const Group& g : {Group{kDateRadios, kDatePresets, kDateEdit, m_dateFormType, m_dateFormat},
                           Group{kTimeRadios, kTimePresets, kTimeEdit, m_timeFormType, m_timeFormat}}) {
        const int n = IndexOf(g.radios, id);
        if (Clicked(wParam) && n >= 0) {
            // The type is stored before the edit's text is replaced. A change notice raised by
            // that replacement then finds a preset type and is ignored below.
            g.type = n;
            // Custom leaves the format alone, so the edit opens with the last one as a starting
            // point: going from 1065 to 1067 offers "%m/%d".
            if (n < kCustom) {
                g.format = g.presets[n];
                SetDlgItemText(g.edit, g.format.c_str());
            }
            Enable(g.edit, n == kCustom);
            ShowExamples();
            return TRUE;
        }
        if (Changed(wParam) && id == g.edit) {
            if (g.type == kCustom) {
                // Reads this one field without UpdateData, so the example follows each keystroke
                // and no other field on the page is validated meanwhile.
                GetDlgItemText(g.edit, g.format);
                ShowExamples();
            }
            return TRUE;
        }
    }
    return CAppPropertyPage::OnCommand(wParam, lParam);
}
