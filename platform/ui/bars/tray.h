// The notification-area icon. Shell_NotifyIcon adds, changes and removes an icon of a window; clicks
// on it reach the window as the icon's callback message (wParam: the icon's number, lParam: the mouse
// message, WM_LBUTTONDBLCLK, WM_RBUTTONUP and the like). Desktops without a notification area, and
// the offscreen platform, have no icons: the calls then fail and nothing else changes.
#pragma once

#include <string>

#include "platform/base/types.h"

class CWnd;
struct HICON__;
using HICON = HICON__*;  // null: the program's own icon

inline constexpr DWORD NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4;

struct NOTIFYICONDATA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    char szTip[128];  // Shift-JIS
};

// TRUE when done. NIM_ADD fails without a notification area or for an icon that exists already;
// NIM_MODIFY and NIM_DELETE fail for an icon that does not exist.
BOOL Shell_NotifyIcon(DWORD dwMessage, NOTIFYICONDATA* lpData);
// Whether the desktop has a notification area now.
BOOL AfxHasNotificationArea();
// Tests: a notification area that takes icons without showing them (present), or the desktop's own
// again (not present). Clicks on such an icon are sent as its callback message by the test itself.
void SetNotificationAreaStandIn(bool present);

// The frame's icon object: one icon with a callback message, a tooltip and a menu number that the
// frame shows when the icon is clicked with the right button.
class CSystemTray {
public:
    CSystemTray() = default;
    ~CSystemTray();
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // FALSE only for a window that does not exist or a callback message of 0. Without a notification
    // area the icon is not shown (IsIconShown is FALSE) and the call still succeeds, so that a
    // program that lives in the notification area keeps running where there is none.
    BOOL Create(CWnd* pParent, UINT uCallbackMessage, const char* szTip, HICON icon, UINT uMenuID, UINT uID = 1);
    BOOL SetTooltipText(const char* szTip);
    BOOL ShowIcon();   // adds it again where there is a notification area
    void RemoveIcon();
    BOOL IsIconShown() const { return m_shown; }
    UINT GetMenuID() const { return m_menuId; }

private:
    NOTIFYICONDATA m_data{};
    UINT m_menuId = 0;
    bool m_created = false;
    bool m_shown = false;
};
