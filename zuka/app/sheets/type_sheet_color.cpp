// The per-type sheet's two colour pages: ｶﾗｰ with its live preview in the view, and ｶﾗｰ2 with the
// editor of the colouring-rule lines.
#include <cstdio>
#include <cstdlib>

#include "platform/base/hooks.h"
#include "zuka/app/app.h"
#include "zuka/app/sheets/app_sheet_ddx.h"
#include "zuka/app/sheets/type_sheet.h"
#include "zuka/settings/type_prop.h"

using namespace app_sheet;

// ---- ｶﾗｰ ----------------------------------------------------------------------------------------------

const int CZukaPropertyPageColor::kButtonIds[kButtonCount] = {1060, 1067, 1061, 1068, 1062, 1066, 1063, 1064,
                                                              1065, 1069, 1070, 1072, 1074, 1075, 1076, 1073,
                                                              1078, 1080, 1081, 1082, 1083, 1077, 1079};
// Runs parallel to kButtonIds. Slots 11, 17, 19 and 24 have no button, so from button 11 on the
// index and the slot differ: button 11 shows slot 12. The first four entries must stay 0 to 3,
// because SetStandardColors uses one index for both.
const int CZukaPropertyPageColor::kButtonSlots[kButtonCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12,
                                                                13, 14, 15, 16, 18, 20, 21, 22, 23, 25, 26};

CZukaPropertyPageColor::CZukaPropertyPageColor() : CZukaPropertyPage(g_typePageColorTemplate) {}

// Each button takes its colour from m_colors before it is attached, so the opener must have filled
// the array by then.
BOOL CZukaPropertyPageColor::OnInitDialog() {
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].m_color = m_colors[static_cast<size_t>(kButtonSlots[i])];
        m_buttons[i].Attach(static_cast<UINT>(kButtonIds[i]), this);
    }
    m_paletteMode = 0;
    return CZukaPropertyPage::OnInitDialog();
}

BOOL CZukaPropertyPageColor::OnSetActive() {
    m_paletteMode = 0;
    return CZukaPropertyPage::OnSetActive();
}

// The slot colours are not exchanged here: SetSlotColor and SetStandardColors write m_colors
// directly, at the moment a colour is chosen.
void CZukaPropertyPageColor::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, 1123, m_htmlTags);
    DDX_Check(dx, 1019, m_htmlIgnoreCase);
    DDX_Check(dx, 1297, m_escape);
    Setting(dx, 1168, m_lineCmntStr);
    Setting(dx, 1172, m_lineCmntStr2);
    Number(dx, 1171, m_lineCmntColumn, 0, 0x7fffffff);
    Setting(dx, 1169, m_openCmntStr);
    Setting(dx, 1170, m_closeCmntStr);
    Setting(dx, 1175, m_lineCmntStrInBlock);
    Setting(dx, 1173, m_openCmntStrInBlock);
    Setting(dx, 1174, m_closeCmntStrInBlock);
    DDX_Radio(dx, 1178, m_paletteMode);
}

// Changes the record only and does not repaint, so a caller can set several slots and then redraw
// the view once. Without a view it does nothing.
void CZukaPropertyPageColor::PreviewSlot(int slot, COLORREF color) {
    CZukaPropertySheet* sheet = TypeSheet();
    CTypeProp* viewed = sheet ? sheet->PreviewRecord() : nullptr;
    if (!viewed) return;
    viewed->colors[static_cast<size_t>(slot)] = color;
}

// Takes a button index, not a slot: button 16 changes slot 18. An index outside the table is
// ignored.
void CZukaPropertyPageColor::SetSlotColor(int button, COLORREF color) {
    if (button < 0 || button >= kButtonCount) return;
    const int slot = kButtonSlots[button];
    m_colors[static_cast<size_t>(slot)] = color;
    m_buttons[button].m_color = color;
    m_buttons[button].Redraw();
    PreviewSlot(slot, color);
    if (CZukaPropertySheet* sheet = TypeSheet()) sheet->RedrawView();
}

void CZukaPropertyPageColor::SetStandardColors() {
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), window = GetSysColor(COLOR_WINDOW);
    // Buttons 0..3 are 文字, 反転文字, 背景 and 反転背景, slots 0..3.
    const COLORREF standard[4] = {text, window, window, text};
    for (int i = 0; i < 4; ++i) {
        m_colors[static_cast<size_t>(i)] = standard[i];
        m_buttons[i].m_color = standard[i];
        m_buttons[i].Redraw();
        PreviewSlot(i, standard[i]);
    }
    if (CZukaPropertySheet* sheet = TypeSheet()) sheet->RedrawView();
}

BOOL CZukaPropertyPageColor::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (Clicked(wParam)) {
        const int id = ControlOf(wParam);
        if (id == 1258) {
            SetStandardColors();
            return TRUE;
        }
        for (int i = 0; i < kButtonCount; ++i) {
            if (kButtonIds[i] != id) continue;
            // Brings m_paletteMode up to date from the radio buttons before PickColor uses it.
            // When the exchange fails, the click ends here and no colour is asked for.
            if (!UpdateData(TRUE)) return TRUE;
            // PickColor works on a copy, so when it returns false the member, the button and the
            // preview keep the old colour.
            COLORREF color = m_buttons[i].m_color;
            if (PickColor(this, m_paletteMode, color)) SetSlotColor(i, color);
            return TRUE;
        }
    }
    return CZukaPropertyPage::OnCommand(wParam, lParam);
}

// ---- ｶﾗｰ2 ---------------------------------------------------------------------------------------------

namespace {

constexpr int kPositionIds[] = {1303, 1130, 1131, 1132, 1133, 1134};

}  // namespace

CZukaPropertyPageColor2::CZukaPropertyPageColor2() : CZukaPropertyPage(g_typePageColor2Template) {
    m_editSets = [](const std::string& setName) { theApp.EditReservedWordSets(setName); };
}

// Null when the list box does not exist; the callers check for it.
CListBox* CZukaPropertyPageColor2::List() const { return dynamic_cast<CListBox*>(GetDlgItem(1089)); }

// While the page is up the list box holds the rules, and m_rules is only its source here and its
// target in DestroyWindow. Enabling comes after the base call because ApplyEnabling reads the
// radio button, not m_kind.
BOOL CZukaPropertyPageColor2::OnInitDialog() {
    FillSets();
    m_color.Attach(1295, this);
    m_paletteMode = 0;
    if (CListBox* list = List()) {
        list->ResetContent();
        for (const std::string& line : m_rules) list->AddString(line.c_str());
    }
    const BOOL result = CZukaPropertyPage::OnInitDialog();
    ApplyEnabling();
    ApplyListEnabling();
    return result;
}

// Selecting the first set also overwrites m_setName. With no sets to list, m_setName keeps its
// value.
void CZukaPropertyPageColor2::FillSets() {
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1179));
    if (!combo) return;
    combo->ResetContent();
    if (theApp.m_pOptions)
        for (const auto& [name, set] : theApp.m_pOptions->resWordSets.Sets()) combo->AddString(name.c_str());
    if (combo->GetCount() > 0) {
        combo->SetCurSel(0);
        m_setName = combo->GetWindowText();
    }
}

void CZukaPropertyPageColor2::DoDataExchange(CDataExchange* dx) {
    DDX_Radio(dx, 1292, m_kind);
    auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1179));
    // When saving with nothing selected in the combo, the exchange is skipped, so m_setName keeps
    // the name it had, such as one put there by LoadRule.
    if (combo && (!dx->m_bSaveAndValidate || combo->GetCurSel() >= 0)) DDX_CBString(dx, 1179, m_setName);
    Setting(dx, 1296, m_pattern);
    DDX_Check(dx, 1020, m_bold);
    DDX_Check(dx, 1062, m_ignoreCase);
    DDX_Radio(dx, 1178, m_paletteMode);
    DDX_Radio(dx, 1303, m_position);
}

// The lines are read before the base call takes the window down. If the list box is already gone,
// m_rules stays as it is.
BOOL CZukaPropertyPageColor2::DestroyWindow() {
    if (CListBox* list = List()) {
        m_rules.clear();
        std::string line;
        for (int i = 0; i < list->GetCount(); ++i) {
            list->GetText(i, line);
            m_rules.push_back(line);
        }
    }
    return CZukaPropertyPage::DestroyWindow();
}

// Joins kind, text, colour and a four-digit tail with tabs; the tail is two hex digits of position
// and two of flags. A regular expression "abc" in pure red (0x0000ff) at position 2 with no flags
// gives "regexp", "abc", "0000ff" and "0200". The members are used as they stand, so callers run
// UpdateData(TRUE) first.
std::string CZukaPropertyPageColor2::FormatRule() const {
    char tail[32];
    const BYTE flags = static_cast<BYTE>((m_bold ? KWRULE_BOLD : 0) | (m_ignoreCase ? KWRULE_IGNORE_CASE : 0));
    // A position of -1, meaning no radio button is chosen, is written as 0.
    std::snprintf(tail, sizeof tail, "\t%06x\t%02x%02x", static_cast<unsigned>(m_color.m_color & 0xFFFFFFFF),
                  static_cast<unsigned>(m_position < 0 ? 0 : m_position) & 0xFF, static_cast<unsigned>(flags));
    return (m_kind == 1 ? "regexp\t" + m_pattern : "keyword\t" + m_setName) + tail;
}

// The reverse of FormatRule. Two tabs are required, and without them no member is touched. The
// tail may be absent, which gives position 0 and no flags. A kind other than "regexp" counts as a
// reserved-word set. Only members change, so the caller must still update the controls.
bool CZukaPropertyPageColor2::LoadRule(const std::string& line) {
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    const std::string kind = line.substr(0, first);
    const std::string text = line.substr(first + 1, second - first - 1);
    const size_t third = line.find('\t', second + 1);
    const std::string color = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    const std::string tail = third == std::string::npos ? std::string() : line.substr(third + 1);
    // The tail is read as one hex number with the position in the high byte: "0300" is 0x300, so
    // the shift gives 3 and the flag bits are clear. An empty tail reads as 0.
    const unsigned long value = std::strtoul(tail.c_str(), nullptr, 16);
    m_kind = kind == "regexp" ? 1 : 0;
    if (m_kind == 1) m_pattern = text;
    else m_setName = text;
    m_color.m_color = static_cast<COLORREF>(std::strtoul(color.c_str(), nullptr, 16));
    m_position = static_cast<int>((value >> 8) & 0xFF);
    // Positions run from 0 to 5; a tail of "0600" would give 6 and becomes 0.
    if (m_position > 5) m_position = 0;
    m_bold = (value & KWRULE_BOLD) ? 1 : 0;
    m_ignoreCase = (value & KWRULE_IGNORE_CASE) ? 1 : 0;
    return true;
}

void CZukaPropertyPageColor2::Add() {
    CListBox* list = List();
    // FormatRule reads the members, so the controls are saved first; a failed exchange adds
    // nothing.
    if (!list || !UpdateData(TRUE)) return;
    const int at = list->AddString(FormatRule().c_str());
    list->SetCurSel(at);
    ApplyListEnabling();
}

void CZukaPropertyPageColor2::Replace() {
    CListBox* list = List();
    if (!list) return;
    const int at = list->GetCurSel();
    if (at < 0 || !UpdateData(TRUE)) return;
    // Deleting and inserting at the same index keeps the rule's priority. The new line is then
    // selected again, so that it can be replaced or moved further.
    list->DeleteString(static_cast<UINT>(at));
    list->InsertString(at, FormatRule().c_str());
    list->SetCurSel(at);
    ApplyListEnabling();
}

void CZukaPropertyPageColor2::Delete() {
    CListBox* list = List();
    if (!list) return;
    const int at = list->GetCurSel();
    if (at < 0) return;
    list->DeleteString(static_cast<UINT>(at));
    ApplyListEnabling();
}

// Moves the selected line by -1 or 1 and does nothing at either end of the list. The target index
// also holds after the deletion: moving A down in A, B, C leaves B, C, and inserting at 1 gives B,
// A, C.
void CZukaPropertyPageColor2::Move(int by) {
    CListBox* list = List();
    if (!list) return;
    const int at = list->GetCurSel();
    const int to = at + by;
    if (at < 0 || to < 0 || to >= list->GetCount()) return;
    std::string line;
    list->GetText(at, line);
    list->DeleteString(static_cast<UINT>(at));
    list->InsertString(to, line.c_str());
    list->SetCurSel(to);
    ApplyListEnabling();
}

// Goes by the radio button for regular expressions: the set combo and the pattern edit are never
// enabled together.
void CZukaPropertyPageColor2::ApplyEnabling() {
    const bool set = IsDlgButtonChecked(1049) != BST_CHECKED;
    Enable(1179, set);
    Enable(1296, !set);
}

void CZukaPropertyPageColor2::ApplyListEnabling() {
    CListBox* list = List();
    const bool selected = list && list->GetCurSel() >= 0;
    // Replace, Delete, Up and Down need a selected line; Add (1079) does not and is left out. The
    // ｶﾗｰ page uses the same numbers for colour buttons, so they have meaning only within their
    // own page.
    for (int id : {1080, 1081, 1082, 1083}) Enable(id, selected);
}

BOOL CZukaPropertyPageColor2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = ControlOf(wParam);
    const UINT code = HIWORD(static_cast<DWORD_PTR>(wParam));
    if (id == 1089) {
        if (code == LBN_SELCHANGE) ApplyListEnabling();
        if (code == LBN_DBLCLK) {
            CListBox* list = List();
            std::string line;
            // A double click loads the line into the controls for editing; the list itself changes
            // only through the buttons. A line that LoadRule refuses leaves the controls alone.
            if (list && list->GetCurSel() >= 0 && list->GetText(list->GetCurSel(), line) >= 0 && LoadRule(line)) {
                UpdateData(FALSE);
                // The colour is not part of DoDataExchange, so its button is repainted separately.
                // The enabling follows because the loaded rule may be of the other kind.
                m_color.Redraw();
                ApplyEnabling();
            }
        }
        return TRUE;
    }
    if (!Clicked(wParam)) return CZukaPropertyPage::OnCommand(wParam, lParam);
    switch (id) {
    case 1292:
    case 1049: ApplyEnabling(); return TRUE;
    case 1180: {
        std::string shown;
        if (CDlgCtrl* combo = GetDlgItem(1179)) shown = combo->GetWindowText();
        if (m_editSets) m_editSets(shown);
        // The editor may have changed the sets, so the combo is filled anew; this selects the
        // first set, not the one shown before.
        FillSets();
        return TRUE;
    }
    // The chosen colour stays in the button until Add or Replace writes it into a line. Unlike the
    // ｶﾗｰ page, nothing is previewed in the view.
    case 1295: {
        if (!UpdateData(TRUE)) return TRUE;
        COLORREF color = m_color.m_color;
        if (PickColor(this, m_paletteMode, color)) {
            m_color.m_color = color;
            m_color.Redraw();
        }
        return TRUE;
    }
    case 1079: Add(); return TRUE;
    case 1080: Replace(); return TRUE;
    case 1081: Delete(); return TRUE;
    case 1082: Move(-1); return TRUE;
    case 1083: Move(1); return TRUE;
    default: break;
    }
    return CZukaPropertyPage::OnCommand(wParam, lParam);
}
