// The one harness of the end-to-end tests of the application: the real CZukaApp started offscreen as
// the program starts it (its own arguments, a fresh ZUKA_HOME and runtime folder from the test
// environment), keys, clicks and committed input-method text sent to its windows, the built program
// run as a process, and the outside tools (iconv) that judge the bytes it writes. A test program starts
// the application once (theApp is one per process); its tests share it.
#pragma once

#include <QObject>
#include <QString>
#include <Qt>

#include <functional>
#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/types.h"

class CDialog;
class QAbstractButton;
class QFileDialog;
class CMainFrame;
class CZukaView;
class CZukaDoc;
class CWnd;

namespace apptest {

// ---- Message boxes ----------------------------------------------------------------------------------

// Message boxes answered as a test says while it lives, their texts kept; the other hooks stay as they
// were.
class MessageBoxScript {
public:
    explicit MessageBoxScript(std::function<int(const std::string&, UINT)> answer) {
        UiHooks hooks = InstallUiHooks(UiHooks{});
        m_saved = hooks;
        hooks.messageBox = [this, answer](HWND, const std::string& text, const std::string&, UINT type) {
            texts.push_back(text);
            return answer(text, type);
        };
        InstallUiHooks(hooks);
    }
    ~MessageBoxScript() { InstallUiHooks(m_saved); }
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;
    std::vector<std::string> texts;

private:
    UiHooks m_saved;
};

// ---- Processes and files ---------------------------------------------------------------------------

struct ProcessResult {
    int status = -1;     // the exit code, or -1 when the program did not end by itself
    int signal = 0;      // the signal that ended it, 0 when it exited
    std::string output;  // its standard output and error
};

// Runs a program with the given environment, `input` on its standard input; a program still running
// after a minute is killed (a safety net; tests wait for the program to end, never for a time).
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& input = {});
// The same for a program that does not end by itself (an editor left open): once `done` holds (asked
// again whenever a little time has passed) the program is sent SIGTERM; it is killed as above when
// it is still running after a minute.
ProcessResult RunProcessUntil(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const std::function<bool()>& done);
// This process's environment without the named variables.
std::vector<std::string> EnvironmentWithout(std::initializer_list<const char*> names);
// What `iconv -f UTF-8 -t <code>` makes of a text (SHIFT_JIS, EUC-JP, ...); a failed run fails the test.
std::string Iconv(const std::string& utf8, const char* code = "SHIFT_JIS");
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// A folder of this test program's own under ZUKA_HOME, made when missing.
std::string TestFolder(const std::string& name);
// Lines of short words ("a" and "x" among them, blanks between) with LF line ends, at least `bytes`
// long, the same for the same seed: a large file for the delayed read that Vim can judge too.
std::string WordText(std::size_t bytes, std::uint32_t seed);

// Shift-JIS from UTF-8 and back through zkutil's codec (texts of tests are written in UTF-8).
std::string Sjis(const std::string& utf8);
std::string Utf8(const std::string& sjis);

// ---- Documents and file dialogs -------------------------------------------------------------------

// Documents a test opened in the running application; CloseAll closes them unmodified and
// unprotected, so that nothing asks.
class TestDocuments {
public:
    // Writes the bytes to folder/name and opens the file, read at once; the view then has the focus,
    // with layout mode off. Null (and a failure) when it does not open.
    CZukaView* Open(const std::string& folder, const std::string& name, const std::string& bytes);
    void CloseAll();
    const std::vector<CZukaDoc*>& Opened() const { return m_opened; }

private:
    std::vector<CZukaDoc*> m_opened;
};

// Acts on each file dialog once it shows, as a user would, while it lives.
class FileDialogDriver : public QObject {
public:
    explicit FileDialogDriver(std::function<void(QFileDialog*)> act);
    ~FileDialogDriver() override;
    bool eventFilter(QObject* o, QEvent* e) override;
    int shown = 0;

private:
    std::function<void(QFileDialog*)> m_act;
};

// ---- The event loop --------------------------------------------------------------------------------

// Handles the events that are queued now (posted messages included).
void Pump();
// Handles events until the condition holds; false when it did not within the safety net.
template <class F>
bool PumpUntil(F condition);
bool PumpUntilImpl(bool (*test)(void*), void* context);
template <class F>
bool PumpUntil(F condition) {
    return PumpUntilImpl([](void* c) { return (*static_cast<F*>(c))(); }, &condition);
}

// ---- The application -------------------------------------------------------------------------------

// Starts theApp with the arguments (as the program's command line after its name); false when
// InitInstance failed. Once per test program.
bool StartApp(const std::vector<std::string>& args);
// Leaves every document unmodified (nothing may ask) and destroys the frame, then releases the
// application's resources. Safe when the application was not started or has already gone.
void StopApp();

CMainFrame* Frame();
// The view of the active document window; null when none.
CZukaView* ActiveView();
// The active view, its window activated and focused.
CZukaView* FocusView();
// A key pressed and released on a window (a view's, or any other), through the frame's accelerators
// as a user's key would go. `key` is Qt's key code (Qt::Key_F3).
void Press(CWnd* wnd, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString());
// The same for a Windows virtual-key code (VK_F3, 'A', VK_RETURN): the key whose press the window layer
// reports with that code. The VK_ constants are WORDs, so they come here rather than being taken for
// Qt key codes, which they are not; a code no key gives fails the test.
void Press(CWnd* wnd, WORD virtualKey, Qt::KeyboardModifiers mods = Qt::NoModifier);
// Each character typed as its own key.
void Type(CWnd* wnd, const std::string& ascii);
// Input-method text committed in one piece (UTF-8).
void Commit(CWnd* wnd, const std::string& utf8);
// A left click at a point of a window's client area.
void Click(CWnd* wnd, int x, int y);
// The dialog whose modal loop runs now (the innermost); null when none.
CDialog* ModalDialog();
// Runs `step` with the modal dialog once one runs: a step queued before a command that opens a
// dialog acts on that dialog while its loop runs.
void WhenModal(std::function<void(CDialog*)> step);
// WM_COMMAND with the id sent to the main frame, as a menu item or toolbar button sends it.
LRESULT Command(UINT id);
// The frame's picture saved as <build folder>/screenshots/<name>.png; false when it could not be.
bool Shot(const std::string& name, CWnd* wnd = nullptr);
// <build folder>/screenshots, made when missing: where a test keeps the pictures it takes itself.
std::string ShotFolder();

// The application for a whole test program, as a gtest environment: stopped once every test has run,
// so that each suite of the program finds it running.
class StopAppAtEnd : public ::testing::Environment {
public:
    void TearDown() override { StopApp(); }
};

// The same, started before the first test in a fresh folder `name` with "start.txt" ("start\r\n")
// open; the settings' own files (reserved-word sets and the like) are saved to that folder without a
// folder prompt.
class AppEnvironment : public StopAppAtEnd {
public:
    explicit AppEnvironment(std::string name) : m_name(std::move(name)) {}
    void SetUp() override;
    static inline std::string s_folder;
    static inline bool s_started = false;

private:
    std::string m_name;
};

// ---- Dialog controls, as the user works them ------------------------------------------------------

// The button of a dialog's control; null when the control is none or no button.
QAbstractButton* ButtonOf(CDialog& dialog, int id);
// A left click in the middle of a control's window, as the mouse gives it.
void ClickControl(CDialog& dialog, int id);
// A control pressed: a button (which must be enabled) clicked, an owner-drawn control clicked with the
// mouse.
void PressButton(CDialog& dialog, int id);
// Text typed into an edit, as the user's typing announces itself.
void TypeInto(CDialog& dialog, int id, const std::string& text);

// ---- Documents ---------------------------------------------------------------------------------------

// A document's text as its line records hold it, line ends as stored; "" for none.
std::string DocumentText(CZukaDoc* doc);
// The Output window's text, line ends as stored; "" while there is no Output window.
std::string OutputText();

// The path of the built program, empty when this build has none.
std::string ProgramPath();

// A fresh home and runtime folder for one run of the built program, removed afterwards.
class ProgramRun {
public:
    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    // The environment of a run: this one's without the display and zuka's own variables, with the
    // fresh folders, and with Qt's offscreen platform when `display`.
    std::vector<std::string> Environment(bool display) const;
    const std::string& Root() const { return m_root; }
    std::string Home() const { return m_root + "/home"; }

private:
    std::string m_root;
};

}  // namespace apptest
