// The menu-item dialog of the customise sheet's menus page: an item's own text, its access key and,
// for a command, the command's catalogue name (shown only). An access key is one byte: a printable
// ASCII character or a half-width katakana; anything else is refused as it is typed.
#pragma once

#include <string>

#include "platform/ui/dialogs/dialog.h"

inline constexpr UINT kMenuItemDlgTemplate = 165;
inline constexpr int kMidText = 1105;
inline constexpr int kMidAccessKey = 1106;
inline constexpr int kMidCommand = 1107;

extern const DlgTemplate g_menuItemDlgTemplate;

// True for a byte that may be an access key: 32..126 or 166..221.
bool IsMenuAccessKey(unsigned char key);

class CMenuItemDlg : public CDialog {
public:
    explicit CMenuItemDlg(CWnd* parent = nullptr);

    std::string m_strText;       // ﾒﾆｭｰ文字列
    std::string m_strAccessKey;  // ｱｸｾｽｷｰ
    std::string m_strCommand;    // ﾒﾆｭｰ (the catalogue name)

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnAccessKeyChange();
};
