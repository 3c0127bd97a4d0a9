// The desktop's services (desktop.h): the clipboard-viewer chain, told when Qt's clipboard changes, and
// the opening of a file or a link through the desktop's launcher.
#include "platform/ui/bars/desktop.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/base/named.h"
#include "platform/base/window.h"
#include "platform/base/process.h"

namespace {

HWND g_clipViewer = nullptr;  // the head of the chain; user-interface thread only
bool g_watching = false;

void clipboardChanged() {
    // A head that is gone leaves the chain with it.
    if (g_clipViewer && !::IsWindow(g_clipViewer)) g_clipViewer = nullptr;
    if (g_clipViewer) ::SendMessage(g_clipViewer, WM_DRAWCLIPBOARD, 0, 0);
}

DesktopLauncher& launcher() {
    static DesktopLauncher l = [](const std::vector<std::string>& args) {
        HANDLE process = StartProcess(args);
        if (!process) return false;
        CloseHandle(process);
        return true;
    };
    return l;
}

bool hasScheme(const std::string& target) {
    // "scheme:" as links write it: a letter, then letters, digits, '+', '-' or '.'.
    const size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2) return false;  // one letter would be a drive
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(target[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = target[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace

HWND SetClipboardViewer(HWND hWndNewViewer) {
    if (!g_watching && qApp) {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, qApp, &clipboardChanged);
        g_watching = true;
    }
    if (g_clipViewer && !::IsWindow(g_clipViewer)) g_clipViewer = nullptr;
    HWND previous = g_clipViewer;
    g_clipViewer = hWndNewViewer;
    return previous;
}

BOOL ChangeClipboardChain(HWND hWndRemove, HWND hWndNewNext) {
    if (!hWndRemove) return FALSE;
    if (g_clipViewer == hWndRemove) {
        g_clipViewer = hWndNewNext;
        return TRUE;
    }
    // The others pass it down the chain to the window before the one that leaves.
    if (g_clipViewer && ::IsWindow(g_clipViewer))
        ::SendMessage(g_clipViewer, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(hWndRemove),
                      reinterpret_cast<LPARAM>(hWndNewNext));
    return TRUE;
}

HWND GetClipboardViewer() { return g_clipViewer; }

void SetDesktopLauncher(DesktopLauncher l) { launcher() = std::move(l); }

HINSTANCE ShellExecute(HWND, const char* lpOperation, const char* lpFile, const char* lpParameters,
                       const char* lpDirectory, int) {
    auto result = [](INT_PTR code) { return reinterpret_cast<HINSTANCE>(code); };
    if (lpOperation && *lpOperation && std::string(lpOperation) != "open") return result(SE_ERR_NOASSOC);
    if (lpParameters && *lpParameters) return result(SE_ERR_NOASSOC);
    std::string target = lpFile ? lpFile : "";
    if (target.empty()) return result(ERROR_FILE_NOT_FOUND);
    if (!hasScheme(target) && target[0] != '/') {
        // A relative name is the folder's, or the current folder's; it never reaches the handler
        // where a leading '-' would read as an option.
        std::string folder = lpDirectory && *lpDirectory ? lpDirectory : ".";
        if (folder.back() != '/') folder += '/';
        target = folder + target;
        if (target[0] != '/' && target[0] != '.') target = "./" + target;
    }
    if (!launcher() || !launcher()({"xdg-open", target})) return result(ERROR_FILE_NOT_FOUND);
    return result(42);
}
