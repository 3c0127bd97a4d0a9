// Services of the desktop: the clipboard-viewer chain, which tells its windows when the clipboard's
// contents change (in this program or any other), and opening a file or a link with the program the
// desktop has for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/types.h"

// To the first window of the chain when the clipboard changed; each window passes it on to the next
// one that SetClipboardViewer gave it.
inline constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
// To the first window when `wParam` leaves the chain and `lParam` follows it.
inline constexpr UINT WM_CHANGECBCHAIN = 0x030D;

// Puts the window at the head of the chain; the window that was there before (null for none).
HWND SetClipboardViewer(HWND hWndNewViewer);
// Takes the window out of the chain; `next` is the window it was passing messages on to.
BOOL ChangeClipboardChain(HWND hWndRemove, HWND hWndNewNext);
HWND GetClipboardViewer();

// Opens the file or link with the desktop's handler ("xdg-open" started from an argument list, no
// shell). Only the verb "open" (or null) and no parameters are known. A result above 32 is success;
// SE_ERR_NOASSOC for a verb or parameters that cannot be done, ERROR_FILE_NOT_FOUND for an empty
// target or a handler that does not start.
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;
HINSTANCE ShellExecute(HWND hwnd, const char* lpOperation, const char* lpFile, const char* lpParameters,
                       const char* lpDirectory, int nShowCmd);
// Starts the handler with the argument list; tests install a stand-in. TRUE when it started.
using DesktopLauncher = std::function<bool(const std::vector<std::string>& args)>;
void SetDesktopLauncher(DesktopLauncher launcher);
