// Accelerator tables: made from ACCEL rows, copied back out, and TranslateAccelerator, which turns a key
// message into the table's WM_COMMAND unless a modal dialog stands in front of the window. The tables
// belong to the user-interface thread, as the windows they serve.
#include <memory>
#include <unordered_map>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "platform/ui/commands/menu.h"
#include "platform/ui/window/uitypes.h"
#include "platform/ui/window/wnd.h"

namespace {

constexpr BYTE kModifierFlags = FCONTROL | FSHIFT | FALT;

// Accelerator tables belong to the user-interface thread, as the windows they serve.
std::unordered_map<HACCEL, std::vector<ACCEL>> g_tables;
std::uintptr_t g_nextTable = 0x1000;

bool held(int virtualKey) { return GetKeyState(virtualKey) < 0; }

// A window behind a modal dialog takes no command from the keyboard, as the window system's disabled
// owner takes none: a key typed in the dialog is the dialog's, whatever part of it has the focus.
bool behindModalDialog(HWND hwnd) {
    QWidget* modal = QApplication::activeModalWidget();
    CWnd* wnd = CWnd::FromHandle(hwnd);
    QWidget* w = wnd ? wnd->GetWidget() : nullptr;
    return modal && w && w->window() != modal && !modal->isAncestorOf(w);
}

}  // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    HACCEL h = reinterpret_cast<HACCEL>(g_nextTable++);
    g_tables.emplace(h, std::vector<ACCEL>(entries, entries + count));
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) { return g_tables.erase(table) ? TRUE : FALSE; }

int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count) {
    auto it = g_tables.find(table);
    if (it == g_tables.end()) return 0;
    const int size = static_cast<int>(it->second.size());
    if (!entries) return size;
    const int n = count < size ? (count < 0 ? 0 : count) : size;
    for (int i = 0; i < n; ++i) entries[i] = it->second[static_cast<std::size_t>(i)];
    return n;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
    auto it = g_tables.find(table);
    if (it == g_tables.end() || !msg || !hwnd || behindModalDialog(hwnd)) return FALSE;
    const UINT message = msg->message;
    const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const bool character = message == WM_CHAR || message == WM_SYSCHAR;
    if (!keyDown && !character) return FALSE;
    const bool alt = held(VK_MENU) || message == WM_SYSKEYDOWN || message == WM_SYSCHAR ||
                     (msg->lParam & KF_ALTDOWN_BIT);
    BYTE modifiers = alt ? FALT : 0;
    if (held(VK_CONTROL)) modifiers |= FCONTROL;
    // A key written with a punctuation character is that character however the keyboard makes it:
    // Shift taken to type ':' on a US keyboard leaves Ctrl+: (a row that names Shift wants it still).
    if (held(VK_SHIFT) && !(msg->lParam & KF_SHIFTFORCHAR_BIT)) modifiers |= FSHIFT;
    const WORD key = static_cast<WORD>(msg->wParam);
    for (const ACCEL& row : it->second) {
        if (row.fVirt & FVIRTKEY) {
            // A key row wants exactly its modifiers: Ctrl+S is not Ctrl+Shift+S.
            if (!keyDown || row.key != key || (row.fVirt & kModifierFlags) != modifiers) continue;
        } else {
            // A character row: the character typed, with Alt as the row says.
            if (!character || row.key != key || ((row.fVirt & FALT) != 0) != alt) continue;
        }
        // The key is the accelerator's even when its command is disabled now; the command is then
        // not sent, as a key on a greyed menu item gives nothing.
        if (CWnd* wnd = CWnd::FromHandle(hwnd)) {
            CTestCmdUI state;
            state.m_nID = row.cmd;
            wnd->OnCmdMsg(row.cmd, CN_UPDATE_COMMAND_UI, &state, nullptr);
            if (!state.m_bEnabled) return TRUE;
        }
        ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(row.cmd, 1), 0);
        return TRUE;
    }
    return FALSE;
}
