// Shell commands and filters: the user's command line run through /bin/sh -c as a shell command whose
// output goes to the Output window, as a filter that replaces a range of lines, or as a read that
// inserts its output after a line. The user-interface thread waits for the command in a nested loop
// behind a wait dialog that can stop it. The text crosses in the command's UTF-8: a filter's lines are
// converted on threads of their own into a file in memory that the command reads; its output comes
// through a pipe and is read and converted while it runs; a shell command's output, gathered the same
// way, is then walked on a thread of its own that a typed key pauses and Esc stops, and handed to the
// Output window.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/process.h"
#include "platform/base/window.h"
#include "platform/ui/input/input_hold.h"
#include "zkutil/zkutil.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/run/external_command_dialog.h"
#include "zuka/app/run/profiler.h"
#include "zuka/app/run/shell_wait_dialog.h"
#include "zuka/document/command_output.h"
#include "zuka/document/file_reader.h"
#include "zuka/settings/app_options.h"
#include "zuka/document/delayed_read.h"
#include "zuka/document/doc.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_messages.h"
#include "zuka/vi/ex.h"
#include "zuka/app/run/shell_ex.h"

namespace {

// "\n表示は中断されました。\n"
constexpr const char* kReadingStopped =
    "\n\x95\x5c\x8e\xa6\x82\xcd\x92\x86\x92\x66\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// "コマンドの終了コード: "
constexpr const char* kExitStatus = "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcc\x8f\x49\x97\xb9\x83\x52\x81\x5b\x83\x68\x3a\x20";
// "コマンドはシグナル " ... " で終わりました。"
constexpr const char* kSignalHead = "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xcd\x83\x56\x83\x4f\x83\x69\x83\x8b\x20";
constexpr const char* kSignalTail = "\x20\x82\xc5\x8f\x49\x82\xed\x82\xe8\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "コマンドを中止しました。"
constexpr const char* kStopped =
    "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x92\x86\x8e\x7e\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "コマンドを起動できません: "
constexpr const char* kCannotStart =
    "\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x3a\x20";
// "シフトJISにない文字を ? にしました。"
constexpr const char* kUncodable =
    "\x83\x56\x83\x74\x83\x67\x4a\x49\x53\x82\xc9\x82\xc8\x82\xa2\x95\xb6\x8e\x9a\x82\xf0\x20\x3f\x20\x82\xc9\x82\xb5"
    "\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "vi コマンド実行", "ｽｸﾘﾌﾟﾄﾌｧｲﾙ実行", "ｽｸﾘﾌﾟﾄ(&S)："
constexpr const char* kViKeysCaption = "vi \x83\x52\x83\x7d\x83\x93\x83\x68\x8e\xc0\x8d\x73";
constexpr const char* kScriptCaption = "\xbd\xb8\xd8\xcc\xdf\xc4\xcc\xa7\xb2\xd9\x8e\xc0\x8d\x73";
constexpr const char* kScriptLabel = "\xbd\xb8\xd8\xcc\xdf\xc4(&S)\x81\x46";

// sh's statuses for a command it could not find or not execute.
constexpr DWORD kNotFound = 127;
constexpr DWORD kNotExecutable = 126;

// The reader's shared state: one reader at a time. The reader holds no view: the Output window can
// close while it reads. Every typed key there counts an arrival, and the keys themselves are taken by
// the user-interface thread, from the Output view it has then, and handed over here; the program's
// end abandons the reader.
struct ShellReaderState {
    std::mutex lock;
    std::condition_variable arrived;
    unsigned arrivals = 0;  // under lock
    bool taken = false;     // under lock: the keys asked for have come, or no window had them
    bool windowGone = false;
    std::string keys;
    unsigned keysArrivals = 0;  // the arrivals the keys taken include
    std::atomic<bool> abandon{false};
    std::thread thread;

    ~ShellReaderState() {
        {
            std::lock_guard<std::mutex> hold(lock);
            abandon.store(true);
            arrived.notify_all();
        }
        if (thread.joinable()) thread.join();
    }
    void Signal() {
        std::lock_guard<std::mutex> hold(lock);
        ++arrivals;
        arrived.notify_all();
    }
    // Waits for a key after `seen` arrivals, into *typed; false when abandoned or when the Output
    // window is gone, which a paused reader asks after now and then (it may close in many ways).
    bool WaitForKeys(std::string* typed, unsigned* seen) {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock);
                arrived.wait_for(hold, std::chrono::milliseconds(200),
                                 [&] { return arrivals != *seen || abandon.load(); });
                if (abandon.load()) return false;
            }
            if (!TakeKeys(typed, seen)) return false;
            if (!typed->empty()) return true;
        }
    }
    unsigned Arrivals() {
        std::lock_guard<std::mutex> hold(lock);
        return arrivals;
    }
    // The keys typed into the Output window so far, taken on the user-interface thread; *seen becomes
    // the arrivals they include. False when abandoned or when no Output window is left to read for.
    bool TakeKeys(std::string* taken, unsigned* seen) {
        {
            std::lock_guard<std::mutex> hold(lock);
            this->taken = false;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                std::string typed;
                CZukaView* output = theApp.GetOutputView();
                if (output) output->TakePendingInput(&typed);
                std::lock_guard<std::mutex> hold(lock);
                keys = std::move(typed);
                keysArrivals = arrivals;
                windowGone = output == nullptr;
                this->taken = true;
                arrived.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> hold(lock);
        arrived.wait(hold, [&] { return this->taken || abandon.load(); });
        if (abandon.load() || windowGone) return false;
        *taken = std::move(keys);
        *seen = keysArrivals;
        return true;
    }
};

ShellReaderState& ReaderState() {
    static ShellReaderState state;
    return state;
}

// The reader thread: the whole output of the finished command (read and converted into line pieces
// while it ran) walked line by line, paused by a typed key, stopped by Esc after one, and handed to the
// Output window in one message with the trailer. `seen` is the count of arrivals the keys typed before
// it started are past; an Output window closed meanwhile ends the reading and its text goes nowhere.
void ShellOutputThreadProc(CommandOutputLines lines, unsigned seen, std::string trailer) {
    ShellReaderState& state = ReaderState();
    const auto started = std::chrono::steady_clock::now();
    bool abandoned = false, stopped = false;
    std::vector<std::unique_ptr<CLineList>>& pieces = lines.pieces;
    // Keys are looked for after every line that has its line break (the last line of a piece is the
    // text after its last one); Esc cuts the output after the line it came after.
    for (size_t k = 0; k < pieces.size() && !abandoned && !stopped; ++k) {
        CLineList& piece = *pieces[k];
        for (int i = 0; i + 1 < piece.GetLineCount(); ++i) {
            if (state.Arrivals() == seen) continue;
            std::string keys;
            if (!state.TakeKeys(&keys, &seen) || !state.WaitForKeys(&keys, &seen)) {
                abandoned = true;
                break;
            }
            if (!keys.empty() && keys[0] == 27) {
                piece.DeleteText(TextPos{i + 1, 0}, piece.TextEnd(), nullptr);
                pieces.resize(k + 1);
                stopped = true;
                break;
            }
        }
    }
    if (!abandoned) {
        OutputLinesRecord record;
        record.pieces = std::move(pieces);
        record.tail = (stopped ? std::string(kReadingStopped) : std::string()) + "\n" + trailer;
        theApp.SendOutputLines(record);
    }
    theApp.m_lastShellTimes.window = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The Output window's keys stop counting once no reader is left to pause (a new one counts anew).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (theApp.IsShellCommandRunning()) return;
            if (CZukaView* output = theApp.GetOutputView()) output->SetPendingInputSignal(nullptr);
        },
        Qt::QueuedConnection);
    theApp.m_bShellBusy.store(false);
}

// The lines of a filter going to its command: converted on threads of their own into a file in
// memory that the command then reads as its standard input. A regular file, not a pipe: a command
// that sizes its reading by its input (a sort holds it whole and sorts it in memory, where from a pipe
// it sorts runs into files of its own and merges them) works as on a file of the user's. Every change
// of a document happens on the user-interface thread, in an event it handles: while the lines are
// written, that thread handles events only while it holds `quiet` alone, and the lines are read only
// under a shared hold of it.
struct InputWriter {
    std::shared_mutex quiet;
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<bool> stop{false};  // the user stopped the command before it started
    bool done = false;       // under lock
    bool converted = true;   // false: memory or the file ran out, or a stop (after Join)
    int fd = -1;             // the file in memory, its offset at its start once written (after Join)

    ~InputWriter() {
        stop.store(true);
        Join();
        if (fd >= 0) close(fd);
    }
    bool Start(const CLineList& lines, int first, int last, CLineList::Lock* hold) {
        fd = memfd_create("zukaShell.inp", MFD_CLOEXEC);
        if (fd < 0) return false;
        try {
            thread = std::thread([this, &lines, first, last, hold] {
                const auto write = [this](const char* data, std::size_t size) {
                    while (size > 0 && !stop.load()) {
                        const ssize_t n = ::write(fd, data, size);
                        if (n < 0 && errno == EINTR) continue;
                        if (n <= 0) return false;
                        data += n;
                        size -= static_cast<std::size_t>(n);
                    }
                    return !stop.load();
                };
                const bool written =
                    WriteLinesAsUtf8(write, lines, first, last, hold, &quiet) && lseek(fd, 0, SEEK_SET) == 0;
                std::lock_guard<std::mutex> held(lock);
                converted = written;
                done = true;
                changed.notify_all();
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    bool Done() {
        std::lock_guard<std::mutex> held(lock);
        return done;
    }
    // Waits for the end of the writing, at most the time given.
    void WaitDone(std::chrono::milliseconds most) {
        std::unique_lock<std::mutex> held(lock);
        changed.wait_for(held, most, [this] { return done; });
    }
    void Join() {
        if (thread.joinable()) thread.join();
    }
};

// Waits for a filter's lines to be written, keys and clicks held, looking for Esc every few
// milliseconds while it holds the writer's `quiet` alone. False when Esc stopped the writing.
bool WaitForInput(InputWriter& writer) {
    CInputHold hold;
    bool stopped = false;
    while (!stopped && !writer.Done()) {
        {
            std::unique_lock<std::shared_mutex> quiet(writer.quiet);
            MSG msg;
            while (!stopped && CInputHold::Peek(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
                stopped = msg.wParam == VK_ESCAPE;
        }
        if (!stopped) writer.WaitDone(std::chrono::milliseconds(10));
    }
    if (stopped) writer.stop.store(true);
    writer.Join();
    return !stopped;
}

// Waits for the command in a nested loop that keeps the windows painted. Keys and clicks are held
// meanwhile; after the delay the wait dialog shows, and Esc or its button stops the command (its whole
// process group). True when the command ended by itself.
bool WaitForCommand(CShellRun& run, const std::string& command) {
    std::atomic<bool> ended{false};
    QObject* waker = QCoreApplication::instance();
    std::thread waiter([&] {
        WaitForSingleObject(run.Process(), INFINITE);
        ended.store(true);
        // Wakes the loop below out of its wait for events.
        if (waker) QMetaObject::invokeMethod(waker, [] {}, Qt::QueuedConnection);
    });
    const auto showAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(CZukaApp::ShellWaitDelay());
    QTimer showTimer;
    showTimer.setSingleShot(true);
    showTimer.start(static_cast<int>(CZukaApp::ShellWaitDelay()));
    std::unique_ptr<CDialog> dialog;
    HWND stopButton = nullptr;
    bool stopped = false;
    {
        CInputHold hold;
        while (!ended.load()) {
            if (!dialog && std::chrono::steady_clock::now() >= showAt) {
                dialog = std::make_unique<CDialog>(g_shellWaitDialogTemplate, theApp.GetMainFrame());
                if (dialog->Create(theApp.GetMainFrame())) {
                    dialog->SetDlgItemText(kShellWaitCommand, command.c_str());
                    if (CDlgCtrl* button = dialog->GetDlgItem(IDCANCEL)) stopButton = button->GetSafeHwnd();
                    if (theApp.m_onShellWaitShown) theApp.m_onShellWaitShown(dialog.get());
                }
            }
            MSG msg;
            while (!stopped && CInputHold::Peek(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
                stopped = msg.wParam == VK_ESCAPE;
            if (!stopped && stopButton && PeekMessage(&msg, stopButton, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE))
                stopped = true;
            if (stopped || ended.load()) break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    if (stopped) run.Stop();
    waiter.join();
    if (dialog && dialog->m_hWnd) dialog->DestroyWindow();
    return !stopped;
}

constexpr const char* kOutputFailed = "to read the command's output failed.\n";
constexpr const char* kInputFailed = "to write the command's input failed.\n";

// The output of a command, read and converted into line pieces on threads of their own while the
// user-interface thread waits: for the lines of a document or for the Output window. A read that
// fails stops the command, which would otherwise wait to write what nobody reads.
struct OutputReader {
    std::thread thread;
    CommandOutputLines lines;  // read after Join

    ~OutputReader() { Join(); }
    bool Start(CShellRun& run, std::string_view lineEnd, bool endOfText) {
        try {
            thread = std::thread([this, &run, lineEnd, endOfText] {
                lines = ReadCommandOutput([&run](char* data, std::size_t size) { return run.ReadOutput(data, size); },
                                          lineEnd, endOfText);
                if (lines.failed) run.Stop();
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    void Join() {
        if (thread.joinable()) thread.join();
    }
};

// What the status bar (and a shell command's Output) says of how the command ended; empty for a clean
// end.
std::string EndReport(const ShellResult& result) {
    std::string report;
    if (result.stopped) return kStopped;
    if (result.signal != 0) {
        report = kSignalHead + std::to_string(result.signal) + kSignalTail;
    } else if (result.exitCode != 0) {
        report = kExitStatus + std::to_string(result.exitCode);
    }
    if (result.outputStatus != 0) {
        if (!report.empty()) report += "  ";
        report += kUncodable;
    }
    return report;
}

// The first line of the output without its line end (the shell's complaint of a command it could not
// start).
std::string FirstLine(const CommandOutputLines& lines) {
    if (lines.pieces.empty() || lines.pieces[0]->GetLineCount() == 0) return std::string();
    const std::string_view line = lines.pieces[0]->GetLineText(0);
    return std::string(line.data(), static_cast<size_t>(EndWithoutNewline(line) - line.data()));
}

int LogicalCount(CZukaView* view) {
    CZukaDoc* doc = view->GetDocument();
    return doc ? std::max(doc->m_lines.GetLineCount(), 1) : 1;
}

// The display row (0-based) where logical line `line` starts; the row count past the last line.
int RowOfLogical(CZukaView* view, int line) {
    if (!view->IsLayoutMode()) return line;
    if (line >= LogicalCount(view)) return std::max(view->m_displayLineCount, 1);
    return view->LogicalToLayoutLine(line);
}

}  // namespace

DWORD& CZukaApp::ShellWaitDelay() {
    static DWORD delay = 500;
    return delay;
}

bool CZukaApp::IsShellCommandRunning() { return m_bShellBusy.load(); }

void CZukaApp::RunShellCommand(const std::string& command, CZukaView* view, int line1, int line2) {
    // A second command while one runs or its output is read is ignored.
    if (m_bShellBusy.load() || m_bShellWaiting) return;
    const bool filter = view && line2 != 0;
    CZukaDoc* doc = view ? view->GetDocument() : nullptr;
    if (view && !doc) return;
    std::string error;
    ShellCommand shell;
    m_lastShellTimes = ShellTimes();
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point& mark) {
        const Clock::time_point now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - mark).count();
        mark = now;
        return seconds;
    };
    Clock::time_point mark = Clock::now();
    shell.command = command;
    int firstLine = 0, lastLine = 0;  // the filter's logical lines, 0-based
    CLineList::Lock* hold = nullptr;  // the delayed reader's lock, while it may still append lines
    if (filter) {
        // The range counts in the numbering in use (display rows in layout mode without logical
        // numbers, else logical lines) and is clamped to that count, as ex counts the lines.
        const bool rows = view->IsLayoutMode() && !view->IsLogicalNumbering();
        const int bound = view->ExLastLine();
        line1 = std::min(line1, bound);
        line2 = std::min(line2, bound);
        firstLine = rows ? view->LayoutToLogicalLine(line1 - 1) : line1 - 1;
        lastLine = rows ? view->LayoutToLogicalLine(line2 - 1) : line2 - 1;
        if (line1 < 1 || line2 < 1 || firstLine < 0 || lastLine < 0 || firstLine >= LogicalCount(view) ||
            lastLine >= LogicalCount(view)) {
            theApp.SetStatusText(exmsg::kBadLine);
            return;
        }
        // This thread holds the lock for the whole command when it runs in a message (it always does
        // in the program): the reader appends nothing until it ends, and the writer needs no hold of its
        // own, which it could never take while this thread keeps it.
        if (doc->GetDelayState() != kDelayNone && !CDelayedReadHold::Holds(doc)) hold = &doc->m_lines.GetLock();
    } else {
        ShowOutput(false);
        AppendOutput(command + "\n\n");
    }
    // The output comes through a pipe in the command's UTF-8 and is converted once as the command
    // writes it, into lines for a document or for the Output window.
    shell.outputPipe = true;

    // A filter's lines go to the command in its UTF-8, converted once, a piece at a time on several
    // threads, into a file in memory that no other program can open; the command starts on it once
    // it holds them all.
    InputWriter writer;
    if (filter) {
        if (!writer.Start(doc->m_lines, firstLine, lastLine, hold)) {
            AfxMessageBox(kInputFailed, MB_OK);
            return;
        }
        m_bShellWaiting = true;
        const bool written = WaitForInput(writer);
        m_bShellWaiting = false;
        m_lastShellTimes.convert = since(mark);
        if (!written) {
            theApp.SetStatusText(kStopped);
            return;
        }
        if (!writer.converted) {
            AfxMessageBox(kInputFailed, MB_OK);
            return;
        }
        shell.inputFd = writer.fd;
    }
    CShellRun run;
    if (!run.Start(shell, &error)) {
        AfxMessageBox(("CreateProcess failed.\n" + error).c_str(), MB_OK);
        return;
    }
    // The output's lines take the document's line end, as a redo of the step gives them; a document
    // without one yet takes the output's first. The Output window's take its line end, as its text does.
    OutputReader reader;
    std::string_view lineEnd;
    if (view) {
        if (doc->m_file.m_lineEnd != kNewlineUnknown) lineEnd = NewlineBytesOf(doc->m_file.m_lineEnd);
    } else if (CZukaView* output = GetOutputView(); output && output->GetDocument()) {
        lineEnd = NewlineBytesOf(output->GetDocument()->GetNewlineCode());
    } else {
        lineEnd = NewlineBytesOf(kNewlineCrLf);
    }
    const bool endOfText = view && m_pOptions && (m_pOptions->appOptions & kAppOptionEndOfText) != 0;
    if (!reader.Start(run, lineEnd, endOfText)) {
        run.Stop();
        AfxMessageBox(kOutputFailed, MB_OK);
        return;
    }
    m_bShellWaiting = true;
    WaitForCommand(run, command);
    m_lastShellTimes.child = since(mark);
    reader.Join();
    m_lastShellTimes.pipe = since(mark);
    ShellResult result;
    const bool finished = run.Finish(result, &error);
    m_bShellWaiting = false;
    if (!finished) {
        AfxMessageBox(("to open temporary file failed.\n" + error).c_str(), MB_OK);
        return;
    }
    if (reader.lines.failed) {
        AfxMessageBox(kOutputFailed, MB_OK);
        return;
    }
    // A command that never started, was stopped or was killed leaves the document as it was.
    const bool notStarted = (result.exitCode == kNotFound || result.exitCode == kNotExecutable);
    const bool keepsDocument = result.stopped || result.signal != 0 || notStarted;
    CommandOutputLines& lines = reader.lines;
    if (!view || !keepsDocument) result.outputStatus = lines.status;
    const std::string report = EndReport(result);
    if (!report.empty()) theApp.SetStatusText(report);

    if (view) {
        if (keepsDocument) {
            if (notStarted) theApp.SetStatusText(kCannotStart + FirstLine(lines));
            return;
        }
        if (doc->m_file.m_lineEnd == kNewlineUnknown && lines.firstLineEnd != kNewlineUnknown)
            doc->m_file.m_lineEnd = lines.firstLineEnd;
        // The output replaces whole logical lines (the ones written), found as their display rows.
        int first = 0, last = 0;
        if (filter) {
            first = RowOfLogical(view, firstLine) + 1;
            last = RowOfLogical(view, lastLine + 1);
        } else {
            const bool logical = !view->IsLayoutMode() || view->IsLogicalNumbering();
            first = logical ? RowOfLogical(view, std::clamp(line1, 0, LogicalCount(view))) : line1;
        }
        view->PutCommandOutput(first, last, lines.pieces);
        m_lastShellTimes.replace = since(mark);
        if (CChildFrame* child = view->GetChildFrame()) {
            CMainFrame* frame = GetMainFrame();
            if (frame && frame->m_hWndMDIClient)
                ::SendMessage(frame->m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child->GetSafeHwnd()), 0);
        }
        return;
    }
    // A stopped command keeps what it printed: its lines go out as a finished one's do, the stop
    // message (the report) after them.
    ShowOutput(false);
    CZukaView* outputView = GetOutputView();
    ShellReaderState& state = ReaderState();
    if (state.thread.joinable()) state.thread.join();  // the last reader has ended: busy was clear
    // Keys typed before the reader starts pause it after its first line.
    unsigned seen = state.Arrivals();
    if (outputView) {
        outputView->SetPendingInputSignal([&state] { state.Signal(); });
        if (outputView->GetPendingInputLength() > 0) --seen;
    }
    m_bShellBusy.store(true);
    try {
        state.thread = std::thread(ShellOutputThreadProc, std::move(reader.lines), seen,
                                   report.empty() ? report : report + "\n");
    } catch (const std::system_error&) {
        // No reader: shell-busy must not stay set, or no command would ever run again.
        if (outputView) outputView->SetPendingInputSignal(nullptr);
        m_bShellBusy.store(false);
        AfxMessageBox("to open temporary file failed.\n", MB_OK);
    }
}

int CZukaApp::ExternalCommandDialog(CZukaView* view, UINT command, std::string* text) {
    CExternalCommandDlg dialog(GetMainFrame());
    std::string scriptDir;
    switch (command) {
    case kIdExternalCommand:
        dialog.m_browseExtension = "exe";
        dialog.m_history = &m_settings.commandHistory;
        dialog.m_quoteForShell = true;
        break;
    case kIdRunViKeys:
        dialog.m_caption = kViKeysCaption;
        break;
    case kIdRunScriptByName:
        dialog.m_caption = kScriptCaption;
        dialog.m_label = kScriptLabel;
        dialog.m_browseExtension = "zks";
        scriptDir = m_pOptions->scriptDir;
        dialog.m_browseFolder = scriptDir.c_str();
        dialog.m_history = &m_settings.scriptHistory;
        break;
    default:
        return -1;
    }
    (void)view;
    if (text) dialog.m_command = *text;
    const INT_PTR answer = dialog.DoModal();
    if (answer != IDOK) return IDCANCEL;
    if (text) *text = dialog.m_command;
    return IDOK;
}

void CZukaApp::OnExternalCommand() {
    std::string command;
    if (ExternalCommandDialog(nullptr, kIdExternalCommand, &command) != IDOK || command.empty()) return;
    m_settings.commandHistory.Add(command);
    CMainFrame* frame = GetMainFrame();
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    auto* view = child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
    if (view && ExServices().expandFileMacros) {
        std::string expanded, error;
        if (!ExServices().expandFileMacros(view, command.c_str(), true, &expanded, &error)) {
            AfxMessageBox(error.c_str(), MB_OK);
            return;
        }
        command = expanded;
    }
    RunShellCommand(command, nullptr, 0, 0);
}

namespace ex {

// "prof": the profiler started, or stopped with its report.
ExExit Profile(ExCommandArgs& a) {
    ToggleProfiler();
    return ExSuccess(a.view);
}

}  // namespace ex

void CZukaApp::InstallShellExSeams() {
    ExSeams& seams = ExServices();
    seams.runShell = [](CZukaView* view, const std::string& command, bool hasRange, int first, int last) {
        theApp.RunShellCommand(command, hasRange ? view : nullptr, first, last);
        return true;
    };
    seams.readShellOutput = [](CZukaView* view, const std::string& command, int line) {
        theApp.RunShellCommand(command, view, line, 0);
        return true;
    };
}
