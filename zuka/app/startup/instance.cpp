// Single instance and the hand-over between instances: the start-up step, the handle the primary
// publishes, the sending side of UM_HANDOVERFILES, a copy started for a file, the single-instance
// setting taken up or given up while running, and the main frame's side of UM_HANDOVERFILES and
// UM_QUERYFILEOPEN.
#include "zuka/app/startup/instance.h"

#include <unistd.h>

#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/hooks.h"
#include "platform/base/instance.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/process.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/window.h"
#include "platform/ui/input/placement.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/app/startup/handover_record.h"
#include "zuka/document/doc.h"
#include "zuka/settings/file_path.h"
#include "zuka/view/view_services.h"

namespace {

constexpr const char* kBadRegistry =
    "\x83\x8c\x83\x57\x83\x58\x83\x67\x83\x8a\x82\xcc\x93\xe0\x97\x65\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81"
    "\x42" /* レジストリの内容が不正です。 */;
constexpr const char* kNoAnswer =
    "\x8b\x4e\x93\xae\x92\x86\x82\xcc" "Zuka" "\x82\xaa\x89\x9e\x93\x9a\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x81\x42\x83"
    "\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x82\xb1\x82\xcc" "Zuka" "\x82\xc5\x8a\x4a\x82\xab\x82\xdc\x82\xb7\x81\x42"
    /* 起動中のZukaが応答しません。ファイルはこのZukaで開きます。 */;
constexpr const char* kHandleValue = "mainFrameWndHandle";
constexpr const char* kCounterValue = "mmfID";
// Names a copy that started together with others may find taken, one after the other.
constexpr int kMappingNumberTries = 64;

std::string DataKeyPath() { return GetProfileKey() + "\\Data"; }

// The Data key with all access; null after the registry message when it cannot be opened.
HKEY OpenDataKey(bool report) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, DataKeyPath().c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) return key;
    if (report) AfxMessageBox(kBadRegistry, MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
}

std::string FullPath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd;
    char* os = getcwd(nullptr, 0);
    if (!os || !OsToSjis(os, cwd)) cwd.clear();
    std::free(os);
    std::string full;
    MakeFullPath(full, path.c_str(), cwd.empty() ? "" : (cwd + "/").c_str());
    return full;
}

// A hand-over record in a mapping of its own: the number is the next "mmfID", read and written in one
// registry transaction, and a name that exists already (a copy started at the same moment, or a
// counter set back) takes the next one, so no copy ever writes into another's record. Null when the
// key or the mapping cannot be had; the mapping lives until the handle is closed.
HANDLE CreateHandOverMapping(const std::string& record, DWORD& number) {
    CRegTransaction transaction;
    HKEY key = OpenDataKey(false);
    if (!key) return nullptr;
    DWORD n = 0, type = 0, size = sizeof n;
    if (RegQueryValueEx(key, kCounterValue, nullptr, &type, reinterpret_cast<LPBYTE>(&n), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        n = 0;
    HANDLE mapping = nullptr;
    for (int tries = 0; tries < kMappingNumberTries && !mapping; ++tries) {
        // The receiver reads the number as a signed parameter: it stays within the positive range.
        n = (n + 1) & 0x7FFFFFFF;
        mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    static_cast<DWORD>(record.size()), HandOverMappingName(n).c_str());
        if (!mapping && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    if (mapping) {
        RegSetValueEx(key, kCounterValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        if (view) {
            std::memcpy(view, record.data(), record.size());
            UnmapViewOfFile(view);
        } else {
            CloseHandle(mapping);
            mapping = nullptr;
        }
    }
    RegCloseKey(key);
    transaction.Commit();
    number = n;
    return mapping;
}

// Sends UM_HANDOVERFILES for the record and waits at most the instance reply time-out; false when
// the record could not be made or the window did not answer.
bool SendHandOver(HWND window, const std::string& record) {
    DWORD number = 0;
    HANDLE mapping = CreateHandOverMapping(record, number);
    if (!mapping) return false;
    DWORD_PTR result = 0;
    const bool answered = SendMessageTimeout(window, UM_HANDOVERFILES, static_cast<WPARAM>(number), 0, SMTO_NORMAL,
                                             Timeouts().instanceReplyMs.load(), &result) != FALSE;
    CloseHandle(mapping);
    return answered;
}

bool SendCommandTo(HWND window, UINT command) {
    DWORD_PTR result = 0;
    return SendMessageTimeout(window, WM_COMMAND, command, 0, SMTO_NORMAL, Timeouts().instanceReplyMs.load(),
                              &result) != FALSE;
}

// A mapping's bytes, bounded by its size.
bool ReadMapping(const std::string& name, std::string& bytes) {
    HANDLE mapping = OpenFileMapping(FILE_MAP_READ, FALSE, name.c_str());
    if (!mapping) return false;
    const SIZE_T size = GetMappingSize(mapping);
    const void* view = size ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view) {
        bytes.assign(static_cast<const char*>(view), size);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return view != nullptr;
}

}  // namespace

InstanceTimings& InstanceTimeouts() {
    static InstanceTimings timings;
    return timings;
}

std::string HandOverMappingName(long long n) {
    return n >= 0 ? kHandOverMappingName + std::to_string(n) : std::string(kHandOverMappingName);
}

void WriteMainFrameHandle(HWND hwnd) {
    HKEY key = OpenDataKey(true);
    if (!key) return;
    const DWORD value = HandleToULong(hwnd);
    RegSetValueEx(key, kHandleValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

HWND ReadMainFrameHandle(bool* noAnswer) {
    if (noAnswer) *noAnswer = false;
    HKEY key = OpenDataKey(true);
    if (!key) return nullptr;
    DWORD value = 0, type = 0, size = sizeof value;
    const bool read = RegQueryValueEx(key, kHandleValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof value;
    RegCloseKey(key);
    if (!read || value == 0) return nullptr;
    HWND hwnd = ULongToHandle(value);
    SetLastError(ERROR_SUCCESS);
    if (IsWindowWithin(hwnd, InstanceTimeouts().probeMs.load())) return hwnd;
    if (!noAnswer || GetLastError() != ERROR_TIMEOUT) return nullptr;
    *noAnswer = true;
    return hwnd;
}

// ---- The start-up step --------------------------------------------------------------------------

BOOL CZukaApp::CheckSingleInstance() {
    m_hInstanceMutex = nullptr;
    m_handleReads = 0;
    const DWORD flags = m_cmdInfo.flags;
    const bool wanted =
        (flags & kCmdLineSingleInstance) || (!(flags & kCmdLineMultiInstance) && IsOption(kAppOptionSingleInstance));
    if (!wanted) return TRUE;
    // Creating tells in one step whether a primary runs: two copies started together cannot both
    // find the mutex missing and both create it.
    HANDLE mutex = CreateMutex(nullptr, FALSE, kInstanceMutexName);
    if (!mutex) return TRUE;  // no runtime folder: an ordinary instance
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        m_hInstanceMutex = mutex;
        return TRUE;
    }
    CloseHandle(mutex);
    HWND primary = nullptr;
    bool noAnswer = false;
    const DWORD reads = InstanceTimeouts().handleReads.load();
    while (!primary && m_handleReads < static_cast<int>(reads)) {
        primary = ReadMainFrameHandle(&noAnswer);
        ++m_handleReads;
        if (!primary && m_handleReads < static_cast<int>(reads)) Sleep(InstanceTimeouts().handleReadPauseMs.load());
    }
    // No live window within the reads: an ordinary instance.
    if (!primary) return TRUE;
    // A window whose instance did not answer the read gets the hand-over alone: each further send to
    // it would wait out its time-out as well.
    if (!noAnswer) {
        if (IsIconic(primary)) ShowWindow(primary, SW_SHOWNORMAL);
        SetForegroundWindow(primary);
    }
    bool handed = true;
    switch (m_cmdInfo.m_nShellCommand) {
    case CZukaCommandLineInfo::FileNew:
        handed = SendCommandTo(primary, kIdFileNew);
        break;
    case CZukaCommandLineInfo::FileOpen:
    case CZukaCommandLineInfo::FilePrint:
    case CZukaCommandLineInfo::FilePrintTo: {
        std::vector<std::string> paths;
        for (const std::string& file : m_cmdInfo.files) paths.push_back(FullPath(file));
        // The "+" part is this copy's own "line=" and "cmd=", never anything of a file's name.
        const std::string record = WriteStartupHandOver(flags, paths, m_cmdInfo.startLine,
                                                        (flags & kCmdLineCommand) ? &m_cmdInfo.command : nullptr);
        handed = SendHandOver(primary, record);
        // This copy's exit must not write the recent-file list.
        if (handed) m_pRecentFileList.reset();
        break;
    }
    default:
        handed = !noAnswer;
        break;
    }
    if (!handed) {
        // The files open here, as asked; nothing is dropped. Who owns each of them is not asked of the
        // window that has just failed to answer.
        g_docManager.DocMgrNoteSilent(primary);
        NotePrimaryNoAnswer();
        return TRUE;
    }
    if (m_bGrepAtStart) PostMessage(primary, WM_COMMAND, kIdGrepDialog, 0);
    return FALSE;
}

void CZukaApp::NotePrimaryNoAnswer() {
    m_bPrimaryNoAnswer = 1;
    // The frame does not exist yet: the message shows once the start-up has finished.
    QTimer::singleShot(0, [] { theApp.SetStatusText(kNoAnswer); });
}

// ---- Other instances -----------------------------------------------------------------------------

BOOL CZukaApp::OpenInNewInstance(const char* path, int line) {
    const std::string full = path && *path ? FullPath(path) : std::string();
    if (!full.empty()) {
        HWND owner = DocMgrFindOwner(full.c_str());
        HWND self = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
        // Open here already: the caller activates it.
        if (owner && owner == self) return FALSE;
        if (owner) return HandOverFile(owner, full.c_str(), line);
    }
    std::string program = m_newInstanceProgram;
    if (program.empty()) {
        char buffer[4096];
        const DWORD size = GetModuleFileName(nullptr, buffer, sizeof buffer);
        if (size == 0 || size >= sizeof buffer) return FALSE;
        program.assign(buffer, size);
    }
    // An argument vector, not a command line: blanks, quotes, "+" or a leading "-" in the name stay
    // part of it, and "--" keeps the name from being read as an option.
    std::vector<std::string> args{program, "-mi", "-igrf"};
    if (m_state & kAppStateOpenReadOnly) args.push_back("-ro");
    if (line != 0) args.push_back("-line=" + std::to_string(line));
    if (!full.empty()) {
        args.push_back("--");
        args.push_back(full);
    }
    std::string error;
    HANDLE process = StartProcess(args, {}, &error);
    if (!process) {
        SetStatusText(error);
        return FALSE;
    }
    // Closing the handle leaves the copy running; its status is collected when it ends.
    CloseHandle(process);
    return TRUE;
}

BOOL CZukaApp::HandOverFile(HWND owner, const char* path, int line) {
    if (!owner || !path || !*path) return FALSE;
    const std::string record = WriteFileHandOver(FullPath(path), line);
    ShowWindow(owner, SW_SHOWNORMAL);
    SetForegroundWindow(owner);
    if (SendHandOver(owner, record)) return TRUE;
    SetStatusText(kNoAnswer);
    return FALSE;
}

// ---- The setting taken up or given up while running ------------------------------------------------

void CZukaApp::UpdateInstanceMutex() {
    if (!IsOption(kAppOptionSingleInstance)) {
        if (m_hInstanceMutex) CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
        return;
    }
    if (m_hInstanceMutex) return;
    // The role is taken even when another copy holds the mutex: its handle is overwritten.
    m_hInstanceMutex = CreateMutex(nullptr, FALSE, kInstanceMutexName);
    if (m_hInstanceMutex && m_pMainWnd) WriteMainFrameHandle(m_pMainWnd->GetSafeHwnd());
}

void CZukaApp::OnSingleInstance() {
    ToggleOption(kAppOptionSingleInstance);
    m_settings.SaveSettings();
}

void CZukaApp::OnUpdateSingleInstance(CCmdUI* cmdUI) { cmdUI->SetCheck(IsOption(kAppOptionSingleInstance) ? 1 : 0); }

// ---- The main frame's side ----------------------------------------------------------------------------

void CMainFrame::OpenHandedOverFiles(LONG_PTR n) {
    if (static_cast<WPARAM>(n) == kOpenReceivedHandOvers) {
        OpenReceivedHandOvers();
        return;
    }
    if (n < -1) return;
    std::string bytes;
    HandOverRecord record;
    // A record that cannot be read opens nothing.
    if (!ReadMapping(HandOverMappingName(n), bytes) || !ReadHandOverRecord(bytes.data(), bytes.size(), record)) return;
    // The sender waits only for this answer: the files open from a message of the frame's own.
    m_handedOver.push_back(std::move(record));
    PostMessage(UM_HANDOVERFILES, kOpenReceivedHandOvers, 0);
}

void CMainFrame::OpenReceivedHandOvers() {
    std::vector<HandOverRecord> records;
    records.swap(m_handedOver);
    // Activated once, at the end: every activation would move the keyboard and repaint two windows.
    CZukaApp::COpenBatch batch;
    for (const HandOverRecord& record : records) {
        if (record.hasCommand) {
            theApp.m_pendingExCommand = record.command;
            ZukaViewApp().startupCommand = record.command;
        }
        const DWORD readOnly = theApp.m_state & kAppStateOpenReadOnly;
        const BYTE noNewInstance = theApp.m_bNoNewInstance;
        if (record.flags & kHandOverReadOnly) theApp.m_state |= kAppStateOpenReadOnly;
        theApp.m_bNoNewInstance = 1;
        for (const std::string& path : record.paths) {
            CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
            if (!doc || !(record.flags & kHandOverPrint)) continue;
            if (CEditorView* view = doc->GetFirstView()) ::SendMessage(view->GetViewWindow(), WM_COMMAND, kIdFilePrintDirect, 0);
        }
        theApp.m_state = (theApp.m_state & ~kAppStateOpenReadOnly) | readOnly;
        theApp.m_bNoNewInstance = noNewInstance;
    }
}

LRESULT CMainFrame::IsQueriedFileOpen() {
    std::string bytes, path;
    if (!ReadMapping(kHandOverMappingName, bytes) || !ReadFileOpenQuery(bytes.data(), bytes.size(), path)) return 0;
    return theApp.IsDocumentOpen(path.c_str()) ? 1 : 0;
}
