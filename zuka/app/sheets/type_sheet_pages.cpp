// The per-type sheet's pages other than the two colour pages: ﾋﾞｭｰ, 入力, 短文, ﾚｲｱｳﾄ, ｱｳﾄﾗｲﾝ, 印刷
// and その他.
#include <algorithm>
#include <cstring>

#include "platform/ui/commands/menu.h"
#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/print/print.h"
#include "zuka/app/app.h"
#include "zuka/app/sheets/app_sheet_ddx.h"
#include "zuka/app/sheets/font_list.h"
#include "zuka/app/sheets/type_sheet.h"
#include "zuka/settings/type_prop.h"

using namespace app_sheet;

namespace {

// What the 入力 page's texts may hold.
constexpr int kInputTextMax = 1000;

// The length check follows the exchange of the same control directly, because MFC's DDV routines
// act on the control exchanged last. In MFC a failed check on saving ends the whole exchange, so
// members exchanged earlier are already updated while later ones keep their old values.
void Text(CDataExchange* dx, int id, std::string& value, int max = kTextMax) {
    DDX_Text(dx, id, value);
    DDV_MaxChars(dx, value, max);
}

// The installed face a stored face is drawn with, on the screen or on paper.
std::string DrawnFace(const std::string& face, bool print) {
    return print ? InstalledPrintFaceOf(face) : InstalledFaceOf(face);
}

// Fills the list only and selects nothing; FontChoice does that in the loading exchange, so this
// has to run first. The printing variant also hands over the face drawn on paper, the one
// FontChoice falls back to when the stored face is not listed.
void FontCombo(CDialog& page, int id, BYTE charSet, const std::string& face, bool print = false) {
    auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
    if (!combo) return;
    const std::string drawn = DrawnFace(face, print);
    FillFontCombo(combo, charSet, face.c_str(), true, print ? drawn.c_str() : nullptr);
}

// A font combo's choice; a face the list lacks, or the installed face that stands for the stored one,
// keeps the member as it was.
void FontChoice(CDataExchange* dx, CDialog& page, int id, std::string& face, bool print = false) {
    auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
    if (!combo) return;
    if (dx->m_bSaveAndValidate) {
        // A negative index means nothing is selected, as when loading found neither face, so the
        // member stays as it is.
        if (combo->GetCurSel() < 0) return;
        std::string chosen;
        DDX_CBString(dx, id, chosen);
        if (chosen != face && chosen != DrawnFace(face, print)) face = chosen;
        return;
    }
    // The stored face, or the installed one it is drawn with.
    int at = combo->FindStringExact(-1, face.c_str());
    if (at < 0) at = combo->FindStringExact(-1, DrawnFace(face, print).c_str());
    if (at >= 0) combo->SetCurSel(at);
}

constexpr const char* kDefaultType = "Default";
constexpr const char* kCannotAssociateDefault =
    "Default \x83\x5e\x83\x43\x83\x76\x82\xf0\x8a\xd6\x98\x41\x82\xc3\x82\xaf\x82\xe9\x82\xb1\x82\xc6\x82\xcd"
    "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* Default タイプを関連づけることはできません。 */;

}  // namespace

// ---- ﾋﾞｭｰ ---------------------------------------------------------------------------------------------

CZukaPropertyPageView::CZukaPropertyPageView() : CZukaPropertyPage(g_typePageViewTemplate) {}

// The order matters. The font list is built from m_jFontFace, which must be filled before the
// sheet runs. The base call then loads the controls through DoDataExchange, as in MFC, and needs
// the list in place to select from. ApplyEnabling comes last because it reads the button states
// which that load sets.
BOOL CZukaPropertyPageView::OnInitDialog() {
    SpinRange(*this, 1045, 1, 255);
    SpinRange(*this, 1043, 0, 32);
    SpinRange(*this, 1041, 3, 64);
    FontCombo(*this, 1234, SHIFTJIS_CHARSET, m_jFontFace);
    const BOOL result = CZukaPropertyPage::OnInitDialog();
    ApplyEnabling();
    return result;
}

void CZukaPropertyPageView::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1022, m_lineNumbers);
    DDX_Check(dx, 1021, m_ruler);
    DDX_Check(dx, 1016, m_logicalNumbers);
    DDX_Check(dx, 1013, m_showTabs);
    DDX_Check(dx, 1014, m_showNewlines);
    DDX_Check(dx, 1015, m_showWideSpace);
    DDX_Check(dx, 1025, m_boldUnderline);
    DDX_Check(dx, 1029, m_markText);
    DDX_Radio(dx, 1121, m_charCode);
    // DDX_Radio is given the first button of a group and exchanges a zero-based position in it,
    // not a control id. Reordering the buttons in the template would change what the stored
    // numbers mean.
    DDX_Radio(dx, 1017, m_tabStop);
    Text(dx, 1272, m_tabPositions);
    Number(dx, 1044, m_maxLineLength, 1, 255);
    FontChoice(dx, *this, 1234, m_jFontFace);
    Number(dx, 1042, m_lineSpace, 0, 32);
    Number(dx, 1040, m_fontHeightPnt, 2, 64);
}

// Only the edit's enabled state changes. DoDataExchange carries the tab positions whichever button
// is chosen, so text typed earlier survives a switch to another setting.
void CZukaPropertyPageView::ApplyEnabling() { Enable(1272, IsDlgButtonChecked(1028) == BST_CHECKED); }

BOOL CZukaPropertyPageView::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam)) {
        // Each button of the tab group is listed, since choosing any of the others must disable
        // the edit that 1028 enables. The state is read from the buttons, as the members change
        // only in a saving exchange.
        switch (ControlOf(wParam)) {
        case 1017:
        case 1018:
        case 1026:
        case 1028: ApplyEnabling(); break;
        default: break;
        }
    }
    return CZukaPropertyPage::OnCommand(wParam, lParam);
}

// ---- 入力 ---------------------------------------------------------------------------------------------

CZukaPropertyPageInput::CZukaPropertyPageInput() : CZukaPropertyPage(g_typePageInputTemplate) {}

BOOL CZukaPropertyPageInput::OnInitDialog() {
    SpinRange(*this, 1023, 0, 32);
    SpinRange(*this, 1026, 0, 255);
    // No control on this page depends on another, so nothing is left to do after the base call.
    return CZukaPropertyPage::OnInitDialog();
}

void CZukaPropertyPageInput::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1028, m_autoIndent);
    DDX_Check(dx, 1029, m_hangingIndent);
    DDX_Check(dx, 1027, m_imeHistory);
    DDX_Check(dx, 1030, m_autoText);
    DDX_Check(dx, 1031, m_referenceInput);
    DDX_Check(dx, 1035, m_softTab);
    DDX_Check(dx, 1032, m_ruleArrows);
    DDX_Check(dx, 1033, m_padBlank);
    // These four texts get the longer limit of kInputTextMax, 1000, in place of the default
    // kTextMax.
    Text(dx, 1034, m_blsString, kInputTextMax);
    Text(dx, 1036, m_numPrefix, kInputTextMax);
    Text(dx, 1037, m_numSuffix, kInputTextMax);
    Text(dx, 1025, m_keyWords, kInputTextMax);
    Number(dx, 1022, m_blsSpaceCount, 0, 32);
    Number(dx, 1024, m_seqnumIndent, 0, 255);
}

// ---- 短文 ---------------------------------------------------------------------------------------------

const int CZukaPropertyPageSentence::kTextIds[kCount] = {1038, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059};
// Both tables are indexed by the same i: entry 0 pairs edit 1038 with 1060, entry 1 pairs 1051
// with 1061. The first table jumps from 1038 to 1051, so ids cannot be computed from the index.
// The order decides which stored text an edit shows.
const int CZukaPropertyPageSentence::kSelTextIds[kCount] = {1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1069};

CZukaPropertyPageSentence::CZukaPropertyPageSentence() : CZukaPropertyPage(g_typePageSentenceTemplate) {}

void CZukaPropertyPageSentence::DoDataExchange(CDataExchange* dx) {
    for (int i = 0; i < kCount; ++i) Text(dx, kTextIds[i], m_shortText[static_cast<size_t>(i)]);
    for (int i = 0; i < kCount; ++i) Text(dx, kSelTextIds[i], m_shortTextSel[static_cast<size_t>(i)]);
}

// ---- ﾚｲｱｳﾄ --------------------------------------------------------------------------------------------

CZukaPropertyPageLayout::CZukaPropertyPageLayout() : CZukaPropertyPage(g_typePageLayoutTemplate) {}

BOOL CZukaPropertyPageLayout::OnInitDialog() {
    SpinRange(*this, 1026, 10, 256);
    const BOOL result = CZukaPropertyPage::OnInitDialog();
    // The fixed line length is editable only while the width is not taken from the view. OnCommand
    // repeats this condition for clicks, so the two must change together.
    Enable(1025, IsDlgButtonChecked(1048) != BST_CHECKED);
    return result;
}

void CZukaPropertyPageLayout::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1035, m_layout);
    DDX_Check(dx, 1048, m_widthFromView);
    Number(dx, 1025, m_lineLength, 10, 256);
    DDX_Check(dx, 1042, m_wordWrap);
    DDX_Check(dx, 1036, m_hangIndent);
    DDX_Check(dx, 1039, m_kinsoku);
    DDX_Check(dx, 1043, m_braceIndent);
    DDX_Check(dx, 1045, m_controlIndent);
    DDX_Check(dx, 1046, m_caseIndent);
    DDX_Check(dx, 1047, m_labelIndent);
    DDX_Check(dx, 1044, m_hashDeletesBlanks);
    DDX_Check(dx, 1037, m_hangBlanks);
}

BOOL CZukaPropertyPageLayout::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam) && ControlOf(wParam) == 1048) Enable(1025, IsDlgButtonChecked(1048) != BST_CHECKED);
    return CZukaPropertyPage::OnCommand(wParam, lParam);
}

// ---- ｱｳﾄﾗｲﾝ -------------------------------------------------------------------------------------------

CZukaPropertyPageOutline::CZukaPropertyPageOutline() : CZukaPropertyPage(g_typePageOutlineTemplate) {}

BOOL CZukaPropertyPageOutline::OnInitDialog() {
    SpinRange(*this, 1301, 1, 3);
    const BOOL result = CZukaPropertyPage::OnInitDialog();
    // The check box has its loaded state only after the base call, so the pattern edit is enabled
    // here and not earlier. OnCommand applies the same condition on each click.
    Enable(1299, IsDlgButtonChecked(1049) == BST_CHECKED);
    return result;
}

void CZukaPropertyPageOutline::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1127, m_cursorToItem);
    DDX_Check(dx, 1130, m_itemAtCursor);
    DDX_Check(dx, 1138, m_autoFold);
    DDX_Check(dx, 1129, m_showBullets);
    DDX_Check(dx, 1028, m_namesOnly);
    DDX_Check(dx, 1027, m_analyzeOnOpen);
    DDX_Check(dx, 1128, m_bullets);
    DDX_Check(dx, 1133, m_numbers);
    DDX_Check(dx, 1124, m_cFunctions);
    DDX_Check(dx, 1125, m_cppClasses);
    DDX_Check(dx, 1126, m_labels);
    DDX_Check(dx, 1131, m_javaClasses);
    DDX_Check(dx, 1132, m_javaMethods);
    DDX_Check(dx, 1134, m_htmlHead);
    DDX_Check(dx, 1135, m_htmlList);
    DDX_Check(dx, 1136, m_htmlDt);
    DDX_Check(dx, 1137, m_htmlName);
    DDX_Check(dx, 1049, m_regexp);
    // The pattern is exchanged even while its edit is disabled, so clearing the check box does not
    // discard it.
    Text(dx, 1299, m_olRegexpPat);
    Number(dx, 1300, m_iconType, 1, 3);
}

BOOL CZukaPropertyPageOutline::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam) && ControlOf(wParam) == 1049) Enable(1299, IsDlgButtonChecked(1049) == BST_CHECKED);
    return CZukaPropertyPage::OnCommand(wParam, lParam);
}

// ---- 印刷 ---------------------------------------------------------------------------------------------

const char* PrintMacroOf(UINT id) {
    // Separators in the table have id 0 and are passed over, so an id of 0 finds no macro even
    // though such entries exist.
    for (const PrintMacroItem& item : g_printMacroMenu)
        if (item.id != 0 && item.id == id) return item.macro;
    // InsertMacro relies on this null to ignore a command that is not in the table.
    return nullptr;
}

CZukaPropertyPagePrint::CZukaPropertyPagePrint() : CZukaPropertyPage(g_typePagePrintTemplate) {}

BOOL CZukaPropertyPagePrint::OnInitDialog() {
    // These limits bind the spin arrows only. DoDataExchange passes its own ranges for typed
    // numbers, so a limit changed in one place does not carry over to the other.
    SpinRange(*this, 1025, 10, 200);
    SpinRange(*this, 1035, 10, 200);
    SpinRange(*this, 1042, 0, 64);
    SpinRange(*this, 1029, 2, 64);
    SpinRange(*this, 1027, 2, 64);
    SpinRange(*this, 1040, 0, 64);
    SpinRange(*this, 1016, 0, 255);
    SpinRange(*this, 1031, 0, 64);
    SpinRange(*this, 1037, 0, 64);
    SpinRange(*this, 1033, 0, 64);
    // The final true selects print faces, and must match the flag passed to FontChoice for the
    // same two combos below.
    FontCombo(*this, 1154, SHIFTJIS_CHARSET, m_jFontFace, true);
    FontCombo(*this, 1155, ANSI_CHARSET, m_eFontFace, true);
    const BOOL result = CZukaPropertyPage::OnInitDialog();
    ApplyEnabling();
    return result;
}

void CZukaPropertyPagePrint::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1091, m_ansiFont);
    DDX_Check(dx, 1092, m_lineNumbers);
    DDX_Check(dx, 1097, m_logicalNumbers);
    DDX_Check(dx, 1093, m_wrap);
    DDX_Check(dx, 1095, m_columnRule);
    DDX_Check(dx, 1096, m_joinRules);
    DDX_Check(dx, 1094, m_formFeed);
    DDX_Radio(dx, 1140, m_orientation);
    DDX_Radio(dx, 1142, m_columns);
    FontChoice(dx, *this, 1154, m_jFontFace, true);
    FontChoice(dx, *this, 1155, m_eFontFace, true);
    DDX_Radio(dx, 1014, m_sizeBy);
    // Every number is checked, the spin's range standing in where the field has no range of its own.
    Number(dx, 1043, m_fontSize, 1, 64);
    // The counts and margins are exchanged whether or not ApplyEnabling has disabled their edits,
    // so a disabled field still has to hold a number within its range.
    Number(dx, 1024, m_lineCount, 10, 255);
    Number(dx, 1034, m_charCount, 10, 255);
    Number(dx, 1041, m_topMargin, 0, 64);
    Number(dx, 1028, m_headLines, 2, 64);
    Number(dx, 1026, m_footLines, 2, 64);
    Number(dx, 1039, m_bottomMargin, 0, 64);
    Number(dx, 1038, m_lineSpace, 0, 255);
    Number(dx, 1030, m_leftMargin, 0, 64);
    Number(dx, 1036, m_centerMargin, 0, 64);
    Number(dx, 1032, m_rightMargin, 0, 64);
    Text(dx, 1109, m_header);
    Text(dx, 1110, m_footer);
}

void CZukaPropertyPagePrint::ApplyEnabling() {
    const int sizeBy = GetCheckedRadioButton(1014, 1119);
    const bool wrap = IsDlgButtonChecked(1093) == BST_CHECKED;
    // Disabling 1119 does not deselect it, so it can remain the chosen button after wrapping is
    // switched off.
    Enable(1119, wrap);
    Enable(1043, sizeBy == 1014);
    // With 1119 chosen, wrapping on enables the character count 1034 and disables the line count
    // 1024; wrapping off does the reverse, so 1119 then acts on these edits like 1118. The size
    // edit 1043 is enabled for 1014 alone.
    Enable(1024, sizeBy == 1118 || (!wrap && sizeBy == 1119));
    Enable(1034, wrap && sizeBy == 1119);
}

void CZukaPropertyPagePrint::InsertMacro(UINT command, int editId) {
    const char* macro = PrintMacroOf(command);
    auto* edit = dynamic_cast<CEdit*>(GetDlgItem(editId));
    if (!macro || !edit) return;
    // ReplaceSel overwrites the selected text, or inserts at the caret when nothing is selected.
    // Only the edit changes here; m_header or m_footer follows at the next saving exchange.
    edit->ReplaceSel(macro);
}

BOOL CZukaPropertyPagePrint::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam)) {
        switch (ControlOf(wParam)) {
        case 1014:
        case 1118:
        case 1119:
        case 1093: ApplyEnabling(); break;
        case 1111:
        case 1112: {
            // Button 1111 serves the header edit 1109, and 1112 the footer edit 1110.
            const int edit = ControlOf(wParam) == 1111 ? 1109 : 1110;
            CMenu menu;
            if (!menu.CreatePopupMenu()) return TRUE;
            for (const PrintMacroItem& item : g_printMacroMenu)
                menu.AppendMenu(item.id ? MF_STRING : MF_SEPARATOR, item.id, item.text);
            // The zeroed rectangle is what remains if the button is not found, which would open
            // the menu at the screen's top left corner. Otherwise it opens at the button's top
            // right corner.
            RECT rect{};
            if (CDlgCtrl* button = GetDlgItem(ControlOf(wParam))) button->GetWindowRect(&rect);
            // TPM_RETURNCMD makes the call return the chosen id instead of posting a command, so
            // menu ids do not come back through this OnCommand. Dismissing the menu returns 0 and
            // inserts nothing.
            const UINT chosen = static_cast<UINT>(
                menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, rect.right, rect.top, this));
            if (chosen) InsertMacro(chosen, edit);
            return TRUE;
        }
        default: break;
        }
    }
    return CZukaPropertyPage::OnCommand(wParam, lParam);
}

// ---- その他 -------------------------------------------------------------------------------------------

CZukaPropertyPageOther::CZukaPropertyPageOther() : CZukaPropertyPage(g_typePageOtherTemplate) {}

BOOL CZukaPropertyPageOther::OnInitDialog() {
    const BOOL result = CZukaPropertyPage::OnInitDialog();
    const CZukaPropertySheet* sheet = TypeSheet();
    // With no sheet or no record the name stays empty and the buttons remain enabled, but
    // Associate then returns without doing anything.
    const std::string name = sheet && sheet->m_pTypeProp ? sheet->m_pTypeProp->GetName() : std::string();
    // The comparison ignores case, so a type named "default" has its association buttons disabled
    // too.
    const bool fixedType = strcasecmp(name.c_str(), "Default") == 0 || strcasecmp(name.c_str(), "Output") == 0;
    for (int id : {1240, 1241, 1242}) Enable(id, !fixedType);
    return result;
}

void CZukaPropertyPageOther::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1066, m_jumpToEof);
    DDX_Check(dx, 1125, m_trimOnSave);
    DDX_Check(dx, 1126, m_project);
    DDX_Check(dx, 1127, m_browser);
    Text(dx, 1225, m_boudaryString1);
    Text(dx, 1226, m_boudaryString2);
    DDX_Check(dx, 1049, m_boundaryRegexp);
    Text(dx, 1227, m_scriptAtNew);
    Text(dx, 1223, m_scriptAtOpen);
    Text(dx, 1224, m_scriptAtSave);
}

// Takes effect at the click, not at OK: nothing is kept in a page member, and cancelling the sheet
// does not undo it.
void CZukaPropertyPageOther::Associate(const char* verb, const char* params) {
    const CZukaPropertySheet* sheet = TypeSheet();
    if (!sheet || !sheet->m_pTypeProp) return;
    const std::string& name = sheet->m_pTypeProp->GetName();
    // OnInitDialog already disables the buttons for this type, so the message is a second barrier
    // should a click still get through.
    if (name == kDefaultType) {
        AfxMessageBox(kCannotAssociateDefault);
        return;
    }
    theApp.AssociateFileType(name.c_str(), verb, params, 0, 1);
}

BOOL CZukaPropertyPageOther::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam)) {
        switch (ControlOf(wParam)) {
        case 1240: Associate("open", nullptr); return TRUE;
        case 1241: Associate("edit", nullptr); return TRUE;
        // Printing is the one verb given a parameter, "/p"; the other two pass null.
        case 1242: Associate("print", "/p"); return TRUE;
        default: break;
        }
    }
    return CZukaPropertyPage::OnCommand(wParam, lParam);
}
