// What the application sheet's page files share: the exchange of a text setting and of a number with
// its range, spin ranges, combo items and the parts of a WM_COMMAND.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/ui/dialogs/ddx.h"
#include "platform/ui/dialogs/dialog.h"

namespace app_sheet {

// What a text of the application sheet may hold: the registry reads a setting of up to 1023 bytes back.
inline constexpr int kTextMax = 1023;

inline void Setting(CDataExchange* dx, int id, std::string& value) {
    DDX_Text(dx, id, value);
    DDV_MaxChars(dx, value, kTextMax);
}

// Every number edit is checked on leaving the page, against its own range or else its spin's.
inline void Number(CDataExchange* dx, int id, UINT& value, UINT low, UINT high) {
    DDX_Text(dx, id, value);
    DDV_MinMaxUInt(dx, value, low, high);
}

inline void Number(CDataExchange* dx, int id, int& value, int low, int high) {
    DDX_Text(dx, id, value);
    DDV_MinMaxInt(dx, value, low, high);
}

inline void SpinRange(CDialog& page, int id, int low, int high) {
    if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(page.GetDlgItem(id))) spin->SetRange(low, high);
}

inline void FillCombo(CDialog& page, int id, std::initializer_list<const char*> items) {
    auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
    if (!combo || combo->GetCount() > 0) return;
    for (const char* item : items) combo->AddString(item);
}

inline bool Clicked(WPARAM wParam) { return HIWORD(static_cast<DWORD_PTR>(wParam)) == BN_CLICKED; }
inline bool Changed(WPARAM wParam) { return HIWORD(static_cast<DWORD_PTR>(wParam)) == EN_CHANGE; }
inline bool Selected(WPARAM wParam) { return HIWORD(static_cast<DWORD_PTR>(wParam)) == CBN_SELCHANGE; }
inline int ControlOf(WPARAM wParam) { return LOWORD(static_cast<DWORD_PTR>(wParam)); }

}  // namespace app_sheet
