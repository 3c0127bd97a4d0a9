// The script runner, the editor's side of scripting: the script library started on a thread of its own,
// on the text of a document or on a script file, with the windows and the document it may drive; the
// count of running scripts; the stop request; and the user-interface thread kept serving messages while
// a script runs, since every request of the script is a message sent to one of its windows.
//
// One run at a time: the library keeps one global state. Each launcher asks a running script to stop
// instead of starting another. The script thread touches no window but through its sends: the Output
// window is made and the outline pane's parent invalidated before the thread starts, and the thread's
// last act posts UM_SCRIPTENDED to the main frame, on which the user-interface thread joins it, lowers
// the count and repaints a view whose drawing the script stopped.
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/window.h"
#include "zkscript/zkscript.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/run/view_commands.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/settings/file_path.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"

void ParseScriptArgs(const char* text);

namespace {

// "'%s' がオープンできません。"
constexpr const char* kScriptCannotOpen = "'%s' \x82\xaa\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "オープン中のスクリプトを実行することは出来ません。"
constexpr const char* kScriptIsOpen =
    "\x83I\x81[\x83v\x83\x93\x92\x86\x82\xcc\x83X\x83N\x83\x8a\x83v\x83g\x82\xf0\x8e\xc0\x8ds\x82\xb7\x82\xe9\x82\xb1\x82\xc6"
    "\x82\xcd\x8fo\x97\x88\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "スクリプトを指定して実行"
constexpr const char* kRunByNameTitle =
    "\x83X\x83N\x83\x8a\x83v\x83g\x82\xf0\x8ew\x92\xe8\x82\xb5\x82\xc4\x8e\xc0\x8ds";

constexpr UINT kIdRunScriptFile = 33227;
constexpr UINT kIdFirstRegisteredScript = 33081;
constexpr UINT kIdLastRegisteredScript = 33090;
constexpr UINT kIdFirstTypeScript = 33156;
constexpr UINT kIdLastTypeScript = 33165;
constexpr UINT kIdRegisterTypeScripts = 33166;

// The runner's shared state. Written by the user-interface thread before the script thread starts and
// after it was joined; the script thread only reads it.
struct ScriptRunState {
    CAtomicFlag abortFlag{0};  // 1 asks the running script to stop; cleared when a run is launched
    std::string scriptName;    // the compiled document's path, or the resolved script file
    int textLength = 0;        // bytes of the document text in the mapping
    HWND viewWindow = nullptr;         // the view that launched a script file; 0 for a document
    CZukaDoc* document = nullptr;      // that view's document; null for a compiled document
    HWND launchingView = nullptr;      // the launching view, found again by its window at the end
    HWND outlineBarWindow = nullptr;   // the outline pane, when there is one
    HWND mainFrame = nullptr;
    HWND console = nullptr;
    std::thread thread;

    // A thread still running when the program ends is stopped and waited for.
    ~ScriptRunState() {
        abortFlag.store(1);
        if (thread.joinable()) thread.join();
    }
};

ScriptRunState& RunState() {
    static ScriptRunState state;
    return state;
}

// A run is launched: it counts as running from now on, and so does a stop asked for from now on,
// while the script is still being compiled too.
void LaunchRun() {
    std::lock_guard<std::mutex> lock(theApp.m_scriptLock);
    RunState().abortFlag.store(0);
    theApp.m_runningScripts.fetch_add(1);
}

void ScriptThreadProc(HANDLE mapping) {
    ScriptRunState& run = RunState();
    zks_init(&run.abortFlag, run.mainFrame, run.console);
    zks_compile(mapping, run.scriptName.c_str(), run.textLength, run.viewWindow, run.outlineBarWindow, run.document);
    // The last act: the user-interface thread takes over from here.
    PostMessage(run.mainFrame, UM_SCRIPTENDED, 0, 0);
}

// The text in a new mapping private to this process, with a final zero. Its length, without that zero,
// goes to `length`. Null when no mapping could be made.
HANDLE CreateMappingOf(const std::string& text, int& length) {
    if (text.size() >= static_cast<size_t>(INT32_MAX)) return nullptr;
    length = static_cast<int>(text.size());
    // No name: two instances (or two runs) compiling at once can never meet in one mapping.
    HANDLE mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                       static_cast<DWORD>(text.size() + 1), nullptr);
    if (!mapping) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        return nullptr;
    }
    std::memcpy(view, text.c_str(), text.size() + 1);
    UnmapViewOfFile(view);
    return mapping;
}

std::string TextOf(const CLineList& lines) {
    std::string text;
    const int count = lines.GetLineCount();
    for (int i = 0; i < count; ++i) text += lines.GetLineText(i);
    return text;
}

// The text of the document: every line with its line end.
HANDLE CreateTextMapping(CZukaDoc* doc, int& length) {
    std::string text;
    {
        std::lock_guard<CLineList::Lock> lock(doc->m_lines.GetLock());
        text = TextOf(doc->m_lines);
    }
    return CreateMappingOf(text, length);
}

std::string Formatted(const char* format, const std::string& argument) {
    std::string text = format;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

// The text of a script file read as documents are, in the code its bytes show (a script written on
// this system is UTF-8), decoded to Shift-JIS. Null when it cannot be read, after a message that names
// the file.
HANDLE CreateScriptFileMapping(const std::string& name, int& length) {
    // The reader's messages name the file; where it says nothing (a folder, a missing file), this does.
    class CScriptReadServices : public CDocServices {
    public:
        int ShowMessage(const std::string& text, UINT type) override {
            told = true;
            return CDocServices::ShowMessage(text, type);
        }
        bool told = false;
    } services;
    CLineList lines;
    CDocFileState state;
    FileReadSettings settings;
    settings.noDelay = true;
    settings.insertOnly = true;  // no document's file: nothing to protect or lock
    const FileReadResult read = ReadFile(name, lines, state, settings, services);
    if (read.result == kReadComplete) return CreateMappingOf(TextOf(lines), length);
    if (!services.told) AfxMessageBox(Formatted(kScriptCannotOpen, name).c_str(), MB_OK | MB_ICONEXCLAMATION);
    return nullptr;
}

// The file can be read (the name is Shift-JIS, the system's names are not).
bool IsReadable(const std::string& name) {
    std::string os;
    return SjisToOs(name, os) && ::access(os.c_str(), R_OK) == 0;
}

CZukaView* ViewOfWindow(HWND window) {
    if (!window || !IsWindowOfThisThread(window)) return nullptr;
    return dynamic_cast<CZukaView*>(CWnd::FromHandle(window));
}

// The view commands of the scripts: the registered scripts, the run-by-name command, the file
// type's registration and the compile command of the view's document.
class CScriptViewCommands : public CViewCommandTarget {
public:
    void OnCompileScript() { theApp.CompileScript(m_view->GetDocument()); }
    void OnRunScriptFile() { m_view->OnRunScriptFile(); }
    void OnRunRegisteredScript(UINT id) { m_view->OnRunRegisteredScript(id); }
    void OnRegisterTypeScripts() { m_view->OnRegisterTypeScripts(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CScriptViewCommands, CViewCommandTarget)
ON_COMMAND(CZukaApp::kIdCompileScript, &CScriptViewCommands::OnCompileScript)
ON_COMMAND(kIdRunScriptFile, &CScriptViewCommands::OnRunScriptFile)
ON_COMMAND_RANGE(kIdFirstRegisteredScript, kIdLastRegisteredScript, &CScriptViewCommands::OnRunRegisteredScript)
ON_COMMAND_RANGE(kIdFirstTypeScript, kIdLastTypeScript, &CScriptViewCommands::OnRunRegisteredScript)
ON_COMMAND(kIdRegisterTypeScripts, &CScriptViewCommands::OnRegisterTypeScripts)
END_MESSAGE_MAP()

}  // namespace

CViewCommandTarget& ScriptViewCommands() {
    static CScriptViewCommands table;
    return table;
}

// ---- Arguments ------------------------------------------------------------------------------------

void ParseScriptArgs(const char* text) {
    g_args.clear();
    if (!text) return;
    const char* p = text;
    for (;;) {
        while (*p == ' ') ++p;
        if (!*p) return;
        // A quoted word runs to the next quote, both included; any other to the next blank. Without
        // that end, the rest of the text is the last word as it stands.
        const char* end = *p == '"' ? std::strchr(p + 1, '"') : std::strchr(p, ' ');
        if (!end) {
            g_args.emplace_back(p);
            return;
        }
        if (*p == '"') ++end;
        std::string word(p, end);
        if (word.size() >= 3 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
        g_args.push_back(std::move(word));
        p = end;
    }
}

// ---- The application's side -----------------------------------------------------------------------

void CZukaApp::RequestScriptStop() { RunState().abortFlag.store(1); }

void CZukaApp::StartScriptThread(HANDLE mapping) {
    ScriptRunState& run = RunState();
    // What the script thread must not do itself: the Output window made, the outline pane's parent
    // invalidated, the windows taken.
    EnsureOutputWindow();
    run.outlineBarWindow = GetOutlineBarWindow();
    if (CWnd* bar = CWnd::FromHandle(run.outlineBarWindow); bar && bar->GetParent())
        ::InvalidateRect(bar->GetParent()->GetSafeHwnd(), nullptr, TRUE);
    run.mainFrame = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    run.console = m_outputWindow.load();
    if (run.thread.joinable()) run.thread.join();
    run.thread = std::thread(ScriptThreadProc, mapping);
}

void CZukaApp::OnScriptEnded() {
    ScriptRunState& run = RunState();
    // The thread has posted its last message: the join ends at once.
    if (run.thread.joinable()) run.thread.join();
    {
        std::lock_guard<std::mutex> lock(m_scriptLock);
        if (m_runningScripts.load() > 0) m_runningScripts.fetch_sub(1);
        // A script that stopped drawing and did not start it again leaves its view repainted.
        if (CZukaView* view = ViewOfWindow(run.launchingView); view && view->m_bNoRedraw)
            view->SendMessage(UM_STARTDRAW, 0, 0);
    }
    run.launchingView = nullptr;
    UpdateRunIndicator();
}

bool CZukaApp::WaitForScriptEnd() {
    // PumpMessage waits for the next event; the script's end message is the one that ends the wait.
    while (m_runningScripts.load() != 0) {
        if (!PumpMessage()) {
            RequestScriptStop();
            return false;
        }
    }
    return true;
}

void CZukaApp::CompileScript(CZukaDoc* doc) {
    if (m_runningScripts.load() != 0) {
        RequestScriptStop();
        return;
    }
    if (!doc || doc == m_pOutputDoc) return;
    int length = 0;
    HANDLE mapping = CreateTextMapping(doc, length);
    if (!mapping) return;
    LaunchRun();
    UpdateRunIndicator();
    ShowOutput(false);
    g_args.clear();
    ScriptRunState& run = RunState();
    run.viewWindow = nullptr;
    run.document = nullptr;
    run.launchingView = nullptr;
    run.scriptName = doc->GetPathName();
    run.textLength = length;
    StartScriptThread(mapping);
    WaitForScriptEnd();
    UpdateRunIndicator();
}

void CZukaApp::RunScriptFile(CZukaView* view, const std::string& file) {
    if (view) view->RunScriptFile(file, FALSE);
}

void CZukaApp::RunScriptCommand(CZukaView* view, const std::string& command) {
    if (view) view->RunScriptCommand(command);
}

bool CZukaApp::RunScriptFileInFirstView(const std::string& file) {
    // The seam names no document: the document of the active view, whose save asks for the script.
    CZukaView* view = ZukaViewApp().activeView;
    if (!view || !view->GetDocument()) return false;
    view->RunScriptFile(file, FALSE);
    return true;
}

void CZukaApp::WaitForRunningScripts() {
    WaitForScriptEnd();
    UpdateRunIndicator();
}

// ---- The view's side ------------------------------------------------------------------------------

void CZukaView::RunScriptFile(const std::string& command, BOOL force) {
    // One run at a time: a running script is asked to stop; even the forced launcher starts nothing
    // then, since the library serves one run only.
    if (theApp.m_runningScripts.load() != 0) {
        if (!force) theApp.RequestScriptStop();
        return;
    }
    ParseScriptArgs(command.c_str());
    if (g_args.empty()) return;
    std::string name = g_args.front();
    ExpandDirAlias(name, theApp.m_settings);
    if (!theApp.m_pOptions->scriptDir.empty()) {
        std::string full;
        MakeFullPath(full, name.c_str(), theApp.m_pOptions->scriptDir.c_str());
        name = full;
    }
    AddDefaultExtension(name, "zks");
    if (!IsReadable(name)) {
        AfxMessageBox(Formatted(kScriptCannotOpen, name).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CZukaDoc* doc = GetDocument();
    if (ZukaViewApp().runningStartupCommand && doc && IsSamePath(name.c_str(), doc->GetPathName().c_str())) {
        AfxMessageBox(kScriptIsOpen, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    int length = 0;
    HANDLE mapping = CreateScriptFileMapping(name, length);
    if (!mapping) return;
    LaunchRun();
    theApp.UpdateRunIndicator();
    ScriptRunState& run = RunState();
    run.scriptName = name;
    run.textLength = length;
    run.launchingView = m_hWnd;
    run.viewWindow = m_hWnd;
    run.document = doc;
    theApp.StartScriptThread(mapping);
}

void CZukaView::RunScriptCommand(const std::string& command) {
    if (!command.empty() && command[0] == '#') {
        ExecuteViKeys(command.c_str() + 1);
        return;
    }
    RunScriptFile(command, FALSE);
    theApp.WaitForScriptEnd();
    theApp.UpdateRunIndicator();
}

void CZukaView::OnRunScriptFile() {
    if (theApp.m_runningScripts.load() != 0) {
        theApp.RequestScriptStop();
        return;
    }
    // The script's file and its arguments on one line, in the external-command dialog.
    std::string line;
    const int answer = ViewServices().ExternalCommandDialog(this, kIdRunScriptFile, &line);
    if (answer == IDOK) {
        if (!line.empty()) RunScriptFile(line, TRUE);
        return;
    }
    if (answer != -1) return;
    FileNamePrompt prompt;
    prompt.open = true;
    prompt.title = kRunByNameTitle;
    prompt.initialFolder = theApp.m_pOptions->scriptDir;
    prompt.defaultExt = "zks";
    prompt.filter = "Script (*.zks)|*.zks|All (*.*)|*.*||";
    if (!PromptForFileName(m_hWnd, prompt) || prompt.fileName.empty()) return;
    // The chosen path is one word, whatever blanks it holds.
    RunScriptFile("\"" + prompt.fileName + "\"", TRUE);
}

void CZukaView::OnRunRegisteredScript(UINT id) {
    std::string command;
    if (id >= kIdFirstRegisteredScript && id <= kIdLastRegisteredScript) {
        command = theApp.m_pOptions->regscrBody[id - kIdFirstRegisteredScript];
    } else if (id >= kIdFirstTypeScript && id <= kIdLastTypeScript) {
        if (!m_pTypeProp) return;
        command = m_pTypeProp->regscrBody[id - kIdFirstTypeScript];
    } else {
        return;
    }
    if (!command.empty() && command[0] == '#')
        ExecuteViKeys(command.c_str() + 1);
    else
        RunScriptFile(command, FALSE);
}
