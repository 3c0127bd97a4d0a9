// The guard around each step of the message loop, the crash file it writes, and the backup of all
// modified documents.
//
// A processor fault is turned into a return to the guard: a handler on an alternate signal stack jumps
// back (siglongjmp) to the innermost guarded step when the fault is on the user-interface thread inside
// one; any other fault gets the action that was there before (the default, or a sanitiser's report).
// An abort (std::terminate, a failed assertion, the C library's heap checks, Qt's fatal errors) is
// the same to the guard: it raises SIGABRT on the thread that aborts. A fault signal sent to the whole
// process by another (kill) is passed on to the user-interface thread, which takes it as its own.
// After the first crash nothing runs on: the loop ends, and a second fault, on any thread and at any
// later time, ends the process at once.
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <signal.h>
#include <setjmp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/hooks.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"
#include "platform/ui/frames/doctemplate.h"
#include "zuka/app/app.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/document/doc.h"
#include "zuka/document/save.h"
#include "zuka/settings/type_prop.h"

namespace {

constexpr char kCrashFileName[] = "zukacrsh.out";
// An earlier crash file is kept under this name and the time it was replaced, never emptied.
constexpr char kEarlierCrashFormat[] = "zukacrsh-%Y%m%d-%H%M%S";
// The message about the crash file until the user has seen it: a crash that ends the process before
// the message shows (a second fault while it is made) leaves it for the next start to show.
constexpr char kCrashNoticeName[] = "zukacrsh.notice";
constexpr char kCrashHeader[] = "zuka crashed file\n";
constexpr char kCrashTimeFormat[] = "%y/%m/%d %H:%M:%S\r\n";
// CR LF, then the black square and a blank; the path and CR LF follow.
constexpr char kDocHeaderStart[] = "\r\n\x81\xa1 ";
constexpr char kBadLinesMarker[] = "*** this document contains bad CStringList entries ***\r\n";
// A document deciphered in this run never has its plain text in a file nobody asked for.
constexpr char kDecipheredMarker[] = "*** this document was deciphered; its text is not written here ***\r\n";

// テンポラリディレクトリが指定されていません。
constexpr char kNoTempFolder[] =
    "\x83\x65\x83\x93\x83\x7c\x83\x89\x83\x8a\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xaa"
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 未保存のドキュメントを
constexpr char kSavedStart[] = "\x96\xa2\x95\xdb\x91\xb6\x82\xcc\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xf0";
// に保存しました。
constexpr char kSavedEnd[] = "\x82\xc9\x95\xdb\x91\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// に保存できませんでした。 (a write that failed part way is not reported as a save)
constexpr char kNotSavedEnd[] =
    "\x82\xc9\x95\xdb\x91\xb6\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

// The loop ended by a crash gives this exit code; a second fault ends the process with the other.
constexpr int kExitAfterCrash = 3;
constexpr int kExitSecondFault = 4;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFaultSignalCount = static_cast<int>(sizeof kFaultSignals / sizeof kFaultSignals[0]);

// Read by the signal handler: set only on the user-interface thread.
sigjmp_buf* volatile g_guardJump = nullptr;  // the innermost guarded step, null outside one
volatile sig_atomic_t g_crashTaken = 0;      // a crash was caught; nothing runs on
volatile sig_atomic_t g_pendingSignal = 0;   // sent to the process: the next step takes it
volatile sig_atomic_t g_passedOn = 0;        // sent to another thread and passed on to this one
int g_wakeupFd = -1;                         // the user-interface queue's wake-up descriptor
pthread_t g_uiThread;
struct sigaction g_previous[kFaultSignalCount];
bool g_handlersInstalled = false;
alignas(16) char g_altStack[64 * 1024];

int FaultIndex(int sig) {
    for (int i = 0; i < kFaultSignalCount; ++i)
        if (kFaultSignals[i] == sig) return i;
    return -1;
}

void OnProcessorFault(int sig, siginfo_t* info, void*) {
    if (g_crashTaken) _exit(kExitSecondFault);
    const bool onUiThread = pthread_equal(pthread_self(), g_uiThread);
    // Sent to the process (kill) rather than raised by the thread it reached, or passed on to this
    // thread after that: it can wait for the next step, where a fault or an abort cannot.
    // It is taken at the next step, never by a jump from wherever it came (inside the allocator, say,
    // whose lock the crash file's writing would then wait for): the loop's wait is woken for it.
    const bool sent = info && (info->si_code == SI_USER || info->si_code == SI_QUEUE);
    const bool passedOn = onUiThread && g_passedOn == sig;
    if (passedOn) g_passedOn = 0;
    if ((sent || passedOn) && onUiThread) {
        g_pendingSignal = sig;
        if (g_wakeupFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(g_wakeupFd, &one, sizeof one);
        }
        return;
    }
    if (g_guardJump && onUiThread) {
        g_crashTaken = 1;
        sigjmp_buf* jump = g_guardJump;
        g_guardJump = nullptr;
        siglongjmp(*jump, sig);
    }
    if (sent && g_handlersInstalled) {
        g_passedOn = sig;
        pthread_kill(g_uiThread, sig);
        return;
    }
    // Not ours: the action from before takes the fault again when the instruction runs again; a
    // signal that was sent rather than caused is raised anew for it.
    const int i = FaultIndex(sig);
    if (i >= 0) sigaction(sig, &g_previous[i], nullptr);
    if (!info || info->si_code <= 0) raise(sig);
}

void InstallFaultHandlers() {
    if (g_handlersInstalled) return;
    g_handlersInstalled = true;
    g_uiThread = pthread_self();
    g_wakeupFd = GetQueueWakeupFd();
    // A fault from a stack overflow needs a stack of its own to be handled on.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack{};
        stack.ss_sp = g_altStack;
        stack.ss_size = sizeof g_altStack;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action{};
    action.sa_sigaction = OnProcessorFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kFaultSignalCount; ++i) sigaction(kFaultSignals[i], &action, &g_previous[i]);
}

// Buffered writes to the crash file; remembers the first failure.
class CCrashWriter {
public:
    explicit CCrashWriter(int fd) : m_fd(fd) { m_buffer.reserve(kSize); }
    void Put(std::string_view bytes) {
        if (m_buffer.size() + bytes.size() > kSize) Flush();
        if (bytes.size() >= kSize) WriteAll(bytes);
        else m_buffer.append(bytes);
    }
    void Flush() {
        WriteAll(m_buffer);
        m_buffer.clear();
    }
    bool Ok() const { return m_ok; }

private:
    static constexpr std::size_t kSize = 64 * 1024;
    void WriteAll(std::string_view bytes) {
        while (m_ok && !bytes.empty()) {
            const ssize_t n = write(m_fd, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_ok = false;
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    int m_fd;
    bool m_ok = true;
    std::string m_buffer;
};

// A record the indexed line list can no longer vouch for: no text, or a text without the zero byte
// that follows every line in the blocks. The address is looked at before the length in front of it.
bool IsBadRecord(const CLineRecord* record) {
    if (!record || !record->Data()) return true;
    const std::string_view text = record->Text();
    return !text.data() || text.data()[text.size()] != '\0';
}

void WriteDocumentLines(CCrashWriter& out, const CZukaDoc& doc) {
    const int count = doc.m_lines.GetLineCount();
    for (int i = 0; i < count; ++i) {
        const CLineRecord* record = doc.m_lines.GetLineNode(i);
        if (IsBadRecord(record)) {
            out.Put(kBadLinesMarker);
            return;
        }
        out.Put(" ");
        out.Put(record->Text());
    }
}

// An earlier crash file that holds something is moved to a dated name beside it, so that a later
// crash never replaces the text it kept (an empty one, or a link planted at the name, is replaced).
void KeepEarlierCrashFile(const std::string& os) {
    struct stat st{};
    if (lstat(os.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return;
    char stamp[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local) || !std::strftime(stamp, sizeof stamp, kEarlierCrashFormat, &local)) return;
    const std::size_t slash = os.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : os.substr(0, slash + 1);
    for (int n = 1; n < 100; ++n) {
        const std::string target = folder + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".out";
        if (renameat2(AT_FDCWD, os.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 || errno != EEXIST)
            return;
    }
}

// The notice's file in the temporary folder; empty when there is none.
std::string CrashNoticePath() {
    std::string folder;
    return TempFolder(folder) ? folder + "/" + kCrashNoticeName : std::string();
}

// The crash file in the temporary folder, or under its bare name in the current folder when there is
// none; either way made anew for this user alone, never through a link. -1 when it cannot be made.
int CreateCrashFile(std::string& fullName) {
    const DWORD size = GetTempPath(0, nullptr);
    if (size > 0) {
        std::string folder(size, '\0');
        const DWORD length = GetTempPath(size, folder.data());
        folder.resize(length < size ? length : 0);
        std::string os, tempFolder;
        if (TempFolder(tempFolder)) KeepEarlierCrashFile(tempFolder + "/" + kCrashFileName);
        const int fd = CreateFixedTempFile(kCrashFileName, os);
        fullName = folder + kCrashFileName;
        return fd;
    }
    AfxMessageBox(kNoTempFolder, MB_OK | MB_ICONEXCLAMATION);
    fullName = kCrashFileName;
    if (char* cwd = getcwd(nullptr, 0)) {
        std::string sjis;
        if (OsToSjis(cwd, sjis)) fullName = sjis + "/" + kCrashFileName;
        std::free(cwd);
    }
    KeepEarlierCrashFile(kCrashFileName);
    if (unlink(kCrashFileName) != 0 && errno != ENOENT) return -1;
    return OpenFile(kCrashFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

}  // namespace

// ---- The guarded step ----------------------------------------------------------------------------

BOOL CZukaApp::PumpMessage() {
    if (g_crashTaken) return FALSE;
    if (!m_bCrashSave) return CWinApp::PumpMessage();
    return app_internal::GuardedStep([this] { return CWinApp::PumpMessage(); });
}

BOOL app_internal::GuardedStep(const std::function<BOOL()>& step) {
    CZukaApp& app = theApp;
    if (g_crashTaken) return FALSE;
    InstallFaultHandlers();
    if (g_pendingSignal) {
        g_crashTaken = 1;
        app.WriteCrashFile();
        app.m_nExitCode = kExitAfterCrash;
        return FALSE;
    }
    sigjmp_buf jump;
    sigjmp_buf* const outer = g_guardJump;
    // The signal mask is not saved with each step (a system call per message): the way back from a
    // fault unblocks the fault signals itself.
    if (sigsetjmp(jump, 0) == 0) {
        g_guardJump = &jump;
        BOOL more = FALSE;
        bool thrown = false;
        try {
            more = step();
        } catch (...) {
            thrown = true;
        }
        g_guardJump = outer;
        if (g_pendingSignal && !thrown && !g_crashTaken) {
            g_crashTaken = 1;
            app.WriteCrashFile();
            app.m_nExitCode = kExitAfterCrash;
            return FALSE;
        }
        if (thrown && !g_crashTaken) {
            g_crashTaken = 1;
            app.WriteCrashFile();
        }
        // A step nested inside this one (a handler that pumps while it waits) may have crashed.
        if (!g_crashTaken) return more;
    } else {
        // Back from a fault on this thread; the handler has marked the crash. The signal stays blocked
        // after a jump out of its handler: unblocked, a second fault reaches the handler again.
        sigset_t faults;
        sigemptyset(&faults);
        for (int sig : kFaultSignals) sigaddset(&faults, sig);
        pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
        app.WriteCrashFile();
    }
    app.m_nExitCode = kExitAfterCrash;
    return FALSE;
}

// ---- The crash file -----------------------------------------------------------------------------

void CZukaApp::WriteCrashFile() {
    try {
        std::string fullName;
        const int fd = CreateCrashFile(fullName);
        if (fd < 0) return;
        char stamp[64] = "";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, kCrashTimeFormat, &local);

        CCrashWriter out(fd);
        bool any = false;
        const std::vector<CDocument*> none;
        const std::vector<CDocument*>& docs = m_pDocTemplate ? m_pDocTemplate->GetDocuments() : none;
        for (CDocument* base : docs) {
            auto* doc = dynamic_cast<CZukaDoc*>(base);
            // The Output window's document never needs saving.
            if (!doc || !doc->IsModified() || (doc->m_file.m_protect & kProtectSpecial)) continue;
            if (!any) {
                out.Put(kCrashHeader);
                out.Put(stamp);
                any = true;
            }
            out.Put(kDocHeaderStart);
            out.Put(doc->GetPathName());
            out.Put("\r\n");
            if (doc->m_bDeciphered) {
                out.Put(kDecipheredMarker);
                continue;
            }
            // A delayed read appends under the list's lock; a lock this thread may itself have held
            // when it crashed is waited for a while only, then the lines are read as they are.
            std::unique_lock<CLineList::Lock> lock(doc->m_lines.GetLock(), std::defer_lock);
            if (doc->GetDelayState() != kDelayNone)
                for (int tries = 0; !lock.try_lock() && tries < 200; ++tries)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            WriteDocumentLines(out, *doc);
        }
        out.Flush();
        const bool written = out.Ok() && fsync(fd) == 0;
        const bool closed = close(fd) == 0;
        if (!any) return;
        std::string message = std::string(kSavedStart) + "\n\n" + fullName + "\n\n" +
                              (written && closed ? kSavedEnd : kNotSavedEnd);
        // Kept until the box has been answered: the state the crash left may fault again while the
        // box is made (a modal dialog's loop it jumped out of), and the next start tells instead.
        const std::string notice = CrashNoticePath();
        bool noted = false;
        if (!notice.empty()) {
            const int n = open(notice.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (n >= 0) {
                CCrashWriter record(n);
                record.Put(message);
                record.Flush();
                noted = record.Ok() && fsync(n) == 0;
                noted = close(n) == 0 && noted;
            }
        }
        AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
        if (noted) unlink(notice.c_str());
    } catch (...) {
        // Out of memory after a crash: the program ends anyway.
    }
}

// The message of a crash that ended the process before it was shown, shown once at the next start.
void CZukaApp::TellEarlierCrash() {
    const std::string notice = CrashNoticePath();
    if (notice.empty()) return;
    const int fd = open(notice.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    std::string message;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || message.size() > 64 * 1024) break;
        message.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    unlink(notice.c_str());
    if (!message.empty()) AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// ---- Backup of all documents --------------------------------------------------------------------

void CZukaApp::OnBackupAll() {
    if (!m_pOptions->backup || !m_pDocTemplate) return;
    for (CDocument* base : m_pDocTemplate->GetDocuments()) {
        auto* doc = dynamic_cast<CZukaDoc*>(base);
        if (!doc || !doc->IsModified() || (doc->m_file.m_protect & kProtectSpecial)) continue;
        // A deciphered text is never copied to the disk behind the user's back.
        if (doc->m_bDeciphered) continue;
        // The document's own backup: none for an untitled one, or while it is still being read (a cut
        // backup would replace a whole older one).
        doc->WriteBackup();
    }
}
