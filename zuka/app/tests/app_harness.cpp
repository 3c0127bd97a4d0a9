// The one harness of the application's end-to-end tests (app_harness.h): the real application started
// offscreen in fresh folders, input sent to its windows as a user sends it, and the built program run
// as a process.
#include "zuka/app/tests/app_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/tests/wnd_support.h"
#include "zuka/app/app.h"
#include "zkutil/zkutil.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"

extern char** environ;

namespace {
// The first start's association offer and the tip of the day are modal: nobody answers them in a
// test, so neither the application started here nor a program run from here shows them (a test of
// them sets the variable to 0 before it starts the application).
[[maybe_unused]] const bool g_noStartupDialogs = setenv("ZUKA_NO_STARTUP_DIALOGS", "1", 0) == 0;
}  // namespace

namespace apptest {

// The program run with its input, sent SIGTERM once `done` (when given) holds.
ProcessResult RunUntil(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& input, const std::function<bool()>& done);

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& input) {
    return RunUntil(argv, env, input, nullptr);
}

ProcessResult RunProcessUntil(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const std::function<bool()>& done) {
    return RunUntil(argv, env, std::string(), done);
}

// Three threads serve the child at once: one feeds its input, one drains its output, one waits for
// its exit. Doing these in sequence could deadlock, with the child blocked on a full output pipe
// while the parent is blocked on a full input pipe. When a pipe or the spawn fails, the default
// result is returned.
ProcessResult RunUntil(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& input, const std::function<bool()>& done) {
    ProcessResult result;
    int in[2], out[2];
    // Close-on-exec keeps the raw pipe ends out of the child; the adddup2 copies on 0, 1 and 2 do
    // not inherit the flag. A child that held the write end of its own input would never read end
    // of file.
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return result;
    }
    // posix_spawn, not fork: the test has threads.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Standard error goes into the same pipe as standard output, so result.output holds both,
    // interleaved as written.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> args, envp;
    // The pointers refer into the caller's strings, which outlive the spawn call; both arrays need
    // the closing null.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. While it kept out[1] open, the reader would never see
    // end of file.
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return result;
    }
    auto writer = std::async(std::launch::async, [fd = in[1], input] {
        size_t done = 0;
        while (done < input.size()) {
            // A pipe may take only part of the data, so the loop resumes at the offset reached.
            // Closing the descriptor afterwards is what tells the child that its input has ended,
            // even when the input is empty.
            const ssize_t n = write(fd, input.data() + done, input.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
    });
    auto reader = std::async(std::launch::async, [fd = out[0]] {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
        close(fd);
        return text;
    });
    // waitpid has no timeout of its own; running it in a thread lets the loop below wait in slices
    // and keep a deadline.
    auto waiter = std::async(std::launch::async, [pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool told = false;
    // While a condition is still to be met it is polled about every 20 ms. After SIGTERM, or
    // without a condition, the slice is one second, which delays only the deadline check: the wait
    // ends as soon as the child exits.
    while (waiter.wait_for(std::chrono::milliseconds(done && !told ? 20 : 1000)) != std::future_status::ready) {
        if (done && !told && done()) {
            kill(pid, SIGTERM);
            told = true;
        }
        // The 60 seconds count from the start of the run, not from SIGTERM. SIGKILL cannot be
        // caught, so the waiter then gets its status.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    const int status = waiter.get();
    writer.get();
    result.output = reader.get();
    // Just one of the two fields is filled. A child that handles SIGTERM and exits by itself
    // reports a status; one ended by it reports the signal.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

std::vector<std::string> EnvironmentWithout(std::initializer_list<const char*> names) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool drop = false;
        // The match is a prefix test on the name with its equals sign: dropping DISPLAY removes
        // "DISPLAY=:0" but keeps "WAYLAND_DISPLAY=..." and "DISPLAY_X=...".
        for (const char* name : names) drop = drop || entry.rfind(std::string(name) + "=", 0) == 0;
        if (!drop) env.push_back(entry);
    }
    return env;
}

// Sends the text through the iconv program. Since the output also carries standard error, a failed
// conversion returns its error message, with the status check marking the test as failed.
std::string Iconv(const std::string& utf8, const char* code) {
    const ProcessResult r = RunProcess({"iconv", "-f", "UTF-8", "-t", code}, EnvironmentWithout({}), utf8);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder that already exists is kept with its contents, so tests sharing a name share files.
std::string TestFolder(const std::string& name) {
    const char* home = std::getenv("ZUKA_HOME");
    const std::string folder = std::string(home ? home : "/tmp") + "/" + name;
    std::filesystem::create_directories(folder);
    return folder;
}

std::string Sjis(const std::string& utf8) {
    std::string out;
    zk::utf8ToSjis(utf8.data(), utf8.size(), out);
    return out;
}

std::string Utf8(const std::string& sjis) {
    std::string out;
    zk::sjisToUtf8(sjis.data(), sjis.size(), out);
    return out;
}

// The file is written first because the document is opened by path. The flag set before opening is
// not reset here and so holds for later documents too. The document is remembered for CloseAll
// even if no view takes the focus and null is returned.
CZukaView* TestDocuments::Open(const std::string& folder, const std::string& name, const std::string& bytes) {
    const std::string path = folder + "/" + name;
    WriteFile(path, bytes);
    ZukaApp().noDelayedRead = true;
    CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
    EXPECT_NE(doc, nullptr) << path;
    if (!doc) return nullptr;
    m_opened.push_back(doc);
    Pump();
    CZukaView* view = FocusView();
    // Clears this one option bit and leaves the others as they are; it happens after the view is
    // open, in the type settings the view points to.
    if (view && view->m_pTypeProp) view->m_pTypeProp->option &= ~kTypeOptLayout;
    return view;
}

// Protection and the modified flag are cleared before each close, so edits made by a test are
// discarded. The remembered pointers are dropped afterwards, which makes a second call harmless.
void TestDocuments::CloseAll() {
    for (CZukaDoc* doc : m_opened) {
        doc->m_file.m_protect = 0;
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
    m_opened.clear();
    Pump();
}

// The filter sits on the application object and so sees events of all its objects in the main
// thread, including dialogs the test has no pointer to.
FileDialogDriver::FileDialogDriver(std::function<void(QFileDialog*)> act) : m_act(std::move(act)) {
    qApp->installEventFilter(this);
}

FileDialogDriver::~FileDialogDriver() { qApp->removeEventFilter(this); }

bool FileDialogDriver::eventFilter(QObject* o, QEvent* e) {
    auto* dialog = qobject_cast<QFileDialog*>(o);
    if (dialog && e->type() == QEvent::Show) {
        ++shown;
        // The action is queued, so it runs from the event loop after the show event has been
        // delivered. With the dialog as context the call is dropped if the dialog is destroyed
        // first; the driver itself must live until the call is made.
        QMetaObject::invokeMethod(dialog, [this, dialog] { m_act(dialog); }, Qt::QueuedConnection);
    }
    return false;
}

// Deferred deletions are sent explicitly because processEvents alone may leave them pending.
// Several rounds are made because handling one event can post another, or request another
// deletion.
void Pump() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The condition is tested before any event is handled, so one that already holds returns at once.
// Event handling is capped at about 50 ms a turn to get back to the test; after 30 seconds the
// result is false.
bool PumpUntilImpl(bool (*test)(void*), void* context) {
    QDeadlineTimer deadline(30000);
    while (!test(context)) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

namespace {
bool g_started = false;
}

// The flag records the attempt, not its success. A second call ignores its arguments and only
// reports whether a main window exists.
bool StartApp(const std::vector<std::string>& args) {
    if (g_started) return theApp.m_pMainWnd != nullptr;
    g_started = true;
    theApp.SetStartArguments(args);
    const bool ok = theApp.InitInstance() != FALSE;
    Pump();
    // The first idle, as the program's loop gives it once the start's events are handled: the frame
    // joins the document manager there, and other instances see it only from then on.
    if (ok) theApp.OnIdle(0);
    return ok;
}

// Modified flags are cleared before the window is destroyed, and the events this causes are pumped
// before the resources go. The started flag stays set, so a later StartApp does not initialise the
// application again.
void StopApp() {
    if (!g_started) return;
    if (CWnd* main = theApp.m_pMainWnd) {
        if (theApp.m_pDocTemplate)
            for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) doc->SetModifiedFlag(FALSE);
        main->DestroyWindow();
    }
    Pump();
    theApp.ReleaseResources();
}

CMainFrame* Frame() { return theApp.GetMainFrame(); }

// Null when there is no frame, no active child, or an active view of another class.
CZukaView* ActiveView() {
    CMDIChildWnd* child = Frame() ? Frame()->MDIGetActive() : nullptr;
    return child ? dynamic_cast<CZukaView*>(child->GetActiveView()) : nullptr;
}

CZukaView* FocusView() {
    CZukaView* view = ActiveView();
    if (!view) return nullptr;
    view->GetWidget()->activateWindow();
    view->SetFocus();
    Pump();
    return view;
}

// Only the press carries the text; the release has none, so a character is delivered once.
void Press(CWnd* wnd, int key, Qt::KeyboardModifiers mods, const QString& text) {
    sendKey(wnd->GetWidget(), QEvent::KeyPress, key, mods, text);
    sendKey(wnd->GetWidget(), QEvent::KeyRelease, key, mods, QString());
    Pump();
}

void Press(CWnd* wnd, WORD virtualKey, Qt::KeyboardModifiers mods) {
    // The keys a test may name, found through the window layer's own translation.
    static const int kCandidates[] = {
        Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_Space,
        Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown,
        Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
    };
    int key = 0;
    // Function keys are mapped by offset: VK_F1 + 4 becomes Qt::Key_F1 + 4, which is F5. Letters
    // and digits have the same codes on both sides.
    if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 24) key = Qt::Key_F1 + (virtualKey - VK_F1);
    else if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) key = virtualKey;
    // The first candidate that translates to the wanted code wins, so Return is preferred should
    // Enter give the same one.
    for (int candidate : kCandidates)
        if (!key && ui_internal::VirtualKeyFromQt(candidate, Qt::NoModifier, 0) == virtualKey) key = candidate;
    // A failed assertion leaves only this function: no key is sent, and the calling test goes on.
    ASSERT_NE(key, 0) << "no key gives the virtual-key code " << virtualKey;
    Press(wnd, key, mods);
}

// A modal widget not hosted by the window layer, such as a QFileDialog, gives null.
CDialog* ModalDialog() {
    auto* host = dynamic_cast<ui_internal::WndWidget*>(QApplication::activeModalWidget());
    return host ? dynamic_cast<CDialog*>(host->m_wnd) : nullptr;
}

// Arm this before the action that opens the dialog, since that action may not return until the
// dialog closes. The zero timer then fires inside the dialog's own loop, and re-arms itself as
// long as no dialog is up.
void WhenModal(std::function<void(CDialog*)> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        if (CDialog* dialog = ModalDialog())
            step(dialog);
        else
            WhenModal(std::move(step));
    });
}

// The key code is 0, so the character travels only in the event's text.
void Type(CWnd* wnd, const std::string& ascii) {
    for (const char c : ascii) Press(wnd, 0, Qt::NoModifier, QString(QChar(c)));
}

void Commit(CWnd* wnd, const std::string& utf8) {
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(utf8.c_str()));
    QCoreApplication::sendEvent(wnd->GetWidget(), &commit);
    Pump();
}

void Click(CWnd* wnd, int x, int y) {
    QWidget* w = wnd->GetWidget();
    sendMouse(w, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, Qt::LeftButton);
    // The button state of a release excludes the button just released, hence NoButton here.
    sendMouse(w, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, Qt::NoButton);
    Pump();
}

// SendMessage returns when the handler is done. For a command that runs a modal dialog, WhenModal
// has to be armed beforehand.
LRESULT Command(UINT id) {
    CMainFrame* frame = Frame();
    if (!frame) return 0;
    const LRESULT result = frame->SendMessage(WM_COMMAND, id, 0);
    Pump();
    return result;
}

std::string ShotFolder() {
    const std::string dir = std::string(ZUKA_APP_SHOT_DIR) + "/screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

// A null window means the main frame. Pending events are pumped before the grab, so that the
// picture shows their effect.
bool Shot(const std::string& name, CWnd* wnd) {
    if (!wnd) wnd = Frame();
    if (!wnd) return false;
    Pump();
    const std::string dir = ShotFolder();
    const QPixmap shot = wnd->GetWidget()->grab();
    return !shot.isNull() && shot.save(QString::fromStdString(dir + "/" + name + ".png"));
}

std::string ProgramPath() {
    return std::filesystem::exists(ZUKA_PROGRAM) ? std::string(ZUKA_PROGRAM) : std::string();
}

ProgramRun::ProgramRun() {
    char pattern[] = "/tmp/zuka-program-test-XXXXXX";
    if (!mkdtemp(pattern)) return;
    m_root = pattern;
    std::filesystem::create_directories(m_root + "/home");
    std::filesystem::create_directories(m_root + "/run");
    // The XDG runtime directory must be accessible to its owner alone; this call replaces whatever
    // rights the umask left.
    std::filesystem::permissions(m_root + "/run", std::filesystem::perms::owner_all);
}

ProgramRun::~ProgramRun() {
    std::error_code ec;
    // The error_code overload reports failure without throwing from the destructor; an empty root
    // means no folder was made.
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
}

std::vector<std::string> ProgramRun::Environment(bool display) const {
    // Inherited values are removed before new ones are added, since a name listed twice would
    // usually be read from its first entry. Without display, neither a display nor a Qt platform
    // is named.
    std::vector<std::string> env = EnvironmentWithout(
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZUKA_HOME", "XDG_RUNTIME_DIR", "ZUKA_EXIT_AFTER_FIRST_PAINT"});
    env.push_back("ZUKA_HOME=" + m_root + "/home");
    env.push_back("XDG_RUNTIME_DIR=" + m_root + "/run");
    if (display) env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

void AppEnvironment::SetUp() {
    s_folder = TestFolder(m_name);
    const std::string start = s_folder + "/start.txt";
    // The file must exist before the start, which gets its path as the only argument.
    WriteFile(start, "start\r\n");
    s_started = StartApp({start});
    if (s_started) theApp.m_pOptions->rwxDirectory = s_folder;
}

QAbstractButton* ButtonOf(CDialog& dialog, int id) {
    CDlgCtrl* control = dialog.GetDlgItem(id);
    return control ? qobject_cast<QAbstractButton*>(control->GetInputWidget()) : nullptr;
}

void ClickControl(CDialog& dialog, int id) {
    QWidget* widget = dialog.GetDlgItem(id) ? dialog.GetDlgItem(id)->GetInputWidget() : nullptr;
    ASSERT_NE(widget, nullptr) << id;
    // Aims at the middle by integer division: a widget 75 wide is hit at 37. The events are
    // delivered directly, and nothing is pumped afterwards.
    const QPointF at(widget->width() / 2, widget->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

void PressButton(CDialog& dialog, int id) {
    // Owner-drawn controls get real mouse events instead of a button's click().
    if (dialog.GetDlgItem(id) && dialog.GetDlgItem(id)->GetKind() == CtlKind::OwnerDraw) {
        ClickControl(dialog, id);
        return;
    }
    QAbstractButton* button = ButtonOf(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    // click() does nothing on a disabled button, so without this check the step would pass
    // silently.
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

void TypeInto(CDialog& dialog, int id, const std::string& text) {
    CDlgCtrl* control = dialog.GetDlgItem(id);
    ASSERT_NE(control, nullptr) << id;
    auto* line = qobject_cast<QLineEdit*>(control->GetInputWidget());
    ASSERT_NE(line, nullptr) << id;
    // Replaces the whole content. Qt emits textChanged for this but not textEdited, unlike real
    // typing.
    line->setText(QString::fromStdString(text));
}

std::string DocumentText(CZukaDoc* doc) {
    std::string text;
    if (!doc) return text;
    // A script's thread may be editing the document while a test reads it.
    std::lock_guard<CLineList::Lock> lock(doc->m_lines.GetLock());
    // Lines are joined without adding a separator, and the lock is held over the whole loop so
    // that the count and the texts belong together.
    for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) text += doc->m_lines.GetLineText(i);
    return text;
}

std::string OutputText() { return DocumentText(theApp.m_pOutputDoc); }

// Builds repeatable text of lines with 0 to 12 words each; the same size and seed give the same
// text. Only whole lines are added, so the size can be overshot: at most 12 words of 5 letters, 11
// spaces and a newline, 72 bytes, which the reserve covers.
std::string WordText(std::size_t bytes, std::uint32_t seed) {
    static const char* const words[] = {"alpha", "beta", "xray", "gamma", "box", "taxi", "data", "a", "b", "x"};
    std::string text;
    text.reserve(bytes + 128);
    // The seed wraps at 32 bits and the upper half is used, as the low bits of such a generator
    // repeat quickly. Seed 1 becomes 1103527590, which gives 16838, and 16838 % 13 makes a first
    // line of 3 words.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    while (text.size() < bytes) {
        const unsigned count = next() % 13;
        for (unsigned i = 0; i < count; ++i) {
            if (i) text += ' ';
            text += words[next() % 10];
        }
        text += '\n';
    }
    return text;
}

}  // namespace apptest
