// The password dialog of the cipher commands (template 210 "暗号化/復号化 ﾊﾟｽﾜｰﾄﾞ"): the password
// and, when enciphering, its confirmation. Both edits are password fields closed to the input method;
// the dialog empties them, overwriting their characters, when it ends, and its strings are wiped when
// it goes.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kCryptPasswordDialogTemplate = 210;
inline constexpr int kCryptPasswordEdit = 1278;
inline constexpr int kCryptConfirmEdit = 1279;

extern const DlgTemplate g_cryptPasswordDialogTemplate;

class QLineEdit;

// Empties a password edit and overwrites the characters Qt kept of its text, in every copy that shares
// them. What Qt freed while the password was typed is beyond reach.
void WipePasswordEdit(QLineEdit* edit);

class CCryptPasswordDlg : public CDialog {
public:
    explicit CCryptPasswordDlg(CWnd* parent = nullptr);
    ~CCryptPasswordDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;

    std::uint8_t m_bConfirm = 0;   // 1: a confirmation is asked (enciphering)
    std::string m_password;
    std::string m_confirmPassword;

private:
    void EmptyEdits();
};
