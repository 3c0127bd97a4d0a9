// Dialog data exchange: moving a dialog's members to its controls and back, with range checks. A
// failed conversion or check shows its message through the message-box hook, puts the focus on the
// control and marks the exchange failed; every later call of the same exchange does nothing, and
// UpdateData returns FALSE.
#pragma once

#include <string>

#include "platform/base/types.h"

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    // Notes the control the next check is about; the exchange functions call these.
    void PrepareCtrl(int id);
    void PrepareEditCtrl(int id);
    // Reports a failure: the focus goes to the last prepared control (an edit has its text selected).
    void Fail();
    bool Failed() const { return m_failed; }

    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    int m_idLastControl = 0;
    bool m_bEditLastControl = false;

private:
    bool m_failed = false;
};

// Text and numbers of an edit (or the text of any control). A number that does not parse shows
// "整数を入力してください。" (unsigned: "正の整数を入力してください。").
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
// A check box: 0 unchecked, 1 checked.
void DDX_Check(CDataExchange* dx, int id, int& value);
// A radio group given by its first button: the index of the checked button within the group, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// The combo box's text; loading selects the first item that begins with it (an editable combo keeps
// the text as it stands).
void DDX_CBString(CDataExchange* dx, int id, std::string& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);

// Range checks, after the DDX_Text of the same control, on saving only:
// "%1 から %2 までの整数を入力してください。" and "%1 文字以内で入力してください。".
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);
