// Dialog data exchange and validation.
#include "platform/ui/dialogs/ddx.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>

#include "platform/base/hooks.h"
#include "platform/ui/dialogs/controls.h"
#include "platform/ui/dialogs/dialog.h"

using ui_internal::DialogControl;

namespace {

// The class library's texts for a number that does not read and for a value out of its range.
constexpr const char* kParseInt =
    "\x90\xae\x90\x94\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42";  // 整数を入力してください。
constexpr const char* kParseUInt =
    "\x90\xb3\x82\xcc\x90\xae\x90\x94\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
    "\x81\x42";  // 正の整数を入力してください。
// The spaces at both ends set the word off from the limits: minimum 1 and maximum 10 join with
// kToInt to read "1 から 10 までの整数を入力してください。".
constexpr const char* kFrom = " \x82\xa9\x82\xe7 ";  // から
constexpr const char* kToInt =
    " \x82\xdc\x82\xc5\x82\xcc\x90\xae\x90\x94\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\x81\x42";  // までの整数を入力してください。
constexpr const char* kMaxChars =
    " \x95\xb6\x8e\x9a\x88\xc8\x93\xe0\x82\xc5\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2"
    "\x81\x42";  // 文字以内で入力してください。

// Fail takes the control from m_idLastControl, so the caller must have prepared the right one
// before it gets here.
void complain(CDataExchange* dx, const std::string& text) {
    AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
    dx->Fail();
}

// For the exchanges that work on the Qt widgets directly; null for an unknown number, and for 0
// and -1, which Find never matches.
DialogControl* controlOf(CDataExchange* dx, int id) { return DialogControl::Find(dx->m_pDlgWnd, id); }

// Writes value only on success, so a failed read leaves the caller's member as it was. A blank
// field, stray characters, a number out of range and a missing control all fail alike.
bool readNumber(CDataExchange* dx, int id, bool isSigned, long long& value) {
    BOOL ok = FALSE;
    const UINT v = dx->m_pDlgWnd->GetDlgItemInt(id, &ok, isSigned ? TRUE : FALSE);
    if (!ok) {
        complain(dx, isSigned ? kParseInt : kParseUInt);
        return false;
    }
    // GetDlgItemInt returns "-5" as the UINT 4294967291; the step through int makes it -5 again,
    // while the unsigned reading keeps 4294967291.
    value = isSigned ? static_cast<long long>(static_cast<int>(v)) : static_cast<long long>(v);
    return true;
}

}  // namespace

void CDataExchange::PrepareCtrl(int id) {
    m_idLastControl = id;
    m_bEditLastControl = false;
}

void CDataExchange::PrepareEditCtrl(int id) {
    m_idLastControl = id;
    m_bEditLastControl = true;
}

// The exchange counts as failed even when no control is found to take the focus.
void CDataExchange::Fail() {
    m_failed = true;
    if (CDlgCtrl* c = m_pDlgWnd->GetDlgItem(m_idLastControl)) m_pDlgWnd->GotoDlgCtrl(c);
}

// On saving, a control that does not exist empties value, because GetDlgItemText clears its
// output.
void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    if (dx->Failed()) return;
    dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) dx->m_pDlgWnd->GetDlgItemText(id, value);
    else dx->m_pDlgWnd->SetDlgItemText(id, value.c_str());
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    if (dx->Failed()) return;
    dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        // The cast keeps the bits and TRUE makes SetDlgItemInt print them as an int, so -1 shows
        // as "-1".
        dx->m_pDlgWnd->SetDlgItemInt(id, static_cast<UINT>(value), TRUE);
        return;
    }
    long long v;
    if (readNumber(dx, id, true, v)) value = static_cast<int>(v);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    if (dx->Failed()) return;
    dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemInt(id, value, FALSE);
        return;
    }
    long long v;
    // The unsigned reading refuses a minus sign, even in "-0", but accepts a plus.
    if (readNumber(dx, id, false, v)) value = static_cast<UINT>(v);
}

// Only 1 checks the box on loading; 2 or any other value clears it.
void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (dx->Failed()) return;
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) value = static_cast<int>(dx->m_pDlgWnd->IsDlgButtonChecked(id));
    else dx->m_pDlgWnd->CheckDlgButton(id, value == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    if (dx->Failed()) return;
    dx->PrepareCtrl(id);
    // With radio buttons 10 (marked CTL_GROUP), 11 and 12 and id 11, this returns all three; once
    // 10 is dropped, index 0 means button 11. An id that is no radio button gives an empty group:
    // saving then yields -1 and loading changes nothing.
    auto group = DialogControl::RadioGroup(dx->m_pDlgWnd, id);
    // The exchange starts at the button named: the buttons before it in the same run are not its group.
    while (!group.empty() && group.front()->def.id != id) group.erase(group.begin());
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->button->isChecked()) {
                value = static_cast<int>(i);
                break;
            }
        return;
    }
    for (size_t i = 0; i < group.size(); ++i) {
        // setChecked emits its signals before it returns, so quiet must be raised across the call
        // for the change to count as the program's.
        ++group[i]->quiet;
        group[i]->button->setChecked(static_cast<int>(i) == value);
        --group[i]->quiet;
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    if (dx->Failed()) return;
    dx->PrepareCtrl(id);
    auto* combo = dynamic_cast<CComboBox*>(dx->m_pDlgWnd->GetDlgItem(id));
    // A missing control and one of another type both end here, with index untouched.
    if (!combo) return;
    if (dx->m_bSaveAndValidate) index = combo->GetCurSel();
    else combo->SetCurSel(index);
}

void DDX_CBString(CDataExchange* dx, int id, std::string& value) {
    if (dx->Failed()) return;
    dx->PrepareEditCtrl(id);
    DialogControl* c = controlOf(dx, id);
    if (!c || !c->combo) return;
    if (dx->m_bSaveAndValidate) {
        value = c->Text();
        return;
    }
    if (c->combo->isEditable()) {
        c->SetText(ui_internal::QtText(value));
        return;
    }
    // A drop-down list selects the first item that begins with the text; without one it stays as it is.
    const QString wanted = ui_internal::QtText(value);
    // Item order decides, not the closest match: with "Arial Black" before "Arial", the text
    // "Arial" selects "Arial Black".
    for (int i = 0; i < c->combo->count(); ++i) {
        if (c->combo->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
            ++c->quiet;
            c->combo->setCurrentIndex(i);
            --c->quiet;
            break;
        }
    }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    if (dx->Failed()) return;
    dx->PrepareCtrl(id);
    auto* list = dynamic_cast<CListBox*>(dx->m_pDlgWnd->GetDlgItem(id));
    if (!list) return;
    if (dx->m_bSaveAndValidate) index = list->GetCurSel();
    else list->SetCurSel(index);
}

// Both limits are allowed values. DDX_Text has already stored the number, so a refused 11 for a
// range of 1 to 10 stays in the member.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
    if (dx->Failed() || !dx->m_bSaveAndValidate) return;
    if (value >= minValue && value <= maxValue) return;
    complain(dx, std::to_string(minValue) + kFrom + std::to_string(maxValue) + kToInt);
}

// Comparing and printing as UINT keeps limits above 2147483647 from turning negative.
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue) {
    if (dx->Failed() || !dx->m_bSaveAndValidate) return;
    if (value >= minValue && value <= maxValue) return;
    complain(dx, std::to_string(minValue) + kFrom + std::to_string(maxValue) + kToInt);
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
    if (dx->Failed()) return;
    if (!dx->m_bSaveAndValidate) {
        // Loading limits what the user may type, in Shift-JIS bytes as the system counts them.
        if (auto* edit = dynamic_cast<CEdit*>(dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl))) edit->LimitText(count);
        return;
    }
    // The size is in bytes, and a full-width character takes two: with a count of 10, five of them
    // pass and six, at 12 bytes, are refused.
    if (static_cast<int>(value.size()) <= count) return;
    complain(dx, std::to_string(count) + kMaxChars);
}
