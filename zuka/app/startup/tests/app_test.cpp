// The real application object started offscreen with a Shift-JIS file on its command line: the main
// frame with its menus, toolbars, status bar and document, keys through the accelerators, saving,
// status messages from other threads; and the built program run as a process.
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRawFont>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/testhooks.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/tests/wnd_support.h"
#include "platform/ui/window/ui_internal.h"
#include "zuka/app/app.h"
#include "zuka/app/startup/command_line.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/app/main_frame.h"
#include "zuka/document/doc.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/type_prop_array.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// 日本語 abc / second line
const std::string kFileText = "\x93\xfa\x96\x7b\x8c\xea abc\r\nsecond line\r\n";

std::string CursorPane(int line, int column) {
    char text[32];
    std::snprintf(text, sizeof text, "%6d,%4d", line, column);
    return text;
}

// One application for the whole program, started once with the file, as the program starts it.
class AppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("app-files");
        s_path = s_folder + "/start.txt";
        WriteFile(s_path, kFileText);
        s_started = StartApp({s_path});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override { ASSERT_TRUE(s_started); }

    static inline std::string s_folder, s_path;
    static inline bool s_started = false;
};

TEST_F(AppTest, StateWordAndServicesAreTheApplicationsOwn) {
    EXPECT_EQ(&theApp.m_state, &ZukaApp().state);
    EXPECT_EQ(ZukaApp().services, static_cast<CDocServices*>(&theApp));
    EXPECT_EQ(ZukaApp().options, theApp.m_pOptions);
    EXPECT_EQ(ZukaApp().types, &theApp.m_settingArray);
    EXPECT_EQ(ZukaApp().mainWindow, Frame()->GetSafeHwnd());
    EXPECT_EQ(&ViewServices(), static_cast<CViewServices*>(&theApp));
    theApp.m_state |= kAppStateOverwrite;
    EXPECT_TRUE(ZukaApp().state & kAppStateOverwrite);
    theApp.m_state &= ~kAppStateOverwrite;
    EXPECT_EQ(theApp.m_bCrashSave, 1);
    EXPECT_EQ(theApp.m_bInInitInstance, 0);
}

TEST_F(AppTest, FirstStartWritesTheDefaultTypesAndAliases) {
    for (const char* type : {"Default", "Output", "cpp", "htm"}) {
        HKEY key = nullptr;
        const std::string path = GetProfileKey() + "\\Settings\\" + type;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << type;
        if (key) RegCloseKey(key);
    }
    HKEY data = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (GetProfileKey() + "\\Data").c_str(), 0, KEY_READ, &data), ERROR_SUCCESS);
    if (data) RegCloseKey(data);
    CTypePropArray stored;
    HKEY settings = OpenSettingsKey();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(stored.LoadAliasMap(settings));
    RegCloseKey(settings);
    EXPECT_EQ(stored.aliases["h"], "cpp");
    EXPECT_EQ(stored.aliases["c"], "cpp");
    EXPECT_EQ(stored.aliases["html"], "htm");
}

TEST_F(AppTest, AcceleratorsComeFromTheKeyTableAndTheViTable) {
    const CKeyAssignTable* keys = theApp.GetKeyAssignTable();
    ASSERT_NE(keys, nullptr);
    int builtIn = 0;
    while (g_defaultAccelTable[builtIn].cmd) ++builtIn;
    // Nothing stored yet: the built-in assignments.
    EXPECT_EQ(keys->Count(), builtIn);
    ASSERT_EQ(CopyAcceleratorTable(theApp.m_hAccel, nullptr, 0), keys->Count());
    EXPECT_EQ(Frame()->GetDefaultAccelerator(), theApp.m_hAccel);
    ACCEL vi[kViCtrlAccelCount];
    ASSERT_EQ(CopyAcceleratorTable(theApp.m_hViCtrlAccel, vi, kViCtrlAccelCount), kViCtrlAccelCount);
    const struct {
        WORD key, cmd;
    } expected[] = {{'B', 33184}, {'D', 33016}, {'E', 33025}, {'F', 33183}, {'G', 33080}, {'U', 33017}, {'Y', 33024}};
    for (int i = 0; i < kViCtrlAccelCount; ++i) {
        EXPECT_EQ(vi[i].fVirt, FVIRTKEY | FNOINVERT | FCONTROL);
        EXPECT_EQ(vi[i].key, expected[i].key);
        EXPECT_EQ(vi[i].cmd, expected[i].cmd);
    }
}

TEST_F(AppTest, MainFrameShowsMenusToolbarsStatusBarAndTheDocument) {
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    // The document's menu bar, built from root menu 0 of the menu definitions.
    QMenuBar* bar = MenuBarWidgetOf(frame);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    ASSERT_GE(bar->actions().size(), 5);
    EXPECT_EQ(bar->actions()[0]->text(), QString::fromUtf8("ファイル(&F)"));
    QMenu* file = bar->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    // A popup's items are put in as it opens, after the frame's handlers have updated them.
    file->popup(QPoint(10, 10));
    file->hide();
    EXPECT_FALSE(file->actions().isEmpty());
    // The toolbars with the default buttons, each with its catalogue image.
    ASSERT_EQ(frame->m_wndToolBar1.GetCount(), g_defaultToolBar1Count);
    ASSERT_EQ(frame->m_wndToolBar2.GetCount(), g_defaultToolBar2Count);
    EXPECT_TRUE(frame->m_wndToolBar1.IsVisible());
    EXPECT_TRUE(frame->m_wndToolBar2.IsVisible());
    for (int i = 0; i < g_defaultToolBar1Count; ++i) EXPECT_EQ(frame->m_wndToolBar1.GetItemID(i), g_defaultToolBar1[i]);
    UINT id = 0, style = 0;
    int image = -1;
    frame->m_wndToolBar1.GetButtonInfo(2, id, style, image);  // 57603 上書き保存
    int group = 0;
    EXPECT_EQ(id, 57603u);
    EXPECT_EQ(image, static_cast<int>(FindCommand(57603, group)->imageIndex));
    // The status bar's panes in order, as wide as their width texts.
    CCmdLineStatusBar& status = frame->m_wndStatusBar;
    ASSERT_EQ(status.GetCount(), kStatusIndicatorCount);
    for (int i = 0; i < kStatusIndicatorCount; ++i) EXPECT_EQ(status.GetItemID(i), kStatusIndicators[i]);
    RECT pos{};
    status.GetItemRect(1, &pos);
    EXPECT_GT(pos.right - pos.left, 0);
    EXPECT_TRUE(status.IsVisible());
    // The document of the command line, read as Shift-JIS.
    CZukaView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), s_path);
    EXPECT_EQ(std::string(doc->m_lines.GetLineText(0)), "\x93\xfa\x96\x7b\x8c\xea abc\r\n");
    EXPECT_EQ(status.GetIndicatorText(kIndicatorMode), "\x91\x7d\x93\xfc" /* 挿入 */);

    // For a person to look at: the whole frame as it shows.
    frame->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(Shot("app_main_frame"));
}

// The menus' Japanese texts are drawn from the user interface face itself, the face the Japanese
// user interface font names: no second face has to be looked up behind it for them at start.
TEST_F(AppTest, MenuTextsAreInTheJapaneseUserInterfaceFace) {
    QMenuBar* bar = MenuBarWidgetOf(Frame());
    ASSERT_NE(bar, nullptr);
    LOGFONT ui{};
    std::strncpy(ui.lfFaceName, "MS UI Gothic", LF_FACESIZE - 1);
    const QRawFont face = QRawFont::fromFont(bar->font());
    ASSERT_TRUE(face.isValid());
    EXPECT_EQ(face.familyName().toStdString(), ui_internal::FontFromLogFont(ui).family().toStdString());
    int japanese = 0;
    auto check = [&](const QString& text) {
        for (QChar c : text) {
            if (c.unicode() < 0x80) continue;
            ++japanese;
            EXPECT_TRUE(face.supportsCharacter(c)) << text.toStdString();
        }
    };
    for (QAction* title : bar->actions()) {
        check(title->text());
        if (QMenu* popup = title->menu()) {
            popup->popup(QPoint(10, 10));
            popup->hide();
            for (QAction* item : popup->actions()) check(item->text());
        }
    }
    EXPECT_GT(japanese, 0);
}

TEST_F(AppTest, CursorPaneFollowsTheKeys) {
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    CCmdLineStatusBar& status = Frame()->m_wndStatusBar;
    Press(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(status.GetIndicatorText(kIndicatorCursorPos), CursorPane(1, 1));
    // Each key goes through the frame's accelerators to the view's cursor command.
    const struct {
        int key;
        int line, column;
    } steps[] = {
        {Qt::Key_Right, 1, 3},  // over 日, two columns
        {Qt::Key_Right, 1, 5},
        {Qt::Key_Down, 2, 5},
        {Qt::Key_End, 2, 12},   // "second line"
        {Qt::Key_Up, 1, 11},    // the end of "日本語 abc" is column 11
        {Qt::Key_Home, 1, 1},
    };
    for (const auto& step : steps) {
        Press(view, step.key);
        EXPECT_EQ(status.GetIndicatorText(kIndicatorCursorPos), CursorPane(step.line, step.column))
            << "after key " << step.key;
    }
}

TEST_F(AppTest, TypedTextSavedWithCtrlSIsWhatIconvGives) {
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    Press(view, Qt::Key_Home, Qt::ControlModifier);
    Press(view, Qt::Key_End);
    for (const char c : std::string(" xyz")) Press(view, 0, Qt::NoModifier, QString(QChar(c)));
    // Committed input-method text arrives as one piece.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xe6\xbc\xa2\xe5\xad\x97" /* 漢字 */));
    QCoreApplication::sendEvent(view->GetWidget(), &commit);
    Pump();
    EXPECT_TRUE(doc->IsModified());
    Press(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(doc->IsModified());
    const std::string expected = Iconv("日本語 abc xyz漢字\r\nsecond line\r\n");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadFile(s_path), expected);

    // Closed and opened again: the same bytes come back as the same text.
    ASSERT_TRUE(theApp.m_pDocTemplate->CloseDocument(doc));
    Pump();
    CZukaDoc* reopened = theApp.OpenDocumentFile(s_path.c_str());
    ASSERT_NE(reopened, nullptr);
    Pump();
    std::string text;
    for (int line = 0; line < reopened->m_lines.GetLineCount(); ++line) text += reopened->m_lines.GetLineText(line);
    EXPECT_EQ(text, expected);
}

TEST_F(AppTest, StatusMessagesShowAtOnceOnTheUiThreadAndArePostedFromOthers) {
    CMainFrame* frame = Frame();
    CCmdLineStatusBar& status = frame->m_wndStatusBar;
    // A tab stays a tab: the text is set as it is.
    frame->SetStatusMessage("a\tb");
    EXPECT_EQ(status.GetPaneText(0), "a\tb");
    EXPECT_EQ(frame->m_lastStatusText, "a\tb");
    // The documents' status texts take the same way.
    theApp.SetStatusText("\x95\xdb\x91\xb6" /* 保存 */);
    EXPECT_EQ(status.GetPaneText(0), "\x95\xdb\x91\xb6");

    std::thread worker([frame] { frame->SetStatusMessage("from a worker"); });
    worker.join();
    // Not touched by the worker: it shows when the frame takes the posted copy.
    EXPECT_EQ(status.GetPaneText(0), "\x95\xdb\x91\xb6");
    EXPECT_TRUE(PumpUntil([&] { return status.GetPaneText(0) == "from a worker"; }));
    EXPECT_EQ(frame->m_lastStatusText, "from a worker");
}

TEST_F(AppTest, ExitClosesTheFrameAndEndsTheLoop) {
    for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) ASSERT_FALSE(doc->IsModified());
    Frame()->SendMessage(WM_COMMAND, kIdAppExit, 0);
    Pump();
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_TRUE(theApp.m_pDocTemplate->GetDocuments().empty());
    EXPECT_FALSE(theApp.m_state & kAppStateExiting);
}

// ---- The built program ----------------------------------------------------------------------------

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ProgramPath().empty()) GTEST_SKIP() << "the program is not built in this folder";
        ASSERT_FALSE(m_run.Root().empty());
    }
    std::vector<std::string> Environment(bool display) const { return m_run.Environment(display); }
    // Offscreen as a user's first start is: nothing keeps the first start's dialogs away.
    std::vector<std::string> DefaultEnvironment() const {
        std::vector<std::string> env = Environment(true);
        std::erase_if(env, [](const std::string& v) { return v.rfind("ZUKA_NO_STARTUP_DIALOGS=", 0) == 0; });
        return env;
    }
    ProgramRun m_run;
};

TEST_F(ProgramTest, StartedWithTheSampleQuitsAfterItsFirstPaintWhenAsked) {
    std::vector<std::string> env = Environment(true);
    env.push_back("ZUKA_EXIT_AFTER_FIRST_PAINT=1");
    // As `make run` starts it.
    const ProcessResult r = RunProcess({ZUKA_PROGRAM, ZUKA_SAMPLE_TEXT}, env);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("first paint of \"" ZUKA_SAMPLE_TEXT "\""), std::string::npos) << r.output;
}

// Qt's own options are Qt's: what a session manager passes when it restores the desktop (-session,
// which restores nothing of ours) and the others start the program as without them, on the file named
// after them. Those of the X platform alone (-display, -geometry) are tried on a real display.
TEST_F(ProgramTest, QtsOwnOptionsStartTheProgramOnTheFileAfterThem) {
    std::vector<std::string> env = Environment(true);
    env.push_back("ZUKA_EXIT_AFTER_FIRST_PAINT=1");
    const std::vector<std::vector<std::string>> options = {
        {"-session", "x"}, {"-reverse"}, {"-style", "fusion"}, {"-platform", "offscreen"},
        {"-reverse", "-session", "1234_5", "-style", "fusion"}};
    for (const std::vector<std::string>& option : options) {
        SCOPED_TRACE(option.front());
        std::vector<std::string> argv = {ZUKA_PROGRAM};
        argv.insert(argv.end(), option.begin(), option.end());
        argv.push_back(ZUKA_SAMPLE_TEXT);
        const ProcessResult r = RunProcess(argv, env);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("first paint of \"" ZUKA_SAMPLE_TEXT "\""), std::string::npos) << r.output;
    }
}

// Each run closes the hive as it ends: what it wrote is in the hive file itself, with no write-ahead
// log left for the next start to read back.
TEST_F(ProgramTest, EachRunLeavesItsSettingsInTheHiveAndNoLogBeside) {
    std::vector<std::string> env = Environment(true);
    env.push_back("ZUKA_EXIT_AFTER_FIRST_PAINT=1");
    const std::string hive = m_run.Home() + "/registry.sqlite";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ProcessResult r = RunProcess({ZUKA_PROGRAM, ZUKA_SAMPLE_TEXT}, env);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("first paint of"), std::string::npos) << r.output;
        EXPECT_FALSE(std::filesystem::exists(hive + "-wal"));
        ASSERT_TRUE(std::filesystem::exists(hive));
        // The first start writes the default file types: far more than an empty hive's first page.
        EXPECT_GT(std::filesystem::file_size(hive), 8192u);
    }
}

// A text of about 20 MiB (far over the default limit of the delayed read) of short words, "a", "x" and
// blanks among them, with LF line ends.
std::string LargeWordText() { return WordText(20u << 20, 7); }

// Started offscreen under default settings (the first start's dialogs included) with a file still
// being read at its first paint, the program runs its cmd= command once the read has ended: the whole
// file is written. The program stays open; it is ended once the file is there.
TEST_F(ProgramTest, StartUpCommandOnALargeFileRunsOnceTheReadHasEnded) {
    const std::string file = m_run.Root() + "/large.txt", out = m_run.Root() + "/out.txt";
    const std::string text = LargeWordText();
    WriteFile(file, text);
    const ProcessResult r = RunProcessUntil({ZUKA_PROGRAM, "-mi", file, "-cmd=w! " + out}, DefaultEnvironment(),
                                            [&] { return std::filesystem::exists(out); });
    EXPECT_EQ(r.signal, SIGTERM) << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    EXPECT_TRUE(ReadFile(out) == text) << "the file written is not the whole file";
}

// A script run by the start-up command runs and ends as one started from the menu: what it writes is
// there, and the program it asks to exit ends.
TEST_F(ProgramTest, StartUpCommandRunsAScriptThatEnds) {
    const std::string file = m_run.Root() + "/text.txt", script = m_run.Root() + "/go.zks";
    const std::string written = m_run.Root() + "/written.txt";
    WriteFile(file, "text\n");
    WriteFile(script, "winExec(\"touch " + written + "\");\nconsole.writeln(\"ran\");\ntheApp.exit();\n");
    const ProcessResult r = RunProcess({ZUKA_PROGRAM, "-mi", file, "-cmd=run " + script}, DefaultEnvironment());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.signal, 0) << r.output;
    // The command the script started may still be on its way when the program has ended.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(written) && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(written)) << r.output;
    EXPECT_EQ(ReadFile(file), "text\n");
}

TEST_F(ProgramTest, WithoutADisplaySaysHowToRunIt) {
    const ProcessResult r = RunProcess({ZUKA_PROGRAM, ZUKA_SAMPLE_TEXT}, Environment(false));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << r.output;
}

// --help, -h and --version answer on standard output and end the program, display or none; the usage is
// the text of -?, in the terminal's UTF-8.
TEST_F(ProgramTest, HelpAndVersionPrintAndExit) {
    const std::string usage = CommandLineUsageText();
    std::string usageUtf8;
    ASSERT_TRUE(SjisToOs(usage, usageUtf8));
    const struct {
        const char* option;
        std::string printed;
    } cases[] = {{"--help", usageUtf8}, {"-h", usageUtf8}, {"--version", "zuka 1.1.21\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        for (bool display : {false, true}) {
            const ProcessResult r = RunProcess({ZUKA_PROGRAM, c.option, ZUKA_SAMPLE_TEXT}, Environment(display));
            EXPECT_EQ(r.status, 0) << r.output;
            EXPECT_EQ(r.output, c.printed);
        }
    }
}

// ---- Start-up with a settings store that cannot be used ---------------------------------------------

// Fills the device of the folder to its last block, as a disk that ran full.
void FillDevice(const std::string& folder) {
    const int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

// A session of the sqlite3 shell holding the store's write lock inside BEGIN EXCLUSIVE; null when it
// could not be had. Closed with EndShellLock.
FILE* HoldWithShell(const std::string& store) {
    FILE* sqlite = popen(("sqlite3 '" + store + "'").c_str(), "w");
    if (!sqlite) return nullptr;
    // Held once the shell has made its mark, from inside the transaction.
    std::fprintf(sqlite, "BEGIN EXCLUSIVE;\n.shell touch '%s.held'\n", store.c_str());
    std::fflush(sqlite);
    for (int i = 0; i < 1000 && !std::filesystem::exists(store + ".held"); ++i) usleep(10000);
    if (std::filesystem::exists(store + ".held")) return sqlite;
    pclose(sqlite);
    return nullptr;
}

void EndShellLock(FILE* sqlite) {
    std::fprintf(sqlite, "ROLLBACK;\n.quit\n");
    pclose(sqlite);
}

// The start of the real application in a process of its own, with the configuration folder the parent
// prepared: what it was told goes to a file, and the process ends with the start's code. Once started
// it changes a setting and ends as the program does, closing the hive.
TEST(StoreChild, StartsTheApplicationWithTheFolderAsItIs) {
    const char* home = std::getenv("ZUKA_STORE_HOME");
    if (!home) GTEST_SKIP() << "the helper process of the start-up table";
    const std::filesystem::path envRoot = std::filesystem::path(std::getenv("ZUKA_HOME")).parent_path();
    std::error_code ec;
    std::filesystem::remove_all(envRoot, ec);
    setenv("ZUKA_HOME", home, 1);
    setenv("XDG_RUNTIME_DIR", std::getenv("ZUKA_STORE_RUN"), 1);
    const std::string report = std::getenv("ZUKA_STORE_REPORT");
    // Another program's lock is waited for a moment only.
    Timeouts().registryBusyMs = 1000;
    int code = 0;
    std::string text;
    {
        CScriptedHooks hooks;
        const bool started = StartApp({std::getenv("ZUKA_STORE_FILE")});
        if (started) {
            CZukaDoc* doc = ActiveView() ? ActiveView()->GetDocument() : nullptr;
            text += doc ? "opened " + doc->GetPathName() + "\n" : "no document\n";
            WriteProfileString("Settings", "changedInThisRun", "1");
            text += "read back " + GetProfileString("Settings", "changedInThisRun", "") + "\n";
            // The store spoilt while the program runs: the exit's save has a change to write, a register
            // of the largest size that is kept.
            const std::string spoil = std::getenv("ZUKA_STORE_SPOIL_AT_EXIT") ? std::getenv("ZUKA_STORE_SPOIL_AT_EXIT") : "";
            const std::string store = std::string(home) + "/registry.sqlite";
            FILE* sqlite = nullptr;
            if (!spoil.empty()) theApp.m_settings.yankText[0] = std::string(kYankRegisterKeepLimit, 'y');
            if (spoil == "full") FillDevice(home);
            if (spoil == "read-only file") chmod(store.c_str(), 0444);
            if (spoil == "read-only folder") chmod(home, 0500);
            if (spoil == "locked" && !(sqlite = HoldWithShell(store))) text += "no lock\n";
            StopApp();
            if (!spoil.empty()) {
                if (sqlite) EndShellLock(sqlite);
                chmod(home, 0700);
                chmod(store.c_str(), 0600);
                std::filesystem::remove(std::string(home) + "/filler");
                // What the file holds of the exit's save, read anew.
                RegCloseHive();
                const bool kept = GetProfileString("yankedText", "(default)", "").find(std::string(1000, 'y')) != std::string::npos;
                text += kept ? "register stored\n" : "register not stored\n";
            }
        } else {
            code = theApp.ExitInstance();
        }
        for (const CScriptedHooks::MessageBoxCall& box : hooks.MessageBoxes()) text += "box " + box.text + "\n";
    }
    RegCloseHive();
    WriteFile(report, text);
    _exit(code);
}

std::string SelfProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::vector<char> Bytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return std::vector<char>(text.begin(), text.end());
}

// Each row prepares an intact store (made by a first start) in a real configuration folder, spoils the
// folder or the store as its name says, and starts again. Only a store that is no database, or fails its
// check, is damaged and moved aside; otherwise the store's bytes stay as they were, the message names the
// path and the system's reason, and the program goes on with what it could read, its changes unsaved. A
// start that cannot go on ends with a code other than 0.
struct StoreRow {
    const char* name;
    bool damaged;       // moved aside and made anew
    int status;         // the start's exit code
    const char* shown;  // "store" or "folder": the path the message names
    const char* reason;
    bool settingsRead;  // the first start's settings are there
};

class StartupStoreTest : public ::testing::TestWithParam<StoreRow> {};

TEST_P(StartupStoreTest, OnlyADamagedStoreIsMovedAsideAndEveryOtherFailureIsNamed) {
    const StoreRow& row = GetParam();
    ProgramRun run;
    ASSERT_FALSE(run.Root().empty());
    const std::string home = run.Home(), store = home + "/registry.sqlite", report = run.Root() + "/report.txt";
    const std::string file = run.Root() + "/doc.txt";
    WriteFile(file, "text\r\n");
    const auto start = [&] {
        std::vector<std::string> env = run.Environment(true);
        env.push_back("ZUKA_STORE_HOME=" + home);
        env.push_back("ZUKA_STORE_RUN=" + run.Root() + "/run");
        env.push_back("ZUKA_STORE_REPORT=" + report);
        env.push_back("ZUKA_STORE_FILE=" + file);
        env.push_back("ZUKA_NO_STARTUP_DIALOGS=1");
        std::filesystem::remove(report);
        return RunProcess({SelfProgram(), "--gtest_filter=StoreChild.StartsTheApplicationWithTheFolderAsItIs"}, env);
    };
    const std::string name = row.name;
    bool mounted = false;
    if (name == "full") {
        if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
            GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
        mounted = true;
    }
    struct Unmount {
        bool& on;
        std::string at;
        ~Unmount() {
            if (on) umount2(at.c_str(), MNT_DETACH);
        }
    } unmount{mounted, home};

    ProcessResult first = start();
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_NE(ReadFile(report).find("read back 1"), std::string::npos) << ReadFile(report);
    ASSERT_TRUE(std::filesystem::exists(store));

    int lockFd = -1;
    FILE* sqlite = nullptr;
    if (name == "full") {
        FillDevice(home);
    } else if (name == "read-only file") {
        ASSERT_EQ(chmod(store.c_str(), 0444), 0);
    } else if (name == "read-only folder") {
        ASSERT_EQ(chmod(home.c_str(), 0500), 0);
    } else if (name == "locked") {
        sqlite = HoldWithShell(store);
        ASSERT_NE(sqlite, nullptr);
    } else if (name == "truncated") {
        std::filesystem::resize_file(store, std::filesystem::file_size(store) / 2);
    } else if (name == "garbage" || name == "damaged in use") {
        WriteFile(store, std::string(20000, 'g'));
        if (name == "damaged in use") {
            // Another instance has it open.
            lockFd = open((home + "/registry.lock").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(lockFd, 0);
            ASSERT_EQ(flock(lockFd, LOCK_SH), 0);
        }
    }
    const std::vector<char> before = Bytes(store);

    const ProcessResult second = start();
    const std::string told = ReadFile(report);
    EXPECT_EQ(second.status, row.status) << second.output << told;
    if (sqlite) EndShellLock(sqlite);
    if (lockFd >= 0) close(lockFd);
    if (name == "read-only folder") chmod(home.c_str(), 0700);

    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(home))
        if (entry.path().filename().string().find(".damaged-") != std::string::npos &&
            entry.path().string().find("-wal") == std::string::npos &&
            entry.path().string().find("-shm") == std::string::npos)
            aside.push_back(entry.path().string());
    if (row.damaged) {
        ASSERT_EQ(aside.size(), 1u) << told;
        EXPECT_EQ(Bytes(aside[0]), before);
        EXPECT_NE(told.find(Iconv("が壊れていたため")), std::string::npos) << told;
        EXPECT_NE(told.find("opened " + file), std::string::npos) << told;
        return;
    }
    EXPECT_TRUE(aside.empty()) << told;
    EXPECT_TRUE(Bytes(store) == before) << "the store's bytes changed";
    if (row.status != 0) {
        EXPECT_NE(told.find("box " + Iconv("設定ファイル ") + store + Iconv(" が壊れています。")), std::string::npos)
            << told;
        EXPECT_EQ(told.find("opened "), std::string::npos) << told;
        return;
    }
    if (name == "read-only file") {
        struct stat st{};
        ASSERT_EQ(stat(store.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
    }
    const std::string shown = std::string(row.shown) == "folder" ? home : store;
    EXPECT_NE(told.find("box " + Iconv("設定ファイル ") + shown + " "), std::string::npos) << told;
    EXPECT_NE(told.find(std::string("(") + row.reason + ")"), std::string::npos) << told;
    EXPECT_NE(told.find("opened " + file), std::string::npos) << told;
    // The change of this run is in memory only, and said so once.
    EXPECT_NE(told.find("read back 1"), std::string::npos) << told;
    EXPECT_NE(told.find(Iconv(row.settingsRead ? "読み込んだ設定で続けますが、変更は保存されません。"
                                               : "設定は初期値で続けますが、変更は保存されません。")),
              std::string::npos)
        << told;
    std::size_t boxes = 0;
    for (std::size_t at = told.find("box "); at != std::string::npos; at = told.find("box ", at + 1)) ++boxes;
    EXPECT_EQ(boxes, 1u) << told;
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StartupStoreTest,
    ::testing::Values(StoreRow{"full", false, 0, "store", "No space left on device", true},
                      StoreRow{"read-only file", false, 0, "store", "Permission denied", true},
                      StoreRow{"read-only folder", false, 0, "folder", "Permission denied", true},
                      StoreRow{"locked", false, 0, "store", "database is locked", true},
                      StoreRow{"truncated", true, 0, "store", "", false},
                      StoreRow{"garbage", true, 0, "store", "", false},
                      // Damaged while another instance has it open: nothing to go on with.
                      StoreRow{"damaged in use", false, 1, "store", "", false}),
    [](const ::testing::TestParamInfo<StoreRow>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ' || c == '-') c = '_';
        return name;
    });

// The store was intact at the start and stops taking writes while the program runs: the save at exit
// tells, once, the path and the system's reason (no generic message besides), and none of it is taken
// for saved: the file holds nothing of it.
struct ExitStoreRow {
    const char* name;
    const char* shown;  // "store" or "folder"
    const char* reason;
};

class ExitStoreTest : public ::testing::TestWithParam<ExitStoreRow> {};

TEST_P(ExitStoreTest, ASaveAtExitThatCannotBeWrittenNamesThePathAndTheReason) {
    const ExitStoreRow& row = GetParam();
    ProgramRun run;
    ASSERT_FALSE(run.Root().empty());
    const std::string home = run.Home(), store = home + "/registry.sqlite", report = run.Root() + "/report.txt";
    const std::string file = run.Root() + "/doc.txt";
    WriteFile(file, "text\r\n");
    const std::string name = row.name;
    bool mounted = false;
    if (name == "full") {
        if (mount("tmpfs", home.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
            GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
        mounted = true;
    }
    struct Unmount {
        bool& on;
        std::string at;
        ~Unmount() {
            if (on) umount2(at.c_str(), MNT_DETACH);
        }
    } unmount{mounted, home};
    std::vector<std::string> env = run.Environment(true);
    env.push_back("ZUKA_STORE_HOME=" + home);
    env.push_back("ZUKA_STORE_RUN=" + run.Root() + "/run");
    env.push_back("ZUKA_STORE_REPORT=" + report);
    env.push_back("ZUKA_STORE_FILE=" + file);
    env.push_back("ZUKA_STORE_SPOIL_AT_EXIT=" + name);
    env.push_back("ZUKA_NO_STARTUP_DIALOGS=1");
    const ProcessResult r =
        RunProcess({SelfProgram(), "--gtest_filter=StoreChild.StartsTheApplicationWithTheFolderAsItIs"}, env);
    const std::string told = ReadFile(report);
    EXPECT_EQ(r.status, 0) << r.output << told;
    ASSERT_NE(told.find("opened " + file), std::string::npos) << told;
    EXPECT_EQ(told.find("no lock"), std::string::npos) << told;
    if (name == "intact") {
        // The same run with nothing spoilt saves the register, and tells nothing.
        EXPECT_EQ(told.find("box "), std::string::npos) << told;
        EXPECT_NE(told.find("register stored\n"), std::string::npos) << told;
        return;
    }
    const std::string shown = std::string(row.shown) == "folder" ? home : store;
    EXPECT_NE(told.find("box " + Iconv("設定ファイル ") + shown + Iconv(" に書き込めません (") + row.reason + ")"),
              std::string::npos)
        << told;
    std::size_t boxes = 0;
    for (std::size_t at = told.find("box "); at != std::string::npos; at = told.find("box ", at + 1)) ++boxes;
    EXPECT_EQ(boxes, 1u) << "told once, with no generic message besides: " << told;
    EXPECT_NE(told.find("register not stored\n"), std::string::npos) << "nothing of the failed save is in the file: " << told;
}

INSTANTIATE_TEST_SUITE_P(
    Stores, ExitStoreTest,
    ::testing::Values(ExitStoreRow{"intact", "", ""}, ExitStoreRow{"full", "store", "No space left on device"},
                      ExitStoreRow{"read-only file", "store", "Permission denied"},
                      ExitStoreRow{"read-only folder", "folder", "Permission denied"},
                      ExitStoreRow{"locked", "store", "database is locked"}),
    [](const ::testing::TestParamInfo<ExitStoreRow>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == ' ' || c == '-') c = '_';
        return name;
    });

}  // namespace
