// The notification-area icon (tray.h) on Qt's system tray icon: added, changed and removed per window,
// its clicks sent to the window as the icon's callback message.
#include "platform/ui/bars/tray.h"

#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/ui/window/helpers_internal.h"
#include "platform/ui/window/wnd.h"
#include "zkutil/zkutil.h"

namespace {

using ui_internal::unicodeOf;

using IconKey = std::pair<DWORD, UINT>;  // the window's handle value and the icon's number

std::map<IconKey, std::unique_ptr<QSystemTrayIcon>>& icons() {
    static std::map<IconKey, std::unique_ptr<QSystemTrayIcon>> map;
    return map;
}

// The handle is ignored: the picture is the application's window icon, or a plain square when none
// is set.
QIcon trayIconOf(HICON) {
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        // The notification area shows nothing for an empty icon.
        QPixmap square(16, 16);
        square.fill(QColor(0x30, 0x60, 0xA0));
        icon = QIcon(square);
    }
    return icon;
}

// Touches only what uFlags names, so a change of the tip alone leaves the picture and the click
// handler as they were.
void apply(QSystemTrayIcon& icon, const NOTIFYICONDATA& data, HWND hwnd, UINT callback) {
    if (data.uFlags & NIF_TIP)
        icon.setToolTip(unicodeOf(std::string_view(data.szTip, strnlen(data.szTip, sizeof data.szTip))));
    if (data.uFlags & NIF_ICON) icon.setIcon(trayIconOf(data.hIcon));
    if (data.uFlags & NIF_MESSAGE) {
        // The earlier handler goes first; otherwise an icon changed with NIF_MESSAGE would post
        // two messages for one click.
        QObject::disconnect(&icon, &QSystemTrayIcon::activated, nullptr, nullptr);
        // Copied out because the handler outlives `data`, which may be a local of the caller.
        const UINT id = data.uID;
        QObject::connect(&icon, &QSystemTrayIcon::activated, &icon,
                         [hwnd, callback, id](QSystemTrayIcon::ActivationReason reason) {
                             UINT mouse = 0;
                             switch (reason) {
                             case QSystemTrayIcon::Trigger: mouse = WM_LBUTTONUP; break;
                             case QSystemTrayIcon::DoubleClick: mouse = WM_LBUTTONDBLCLK; break;
                             case QSystemTrayIcon::Context: mouse = WM_RBUTTONUP; break;
                             case QSystemTrayIcon::MiddleClick: mouse = WM_MBUTTONUP; break;
                             default: return;
                             }
                             // A window gone meanwhile makes the post fail, which is all.
                             ::PostMessage(hwnd, callback, id, static_cast<LPARAM>(mouse));
                         });
    }
}

// The tip into its field, cut at a whole character when it is longer.
void copyTip(NOTIFYICONDATA& data, const char* tip) {
    // Clearing the whole field removes the rest of a longer earlier tip and supplies the final
    // NUL, since at most 127 bytes are copied below.
    std::memset(data.szTip, 0, sizeof data.szTip);
    if (!tip) return;
    size_t n = 0;
    for (size_t i = 0; tip[i] && i < sizeof data.szTip - 1;) {
        // With 126 single bytes before a double-byte character, i + len is 128, over 127, so the
        // copy stops at 126 and no half character is left. A lead byte right before the NUL counts
        // as one byte, so the scan cannot step over the NUL.
        const size_t len = isDBCSLeadByte(static_cast<unsigned char>(tip[i])) && tip[i + 1] ? 2 : 1;
        if (i + len > sizeof data.szTip - 1) break;
        i += len;
        n = i;
    }
    std::memcpy(data.szTip, tip, n);
}

}  // namespace

namespace {
bool g_standInArea = false;
}  // namespace

void SetNotificationAreaStandIn(bool present) { g_standInArea = present; }

BOOL AfxHasNotificationArea() {
    if (g_standInArea) return TRUE;
    return qApp && QSystemTrayIcon::isSystemTrayAvailable() ? TRUE : FALSE;
}

// An icon is found by its window and number together, so a change or removal must pass the same
// hWnd and uID as the NIM_ADD did.
BOOL Shell_NotifyIcon(DWORD dwMessage, NOTIFYICONDATA* lpData) {
    if (!lpData || !qApp) return FALSE;
    const IconKey key{HandleToULong(lpData->hWnd), lpData->uID};
    auto it = icons().find(key);
    switch (dwMessage) {
    case NIM_ADD: {
        if (it != icons().end() || !CWnd::FromHandle(lpData->hWnd) || !AfxHasNotificationArea()) return FALSE;
        if (g_standInArea) {
            // Taken, not shown: the stand-in has no icon on screen.
            icons()[key] = nullptr;
            return TRUE;
        }
        auto icon = std::make_unique<QSystemTrayIcon>();
        // Works on a copy, so the caller's flags stay unchanged.
        NOTIFYICONDATA data = *lpData;
        data.uFlags |= NIF_ICON;  // an icon is needed to be seen at all
        apply(*icon, data, lpData->hWnd, lpData->uCallbackMessage);
        icon->show();
        icons()[key] = std::move(icon);
        return TRUE;
    }
    case NIM_MODIFY:
        if (it == icons().end()) return FALSE;
        if (it->second) apply(*it->second, *lpData, lpData->hWnd, lpData->uCallbackMessage);
        return TRUE;
    case NIM_DELETE:
        if (it == icons().end()) return FALSE;
        // Erasing the entry destroys the Qt icon, which takes it off the screen and ends its click
        // connection.
        icons().erase(it);
        return TRUE;
    default:
        return FALSE;
    }
}

// ---- CSystemTray --------------------------------------------------------------------------------------

CSystemTray::~CSystemTray() { RemoveIcon(); }

BOOL CSystemTray::Create(CWnd* pParent, UINT uCallbackMessage, const char* szTip, HICON icon, UINT uMenuID,
                         UINT uID) {
    if (!pParent || !pParent->GetSafeHwnd() || uCallbackMessage == 0) return FALSE;
    // Must come before m_data is overwritten: the old window and number are the key by which the
    // earlier icon is removed.
    RemoveIcon();
    m_data = NOTIFYICONDATA{};
    m_data.cbSize = sizeof m_data;
    m_data.hWnd = pParent->GetSafeHwnd();
    m_data.uID = uID;
    m_data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_data.uCallbackMessage = uCallbackMessage;
    m_data.hIcon = icon;
    copyTip(m_data, szTip);
    m_menuId = uMenuID;
    m_created = true;
    m_shown = Shell_NotifyIcon(NIM_ADD, &m_data) != FALSE;
    return TRUE;
}

// The tip is kept in m_data even while no icon is shown, so a later ShowIcon adds the icon with
// the current text.
BOOL CSystemTray::SetTooltipText(const char* szTip) {
    if (!m_created) return FALSE;
    copyTip(m_data, szTip);
    if (!m_shown) return TRUE;
    NOTIFYICONDATA change = m_data;
    change.uFlags = NIF_TIP;
    return Shell_NotifyIcon(NIM_MODIFY, &change);
}

BOOL CSystemTray::ShowIcon() {
    if (!m_created) return FALSE;
    // Skipped for an icon already shown: a second NIM_ADD would be refused as a duplicate and
    // wrongly clear m_shown.
    if (!m_shown) m_shown = Shell_NotifyIcon(NIM_ADD, &m_data) != FALSE;
    return m_shown ? TRUE : FALSE;
}

// m_data and m_created are kept, so ShowIcon can add the same icon again. A repeated call does
// nothing.
void CSystemTray::RemoveIcon() {
    if (m_shown) Shell_NotifyIcon(NIM_DELETE, &m_data);
    m_shown = false;
}
