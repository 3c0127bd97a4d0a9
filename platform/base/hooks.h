// What the logic asks of the user interface without knowing it: message boxes, the file-name prompt, the
// folder chooser, system metrics and colours, font metrics. The user interface installs the hooks at
// start; tests install doubles (platform/base/testhooks.h). Texts are Shift-JIS. Also the small
// threading helpers the logic uses where it locks, sleeps and reads tick counts.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"

// ---- Requests the hooks answer --------------------------------------------------------------------
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct FileNamePrompt {
    bool open = true;          // the open dialog; false for the save dialog
    std::string title;
    std::string initialFolder;
    std::string fileName;      // proposed name; on success the chosen one (the first when several)
    std::string defaultExt;
    std::string filter;        // "Text (*.txt)|*.txt|All (*.*)|*.*||"
    int filterIndex = 1;       // 1-based; on success the chosen one
    DWORD flags = 0;           // OFN_*
    std::vector<std::string> chosen;  // on success every chosen path
};

struct FolderPrompt {
    std::string title;
    std::string initialFolder;
    std::string chosen;        // on success
};

inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11;
inline constexpr int SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21;
inline constexpr int SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62;

inline constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4, COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13, COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22;
inline constexpr int COLOR_INFOTEXT = 23, COLOR_INFOBK = 24;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW;
inline constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;

struct UiHooks {
    // Returns IDOK, IDYES, ... as MessageBox does.
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)> messageBox;
    // True when the user chose; false when cancelled.
    std::function<bool(HWND owner, FileNamePrompt& prompt)> fileNamePrompt;
    std::function<bool(HWND owner, FolderPrompt& prompt)> folderPrompt;
    std::function<int(int index)> systemMetrics;
    std::function<COLORREF(int index)> sysColor;
    // Fills the metrics of the font the record selects; false when no such font can be made.
    std::function<bool(const LOGFONT& font, TEXTMETRIC& metrics)> fontMetrics;
};

// Installs a set of hooks, returning the set it replaces. Hooks left empty fall back to the defaults:
// a message box writes its text to standard error and answers with its default button, prompts are
// cancelled, metrics and colours come from a fixed desktop, and font metrics fail.
UiHooks InstallUiHooks(UiHooks hooks);

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
// The application's message box: the program's name as caption.
int AfxMessageBox(const char* text, UINT type = MB_OK);
bool PromptForFileName(HWND owner, FileNamePrompt& prompt);
bool PromptForFolder(HWND owner, FolderPrompt& prompt);
int GetSystemMetrics(int index);
COLORREF GetSysColor(int index);
bool GetFontMetrics(const LOGFONT& font, TEXTMETRIC& metrics);

// The answers used when no hook is installed.
int DefaultMessageBoxAnswer(UINT type);  // the box's default button
int DefaultSystemMetric(int index);
COLORREF DefaultSysColor(int index);

// ---- Threads --------------------------------------------------------------------------------------
// The class library's critical section: recursive for the thread that holds it, as on Windows.
class CCriticalSection {
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    // For std::lock_guard and std::unique_lock.
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// A flag that one thread sets and another polls (abort requests, busy flags).
using CAtomicFlag = std::atomic<int>;

void Sleep(DWORD milliseconds);
// Milliseconds of a steady clock; wraps after 49.7 days as on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// ---- Time-outs ------------------------------------------------------------------------------------
// Every wait that this library takes on its own has its bound here, so that tests can set it short.
struct BaseTimeouts {
    // A send or post to another instance, and the check whether its window lives.
    std::atomic<DWORD> instanceReplyMs{5000};
    // How long an instance waits for a connected peer to finish writing its request.
    std::atomic<DWORD> instanceRequestMs{5000};
    // How long a registry operation waits for another instance's write to finish.
    std::atomic<DWORD> registryBusyMs{30000};
};
BaseTimeouts& Timeouts();
