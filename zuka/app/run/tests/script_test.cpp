// Scripts run by the real application offscreen: a script file started by name drives the view, the
// document and the search; the Output window takes console input; a looping script stops on the
// compile command while keys are served; a view's close closes its document; the registration dialog
// stores the registered scripts and their commands run them; a message box asked by the script thread
// is shown by the user-interface thread.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/window/uitypes.h"
#include "zkscript/zkscript.h"
#include "zuka/app/app.h"
#include "zuka/app/frame/status_bar.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/run/external_command_dialog.h"
#include "zuka/app/run/script_register_dialog.h"
#include "zuka/app/startup/instance.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"

using namespace apptest;

extern char** environ;

void ParseScriptArgs(const char* text);

namespace {

// "正常に終了しました。", "実行は中断されました。"
const std::string kNormal = "\n\x90\xb3\x8f\xed\x82\xc9\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
const std::string kStopped = "\n\x8e\xc0\x8ds\x82\xcd\x92\x86\x92\x66\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// "\nZukaScript: 無効なドキュメントのメソッドをコールしています。\n" and the view's message
const std::string kInvalidDocument =
    "\nZukaScript: \x96\xb3\x8c\xf8\x82\xc8\x83h\x83L\x83\x85\x83\x81\x83\x93\x83g\x82\xcc\x83\x81\x83\x5c\x83\x62\x83h\x82\xf0"
    "\x83R\x81[\x83\x8b\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n";
const std::string kInvalidView =
    "\nZukaScript: \x96\xb3\x8c\xf8\x82\xc8\x83r\x83\x85\x81[\x82\xcc\x83\x81\x83\x5c\x83\x62\x83h\x82\xf0\x83R\x81[\x83\x8b"
    "\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42\n";

constexpr UINT kIdRunScriptFile = 33227;

// The Output window's text after the last header of the script, line ends as the Output keeps them.
std::string RunOutput(const std::string& name) {
    const std::string all = OutputText();
    const std::string header = name + ":";
    const size_t at = all.rfind(header);
    if (at == std::string::npos) return "(no header) " + all;
    std::string rest = all.substr(at + header.size());
    // The Output document keeps its own line ends; compare with plain line feeds.
    std::string plain;
    for (size_t i = 0; i < rest.size(); ++i)
        if (!(rest[i] == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n')) plain += rest[i];
    return plain.size() > 0 && plain[0] == '\n' ? plain.substr(1) : plain;
}

bool ScriptsEnded() {
    return PumpUntil([] { return theApp.m_runningScripts.load() == 0; });
}

// The file-name prompt answered with a path while the object lives.
class PromptAnswer {
public:
    explicit PromptAnswer(std::string path) {
        UiHooks hooks = InstallUiHooks(UiHooks{});
        m_saved = hooks;
        hooks.fileNamePrompt = [this, path](HWND, FileNamePrompt& prompt) {
            ++asked;
            prompt.fileName = path;
            prompt.chosen = {path};
            return true;
        };
        InstallUiHooks(hooks);
    }
    ~PromptAnswer() { InstallUiHooks(m_saved); }
    int asked = 0;

private:
    UiHooks m_saved;
};

// The run-by-name dialog, once it runs: its browse button (which asks the file prompt), then OK.
void BrowseInRunByName() {
    WhenModal([](CDialog* dialog) {
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(kExtCmdBrowse, BN_CLICKED), 0);
        dialog->OnOK();
    });
}

class ScriptRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A second copy of this program, started by the two-instance test, runs on that test's folders.
        if (IsPeer()) {
            setenv("ZUKA_HOME", std::getenv("ZUKA_SCRIPT_PEER_HOME"), 1);
            setenv("XDG_RUNTIME_DIR", std::getenv("ZUKA_SCRIPT_PEER_RUN"), 1);
        }
        s_folder = TestFolder("script-files");
        s_path = s_folder + "/text.txt";
        // The second copy shares the first's folders: rewriting the file the first has open would
        // change it on disk under the first, which then asks whether to read it again.
        if (!IsPeer()) WriteFile(s_path, "alpha\nbeta\ngamma\n");
        // The second copy opens nothing at its start: a file the first copy has open would go to it.
        s_started = IsPeer() ? StartApp({}) : StartApp({s_path});
    }
    static void TearDownTestSuite() { StopApp(); }
    static bool IsPeer() { return std::getenv("ZUKA_SCRIPT_PEER_HOME") != nullptr; }
    void SetUp() override {
        ASSERT_TRUE(s_started);
        ASSERT_TRUE(ScriptsEnded());
    }
    // A test that failed with its script still running leaves none behind.
    void TearDown() override {
        if (theApp.m_runningScripts.load() != 0) theApp.RequestScriptStop();
        EXPECT_TRUE(ScriptsEnded());
    }

    static std::string Script(const std::string& name, const std::string& text) {
        const std::string path = s_folder + "/" + name;
        WriteFile(path, text);
        return path;
    }

    // The script file run from the active view by the run-by-name command; waits for its end.
    static std::string RunByName(const std::string& path) {
        PromptAnswer answer(path);
        BrowseInRunByName();
        Command(kIdRunScriptFile);
        EXPECT_EQ(answer.asked, 1);
        EXPECT_TRUE(ScriptsEnded());
        return RunOutput(path);
    }

    static CZukaDoc* Open(const std::string& name, const std::string& text) {
        const std::string path = s_folder + "/" + name;
        WriteFile(path, text);
        CZukaDoc* doc = theApp.OpenDocumentFile(path.c_str());
        Pump();
        return doc;
    }

    static inline std::string s_folder, s_path;
    static inline bool s_started = false;
};

TEST_F(ScriptRunTest, ArgumentsSplitAtBlanksOutsideQuotes) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"   ", {}},
        {"", {}},
        {"x \"\" y", {"x", "\"\"", "y"}},
        {"x \"open rest", {"x", "\"open rest"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"one", {"one"}},
    };
    for (const Case& c : cases) {
        ParseScriptArgs(c.text);
        EXPECT_EQ(g_args, c.args) << c.text;
    }
    g_args.clear();
}

TEST_F(ScriptRunTest, ScriptDrivesTheViewTheDocumentAndTheSearch) {
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    const std::string path = Script("drive.zks",
                                    "thisView.insertText(\"X\");\n"
                                    "thisView.curDown(1);\n"
                                    "thisView.viCommand(\"/gam\\n\");\n"
                                    "console.writeln(thisView.isMatched());\n"
                                    "var p = thisView.getCursorPos();\n"
                                    "console.writeln(p.line, \",\", p.offset);\n"
                                    "console.writeln(thisView.getLineString(0));\n"
                                    "console.writeln(thisDocument.getLineString(1));\n"
                                    "console.writeln(thisDocument.getLineString());\n"
                                    "console.writeln(thisView.getLineCount());\n"
                                    "thisView.viCommand(\"/zzz\\n\");\n"
                                    "console.writeln(thisView.isMatched());\n"
                                    "console.writeln(thisDocument.getPathName() == \"" + s_path + "\");\n"
                                    "console.writeln(thisDocument.getTitle());\n"
                                    "console.writeln(thisView.isSelected(), thisView.isBoxSelected());\n");
    const std::string output = RunByName(path);
    EXPECT_EQ(output, "1\n2,0\nXalpha\nbeta\ngamma\n4\n0\n1\ntext.txt\n00\n" + kNormal);
    EXPECT_EQ(DocumentText(view->GetDocument()), "Xalpha\nbeta\ngamma\n");
    EXPECT_EQ(theApp.m_runningScripts.load(), 0);
    EXPECT_EQ(Frame()->m_wndStatusBar.GetIndicatorText(kIndicatorRun), "");
    view->GetDocument()->SetModifiedFlag(FALSE);
}

// A script file is read in the code its bytes show, as a document is: the one written by an editor of
// this system (UTF-8) runs as the same script in Shift-JIS and EUC-JP does. One that cannot be read is
// told with its name.
TEST_F(ScriptRunTest, AScriptFileIsReadInTheCodeItsBytesShow) {
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    ASSERT_NE(FocusView(), nullptr);
    const std::string script = "var s = \"日本語\";\nconsole.writeln(s, \"!\");\n";
    for (const char* code : {"UTF-8", "CP932", "EUC-JP"}) {
        SCOPED_TRACE(code);
        const std::string path = Script(std::string("code-") + code + ".zks", Iconv(script, code));
        EXPECT_EQ(RunByName(path), Sjis("日本語") + "!\n" + kNormal);
    }
    EXPECT_TRUE(boxes.texts.empty());
    // A folder by the script's name: it cannot be read, and the message says which file.
    const std::string folder = s_folder + "/folder.zks";
    ::mkdir(folder.c_str(), 0700);
    PromptAnswer answer(folder);
    BrowseInRunByName();
    Command(kIdRunScriptFile);
    EXPECT_TRUE(ScriptsEnded());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(folder), std::string::npos) << boxes.texts[0];
}

TEST_F(ScriptRunTest, ConsoleInputGetsALineTypedIntoTheOutputWindow) {
    FocusView();
    const std::string path = Script("input.zks", "var s = console.input();\nconsole.writeln(\"got:\" + s);\n");
    PromptAnswer answer(path);
    BrowseInRunByName();
    Command(kIdRunScriptFile);
    // The script runs while the normal loop serves it: the prompt shows, then a line is typed.
    ASSERT_TRUE(PumpUntil([] { return OutputText().find("\n> ") != std::string::npos || OutputText().find("\r\n> ") != std::string::npos; }));
    CZukaView* output = theApp.GetOutputView();
    ASSERT_NE(output, nullptr);
    // The user clicks into the Output window and types there.
    theApp.ActivateOutputWindow();
    output->SetFocus();
    Pump();
    Type(output, "hello");
    Press(output, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_TRUE(ScriptsEnded()) << OutputText();
    EXPECT_NE(RunOutput(path).find("got:hello\n" + kNormal), std::string::npos) << RunOutput(path);
}

TEST_F(ScriptRunTest, CompileStopsALoopingScriptWhileKeysAreServed) {
    CZukaDoc* doc = Open("loop.zks", "console.writeln(\"started\");\nwhile (1) {}\n");
    ASSERT_NE(doc, nullptr);
    CZukaView* view = FocusView();
    ASSERT_EQ(view->GetDocument(), doc);
    bool servedWhileRunning = false, stoppedByRunByName = false;
    int running = 0;
    std::string indicator;
    // Runs inside the compile command's wait: the key reaches the view, then the command stops the script.
    QTimer::singleShot(0, [&] {
        PumpUntil([] { return OutputText().find("started") != std::string::npos; });
        running = theApp.m_runningScripts.load();
        indicator = Frame()->m_wndStatusBar.GetIndicatorText(kIndicatorRun);
        // Typed into the Output window, the key is served and echoed while the command waits.
        CZukaView* output = theApp.GetOutputView();
        theApp.ActivateOutputWindow();
        output->SetFocus();
        Pump();
        Type(output, "k");
        servedWhileRunning = OutputText().size() > 0 && OutputText().back() == 'k';
        // The run-by-name command while a script runs stops it and starts nothing (no prompt).
        PromptAnswer answer(s_folder + "/never.zks");
        Command(kIdRunScriptFile);
        stoppedByRunByName = answer.asked == 0;
    });
    Command(CZukaApp::kIdCompileScript);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(indicator, "RUN");
    EXPECT_EQ(Frame()->m_wndStatusBar.GetIndicatorText(kIndicatorRun), "");
    EXPECT_TRUE(servedWhileRunning);
    EXPECT_TRUE(stoppedByRunByName);
    EXPECT_EQ(theApp.m_runningScripts.load(), 0);
    EXPECT_EQ(RunOutput(doc->GetPathName()), "started\nk" + kStopped);
    // With the Output window active the command compiles nothing.
    const std::string before = OutputText();
    Command(CZukaApp::kIdCompileScript);
    EXPECT_EQ(theApp.m_runningScripts.load(), 0);
    EXPECT_EQ(OutputText(), before);
    // Pressed again on the document after the stop, it compiles and runs anew.
    auto* child = dynamic_cast<CMDIChildWnd*>(view->GetParentFrame());
    ASSERT_NE(child, nullptr);
    child->MDIActivate();
    Pump();
    QTimer::singleShot(0, [&] {
        PumpUntil([&] { return RunOutput(doc->GetPathName()) == "started\n"; });
        child->MDIActivate();
        Command(CZukaApp::kIdCompileScript);
    });
    Command(CZukaApp::kIdCompileScript);
    EXPECT_EQ(RunOutput(doc->GetPathName()), "started\n" + kStopped);
    doc->OnCloseDocument();
    Pump();
}

// A stop asked for while a long script is still being compiled counts: the run ends as it begins.
TEST_F(ScriptRunTest, AStopAskedForDuringTheCompileEndsTheRun) {
    std::string text = "console.writeln(\"long started\");\n";
    for (int i = 0; i < 5000; ++i) text += "var v" + std::to_string(i) + " = " + std::to_string(i) + " + 1;\n";
    text += "while (1) { }\n";
    CZukaDoc* doc = Open("long.zks", text);
    ASSERT_NE(doc, nullptr);
    CZukaView* view = FocusView();
    ASSERT_EQ(view->GetDocument(), doc);
    bool compiling = false, ended = false;
    // Runs inside the compile command's wait, as the user presses the command again at once.
    QTimer::singleShot(0, [&] {
        compiling = theApp.m_runningScripts.load() == 1 && OutputText().find("long started") == std::string::npos;
        Command(CZukaApp::kIdCompileScript);
        ended = ScriptsEnded();
        // A lost request is made again, so that the test ends to report it.
        if (!ended) theApp.RequestScriptStop();
    });
    Command(CZukaApp::kIdCompileScript);
    EXPECT_TRUE(compiling);
    EXPECT_TRUE(ended);
    EXPECT_EQ(RunOutput(doc->GetPathName()), kStopped);
    doc->OnCloseDocument();
    Pump();
}

// A CR in the keys of viCommand ends the command line as the Enter key does, and as LF does.
TEST_F(ScriptRunTest, ViCommandEndsTheCommandLineAtACarriageReturn) {
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    CZukaDoc* doc = Open("vicr.txt", "one\ntwo\nthree\n");
    ASSERT_NE(doc, nullptr);
    CZukaView* view = FocusView();
    ASSERT_EQ(view->GetDocument(), doc);
    const std::string path = Script("vicr.zks",
                                    "thisView.viCommand(\":1s/one/ONE/\\r\");\n"
                                    "thisView.viCommand(\":2s/two/TWO/\\n\");\n"
                                    "thisView.viCommand(\"/thr\\r\");\n"
                                    "var p = thisView.getCursorPos();\n"
                                    "console.writeln(thisView.isMatched(), \",\", p.line);\n");
    EXPECT_EQ(RunByName(path), "1,2\n" + kNormal);
    EXPECT_EQ(DocumentText(doc), "ONE\nTWO\nthree\n");
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Pump();
}

TEST_F(ScriptRunTest, ClosingAViewClosesItsDocumentAndClosedHandlesAnswerNeutrally) {
    CZukaDoc* doc = Open("closing.txt", "one\n");
    ASSERT_NE(doc, nullptr);
    FocusView();
    const std::string path = Script("close.zks",
                                    "var d = thisDocument;\n"
                                    "d.close();\n"
                                    "console.writeln(d.getLineCount());\n"
                                    "console.writeln(\"[\" + d.getTitle() + \"]\");\n"
                                    "console.writeln(thisView.getLineCount());\n");
    const std::string output = RunByName(path);
    EXPECT_EQ(output, kInvalidDocument + "-1\n" + kInvalidDocument + "[]\n" + kInvalidView + "-1\n" + kNormal);

    CZukaDoc* second = Open("closing2.txt", "two\n");
    ASSERT_NE(second, nullptr);
    FocusView();
    const std::string viewClose = Script("viewclose.zks", "thisView.close();\nconsole.writeln(\"closed\");\n");
    EXPECT_EQ(RunByName(viewClose), "closed\n" + kNormal);
    Pump();
    std::vector<CDocument*> open = theApp.m_pDocTemplate->GetDocuments();
    EXPECT_EQ(std::find(open.begin(), open.end(), second), open.end());
}

TEST_F(ScriptRunTest, AStoppedDrawingIsRepaintedAfterTheRun) {
    CZukaView* view = FocusView();
    const std::string path = Script("nodraw.zks", "thisView.stopDraw();\n");
    RunByName(path);
    EXPECT_EQ(view->m_bNoRedraw, 0);
}

TEST_F(ScriptRunTest, AMessageBoxOfTheScriptThreadIsShownByTheInterfaceThread) {
    FocusView();
    // The real box, answered once the user-interface thread shows it.
    std::string shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text().toStdString();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::NoRole) b->click();
        }
    });
    poll.start(1);
    const std::string path = Script("box.zks", "console.writeln(messageBox(\"ask\", 4));\n");
    const std::string output = RunByName(path);
    poll.stop();
    EXPECT_EQ(shown, "ask");
    EXPECT_EQ(output, std::to_string(IDNO) + "\n" + kNormal);
}

// ---- Registration ----------------------------------------------------------------------------------

// A key pressed in a dialog's control, at its input widget as the user's key arrives.
void PressIn(CDialog& dlg, int id, int key, Qt::KeyboardModifiers mods) {
    QWidget* input = dlg.GetDlgItem(id)->GetInputWidget();
    input->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(input, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QCoreApplication::sendEvent(input, &release);
    Pump();
}

// The push button of that text (OK), or with `ok` false the one that is not OK.
void ClickButton(QWidget* dialog, bool ok) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if ((b->text() == "OK") == ok) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no button";
}

// Runs the step once a modal dialog shows, inside its loop.
void WhenModal(std::function<void(QWidget*)> step) {
    QTimer::singleShot(0, [step] {
        if (QWidget* modal = QApplication::activeModalWidget())
            step(modal);
        else
            WhenModal(step);
    });
}

TEST_F(ScriptRunTest, RegistrationDialogExchangesItsRowsAndShiftEnterGoesOnlyIntoScriptEdits) {
    CScriptRegisterDlg dlg(Frame());
    dlg.m_titles[0] = "first";
    dlg.m_scripts[0] = "one.zks a";
    dlg.m_scripts[9] = "#dd";
    std::string shownTitle, shownScript, caption;
    QTimer::singleShot(0, [&] {
        dlg.GetDlgItemText(1175, shownTitle);
        dlg.GetDlgItemText(1206, shownScript);
        // Shift+Enter and Shift+Esc in a script edit; Shift+Enter in a title edit does nothing special.
        PressIn(dlg, 1176, Qt::Key_End, Qt::NoModifier);
        PressIn(dlg, 1176, Qt::Key_Return, Qt::ShiftModifier);
        PressIn(dlg, 1176, Qt::Key_Escape, Qt::ShiftModifier);
        Shot("script_register_dialog", &dlg);
        // In a title edit Shift+Enter is Enter: the default button ends the dialog.
        PressIn(dlg, 1177, Qt::Key_Return, Qt::ShiftModifier);
    });
    const INT_PTR result = dlg.DoModal();
    EXPECT_EQ(shownTitle, "first");
    EXPECT_EQ(shownScript, "#dd");
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_scripts[0], "one.zks a\n\x1b");
    EXPECT_EQ(dlg.m_titles[1], "");
}

TEST_F(ScriptRunTest, RegisteredScriptsAreStoredOnOkKeptOnCancelAndRunByTheirCommands) {
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    theApp.m_pOptions->scriptDir = s_folder;
    // The folder of the reserved-word files, which a save would otherwise ask for.
    theApp.m_pOptions->rwxDirectory = s_folder;
    Script("args.zks",
           "console.writeln(__argv.getCount());\n"
           "console.writeln(__argv[0], \"|\", __argv[1], \"|\", __argv[2], \"|\", __argv[3]);\n");
    // Cancel changes nothing.
    theApp.m_pOptions->regscrBody[0] = "kept";
    WhenModal([](QWidget* modal) { ClickButton(modal, false); });
    Command(CZukaApp::kIdRegisterScripts);
    EXPECT_EQ(theApp.m_pOptions->regscrBody[0], "kept");
    // OK stores the rows typed into the dialog, and the saved settings give them back.
    WhenModal([](QWidget* modal) {
        const QList<QLineEdit*> edits = modal->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), 20);
        edits[0]->setText("args");                    // title 1
        edits[1]->setText("args a \"b c\" d");      // script 1
        edits[3]->setText("#x");                      // script 2
        ClickButton(modal, true);
    });
    Command(CZukaApp::kIdRegisterScripts);
    EXPECT_EQ(theApp.m_pOptions->regscrBody[1], "#x");
    theApp.m_pOptions->regscrBody[0].clear();
    theApp.m_settings.LoadSettings();
    EXPECT_EQ(theApp.m_pOptions->regscrTitle[0], "args");
    EXPECT_EQ(theApp.m_pOptions->regscrBody[0], "args a \"b c\" d");
    theApp.m_pOptions->scriptDir = s_folder;

    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    Command(33081);
    ASSERT_TRUE(ScriptsEnded());
    EXPECT_EQ(RunOutput(s_folder + "/args.zks"), "4\nargs|a|b c|d\n" + kNormal);
    // "#" runs vi keys: x deletes the character at the cursor.
    const std::string before = DocumentText(view->GetDocument());
    view->m_cursor = DisplayPos{0, 0};
    Command(33082);
    EXPECT_EQ(DocumentText(view->GetDocument()), before.substr(1));
    // The file type's rows: 33156 takes the view's type.
    ASSERT_NE(view->m_pTypeProp, nullptr);
    Script("typed.zks", "console.writeln(\"type script\");\n");
    view->m_pTypeProp->regscrBody[0] = "typed";
    Command(33156);
    ASSERT_TRUE(ScriptsEnded());
    EXPECT_EQ(RunOutput(s_folder + "/typed.zks"), "type script\n" + kNormal);
    view->m_pTypeProp->regscrBody[0].clear();
    view->GetDocument()->SetModifiedFlag(FALSE);
}

// ---- Two instances ---------------------------------------------------------------------------------

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A report of the second copy, written whole under its final name.
void Report(const std::string& path, const std::string& text) {
    WriteFile(path + ".tmp", text);
    std::filesystem::rename(path + ".tmp", path);
}

const char kPeerText[] = "console.writeln(\"peer text\");\nwhile (1) {}\n";
const char kMainText[] = "console.writeln(\"main text\");\nwhile (1) {}\n";

// The second copy: compiles its own looping script and says so; stops it when the first copy says it
// has compiled its own meanwhile; then waits for the first copy's registration to reach it.
TEST_F(ScriptRunTest, PeerInstance) {
    if (!IsPeer()) GTEST_SKIP() << "only in the second copy the two-instance test starts";
    const std::string report = std::getenv("ZUKA_SCRIPT_PEER_REPORT");
    CZukaDoc* doc = Open("peer.zks", kPeerText);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(FocusView()->GetDocument(), doc);
    const std::string path = doc->GetPathName();
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(PumpUntil([&] { return RunOutput(path) == "peer text\n"; }));
        Report(report + ".running", RunOutput(path));
        EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(report + ".stop"); }));
        Command(CZukaApp::kIdCompileScript);
    });
    Command(CZukaApp::kIdCompileScript);
    Report(report + ".compiled", RunOutput(path));
    const std::string before = theApp.m_pOptions->regscrBody[0];
    EXPECT_TRUE(PumpUntil([&] { return theApp.m_pOptions->regscrBody[0] != before; }));
    Report(report + ".registered", theApp.m_pOptions->regscrTitle[0] + "|" + theApp.m_pOptions->regscrBody[0]);
    doc->OnCloseDocument();
    Pump();
}

TEST_F(ScriptRunTest, TwoInstancesCompileAtOnceAndTheRegistrationReachesTheOther) {
    if (IsPeer()) GTEST_SKIP();
    // Two plain copies side by side: no single instance, no start-up script.
    const DWORD savedOptions = theApp.m_pOptions->appOptions;
    theApp.m_pOptions->appOptions &= ~kAppOptionSingleInstance;
    theApp.m_pOptions->startupScript.clear();
    theApp.m_pOptions->rwxDirectory = s_folder;
    ASSERT_TRUE(theApp.m_settings.SaveSettings());
    theApp.UpdateInstanceMutex();
    const std::string report = TestFolder("script-peer") + "/report";
    for (const char* suffix : {".running", ".stop", ".compiled", ".registered"})
        std::filesystem::remove(report + suffix);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(std::string("ZUKA_SCRIPT_PEER_HOME=") + std::getenv("ZUKA_HOME"));
    env.push_back(std::string("ZUKA_SCRIPT_PEER_RUN=") + std::getenv("XDG_RUNTIME_DIR"));
    env.push_back("ZUKA_SCRIPT_PEER_REPORT=" + report);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=ScriptRunTest.PeerInstance";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = -1;
    bool ended = false;
    auto reap = [&] {
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return ended;
    };
    // Whatever fails below, the second copy does not outlive the test.
    struct Reaper {
        std::function<void()> end;
        ~Reaper() { end(); }
    } reaper{[&] {
        if (!reap()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }};

    // The second copy's script runs; this copy compiles its own while it does.
    const bool peerRunning = PumpUntil([&] { return std::filesystem::exists(report + ".running") || reap(); });
    ASSERT_TRUE(peerRunning && !ended) << "the second copy did not start its script";
    CZukaDoc* doc = Open("main.zks", kMainText);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(FocusView()->GetDocument(), doc);
    const std::string path = doc->GetPathName();
    bool bothRunning = false;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(PumpUntil([&] { return RunOutput(path) == "main text\n"; }));
        bothRunning = theApp.m_runningScripts.load() == 1 && !std::filesystem::exists(report + ".compiled") && !reap();
        WriteFile(report + ".stop", "");
        EXPECT_TRUE(PumpUntil([&] { return std::filesystem::exists(report + ".compiled") || reap(); }));
        Command(CZukaApp::kIdCompileScript);
    });
    Command(CZukaApp::kIdCompileScript);
    EXPECT_TRUE(bothRunning);
    EXPECT_EQ(RunOutput(path), "main text\n" + kStopped);
    EXPECT_EQ(ReadAll(report + ".running"), "peer text\n");
    EXPECT_EQ(ReadAll(report + ".compiled"), "peer text\n" + kStopped);

    // The registration's save and broadcast: the other copy reloads the rows.
    WhenModal([](QWidget* modal) {
        const QList<QLineEdit*> edits = modal->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), 20);
        edits[0]->setText("shared");
        edits[1]->setText("shared.zks x");
        ClickButton(modal, true);
    });
    Command(CZukaApp::kIdRegisterScripts);
    EXPECT_TRUE(PumpUntil([&] { return reap(); })) << "the second copy did not hear the registration";
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadAll(report + ".registered"), "shared|shared.zks x");

    doc->OnCloseDocument();
    theApp.m_pOptions->appOptions = savedOptions;
    theApp.m_settings.SaveSettings();
    theApp.UpdateInstanceMutex();
    Pump();
}

}  // namespace
