// The real application started offscreen: the file association in temporary XDG folders (judged by
// xdg-mime), the browser commands and the address rule, the tips dialog on fixture files, the About
// dialog's links, and the favourite and recent lists.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ui/bars/desktop.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/frames/doctemplate.h"
#include "zuka/app/app.h"
#include "zuka/app/commands/delete_list_dialog.h"
#include "zuka/app/dialogs/about_dialog.h"
#include "zuka/app/dialogs/browser_files.h"
#include "zuka/app/dialogs/file_assoc.h"
#include "zuka/app/frame/app_icon.h"
#include "zuka/app/dialogs/tips_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/document/undo.h"
#include "zuka/settings/key_assign.h"
#include "zuka/text/text_pos.h"
#include "zuka/view/view.h"

using namespace apptest;
namespace fs = std::filesystem;

namespace {

// Both messages are Shift-JIS bytes, the form in which the scripted message boxes hand back their
// texts, so the tests can compare them byte for byte.
constexpr const char* kKeyCreateFailed =
    "\x83\x4c\x81\x5b\x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* キーの作成に失敗しました。 */;
constexpr const char* kAssociated =
    "\x8a\xd6\x98\x41\x95\x74\x82\xaf\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* 関連付けを行いました。 */;

// Presses the Qt widget itself, so the dialog's own handling of a click runs; on a check box it
// toggles the tick. The control must exist and be a button, as neither the lookup nor the cast is
// checked, and Qt ignores a click on a disabled one.
void ClickButton(CDialog* dlg, int id) {
    static_cast<QAbstractButton*>(dlg->GetDlgItem(id)->GetInputWidget())->click();
}

// Cuts line ends and blanks from the end alone; leading ones stay. It serves answers that end in a
// newline, those of xdg-mime and of ctime_r.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// ---- File association ----------------------------------------------------------------------------------

// Fresh XDG folders and home for one test; everything the association writes must land in them.
class XdgFolders {
public:
    // The root is emptied first, so that nothing an earlier run left can pass for a result of this
    // one. The folders exist before the environment points at them.
    explicit XdgFolders(const std::string& root) : m_root(root) {
        fs::remove_all(root);
        for (const char* d : {"data", "config", "home", "sys/applications"}) fs::create_directories(root + "/" + d);
        // Another program of the system already takes HTML, as a browser does.
        WriteFile(root + "/sys/applications/browser.desktop",
                  "[Desktop Entry]\nType=Application\nName=Browser\nExec=browser %u\nMimeType=text/html;\n");
        // This cache ties text/html to the fixture browser without any mimeapps.list, so a test
        // can tell a default that was left alone from one the association wrote.
        WriteFile(root + "/sys/applications/mimeinfo.cache", "[MIME Cache]\ntext/html=browser.desktop;\n");
        // The fixture folder stands before the real ones, so its browser is found first; the real
        // ones stay in the list because the shared MIME database with types such as text/plain
        // lives there.
        Save("XDG_DATA_DIRS", root + "/sys:/usr/local/share:/usr/share");
        Save("XDG_DATA_HOME", root + "/data");
        Save("XDG_CONFIG_HOME", root + "/config");
        // Home moves too, so that a program which writes below $HOME instead of an XDG folder does
        // it where the test can list the change.
        Save("HOME", root + "/home");
    }
    // Puts the environment back as it was. A variable that did not exist is removed rather than
    // set to an empty text, since programs may treat the two differently.
    ~XdgFolders() {
        for (const auto& [name, value] : m_saved) {
            if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    std::string Data() const { return m_root + "/data"; }
    std::string Entry() const { return ReadFile(Data() + "/applications/zuka.desktop"); }
    std::string Defaults() const { return ReadFile(m_root + "/config/mimeapps.list"); }
    // What xdg-mime answers as the default of the type.
    static std::string DefaultOf(const std::string& type) {
        // The answer comes from a separate process reading the files on disk, not from the
        // application's own idea of them. It means something just while an XdgFolders lives,
        // because its variables decide which folders are searched.
        return Trimmed(RunProcess({"xdg-mime", "query", "default", type}, EnvironmentWithout({})).output);
    }
    // Every file below the folder with its size and change time.
    static std::map<std::string, std::pair<std::uintmax_t, long>> Listing(const std::string& folder,
                                                                         const std::string& skip = "\n") {
        std::map<std::string, std::pair<std::uintmax_t, long>> out;
        // With an error code the walk throws nothing: a folder that is not there gives an empty
        // listing, and a step that fails ends the walk with what was gathered so far.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // The skip is a plain text prefix, so it covers a folder and what lies below it, but
            // also a sibling: "/t/xdg" hides "/t/xdg2" as well. The default, a newline, begins no
            // path walked here.
            if (it->path().string().compare(0, skip.size(), skip) == 0) continue;
            struct stat st {};
            // lstat records a symbolic link itself rather than its target, so a new or dangling
            // link shows up in the listing too.
            if (lstat(it->path().c_str(), &st) == 0)
                out[it->path().string()] = {static_cast<std::uintmax_t>(st.st_size), st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000};
        }
        return out;
    }

private:
    // The old value must be read before setenv replaces it. A name may be saved once per object: a
    // second call would record the replacement as the value to restore.
    void Save(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        m_saved[name] = {old != nullptr, old ? old : ""};
        setenv(name, value.c_str(), 1);
    }
    std::string m_root;
    std::map<std::string, std::pair<bool, std::string>> m_saved;
};

// One application serves the whole suite, so its profile, open documents and lists carry over from
// test to test. Tests therefore reset the settings they depend on, put back what they change, and
// keep to file names of their own in the shared folder.
class AssocTest : public ::testing::Test {
protected:
    // A first start: the association offer (accepted) and then the tip of the day (closed) show;
    // the tips file is missing beside this test program, which is said first.
    static void SetUpTestSuite() {
        s_folder = TestFolder("assoc");
        WriteFile(s_folder + "/start.txt", "start\r\n");
        // The start-up dialogs are allowed for this one start and switched off again right after
        // it. The XDG folders must be in place before StartApp, because the accepted offer writes
        // during the start.
        setenv("ZUKA_NO_STARTUP_DIALOGS", "0", 1);
        XdgFolders xdg(s_folder + "/xdg-first-start");
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        WhenModal([](CDialog* dlg) {
            if (dynamic_cast<CFileAssocDlg*>(dlg)) s_firstStartDialogs.push_back("association");
            ClickButton(dlg, IDOK);
            // The wait for the second dialog is set up from inside the first one's callback, after
            // its OK was pressed, so the two callbacks meet the dialogs in the order in which they
            // appear.
            WhenModal([](CDialog* next) {
                if (dynamic_cast<CTipsDlg*>(next)) s_firstStartDialogs.push_back("tips");
                ClickButton(next, IDCANCEL);
            });
        });
        s_started = StartApp({s_folder + "/start.txt"});
        setenv("ZUKA_NO_STARTUP_DIALOGS", "1", 1);
        // The script of the message boxes and the XDG environment end with this function, so what
        // they saw is copied into the suite's static members for the first test to judge.
        s_firstStartBoxes = boxes.texts;
        s_firstStartEntry = xdg.Entry();
    }
    static void TearDownTestSuite() { StopApp(); }
    // A fatal failure here keeps the test's body from running, so a start that failed is reported
    // by each test instead of crashing on a missing application.
    void SetUp() override { ASSERT_TRUE(s_started); }
    static std::string P(const std::string& name) { return s_folder + "/" + name; }

    // Static, because the suite's set-up runs before a fixture object exists and googletest makes
    // a new object for each test.
    static inline std::string s_folder;
    static inline bool s_started = false;
    static inline std::vector<std::string> s_firstStartDialogs, s_firstStartBoxes;
    static inline std::string s_firstStartEntry;
};

// The application runs inside the test program, so this is the path its desktop entry must name.
// readlink adds no terminator, hence the string is built from the returned length; a failure gives
// an empty string.
std::string ProgramPath() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

TEST_F(AssocTest, TheFirstStartOffersTheAssociationThenTheTip) {
    EXPECT_EQ(s_firstStartDialogs, (std::vector<std::string>{"association", "tips"}));
    ASSERT_EQ(s_firstStartBoxes.size(), 1u);
    EXPECT_EQ(s_firstStartBoxes[0], "can't open '" + theApp.m_programDir + "tips.htm'.");
    // Six extensions give five types: html and htm share text/html, which is listed once, at the
    // place of the first of them.
    EXPECT_NE(s_firstStartEntry.find("MimeType=text/plain;text/x-c++src;text/x-csrc;text/x-chdr;text/html;\n"),
              std::string::npos)
        << s_firstStartEntry;
    // The first-start types were written before the offer.
    EXPECT_TRUE(theApp.m_settingArray.aliases.count("h"));
}

TEST_F(AssocTest, TheDialogAcceptedUnchangedOpensSourcesAndListsHtml) {
    XdgFolders xdg(P("xdg-dialog"));
    const auto homeBefore = XdgFolders::Listing(P("xdg-dialog/home"));
    // The test's own XDG folders are left out of this listing, since they are where the
    // association is expected to write.
    const auto zukaHomeBefore = XdgFolders::Listing(std::getenv("ZUKA_HOME"), P("xdg-dialog"));
    const auto systemMime = XdgFolders::Listing("/usr/share/mime/packages");
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    std::vector<int> ticked;
    WhenModal([&](CDialog* dlg) {
        // Collects the ticked boxes in the order of the rows, and open, edit, print within a row,
        // so the expected list below depends on that order.
        for (const FileAssocRow& row : kFileAssocRows)
            for (int id : {row.openBox, row.editBox, row.printBox})
                if (dlg->IsDlgButtonChecked(id)) ticked.push_back(id);
        if (dlg->IsDlgButtonChecked(kFileAssocIconBox)) ticked.push_back(kFileAssocIconBox);
        EXPECT_TRUE(Shot("file_assoc_dialog", dlg));
        // The three verbs of an extension stand on one row, so that the dialog fits a screen of 1024x768
        // with its title bar, without scrolling.
        for (const FileAssocRow& row : kFileAssocRows) {
            const int y = dlg->GetDlgItem(row.openBox)->GetWidget()->mapToGlobal(QPoint(0, 0)).y();
            for (int id : {row.editBox, row.printBox})
                EXPECT_EQ(dlg->GetDlgItem(id)->GetWidget()->mapToGlobal(QPoint(0, 0)).y(), y) << id;
        }
        EXPECT_TRUE(dlg->GetWidget()->findChildren<QScrollArea*>().isEmpty());
        EXPECT_LE(dlg->GetWidget()->height(), 640);
        ClickButton(dlg, IDOK);
    });
    theApp.OfferFileAssociation();
    // From the table of rows: txt, cpp, c and h have ticked = 0 and show their open boxes 1123,
    // 1126, 1129 and 1132; html and htm have ticked = 1 and show their edit boxes 1136 and 1139.
    // No print box and no icon box is ticked.
    EXPECT_EQ(ticked, (std::vector<int>{1123, 1126, 1129, 1132, 1136, 1139}));
    // The text after << is evaluated on failure alone, so front() is not called on an empty list.
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();

    for (const char* type : {"text/plain", "text/x-c++src", "text/x-csrc", "text/x-chdr"})
        EXPECT_EQ(XdgFolders::DefaultOf(type), "zuka.desktop") << type;
    // HTML is listed for editing; its default stays the other program's.
    EXPECT_EQ(XdgFolders::DefaultOf("text/html"), "browser.desktop");
    EXPECT_EQ(xdg.Defaults().find("text/html"), std::string::npos) << xdg.Defaults();
    const std::string entry = xdg.Entry();
    EXPECT_NE(entry.find("MimeType=text/plain;text/x-c++src;text/x-csrc;text/x-chdr;text/html;\n"), std::string::npos) << entry;
    // The path stands in quotes and the field code %f outside them, because the launcher replaces
    // the code with the chosen file as an argument of its own.
    EXPECT_NE(entry.find("\nExec=\"" + ProgramPath() + "\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("[Desktop Action print]\nName=Print\nExec=\"" + ProgramPath() + "\" -p %f\n"), std::string::npos) << entry;
    // No icon asked for: no package; nothing outside the XDG folders changed.
    EXPECT_FALSE(fs::exists(xdg.Data() + "/mime/packages"));
    EXPECT_EQ(XdgFolders::Listing(P("xdg-dialog/home")), homeBefore);
    EXPECT_EQ(XdgFolders::Listing(std::getenv("ZUKA_HOME"), P("xdg-dialog")), zukaHomeBefore);
    EXPECT_EQ(XdgFolders::Listing("/usr/share/mime/packages"), systemMime);

    // Cancel does nothing.
    fs::remove_all(xdg.Data());
    // The data folder has just been removed, so its staying away after the dialog proves that
    // Cancel wrote nothing, not even an empty folder.
    WhenModal([](CDialog* dlg) { ClickButton(dlg, IDCANCEL); });
    theApp.OfferFileAssociation();
    EXPECT_FALSE(fs::exists(xdg.Data()));
}

// Enter on the offer, wherever the focus stands as it opens, is the button that changes nothing; the
// text speaks of the desktop's associations and says that "open" makes the program the default.
TEST_F(AssocTest, EnterOnTheOfferChangesNothingAndItsTextNamesTheDesktop) {
    XdgFolders xdg(P("xdg-enter"));
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    std::string text;
    // Each flag starts at the value that fails its check, so a dialog that never appeared cannot
    // pass the test.
    bool cancelIsDefault = false, okIsDefault = true, focused = false;
    WhenModal([&](CDialog* dlg) {
        for (QLabel* label : dlg->GetWidget()->findChildren<QLabel*>())
            text += label->text().toStdString() + "\n";
        cancelIsDefault = ButtonOf(*dlg, IDCANCEL) && ButtonOf(*dlg, IDCANCEL)->property("default").toBool();
        okIsDefault = ButtonOf(*dlg, IDOK) && ButtonOf(*dlg, IDOK)->property("default").toBool();
        // The control the dialog's window gives the keyboard to (its first check box).
        QWidget* focus = dlg->GetWidget()->focusWidget();
        focused = focus != nullptr;
        if (!focus) focus = dlg->GetWidget();
        // The key goes to the focused control, as from a keyboard. A check box does not take
        // Return, so Qt passes it up to the dialog, which presses its default button.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &release);
        // A dialog the key did not end is ended once its loop has looked again, so that the test goes
        // on to report it.
        QTimer::singleShot(0, [dlg] {
            // The pointer is compared before it is used: once the key has ended the dialog,
            // another one or none is modal, and dlg must not be touched any more.
            if (ModalDialog() != dlg) return;
            ADD_FAILURE() << "Enter left the dialog open";
            ClickButton(dlg, IDCANCEL);
        });
    });
    theApp.OfferFileAssociation();
    EXPECT_TRUE(focused);
    EXPECT_TRUE(cancelIsDefault);
    EXPECT_FALSE(okIsDefault);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(fs::exists(xdg.Data() + "/applications/" + kDesktopEntryName));
    EXPECT_FALSE(fs::exists(xdg.Data() + "/../config/mimeapps.list"));
    for (const char* type : {"text/plain", "text/x-csrc"}) EXPECT_NE(XdgFolders::DefaultOf(type), "zuka.desktop") << type;
    // Label texts come straight from Qt and are compared as UTF-8, unlike the message boxes, whose
    // texts are Shift-JIS. The last of these checks makes sure that the wording about Explorer
    // does not appear.
    EXPECT_NE(text.find("ﾃﾞｽｸﾄｯﾌﾟのﾌｧｲﾙ関連付け"), std::string::npos) << text;
    EXPECT_NE(text.find("既定のｱﾌﾟﾘｹｰｼｮﾝ"), std::string::npos) << text;
    EXPECT_EQ(text.find("ｴｸｽﾌﾟﾛｰﾗ"), std::string::npos) << text;
}

TEST_F(AssocTest, AnUnknownExtensionGetsItsOwnTypeAndTheMessagesNameTheVerb) {
    XdgFolders xdg(P("xdg-unknown"));
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    ASSERT_TRUE(theApp.AssociateFileType("zkq", "open", nullptr, FALSE, TRUE));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{kAssociated}));
    // The type is built from the extension and the package file from the type, with its slash
    // turned into a hyphen: zkq gives application/x-zuka-zkq and then
    // zuka-application-x-zuka-zkq.xml.
    const std::string package = ReadFile(xdg.Data() + "/mime/packages/zuka-application-x-zuka-zkq.xml");
    EXPECT_NE(package.find("<comment>zkq file</comment>"), std::string::npos) << package;
    EXPECT_NE(package.find("<glob pattern=\"*.zkq\"/>"), std::string::npos);
    EXPECT_NE(package.find("<icon name=\"zuka\"/>"), std::string::npos);
    // The icon the type and the desktop entry name is the program's own, in the user's icon theme.
    EXPECT_NE(xdg.Entry().find("\nIcon=zuka\n"), std::string::npos) << xdg.Entry();
    const QImage icon(QString::fromStdString(xdg.Data() + "/icons/hicolor/48x48/apps/zuka.png"));
    // Both pictures are brought to one format first, because QImage compares unequal when the
    // formats differ even if the pixels agree.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32), ProgramIconImage(48).convertToFormat(QImage::Format_ARGB32));
    // update-mime-database made the glob known.
    EXPECT_NE(ReadFile(xdg.Data() + "/mime/globs2").find("50:application/x-zuka-zkq:*.zkq\n"), std::string::npos);
    EXPECT_EQ(XdgFolders::DefaultOf("application/x-zuka-zkq"), "zuka.desktop");

    // Another verb lists the type without making it the default, and says which verb it was.
    boxes.texts.clear();
    ASSERT_TRUE(theApp.AssociateFileType("zkr", "edit", nullptr, FALSE, TRUE));
    // For a verb other than "open" the message starts with the verb and a Japanese particle, the
    // two bytes after the blank; for "open" the plain sentence stands alone, as in the first call.
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{std::string("verb = 'edit' \x82\xc5") + kAssociated}));
    // The second association extends the entry written by the first: the earlier type stays in the
    // list and the new one follows it.
    EXPECT_NE(xdg.Entry().find("MimeType=application/x-zuka-zkq;application/x-zuka-zkr;\n"), std::string::npos);
    EXPECT_EQ(xdg.Defaults().find("application/x-zuka-zkr"), std::string::npos) << xdg.Defaults();
    // Quiet says nothing.
    boxes.texts.clear();
    EXPECT_TRUE(theApp.AssociateFileTypeQuiet("zkr", "open", nullptr, FALSE));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(AssocTest, ExtensionsThatWouldChangeANameOrGlobWriteNothing) {
    XdgFolders xdg(P("xdg-refused"));
    // The message column separates two kinds of refusal: an empty extension or one over 64 bytes
    // is turned down silently, while one with a slash, blank, control byte or glob character shows
    // the failure text. The 65 letters are one more than the limit.
    const struct {
        std::string extension;
        bool message;
    } cases[] = {
        {std::string(65, 'a'), false}, {"", false},  {"a/b", true},   {"a b", true}, {"a\tb", true},
        {"a\x01", true},               {"a*", true}, {"a?", true},    {"a[b", true}, {"../x", true},
    };
    for (const auto& c : cases) {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        EXPECT_FALSE(theApp.AssociateFileType(c.extension.c_str(), "open", nullptr, FALSE, TRUE)) << c.extension;
        EXPECT_EQ(boxes.texts, c.message ? std::vector<std::string>{kKeyCreateFailed} : std::vector<std::string>{})
            << c.extension;
        // The data folder starts empty, so even a subfolder created before the refusal would be
        // noticed.
        EXPECT_TRUE(fs::is_empty(xdg.Data())) << c.extension;
    }
    // 64 bytes are still taken.
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    EXPECT_TRUE(theApp.AssociateFileTypeQuiet(std::string(64, 'b').c_str(), "open", nullptr, FALSE));
}

TEST_F(AssocTest, ExecQuotesThePathByTheDesktopEntryRules) {
    // Two layers of escaping add up. Quoting puts a backslash before a quote, dollar, backquote or
    // backslash, and the entry's string rules double each backslash: $ ends up behind two of them,
    // and one backslash becomes four. A percent sign is doubled so that it is no field code; a
    // newline cannot be held, so the call returns false.
    const struct {
        std::string path;
        bool ok;
        std::string value;
    } cases[] = {
        {"/opt/zuka", true, "\"/opt/zuka\" %f"},
        {"/a b/zuka", true, "\"/a b/zuka\" %f"},
        {"/a\"b", true, "\"/a\\\\\"b\" %f"},
        {"/a$b`c", true, "\"/a\\\\$b\\\\`c\" %f"},
        {"/a\\b", true, "\"/a\\\\\\\\b\" %f"},
        {"/100%", true, "\"/100%%\" %f"},
        {"/a\nb", false, ""},
    };
    for (const auto& c : cases) {
        std::string value;
        EXPECT_EQ(DesktopExecValue(c.path, "%f", value), c.ok) << c.path;
        // The value is compared for accepted paths alone; on a refusal its content is left open.
        if (c.ok) EXPECT_EQ(value, c.value) << c.path;
    }
}

TEST_F(AssocTest, TheDropMenuAssociatesTheOneDroppedFilesExtension) {
    XdgFolders xdg(P("xdg-drop"));
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    // A reference to the frame's own list, so assigning to it here is what a drop would leave for
    // the menu command to read.
    std::vector<std::string>& dropped = frame->m_droppedFiles;
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    const struct {
        std::vector<std::string> files;
        std::string extension;
    } cases[] = {{{"/x/run.BAT"}, "BAT"}, {{"/x/a.txt", "/x/b.txt"}, ""}, {{"/x/Makefile"}, ""}, {{}, ""}};
    // The extension is offered for exactly one dropped file with a dot in its name, and keeps its
    // letter case: run.BAT gives BAT. Two files, a name without a dot and an empty list give an
    // empty text.
    for (const auto& c : cases) {
        dropped = c.files;
        EXPECT_EQ(frame->DroppedExtension(), c.extension);
    }
    dropped = {"/x/run.BAT"};
    Command(CMainFrame::kIdDropAssociate);
    // The verb follows from the extension: BAT is associated with "edit", and the message says so,
    // whereas the unknown zkd below gets "open" and the plain message.
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{std::string("verb = 'edit' \x82\xc5") + kAssociated}));
    dropped = {"/x/note.zkd"};
    boxes.texts.clear();
    Command(CMainFrame::kIdDropAssociate);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{kAssociated}));
    EXPECT_EQ(XdgFolders::DefaultOf("application/x-zuka-zkd"), "zuka.desktop");
    // The command uses up the dropped files, so a later one cannot act on an old drop.
    EXPECT_TRUE(dropped.empty());
}

// ---- The browser's local file ----------------------------------------------------------------------------

TEST_F(AssocTest, FileAddressesBecomePaths) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"file:///p#f", "/p"},
        {"file:///doc/a.html#top", "/doc/a.html"},
        {"file:///a%20b.txt", "/a%20b.txt"},  // no escape is decoded
        {"file:///doc/a.html", "/doc/a.html"},
        {"/doc/a.html", "/doc/a.html"},       // a plain path stays
        {"file://host/p", "file://host/p"},
        {"http://example.org/", "http://example.org/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        FileUrlToPath(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
    EXPECT_FALSE(IsExistingPath(""));
    EXPECT_TRUE(IsExistingPath("/"));
    EXPECT_FALSE(IsExistingPath("/no/such/file"));
    EXPECT_FALSE(IsNewPath({"/a", "/b"}, "/b"));
    // Paths are compared with their letter case, as file names differ by it here: "/B" is new
    // beside "/b".
    EXPECT_TRUE(IsNewPath({"/a", "/b"}, "/B"));
}

TEST_F(AssocTest, BrowserWalksTakeTheTopmostLocalFileOnce) {
    WriteFile(P("shown1.html"), "<p>1</p>\n");
    WriteFile(P("shown2.html"), "<p>2</p>\n");
    // Each lambda builds a window as class, title, visibility and children. Here the address
    // stands three levels below the top window.
    auto ie = [](const std::string& address) {
        return BrowserWindow{"IEFrame", "page", true,
                             {{"WorkerW", "", true, {{"ReBarWindow32", "", true, {{"ComboBoxEx32", address, true, {}}}}}}}};
    };
    // In this layout the title begins with the product's name and the address box is two levels
    // down; its visibility is a parameter because the walk takes it into account.
    auto oldNetscape = [](const std::string& address, bool visible) {
        return BrowserWindow{"Frame", "Netscape - [x]", true, {{"Bar", "", true, {{"ComboBox", address, visible, {}}}}}};
    };
    // Here the name ends the title and the box lies four levels down. It is marked invisible and
    // is still expected to be found, so visibility counts in the other layout alone.
    auto newNetscape = [](const std::string& address) {
        return BrowserWindow{"Frame", "x - Netscape", true,
                             {{"A", "", true, {{"B", "", true, {{"C", "", true, {{"ComboBox", address, false, {}}}}}}}}}};
    };
    const std::string one = "file://" + P("shown1.html") + "#part", two = P("shown2.html");
    // The windows are listed from the top down. One showing a web address is passed over but still
    // counts as running, so {web, two} finds two, and {web} alone gives found = false with running
    // = true. Each walk ignores the other browser's windows: they leave running at false.
    const struct {
        bool explorer;
        std::vector<BrowserWindow> windows;
        bool found, running;
        std::string path;
    } cases[] = {
        {true, {ie(one), ie(two)}, true, true, P("shown1.html")},
        {true, {ie("http://example.org/"), ie(two)}, true, true, two},
        {true, {ie("http://example.org/")}, false, true, ""},
        {true, {oldNetscape(two, true)}, false, false, ""},
        {false, {oldNetscape(two, true), newNetscape(one)}, true, true, two},
        {false, {oldNetscape(two, false), newNetscape(one)}, true, true, P("shown1.html")},
        {false, {ie(two)}, false, false, ""},
    };
    for (const auto& c : cases) {
        std::string path;
        bool running = false;
        const BOOL found = c.explorer ? FindExplorerLocalFile(c.windows, path, running)
                                      : FindNetscapeLocalFile(c.windows, path, running);
        EXPECT_EQ(found != FALSE, c.found) << c.path;
        EXPECT_EQ(running, c.running) << c.path;
        if (c.found) EXPECT_EQ(path, c.path);
    }

    // The commands: this program's own windows hold no browser, and each says so; a found file opens.
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    Command(kIdNetscapeFile);
    Command(kIdExplorerFile);
    const std::string notRunning =
        "\x83\x75\x83\x89\x83\x45\x83\x55\x82\xaa\x8b\x4e\x93\xae\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x81\x42" /* ブラウザが起動されていないようです。 */;
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{notRunning, notRunning}));
    // The source of windows is shared by the whole program. The replacements capture locals of
    // this test by reference, so the saved source must be back before the test ends.
    auto saved = BrowserWindowSource();
    BrowserWindowSource() = [&] { return std::vector<BrowserWindow>{ie("http://example.org/"), ie(one)}; };
    Command(kIdExplorerFile);
    BrowserWindowSource() = [&] { return std::vector<BrowserWindow>{ie("http://example.org/")}; };
    Command(kIdExplorerFile);
    BrowserWindowSource() = saved;
    ASSERT_NE(ActiveView(), nullptr);
    EXPECT_EQ(ActiveView()->GetDocument()->GetPathName(), P("shown1.html"));
    // Two boxes came from the first two commands, so a third means that the command which found a
    // file said nothing and the one after it spoke.
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[2],
              "\x83\x8d\x81\x5b\x83\x4a\x83\x8b\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xc8\x82\xa2\x82\xe6\x82\xa4\x82\xc5\x82\xb7\x81\x42" /* ローカルファイルがオープンされていないようです。 */);
}

// ---- Tips ---------------------------------------------------------------------------------------------------

constexpr const char* kOpen = "<p><b>\x81\x9d ";      // ◎
constexpr const char* kDone = "<p><b>\x81\x9b ";      // ○
constexpr const char* kBody = "<p>\x81\x40";          // 　
// A heading starts a category, and the tips after it belong to that category until the next
// heading.
std::string Heading(const std::string& name) { return "<h4><font color=darkblue>\x81\xa1 " + name + "</font></h4>\r\n"; }
// A tip is a title line and a body line. The symbol before the title is the file's own record of
// whether the tip is mastered, and the blank that opens the body is a full-width one.
std::string Tip(bool mastered, const std::string& title, const std::string& body) {
    return std::string(mastered ? kDone : kOpen) + title + "</b></p>\r\n" + kBody + body + "</p>\r\n";
}

// The tips settings of a first use; each tips test starts from them.
void ResetTipSettings() {
    WriteProfileInt("Tip", "FilePos", 0);
    WriteProfileInt("Tip", "dispMasterdTips", 1);
    WriteProfileInt("Tip", "StartUp", 1);
    WriteProfileString("Tip", "TimeStamp", "");
    // The user's marks have a key of their own and override the file's markers, so the key is
    // deleted whole; a mark left by another test would change the shares.
    RegDeleteKey(HKEY_CURRENT_USER, (GetProfileKey() + "\\Tip\\Mastered").c_str());
}
// A dialog on the file, its window made (modeless) so that its controls answer.
std::unique_ptr<CTipsDlg> OpenTips(const std::string& path) {
    // The object owns the dialog and the window belongs to it; callers end the window with
    // DestroyWindow before the object goes. A failed Create is reported but the object is still
    // returned.
    auto dlg = std::make_unique<CTipsDlg>(nullptr, path);
    EXPECT_TRUE(dlg->Create(nullptr));
    return dlg;
}
std::string Share(CTipsDlg& dlg) {
    std::string text;
    dlg.GetDlgItemText(kTipsShare, text);
    return text;
}

TEST_F(AssocTest, TipsTheTipShowsItsAuthorCategoryAndTitle) {
    ResetTipSettings();
    const std::string path = P("tips-author.htm");
    // The title carries the author in full-width brackets, and the dialog is expected to move the
    // name to its own line and drop the brackets. The literal is split before "by" because b is a
    // hexadecimal digit and would be read as part of the escape.
    WriteFile(path, "<html>\r\n" + Heading("Edit") +
                        Tip(false, "Boxes\x81\x69" "by Sato\x8e\x81\x81\x6a", "Alt drag<br>selects &lt;columns&gt;") +
                        Tip(false, "Undo", "Ctrl+Z") + "</html>\r\n");
    auto dlg = OpenTips(path);
    EXPECT_EQ(dlg->m_tipText, "\x81\x79\x92\x98\x8e\xd2\x81\x7aSato\r\n"                  /* 【著者】 */
                              "\x81\x79\x95\xaa\x97\xde\x81\x7a" "Edit\r\n"               /* 【分類】 */
                              "\x81\x79\x91\xe8\x96\xda\x81\x7a" "Boxes\r\n\r\n"          /* 【題目】 */
                              "Alt drag\r\nselects <columns>");
    std::string shown, expected = dlg->m_tipText;
    dlg->GetDlgItemText(kTipsText, shown);
    std::erase(expected, '\r');  // the edit keeps its lines its own way
    EXPECT_EQ(shown, expected);
    ClickButton(dlg.get(), kTipsNext);
    // A tip that names no author keeps the author line with nothing after its label, so the layout
    // is the same for both tips.
    EXPECT_EQ(dlg->m_tipText, "\x81\x79\x92\x98\x8e\xd2\x81\x7a\r\n\x81\x79\x95\xaa\x97\xde\x81\x7a" "Edit\r\n"
                              "\x81\x79\x91\xe8\x96\xda\x81\x7a" "Undo\r\n\r\nCtrl+Z");
    // Previous goes back to the first; next from the last wraps to it too.
    ClickButton(dlg.get(), kTipsPrevious);
    EXPECT_NE(dlg->m_tipText.find("Boxes"), std::string::npos);
    ClickButton(dlg.get(), kTipsNext);
    // With two tips, the first press goes from Boxes to Undo and the second one passes the end and
    // returns to Boxes.
    ClickButton(dlg.get(), kTipsNext);
    EXPECT_NE(dlg->m_tipText.find("Boxes"), std::string::npos);
    dlg->DestroyWindow();
}

TEST_F(AssocTest, TipsOnlySixteenOfTwentyCategoriesAreRecorded) {
    ResetTipSettings();
    std::string text;
    for (int i = 1; i <= 20; ++i) text += Heading("C" + std::to_string(i)) + Tip(false, "T" + std::to_string(i), "b");
    const std::string path = P("tips-categories.htm");
    WriteFile(path, text);
    auto dlg = OpenTips(path);
    EXPECT_EQ(dlg->m_categoryCount, 16);
    EXPECT_EQ(dlg->m_categories[15].name, "C16");
    // The dialog opens on T1, so 17 presses lead to T18, a tip under a heading beyond the
    // sixteenth.
    for (int i = 1; i < 18; ++i) ClickButton(dlg.get(), kTipsNext);
    EXPECT_NE(dlg->m_tipText.find("T18"), std::string::npos);
    // Headings past the limit are not recorded, but their tips still count; they are shown under
    // the last category that was, C16.
    EXPECT_NE(dlg->m_tipText.find("\x81\x7a" "C16\r\n"), std::string::npos) << dlg->m_tipText;
    dlg->DestroyWindow();
}

TEST_F(AssocTest, TipsAllMasteredNoTipsAndTheShare) {
    ResetTipSettings();
    const std::string all = P("tips-all.htm"), none = P("tips-none.htm"), third = P("tips-third.htm");
    WriteFile(all, Heading("A") + Tip(true, "x", "1") + Tip(true, "y", "2"));
    WriteFile(none, "<html>\r\n<p>nothing</p>\r\n");
    WriteFile(third, Heading("A") + Tip(false, "x", "1") + Tip(true, "y", "2") + Tip(false, "z", "3"));
    // With mastered tips hidden, a file in which every tip is mastered has none to show, and a
    // message takes the place of the tip while the share is 100%.
    WriteProfileInt("Tip", "dispMasterdTips", 0);
    auto a = OpenTips(all);
    EXPECT_EQ(a->m_tipText, "\x91\x53\x82\xc4\x82\xcc Tips \x82\xcd\x83\x7d\x83\x58\x83\x5e\x81\x5b\x8d\xcf\x82\xdd\x82\xc5\x82\xb7\x81\x42" /* 全ての Tips はマスター済みです。 */);
    EXPECT_EQ(a->m_tipShown, 0);
    EXPECT_EQ(Share(*a), "(100.0%)");
    a->DestroyWindow();
    auto n = OpenTips(none);
    EXPECT_EQ(n->m_tipText, "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x82\xcd Tips \x82\xaa\x8a\xdc\x82\xdc\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* ファイルには Tips が含まれていません。 */);
    n->DestroyWindow();
    auto t = OpenTips(third);
    // The share is taken over all tips in the file, hidden ones included: one mastered of three is
    // 33.3%.
    EXPECT_EQ(Share(*t), "(33.3%)");
    t->DestroyWindow();
}

// The file is the program's, read-only to the user: a mark goes into the user's settings, and the
// next dialog shows it over the file's own marker.
TEST_F(AssocTest, TipsAMarkIsTheUsersAndLeavesTheFileAlone) {
    ResetTipSettings();
    const std::string path = P("tips-mark.htm");
    const std::string original = Heading("A") + Tip(false, "x", "1") + Tip(true, "y", "2") + Tip(false, "z", "3");
    WriteFile(path, original);
    {
        // The share follows the marks. The file has y alone mastered, 1 of 3; marking x makes it 2
        // of 3, or 66.7%; unmarking y brings it back to 1 of 3.
        auto dlg = OpenTips(path);
        EXPECT_EQ(Share(*dlg), "(33.3%)");
        ClickButton(dlg.get(), kTipsMasteredBox);  // x mastered
        EXPECT_EQ(Share(*dlg), "(66.7%)");
        ClickButton(dlg.get(), kTipsNext);
        EXPECT_EQ(dlg->m_mastered, 1);             // y, mastered in the file
        ClickButton(dlg.get(), kTipsMasteredBox);  // and now not
        EXPECT_EQ(Share(*dlg), "(33.3%)");
        dlg->DestroyWindow();
    }
    EXPECT_EQ(ReadFile(path), original);
    // The position moved on while the first dialog was in use, so it is set back to make the next
    // dialog open on x again.
    WriteProfileInt("Tip", "FilePos", 0);
    auto dlg = OpenTips(path);
    EXPECT_EQ(Share(*dlg), "(33.3%)");
    EXPECT_EQ(dlg->m_mastered, 1);
    ClickButton(dlg.get(), kTipsNext);
    EXPECT_EQ(dlg->m_mastered, 0);
    ClickButton(dlg.get(), kTipsMasteredBox);  // y again, back as the file has it
    dlg->DestroyWindow();
    EXPECT_EQ(ReadFile(path), original);
}

TEST_F(AssocTest, TipsSearchFindsTheReferenceOfALessThanSign) {
    ResetTipSettings();
    const std::string path = P("tips-search.htm");
    WriteFile(path, Heading("A") + Tip(false, "first", "plain") + Tip(false, "second", "a &lt; b") +
                        Heading("B") + Tip(false, "third", "WIDE"));
    auto dlg = OpenTips(path);
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    // The rows depend on their order, as each search starts from the tip the previous one left.
    // "<" finds the second tip through its decoded reference; repeated, it finds nothing, because
    // the tip on show is not searched again. Full-width letters match their half-width forms.
    const struct {
        const char* text;
        bool forward;
        const char* shown;  // null: no match, the tip stays
    } cases[] = {{"<", true, "second"}, {"<", true, nullptr}, {"plain", false, "first"},
                 {"\x82\x76\x82\x68\x82\x63\x82\x64" /* ＷＩＤＥ */, true, "third"}, {"nothing", true, nullptr}};
    for (const auto& c : cases) {
        const std::string before = dlg->m_tipText;
        dlg->SetDlgItemText(kTipsSearchText, c.text);
        boxes.texts.clear();
        ClickButton(dlg.get(), c.forward ? kTipsSearchForward : kTipsSearchBackward);
        if (c.shown) {
            EXPECT_NE(dlg->m_tipText.find(c.shown), std::string::npos) << c.text;
            EXPECT_TRUE(boxes.texts.empty()) << c.text;
        } else {
            EXPECT_EQ(dlg->m_tipText, before) << c.text;
            EXPECT_EQ(boxes.texts, (std::vector<std::string>{"\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xc9\x83\x7d\x83\x62\x83\x60\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42" /* 検索文字列にマッチしませんでした。 */}));
        }
    }
    // An empty search text has a message of its own, apart from the one for a text that is not
    // found.
    dlg->SetDlgItemText(kTipsSearchText, "");
    boxes.texts.clear();
    ClickButton(dlg.get(), kTipsSearchForward);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"\x8c\x9f\x8d\xf5\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x90\xdd\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* 検索文字列が設定されていません。 */}));
    dlg->DestroyWindow();
}

TEST_F(AssocTest, TipsFilePosContinuesAndANewTimeStampStartsOver) {
    ResetTipSettings();
    const std::string path = P("tips-pos.htm");
    WriteFile(path, Heading("A") + Tip(false, "one", "1") + Tip(false, "two", "2") + Tip(false, "three", "3"));
    {
        auto dlg = OpenTips(path);
        EXPECT_NE(dlg->m_tipText.find("one"), std::string::npos);
        ClickButton(dlg.get(), kTipsNext);
        EXPECT_NE(dlg->m_tipText.find("two"), std::string::npos);
        dlg->DestroyWindow();
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    char when[64];
    ctime_r(&st.st_mtim.tv_sec, when);
    EXPECT_EQ(GetProfileString("Tip", "TimeStamp", ""), Trimmed(when));
    EXPECT_GT(static_cast<int>(GetProfileInt("Tip", "FilePos", 0)), 0);
    {
        auto dlg = OpenTips(path);
        // The position kept is that of the tip after the one shown, so closing on two makes the
        // next dialog begin with three.
        EXPECT_NE(dlg->m_tipText.find("three"), std::string::npos);
        dlg->DestroyWindow();
    }
    // The file changed (its time set a minute back): the next dialog starts from the beginning.
    timespec times[2] = {{st.st_mtim.tv_sec - 60, 0}, {st.st_mtim.tv_sec - 60, 0}};
    // The time goes backwards, so the check is for a different stamp and not for a newer one. A
    // whole minute is plenty, since the stored text counts in seconds.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto dlg = OpenTips(path);
    EXPECT_NE(dlg->m_tipText.find("one"), std::string::npos);
    dlg->DestroyWindow();
}

TEST_F(AssocTest, TipsRandomTipsAreUniformBelowTheCountAndAMissingFileIsSaid) {
    ResetTipSettings();
    const std::string path = P("tips-random.htm");
    WriteFile(path, Heading("A") + Tip(false, "one", "1") + Tip(true, "two", "2") + Tip(false, "three", "3"));
    auto dlg = OpenTips(path);
    // A fixed seed makes the draws the same on each run, so the counts below cannot fail by chance
    // now and then.
    dlg->m_random.seed(7);
    std::map<std::string, int> seen;
    for (int i = 0; i < 300; ++i) {
        ClickButton(dlg.get(), kTipsRandom);
        // The search text includes the bracket that closes the label and the line end, so it
        // matches the title line and not a word in the body. With 300 draws over three tips the
        // mean is 100, and 50 is a wide lower bound.
        for (const char* t : {"one", "two", "three"})
            if (dlg->m_tipText.find(std::string("\x81\x7a") + t + "\r\n") != std::string::npos) ++seen[t];
    }
    EXPECT_EQ(seen.size(), 3u);
    for (const auto& [title, count] : seen) EXPECT_GT(count, 50) << title;
    dlg->DestroyWindow();

    WriteProfileInt("Tip", "StartUp", 0);
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
    auto missing = OpenTips(P("no-tips.htm"));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"can't open '" + P("no-tips.htm") + "'."}));
    // Without a file there is no tip to move to, so the three buttons that move are disabled while
    // the dialog itself still opens.
    for (int id : {kTipsNext, kTipsPrevious, kTipsRandom}) EXPECT_FALSE(missing->GetDlgItem(id)->IsWindowEnabled());
    missing->DestroyWindow();
}

TEST_F(AssocTest, TipsHtmlBecomesTipText) {
    ResetTipSettings();
    // A line-break tag becomes CR LF in either letter case, other tags vanish and character
    // references are decoded. A tag that is not closed swallows the rest: "cut <i here" leaves
    // "cut ".
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"a<br>b<BR>c", "a\r\nb\r\nc"}, {"<b>bold</b> &amp; &lt;x&gt;", "bold & <x>"},
                 {"cut <i here", "cut "},        {"<bR>x", "x"},
                 {"\x93\xfa\x96\x7b<br>\x8c\xea" /* 日本<br>語 */, "\x93\xfa\x96\x7b\r\n\x8c\xea"}};
    for (const auto& c : cases) EXPECT_EQ(HtmlToTipText(c.in), c.out) << c.in;
}

// A key our tips name is the key the key assignments give to what the tip says it does.
TEST_F(AssocTest, TipsNameTheKeysOfTheKeyAssignments) {
    const std::string tips = ReadFile(std::string(ZUKA_BUILD_DIR) + "/zuka/tips.htm");
    ASSERT_FALSE(tips.empty());
    const CKeyAssignTable* keys = theApp.GetKeyAssignTable();
    ASSERT_NE(keys, nullptr);
    struct Case {
        const char* says;  // what the tip says the key does, after " で" (UTF-8)
        WORD command;
    };
    const Case cases[] = {{"元に戻", 57643}, {"やり直", 57644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // The phrase is written in UTF-8 here and converted, because the tips file is Shift-JIS
        // and is searched by bytes.
        const std::string after = Iconv(std::string(" \xe3\x81\xa7") + c.says);  // " で" and the words
        const std::size_t at = tips.find(after);
        ASSERT_NE(at, std::string::npos);
        // Going backwards from the phrase finds the nearest key before it; the text from there up
        // to the phrase is the name of the key. A tip that put other words in between would make
        // the name wrong and fail the comparison.
        const std::size_t start = tips.rfind("Ctrl+", at);
        ASSERT_NE(start, std::string::npos);
        const std::string named = tips.substr(start, at - start);
        std::vector<std::string> assigned;
        // A command may have several keys, so it is enough that the one in the tip is among them.
        keys->GetKeysForCommand(c.command, assigned);
        EXPECT_NE(std::find(assigned.begin(), assigned.end(), named), assigned.end()) << named;
    }
}

TEST_F(AssocTest, TipsTheCommandShowsOurTipsFileAndItsDialog) {
    ResetTipSettings();
    // The program's own tips file, beside the built program.
    const std::string ours = std::string(ZUKA_BUILD_DIR) + "/zuka/tips.htm";
    ASSERT_TRUE(fs::exists(ours));
    bool shown = false;
    std::string text;
    const std::string saved = theApp.m_programDir;
    // The tips file is looked up in the program's folder, and none lies beside this test program.
    // The folder is put back straight after the command, ahead of the checks.
    theApp.m_programDir = std::string(ZUKA_BUILD_DIR) + "/zuka/";
    WhenModal([&](CDialog* dlg) {
        shown = true;
        dlg->GetDlgItemText(kTipsText, text);
        Pump();
        EXPECT_TRUE(Shot("tips_dialog", dlg));
        ClickButton(dlg, IDCANCEL);
    });
    Command(kIdShowTips);
    theApp.m_programDir = saved;
    EXPECT_TRUE(shown);
    EXPECT_NE(text.find("\x81\x79\x91\xe8\x96\xda\x81\x7a"), std::string::npos) << text;
    // Closing writes the boxes: StartUp is the opposite of the start-up box.
    EXPECT_EQ(GetProfileInt("Tip", "StartUp", -1), 1u);
}

// ---- About -----------------------------------------------------------------------------------------------------

// Counts the pixels of the widget's picture in each of the three colours of a link.
std::map<COLORREF, int> LinkColours(QWidget* w) {
    std::map<COLORREF, int> counts;
    const QImage image = w->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const COLORREF ref = RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
            // A COLORREF holds blue in its high byte and red in its low one, so the three values
            // are blue, purple and red. The blended pixels at the edges of letters match none and
            // are left out; a colour that does not occur gets no entry in the map.
            if (ref == 0x00FF0000 || ref == 0x00800080 || ref == 0x000000FF) ++counts[ref];
        }
    return counts;
}

TEST_F(AssocTest, AboutLinksHoverLeaveAndVisitAndAFailingTargetBeeps) {
    int beeps = 0;
    // The beeper and the launcher are shared hooks. Both replacements capture locals by reference
    // and are taken out again after the command, before those locals end.
    auto savedBeeper = CHotStatic::Beeper();
    CHotStatic::Beeper() = [&] { ++beeps; };
    std::vector<std::vector<std::string>> launched;
    bool launchWorks = true;
    SetDesktopLauncher([&](const std::vector<std::string>& args) {
        launched.push_back(args);
        return launchWorks;
    });
    std::string version, date;
    std::vector<std::map<COLORREF, int>> colours;
    std::vector<COLORREF> states;
    WhenModal([&](CDialog* dlg) {
        auto* about = static_cast<CAboutDlg*>(dlg);
        dlg->GetDlgItemText(kAboutVersionEdit, version);
        dlg->GetDlgItemText(kAboutDateEdit, date);
        Pump();
        EXPECT_TRUE(Shot("about_dialog", dlg));
        QWidget* web = dlg->GetDlgItem(kAboutWebLink)->GetInputWidget();
        QWidget* mail = dlg->GetDlgItem(kAboutMailLink)->GetInputWidget();
        // Records the state of the link together with its picture, after pending events have run,
        // so that both belong to the same moment.
        auto note = [&](QWidget* w, CHotStatic& link) {
            Pump();
            states.push_back(link.TextColor());
            colours.push_back(LinkColours(w));
        };
        auto move = [](QWidget* w) {
            QMouseEvent e(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &e);
        };
        auto leave = [](QWidget* w) {
            QEvent e(QEvent::Leave);
            QCoreApplication::sendEvent(w, &e);
        };
        auto click = [](QWidget* w) {
            // A release reports no button as held, while a press reports the left one, as Qt does
            // for a real mouse; the pair at one spot makes up a click.
            for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(t, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                              t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(w, &e);
            }
            Pump();
        };
        note(web, about->m_webLink);   // blue
        move(web);
        note(web, about->m_webLink);   // red while over it
        leave(web);
        note(web, about->m_webLink);   // blue again
        click(web);
        note(web, about->m_webLink);   // purple once followed
        // The launcher reads this flag through its reference, so from here on it still records the
        // call but reports failure.
        launchWorks = false;
        click(mail);
        note(mail, about->m_mailLink); // still blue: the open failed
        ClickButton(dlg, IDOK);
    });
    Command(kIdAppAbout);
    SetDesktopLauncher(nullptr);
    CHotStatic::Beeper() = savedBeeper;
    EXPECT_EQ(version, "Zuka 1.1.21 (build #1121)");
    EXPECT_EQ(date, "07-May-2002");
    const COLORREF blue = 0x00FF0000, red = 0x000000FF, purple = 0x00800080;
    EXPECT_EQ(states, (std::vector<COLORREF>{blue, red, blue, purple, blue}));
    ASSERT_EQ(colours.size(), 5u);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The index pairs each picture with the state noted at the same time: the expected colour
        // must really be painted, and the check after it rules out pixels in another link colour.
        EXPECT_GT(colours[i][states[i]], 0) << i;
        EXPECT_EQ(colours[i].size(), 1u) << i;
    }
    // The failed open is recorded too, so two calls with one beep show that the beep belongs to
    // the failure.
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "https://example.org/zuka/"}));
    EXPECT_EQ(launched[1], (std::vector<std::string>{"xdg-open", "mailto:zuka@example.org"}));
    EXPECT_EQ(beeps, 1);
}

// ---- Favourite and recent lists -------------------------------------------------------------------------------------

TEST_F(AssocTest, RecentFoldersKeepTheFolderOfEachPathUpToTheirCount) {
    CAppRecentFileList* list = theApp.FavoriteList(CZukaApp::FavoriteListKind::RecentDirs);
    const BYTE savedCount = theApp.m_pOptions->MRUdirCount;
    // The text after the last slash is cut off, and the slash with it unless it is the root:
    // "/a/d/f.txt" and "/a/d/" both give "/a/d", while "/f.txt" gives "/". Blanks in a name are
    // kept.
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {{"/a/d/f.txt", "/a/d"}, {"/f.txt", "/"}, {"/a/d/", "/a/d"}, {"/x y/z/", "/x y/z"}};
    for (const auto& c : cases) {
        theApp.AddToRecentDirs(c.path);
        ASSERT_FALSE(list->entries().empty());
        EXPECT_EQ(list->entries().front(), c.folder) << c.path;
        EXPECT_EQ(GetProfileString("MRUdirectory", "dir1", ""), c.folder);
    }
    theApp.m_pOptions->MRUdirCount = 5;
    // The newest folder goes to the front, so with a limit of 5 the seven additions leave r7 down
    // to r3; r1 and r2 fall off the end and the profile has no sixth entry.
    for (int i = 1; i <= 7; ++i) theApp.AddToRecentDirs("/r" + std::to_string(i) + "/f.txt");
    EXPECT_EQ(list->entries(), (std::vector<std::string>{"/r7", "/r6", "/r5", "/r4", "/r3"}));
    EXPECT_EQ(GetProfileString("MRUdirectory", "dir6", ""), "");
    // Reading a file remembers its folder.
    fs::create_directories(P("read-here"));
    WriteFile(P("read-here/f.txt"), "x\r\n");
    ASSERT_NE(theApp.OpenDocumentFile(P("read-here/f.txt").c_str()), nullptr);
    EXPECT_EQ(list->entries().front(), P("read-here"));
    // The options belong to the application that the whole suite shares, so the limit is put back
    // for later tests.
    theApp.m_pOptions->MRUdirCount = savedCount;
}

TEST_F(AssocTest, FavouriteFilesMoveUpWhenChosenAndGoWhenMissing) {
    CAppRecentFileList* list = theApp.FavoriteList(CZukaApp::FavoriteListKind::Files);
    WriteFile(P("fav-a.txt"), "a\r\n");
    WriteFile(P("fav-b.txt"), "b\r\n");
    // Removes from the end, so that the indices still to come are not shifted by a removal.
    for (int i = static_cast<int>(list->entries().size()) - 1; i >= 0; --i) list->Remove(i);
    // Add puts an entry at the top, so the names are given in reverse: the list then reads fav-a,
    // fav-b, fav-missing, and the command with offset 1 picks fav-b.
    for (const char* name : {"fav-missing.txt", "fav-b.txt", "fav-a.txt"}) list->Add(P(name));
    list->WriteList();
    // Chosen: to the top, written.
    Command(CZukaApp::kIdFavoriteFileFirst + 1);
    EXPECT_EQ(list->entries(), (std::vector<std::string>{P("fav-b.txt"), P("fav-a.txt"), P("fav-missing.txt")}));
    EXPECT_EQ(GetProfileString("FavoriteFiles", "file1", ""), P("fav-b.txt"));
    EXPECT_EQ(ActiveView()->GetDocument()->GetPathName(), P("fav-b.txt"));
    // Missing: gone from the list, still in the profile until the list is written next.
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDNO; });
        Command(CZukaApp::kIdFavoriteFileFirst + 2);
    }
    EXPECT_EQ(list->entries(), (std::vector<std::string>{P("fav-b.txt"), P("fav-a.txt")}));
    EXPECT_EQ(GetProfileString("FavoriteFiles", "file3", ""), P("fav-missing.txt"));
    // With files going to another instance and a modified document: handed over, not reordered.
    ActiveView()->GetDocument()->SetModifiedFlag(TRUE);
    // The option sends a file to another instance just when a document here is not untouched, so
    // both the option and the modified flag are needed to reach that path.
    theApp.SetOption(0x200);
    const std::string savedProgram = theApp.m_newInstanceProgram;
    // This program starts and ends with success at once, so the hand-over works without a second
    // editor coming up.
    theApp.m_newInstanceProgram = "/bin/true";
    Command(CZukaApp::kIdFavoriteFileFirst + 1);
    theApp.m_newInstanceProgram = savedProgram;
    theApp.ClearOption(0x200);
    ActiveView()->GetDocument()->SetModifiedFlag(FALSE);
    EXPECT_EQ(list->entries(), (std::vector<std::string>{P("fav-b.txt"), P("fav-a.txt")}));
    // The active document added by 32884.
    theApp.OpenDocumentFile(P("fav-a.txt").c_str());
    Command(CZukaApp::kIdAddFavoriteFile);
    EXPECT_EQ(list->entries().front(), P("fav-a.txt"));
}

TEST_F(AssocTest, TheDeleteDialogChangesAListOnlyWhenSomethingWasDeleted) {
    CAppRecentFileList* list = theApp.FavoriteList(CZukaApp::FavoriteListKind::InsertFiles);
    for (int i = static_cast<int>(list->entries().size()) - 1; i >= 0; --i) list->Remove(i);
    for (const char* name : {"/i/3", "/i/2", "/i/1"}) list->Add(name);
    list->WriteList();
    // A marker beyond the three entries: it stays as long as the list is not written and is
    // cleared when it is, so it shows whether a write took place.
    WriteProfileString("FavoriteInsertFiles", "file9", "/kept/by/nobody");
    // Saving every setting may ask where the reserved-word sets live.
    fs::create_directories(P("rwx"));
    // Installing returns the hooks that were there, so an empty set goes in for a moment to fetch
    // them. The copy installed below differs in the folder prompt alone.
    UiHooks saved = InstallUiHooks(UiHooks{});
    UiHooks hooks = saved;
    hooks.folderPrompt = [&](HWND, FolderPrompt& prompt) {
        prompt.chosen = P("rwx");
        return true;
    };
    InstallUiHooks(hooks);
    // OK with nothing deleted: list and profile as they were.
    WhenModal([](CDialog* dlg) { ClickButton(dlg, IDOK); });
    Command(CZukaApp::kIdDeleteFavoriteInsertFiles);
    EXPECT_EQ(list->entries(), (std::vector<std::string>{"/i/1", "/i/2", "/i/3"}));
    EXPECT_EQ(GetProfileString("FavoriteInsertFiles", "file9", ""), "/kept/by/nobody");
    // The second entry deleted: the others keep their order and the list is written.
    WhenModal([](CDialog* dlg) {
        auto* tree = static_cast<CTreeCtrl*>(dlg->GetDlgItem(kDeleteListTree));
        // The list reads /i/1, /i/2, /i/3, so the sibling of the first item is /i/2.
        tree->SelectItem(tree->GetNextSiblingItem(tree->GetRootItem()));
        ClickButton(dlg, kDeleteListDeleteButton);
        ClickButton(dlg, IDOK);
    });
    Command(CZukaApp::kIdDeleteFavoriteInsertFiles);
    EXPECT_EQ(list->entries(), (std::vector<std::string>{"/i/1", "/i/3"}));
    // The entries after the deleted one move up: /i/3 goes from file3 to file2, and the write
    // clears the marker at file9.
    EXPECT_EQ(GetProfileString("FavoriteInsertFiles", "file2", ""), "/i/3");
    EXPECT_EQ(GetProfileString("FavoriteInsertFiles", "file9", ""), "");
    InstallUiHooks(saved);
}

TEST_F(AssocTest, AFavouriteInsertFileGoesInAtTheCursorInOneUndoAndMovesUp) {
    WriteFile(P("ins-target.txt"), "first\r\nsecond\r\n");
    WriteFile(P("ins-piece.txt"), "PIECE");
    ASSERT_NE(theApp.OpenDocumentFile(P("ins-target.txt").c_str()), nullptr);
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    CAppRecentFileList* list = theApp.FavoriteList(CZukaApp::FavoriteListKind::InsertFiles);
    for (int i = static_cast<int>(list->entries().size()) - 1; i >= 0; --i) list->Remove(i);
    list->Add(P("ins-piece.txt"));
    // Added last, the missing file stands at index 0 and the readable piece at index 1, which is
    // the one the command below picks.
    list->Add("/no/such/piece");
    list->WriteList();
    // Line and column count from 0, so this is the second line after its third letter: "sec" and
    // "ond" with the piece to go between them.
    view->m_cursor = DisplayPos{1, 3};
    Command(CZukaApp::kIdFavoriteInsertFirst + 1);
    CZukaDoc* doc = view->GetDocument();
    EXPECT_EQ(std::string(doc->m_lines.GetLineText(1)), "secPIECEond\r\n");
    EXPECT_EQ(list->entries().front(), P("ins-piece.txt"));
    EXPECT_EQ(GetProfileString("FavoriteInsertFiles", "file1", ""), P("ins-piece.txt"));
    // A single undo must take the whole insertion back, not one part of it.
    Command(57643);  // undo
    EXPECT_EQ(std::string(doc->m_lines.GetLineText(1)), "second\r\n");
    // A file that cannot be read changes neither the text nor the list.
    {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });
        // The same command now names the missing file, because the piece that was inserted moved
        // up and pushed it to index 1.
        Command(CZukaApp::kIdFavoriteInsertFirst + 1);
        EXPECT_EQ(boxes.texts.size(), 1u);
    }
    EXPECT_EQ(std::string(doc->m_lines.GetLineText(1)), "second\r\n");
    EXPECT_EQ(list->entries().front(), P("ins-piece.txt"));
    // The failed and undone insertions leave the text as it was; the flag is cleared so that later
    // tests do not meet a modified document.
    doc->SetModifiedFlag(FALSE);
}

TEST_F(AssocTest, AFavouriteFolderBecomesCurrentAndTheOpenDialogShows) {
    fs::create_directories(P("fav-dir"));
    CAppRecentFileList* list = theApp.FavoriteList(CZukaApp::FavoriteListKind::Dirs);
    list->Add(P("fav-dir"));
    // The driver must exist before the command, which does not return until the file dialog is
    // closed. Rejecting it leaves the change of folder as the one lasting effect.
    FileDialogDriver driver([](QFileDialog* d) { d->reject(); });
    Command(CZukaApp::kIdFavoriteDirFirst);
    EXPECT_EQ(driver.shown, 1);
    char cwd[4096];
    // The folder belongs to the process and stays changed after the cancelled dialog; the open
    // dialog takes its starting folder from there.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), P("fav-dir"));
}

}  // namespace
