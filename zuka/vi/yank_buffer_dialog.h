// The yank-buffer dialog (template 174 "yank buffer"): the unnamed register and a-z with their kinds
// and texts, and a put of the focused row's register before or after the view's cursor.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

class CZukaView;

inline constexpr UINT kYankBufferDialogTemplate = 174;
inline constexpr int kYankBufferList = 1133;
inline constexpr int kYankBufferPutBefore = 1132;
inline constexpr int kYankBufferPutAfter = 1134;

extern const DlgTemplate g_yankBufferDialogTemplate;

// A register's text as the list shows it: between double quotes, every byte below 0x20 as '^' and the
// byte + 0x40 (a NUL shows as "^@").
std::string YankBufferRowText(const std::string& text);

class CYankBufferDlg : public CDialog {
public:
    explicit CYankBufferDlg(CZukaView* view, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    CZukaView* m_view;  // the view to put into; not owned

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PutFocusedRow(bool before);
    CListCtrl* List() const { return static_cast<CListCtrl*>(GetDlgItem(kYankBufferList)); }
};
