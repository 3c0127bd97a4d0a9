// The document manager: the list of the main windows of the user's running instances, one empty subkey
// per window under "Software\ZukaWorks\zuka12\DocumentManager", named by the handle in eight lower-case
// hexadecimal digits, and the named mutex "zukaDocMgr_mutex" that is held while the key is read or
// changed. It finds the instance that has a file open (asking each with UM_QUERYFILEOPEN), and gives
// the list to the settings broadcast, the next and previous instance and the end of all instances.
//
// The lock is waited for with a bound, and while an instance waits it serves the sends addressed to
// it, so that the holder's question reaches it and two instances asking at once both finish. Every
// send has the instance reply time-out; a window that does not answer is not taken for dead.
// User-interface thread only.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/base/types.h"

class CDocumentManagerDb {
public:
    static constexpr const char* kMutexName = "zukaDocMgr_mutex";
    static constexpr const char* kKeyName = "Software\\ZukaWorks\\zuka12\\DocumentManager";
    // The mapping of the query: the full path of one file and its NUL.
    static constexpr const char* kQueryMappingName = "zukaMemMappedFile";
    static constexpr DWORD kLockWaitMs = 10000;

    // Takes the mutex; the held handle, or null after the lock message when it was not had in time.
    HANDLE DocMgrLock();
    void DocMgrUnlock(HANDLE mutex);
    // The key opened (created when absent) with the lock held in *mutex; null with no lock held.
    HKEY DocMgrOpenKey(HANDLE* mutex);
    void DocMgrRegister(HWND window);
    // The window of this instance listed at the next use of the list instead of now: the first write
    // of a run restarts the hive's log, which waits for the disk. Until then the queries of this
    // instance ask it all the same, and unregistering it writes nothing.
    void DocMgrRegisterLater(HWND window) { m_pendingWindow = window; }
    // The window given to DocMgrRegisterLater listed now (the application's first idle).
    void DocMgrRegisterPending();
    // With no key given it locks and opens the key itself, and closes and unlocks afterwards.
    void DocMgrUnregister(HWND window, HKEY key = nullptr);
    // The live registered windows in key order; the subkeys of windows that are gone are deleted.
    // A window that does not answer in time is left out and keeps its subkey.
    void DocMgrListWindows(std::vector<DWORD>& windows);
    // The main window of the instance that has the file open (this instance's own too); null when none.
    HWND DocMgrFindOwner(const char* path);
    // Told when a document opens or takes a new name, and when it closes or leaves a name; nothing is
    // kept of them.
    void DocMgrAddDocument(HWND /*window*/, const std::string& /*path*/) {}
    void DocMgrRemoveDocument(HWND /*window*/, const std::string& /*path*/) {}

    // A window that did not answer within the reply time during the start-up: DocMgrFindOwner passes
    // it over until the start-up's documents are open (DocMgrForgetSilent), as each question would
    // wait out the time-out once more: a stopped instance costs one wait, not one a file. After the
    // start-up every window is asked again, in case one was only busy.
    void DocMgrNoteSilent(HWND window);
    void DocMgrForgetSilent();

    // How long DocMgrLock waits for another instance (tests set it short).
    std::atomic<DWORD> m_lockWaitMs{kLockWaitMs};
    // The questions of DocMgrFindOwner that went unanswered in this run (the tests' count).
    unsigned m_unansweredQuestions = 0;

private:
    HWND m_pendingWindow = nullptr;
    bool m_startingUp = true;
    std::vector<HWND> m_silent;
};

// The one document manager of the program.
extern CDocumentManagerDb g_docManager;

// The subkey name of a window: "%08x".
std::string DocMgrSubkeyName(HWND window);
