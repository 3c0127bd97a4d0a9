// The document manager (doc_manager.h): its named lock and registry key, the registration of a main
// window, the list of the running instances' windows and the owner of a file, and the application's
// side of it: documents added and removed, and the end of every instance.
#include "zuka/app/startup/doc_manager.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/registry.h"
#include "platform/base/window.h"
#include "zuka/app/app.h"
#include "zuka/app/startup/handover_record.h"
#include "zuka/document/doc.h"
#include "zuka/settings/file_path.h"

CDocumentManagerDb g_docManager;

namespace {

constexpr const char* kLockFailed =
    "\x95\xb6\x8f\x91\x8a\xc7\x97\x9d\x82\x63\x82\x61\x82\xcc\x83\x8d\x83\x62\x83\x4e\x82\xc9\x8e\xb8\x94\x73"
    "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* 文書管理ＤＢのロックに失敗しました。 */;

// Between two looks at the lock the sends addressed to this thread are served; this long at most.
constexpr DWORD kServeSliceMs = 10;
// A message number nothing posts: looking for it only serves the waiting sends.
constexpr UINT kNoMessage = 0xFFFF;
const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

// Waits for the mutex at most the time given, serving meanwhile the sends addressed to this thread:
// the holder may be asking this very instance whether it has a file open.
DWORD WaitServingSends(HANDLE mutex, DWORD timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const DWORD slice = left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, kServeSliceMs));
        const DWORD result = WaitForSingleObject(mutex, slice);
        if (result != WAIT_TIMEOUT || left <= 0) return result;
        MSG msg{};
        PeekMessage(&msg, kThreadMessagesOnly, kNoMessage, kNoMessage, PM_NOREMOVE);
    }
}

// The window a subkey names; 0 for a name that is not eight hexadecimal digits.
HWND WindowOfSubkey(const char* name) {
    if (std::strlen(name) != 8) return nullptr;
    DWORD value = 0;
    for (const char* p = name; *p; ++p) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return nullptr;
        value = value << 4 | static_cast<DWORD>(digit);
    }
    return ULongToHandle(value);
}

// Every subkey name of the key, read before anything is deleted, so that no name is skipped.
std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD length = sizeof name;
        const LONG result = RegEnumKeyEx(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS) continue;
        names.emplace_back(name, length);
    }
    return names;
}

enum class WindowState { kLive, kGone, kSilent };

// A window of an instance that is stopped or busy does not answer in time: it is not gone.
WindowState StateOf(HWND window) {
    if (!window) return WindowState::kGone;
    SetLastError(ERROR_SUCCESS);
    if (IsWindow(window)) return WindowState::kLive;
    return GetLastError() == ERROR_TIMEOUT ? WindowState::kSilent : WindowState::kGone;
}

void DeleteSubkeys(HKEY key, const std::vector<std::string>& names) {
    for (const std::string& name : names) RegDeleteKey(key, name.c_str());
}

// The full path of a name against the current directory.
std::string FullPathOf(const char* path) {
    if (path[0] == '/') return path;
    std::string cwd;
    char* os = getcwd(nullptr, 0);  // no fixed buffer: any length of folder
    const bool known = os && OsToSjis(os, cwd);
    std::free(os);
    if (!known) return path;
    std::string full;
    MakeFullPath(full, path, (cwd + "/").c_str());
    return full;
}

}  // namespace

std::string DocMgrSubkeyName(HWND window) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(HandleToULong(window)));
    return name;
}

// ---- The lock and the key ----------------------------------------------------------------------------

HANDLE CDocumentManagerDb::DocMgrLock() {
    // Creating opens the mutex when it exists; the wait below is the same either way, and it is
    // bounded even when another process takes the new mutex first.
    HANDLE mutex = CreateMutex(nullptr, FALSE, kMutexName);
    if (mutex) {
        const DWORD result = WaitServingSends(mutex, m_lockWaitMs.load());
        // A holder that ended without releasing left the list as consistent as each of its writes.
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return mutex;
        CloseHandle(mutex);
    }
    AfxMessageBox(kLockFailed, MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
}

void CDocumentManagerDb::DocMgrUnlock(HANDLE mutex) {
    if (!mutex) return;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

HKEY CDocumentManagerDb::DocMgrOpenKey(HANDLE* mutex) {
    *mutex = DocMgrLock();
    if (!*mutex) return nullptr;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, kKeyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &key, &disposition) != ERROR_SUCCESS) {
        DocMgrUnlock(*mutex);
        *mutex = nullptr;
        return nullptr;
    }
    return key;
}

// ---- Registering -----------------------------------------------------------------------------------

void CDocumentManagerDb::DocMgrRegister(HWND window) {
    HANDLE mutex = nullptr;
    HKEY key = DocMgrOpenKey(&mutex);
    // A window waiting to be listed stays waiting until the list could be had.
    if (!key) return;
    if (window == m_pendingWindow) m_pendingWindow = nullptr;
    HKEY subkey = nullptr;
    if (RegCreateKey(key, DocMgrSubkeyName(window).c_str(), &subkey) == ERROR_SUCCESS) RegCloseKey(subkey);
    RegCloseKey(key);
    DocMgrUnlock(mutex);
}

void CDocumentManagerDb::DocMgrRegisterPending() {
    if (m_pendingWindow) DocMgrRegister(m_pendingWindow);
}

void CDocumentManagerDb::DocMgrUnregister(HWND window, HKEY key) {
    // A window never listed has nothing to remove.
    if (window && window == m_pendingWindow) {
        m_pendingWindow = nullptr;
        return;
    }
    HANDLE mutex = nullptr;
    const bool own = key == nullptr;
    if (own && !(key = DocMgrOpenKey(&mutex))) return;
    RegDeleteKey(key, DocMgrSubkeyName(window).c_str());
    if (!own) return;
    RegCloseKey(key);
    DocMgrUnlock(mutex);
}

// ---- The list and the owner of a file ------------------------------------------------------------------

void CDocumentManagerDb::DocMgrListWindows(std::vector<DWORD>& windows) {
    windows.clear();
    // The list given out holds this instance's window; from now on the others see it too.
    DocMgrRegisterPending();
    HANDLE mutex = nullptr;
    HKEY key = DocMgrOpenKey(&mutex);
    if (!key) return;
    std::vector<std::string> gone;
    for (const std::string& name : SubkeyNames(key)) {
        const HWND window = WindowOfSubkey(name.c_str());
        switch (StateOf(window)) {
        case WindowState::kLive:
            windows.push_back(HandleToULong(window));
            break;
        case WindowState::kGone:
            gone.push_back(name);
            break;
        case WindowState::kSilent:
            break;
        }
    }
    DeleteSubkeys(key, gone);
    RegCloseKey(key);
    DocMgrUnlock(mutex);
}

HWND CDocumentManagerDb::DocMgrFindOwner(const char* path) {
    if (!path || !*path) return nullptr;
    const std::string full = FullPathOf(path);
    HANDLE mutex = nullptr;
    HKEY key = DocMgrOpenKey(&mutex);
    if (!key) return nullptr;
    // The query's mapping is made only under the lock; a name that exists all the same belongs to
    // someone else, whose record is never written over: then nobody is asked.
    const std::string record = WriteFileOpenQuery(full);
    const DWORD size = static_cast<DWORD>(record.size());
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, kQueryMappingName);
    bool written = false;
    if (mapping) {
        if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) {
            std::memcpy(view, record.data(), size);
            UnmapViewOfFile(view);
            written = true;
        }
    }
    HWND owner = nullptr;
    std::vector<std::string> gone;
    if (written) {
        // The names are read first, and no registry write is open while the windows are asked. This
        // instance's window not yet listed is asked in its place among them.
        std::vector<std::string> names = SubkeyNames(key);
        if (const std::string mine = m_pendingWindow ? DocMgrSubkeyName(m_pendingWindow) : std::string();
            !mine.empty() && std::find(names.begin(), names.end(), mine) == names.end())
            names.insert(std::lower_bound(names.begin(), names.end(), mine), mine);
        for (const std::string& name : names) {
            const HWND window = WindowOfSubkey(name.c_str());
            if (!window) {
                gone.push_back(name);
                continue;
            }
            if (std::find(m_silent.begin(), m_silent.end(), window) != m_silent.end()) continue;
            DWORD_PTR answer = 0;
            SetLastError(ERROR_SUCCESS);
            if (SendMessageTimeout(window, UM_QUERYFILEOPEN, 0, 0, SMTO_ABORTIFHUNG, Timeouts().instanceReplyMs.load(),
                                   &answer)) {
                if (answer) {
                    owner = window;
                    break;
                }
            } else if (GetLastError() == ERROR_TIMEOUT) {
                ++m_unansweredQuestions;
                DocMgrNoteSilent(window);
            } else {
                gone.push_back(name);
            }
        }
    }
    if (mapping) CloseHandle(mapping);
    DeleteSubkeys(key, gone);
    RegCloseKey(key);
    DocMgrUnlock(mutex);
    return owner;
}

void CDocumentManagerDb::DocMgrNoteSilent(HWND window) {
    if (window && m_startingUp && std::find(m_silent.begin(), m_silent.end(), window) == m_silent.end())
        m_silent.push_back(window);
}

void CDocumentManagerDb::DocMgrForgetSilent() {
    m_startingUp = false;
    m_silent.clear();
}

// ---- The application's side ------------------------------------------------------------------------

HWND CZukaApp::DocMgrFindOwner(const char* path) { return g_docManager.DocMgrFindOwner(path); }

void CZukaApp::DocMgrAddDocument(const std::string& path) {
    g_docManager.DocMgrAddDocument(ZukaApp().mainWindow, path);
}

void CZukaApp::DocMgrRemoveDocument(const std::string& path) {
    g_docManager.DocMgrRemoveDocument(ZukaApp().mainWindow, path);
}

void CZukaApp::ExitAllInstances() {
    std::vector<DWORD> windows;
    g_docManager.DocMgrListWindows(windows);
    // This instance's own window is among them: it ends after it has told the others.
    for (DWORD value : windows) {
        const HWND window = ULongToHandle(value);
        if (IsWindow(window)) PostMessage(window, WM_COMMAND, kIdAppExit, 0);
    }
}
