// The program's dialogs driven through their control numbers while their loops run, in the real
// application: the open dialog (several files, a folder among them, the read-only box), Save As with
// the code choices (the bytes judged by iconv), Cancel, the document information dialog, and the
// commands around them (reopening, the customise step, the repeat-count switch).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/profile.h"
#include "platform/base/testhooks.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/frames/doctemplate.h"
#include "zkutil/zkutil.h"
#include "zuka/app/app.h"
#include "zuka/app/dialogs/doc_info_dialog.h"
#include "zuka/app/dialogs/zk_file_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// Goes through UTF-16, the form Qt's strings hold, so that a label stored as Shift-JIS bytes can
// be compared with a button's text. The length comes from strlen, so the argument must be a
// terminated string and not null.
QString FromSjis(const char* sjis) {
    std::u16string units;
    zk::sjisToUtf16(sjis, std::strlen(sjis), units);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// The label a control number has in the program's file dialogs (template 194 and the read-only box).
const char* LabelOf(int id) {
    // The read-only box has a row of its own outside the template table, so it is tried before the
    // table is searched.
    if (id == g_readOnlyBoxRow.id) return g_readOnlyBoxRow.label;
    for (const ZkFileDlgRow& row : g_zkFileDialogTemplate)
        if (row.id == id) return row.label;
    return nullptr;
}

// The button of a control number in a running file dialog.
QAbstractButton* Control(QFileDialog* dialog, int id) {
    // A Qt button carries no control number here, so the number is turned into its label and the
    // button is found by exact text, mnemonic included. Null comes back both for a number without
    // a label and for a label that no button in this dialog shows.
    const char* label = LabelOf(id);
    if (!label) return nullptr;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == FromSjis(label)) return b;
    return nullptr;
}

// The control numbers of the checked buttons among those given, in order.
std::vector<int> Checked(QFileDialog* dialog, std::initializer_list<int> ids) {
    // The result follows the order of the numbers passed in, not the order of the buttons in the
    // dialog. A missing button is left out just like an unchecked one, so tests compare the whole
    // vector, which also catches two buttons checked at once.
    std::vector<int> on;
    for (int id : ids)
        if (QAbstractButton* b = Control(dialog, id); b && b->isChecked()) on.push_back(id);
    return on;
}

// Answers whether all the given buttons exist and are in the wanted state. Passing false therefore
// does not negate the answer for true: with two buttons enabled and two disabled, both calls give
// false. A missing button fails either way, so an absent control cannot pass for a disabled one.
bool AllEnabled(QFileDialog* dialog, const int* ids, int n, bool enabled) {
    for (int i = 0; i < n; ++i) {
        QAbstractButton* b = Control(dialog, ids[i]);
        if (!b || b->isEnabled() != enabled) return false;
    }
    return true;
}

// Runs `step` once a dialog's loop is running.
void WhileRunning(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// The number must belong to a button, as the cast is unchecked. QAbstractButton::click() does
// nothing on a disabled button, so a step that enables a control has to come before the click on
// it.
void Click(CDialog& dlg, int id) { static_cast<QAbstractButton*>(dlg.GetDlgItem(id)->GetInputWidget())->click(); }

// Returns a copy of the template's list, so a test can hold it or its size while later steps open
// and close documents. The pointers in it are not owned and end with their documents.
std::vector<CZukaDoc*> OpenDocuments() {
    std::vector<CZukaDoc*> docs;
    for (CDocument* doc : theApp.m_pDocTemplate->GetDocuments()) docs.push_back(static_cast<CZukaDoc*>(doc));
    return docs;
}

// Compares the path as a plain string, so callers pass it in the same absolute form the document
// stores. A null result is how the tests check that a file was not opened or has been closed.
CZukaDoc* DocumentOf(const std::string& path) {
    for (CZukaDoc* doc : OpenDocuments())
        if (doc->GetPathName() == path) return doc;
    return nullptr;
}

// directory_iterator gives its entries in no fixed order, so the names are sorted; two listings of
// an unchanged folder then compare equal.
std::vector<std::string> FolderListing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// 日本語 abc / second
const std::string kUtf8Text = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e abc\nsecond\n";

// One application serves the whole suite, so its documents, options and profile carry over from
// test to test. Tests therefore count documents by difference and put back the shared settings
// they change, while a folder per test keeps the files apart.
class DialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = TestFolder("dialogs");
        s_start = s_folder + "/start.txt";
        // The file has to exist before StartApp is given its path.
        WriteFile(s_start, Iconv("start\r\n"));
        s_started = StartApp({s_start});
    }
    static void TearDownTestSuite() { StopApp(); }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so if the application did not
        // start, each test reports that and does not go on to use it.
        ASSERT_TRUE(s_started);
        // Each test in a folder of its own, which the dialogs start in.
        m_dir = TestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
    }
    // A Shift-JIS file of the text (UTF-8 given), with CR LF line ends.
    std::string MakeFile(const std::string& name, const std::string& utf8) {
        std::string crlf;
        // "1\n" becomes "1\r\n". Working byte by byte is sound for UTF-8, since the bytes of a
        // multi-byte character are all 0x80 or above and none can be taken for a line feed.
        for (char c : utf8) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        const std::string path = m_dir + "/" + name;
        WriteFile(path, Iconv(crlf));
        return path;
    }
    CZukaDoc* Open(const std::string& path) { return theApp.OpenDocumentFile(path.c_str()); }

    std::string m_dir;
    static inline std::string s_folder, s_start;
    static inline bool s_started = false;
};

// ---- The open dialog ----------------------------------------------------------------------------------

TEST_F(DialogsTest, OpenDialogOpensEveryFileSkipsAFolderAndReadOnlyHoldsForThatDialogOnly) {
    const std::string a = MakeFile("one.txt", "1\n"), b = MakeFile("two.txt", "2\n"), c = MakeFile("three.txt", "3\n");
    std::filesystem::create_directory(m_dir + "/sub");
    QString startFolder;
    BYTE upWhileShown = 0;
    CZukaDoc* last = nullptr;
    // Documents from the start of the suite or from earlier tests may still be open, so the check
    // below is on the increase and not on the total.
    const std::size_t before = OpenDocuments().size();
    {
    // The enclosing block ends this driver before the second one of this test is made, so each
    // dialog is answered by its own steps.
    FileDialogDriver driver([&](QFileDialog* d) {
        startFolder = d->directory().absolutePath();
        upWhileShown = theApp.m_bFileDialogUp;
        Control(d, g_readOnlyBoxRow.id)->click();
        // Quoted names separated by spaces are how Qt's file name field takes several files. The
        // folder stands second, so a caller that stopped at it and did not skip it would miss
        // two.txt and three.txt.
        d->selectFile(QStringLiteral("\"one.txt\" \"sub\" \"two.txt\" \"three.txt\""));
        // Past the dialog's own refusal to take a folder: the caller must skip one that arrives.
        static_cast<QDialog*>(d)->QDialog::accept();
    });
    last = theApp.OpenFilesByDialog();
    EXPECT_EQ(driver.shown, 1);
    }
    EXPECT_EQ(startFolder.toStdString(), m_dir);
    EXPECT_EQ(upWhileShown, 1);
    EXPECT_EQ(theApp.m_bFileDialogUp, 0);
    // Four names were chosen but the folder yields no document, hence three more. The returned
    // document is that of three.txt, the last name in the selection.
    EXPECT_EQ(OpenDocuments().size(), before + 3);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetPathName(), c);
    for (const std::string& path : {a, b, c}) {
        CZukaDoc* doc = DocumentOf(path);
        ASSERT_NE(doc, nullptr) << path;
        EXPECT_TRUE(doc->m_file.m_protect & kProtectReadOnlyRequest) << path;
    }
    EXPECT_EQ(DocumentOf(m_dir + "/sub"), nullptr);
    // The request is an application-wide bit while the files open, so it has to be down again
    // afterwards; the two openings that follow check that it does not reach later documents.
    EXPECT_FALSE(theApp.m_state & kAppStateOpenReadOnly);
    // A file opened afterwards by other means is writable; so is one of the next dialog, whose box starts clear.
    CZukaDoc* later = Open(MakeFile("later.txt", "4\n"));
    ASSERT_NE(later, nullptr);
    EXPECT_FALSE(later->m_file.m_protect & kProtectReadOnlyRequest);
    const std::string next = MakeFile("next.txt", "5\n");
    bool boxStartedClear = false;
    FileDialogDriver again([&](QFileDialog* d) {
        boxStartedClear = !Control(d, g_readOnlyBoxRow.id)->isChecked();
        d->selectFile(QStringLiteral("next.txt"));
        static_cast<QDialog*>(d)->accept();
    });
    // Takes the command route this time, where the first dialog was opened by a direct call.
    EXPECT_EQ(Command(CZukaApp::kIdFileOpen), 0);
    EXPECT_TRUE(boxStartedClear);
    ASSERT_NE(DocumentOf(next), nullptr);
    EXPECT_FALSE(DocumentOf(next)->m_file.m_protect & kProtectReadOnlyRequest);
}

// Checks that neither a long start folder nor a long multiple selection is cut short: the dialog
// must start in the full path, and each of the twenty files must end up open under its full name.
TEST_F(DialogsTest, OpenDialogTakesAFolderPathLongerThanTheOldBuffers) {
    // A folder deeper than 260 bytes and names whose selection passes 4096 bytes.
    std::string deep = m_dir;
    while (deep.size() <= 300) deep += "/" + std::string(60, 'd');
    // Each turn of the loop adds 61 bytes, a slash and 60 letters, and the loop stops once the
    // path is past 300. The single parts stay short enough for a file system that limits a name to
    // 255 bytes.
    std::filesystem::create_directories(deep);
    ASSERT_EQ(chdir(deep.c_str()), 0);
    std::vector<std::string> paths;
    QString names;
    for (int i = 0; i < 20; ++i) {
        // The letter runs from 'a' to 't', giving twenty distinct names of 204 bytes. With two
        // quotes and a space each takes 207 characters in the selection, and 20 times 207 is 4140,
        // just past 4096.
        const std::string name = std::string(200, 'a' + i) + ".txt";
        paths.push_back(deep + "/" + name);
        WriteFile(paths.back(), "x\r\n");
        names += QStringLiteral("\"%1\" ").arg(QString::fromStdString(name));
    }
    QString startFolder;
    FileDialogDriver driver([&](QFileDialog* d) {
        startFolder = d->directory().absolutePath();
        d->selectFile(names);
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_NE(theApp.OpenFilesByDialog(), nullptr);
    EXPECT_EQ(startFolder.toStdString(), deep);
    // A failure prints the length of the path, which is the quantity under test, and not several
    // hundred repeated letters.
    for (const std::string& path : paths) EXPECT_NE(DocumentOf(path), nullptr) << path.size();
}

// ---- Save As with the code choices --------------------------------------------------------------------

TEST_F(DialogsTest, SaveAsWithEucLfAndTheBoxTickedWritesWhatIconvGives) {
    CZukaDoc* doc = Open(MakeFile("source.txt", kUtf8Text));
    ASSERT_NE(doc, nullptr);
    FocusView();
    std::vector<int> codesAtStart, lineEndsAtStart;
    bool disabledAtStart = false, enabledByTick = false;
    BYTE upWhileShown = 0;
    FileDialogDriver driver([&](QFileDialog* d) {
        upWhileShown = theApp.m_bFileDialogUp;
        codesAtStart = Checked(d, {1243, 1244, 1245, 1250, 1251});
        lineEndsAtStart = Checked(d, {1246, 1247, 1249, 1248});
        disabledAtStart = AllEnabled(d, g_zkLineEndButtons, 4, false);
        Control(d, kZkCodeEuc)->click();
        // The tick has to come before the LF click: the line end buttons are disabled until then,
        // and a click on a disabled button is ignored.
        Control(d, kZkChangeLineEnd)->click();
        enabledByTick = AllEnabled(d, g_zkLineEndButtons, 4, true);
        Control(d, kZkLineEndLf)->click();
        d->selectFile(QStringLiteral("euc.txt"));
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(Command(kIdFileSaveAs), 0);
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(upWhileShown, 1);
    EXPECT_EQ(theApp.m_bFileDialogUp, 0);
    // Comparing with a vector of one element checks both that the right button is on and that no
    // other button of the group is.
    EXPECT_EQ(codesAtStart, std::vector<int>{kZkCodeSjis});
    EXPECT_EQ(lineEndsAtStart, std::vector<int>{kZkLineEndCrLf});
    EXPECT_TRUE(disabledAtStart);
    EXPECT_TRUE(enabledByTick);
    const std::string saved = m_dir + "/euc.txt";
    // The source file had CR LF, while the expected text is converted from kUtf8Text with its bare
    // LF. A carriage return left in the saved file would make the two differ, so this covers the
    // code and the line ends together.
    EXPECT_EQ(ReadFile(saved), Iconv(kUtf8Text, "EUC-JP"));
    // After the save the document takes over the new path, code and line end and counts as
    // unmodified, as if it had been opened from the file just written.
    EXPECT_EQ(doc->GetPathName(), saved);
    EXPECT_EQ(doc->m_file.m_charCode, kCharCodeEuc);
    EXPECT_EQ(doc->m_file.m_lineEnd, kNewlineLf);
    EXPECT_EQ(doc->m_file.m_bRewriteLineEnds, 1);
    EXPECT_FALSE(doc->IsModified());
}

// A new document of a fresh profile, typed into and saved: the save dialog shows what the document
// holds, UTF-8 and LF, and the file is UTF-8 with LF line ends that iconv reads.
TEST_F(DialogsTest, ANewDocumentTypedIntoAndSavedIsUtf8WithLf) {
    Press(FocusView(), WORD{'N'}, Qt::ControlModifier);
    // The view is fetched again after Ctrl+N, since the keys must now go to the new document's
    // view; the empty path below confirms that this is a document without a file.
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    CZukaDoc* doc = view->GetDocument();
    ASSERT_TRUE(doc->GetPathName().empty());
    Commit(view, "日本語");
    Press(view, WORD{VK_RETURN});
    Type(view, "abc");
    std::vector<int> codes, lineEnds;
    FileDialogDriver driver([&](QFileDialog* d) {
        codes = Checked(d, {kZkCodeSjis, kZkCodeEuc, kZkCodeJis, kZkCodeUnicode, kZkCodeUtf8});
        lineEnds = Checked(d, {kZkLineEndCrLf, kZkLineEndLf, kZkLineEndCrCrLf, kZkLineEndCr});
        d->selectFile(QStringLiteral("new.txt"));
        static_cast<QDialog*>(d)->accept();
    });
    // The driver above must already be in place, because the dialog's loop runs inside this key
    // press and returns only when the dialog has been answered. Ctrl+S leads to a dialog here
    // because the document has no path yet.
    Press(view, WORD{'S'}, Qt::ControlModifier);
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(codes, std::vector<int>{kZkCodeUtf8});
    EXPECT_EQ(lineEnds, std::vector<int>{kZkLineEndLf});
    const std::string saved = m_dir + "/new.txt";
    EXPECT_EQ(ReadFile(saved), "日本語\nabc");
    // Converting from UTF-8 to UTF-8 makes iconv a validity check: it fails with a non-zero status
    // on a malformed sequence and otherwise gives the bytes back unchanged.
    const ProcessResult iconv = RunProcess({"iconv", "-f", "UTF-8", "-t", "UTF-8", saved}, {});
    EXPECT_EQ(iconv.status, 0) << iconv.output;
    EXPECT_EQ(iconv.output, "日本語\nabc");
    EXPECT_FALSE(doc->IsModified());
}

// Save As opens in the document's folder, whichever folder is current.
TEST_F(DialogsTest, SaveAsOpensInTheDocumentsFolder) {
    std::filesystem::create_directory(m_dir + "/docs");
    std::filesystem::create_directory(m_dir + "/elsewhere");
    const std::string path = m_dir + "/docs/kept.txt";
    WriteFile(path, "kept\r\n");
    CZukaDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    FocusView();
    // The current folder is moved away after the document is open, so the docs folder seen in the
    // dialog can only have come from the document's own path.
    ASSERT_EQ(chdir((m_dir + "/elsewhere").c_str()), 0);
    QString startFolder, proposed;
    FileDialogDriver driver([&](QFileDialog* d) {
        startFolder = d->directory().absolutePath();
        // fileNameEdit is the object name of the line edit in Qt's own file dialog. If it is not
        // found, the proposed name stays empty and the comparison below fails.
        if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) proposed = edit->text();
        static_cast<QDialog*>(d)->reject();
    });
    Command(kIdFileSaveAs);
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(startFolder.toStdString(), m_dir + "/docs");
    EXPECT_EQ(proposed.toStdString(), "kept.txt");
    EXPECT_EQ(doc->GetPathName(), path);
    // The current folder belongs to the whole process, so it is brought back to the test's own
    // folder.
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
}

// The request works in both directions: the document's values go in, the dialog shows them as
// checked buttons, and the choice comes back in the same fields. Each case runs one dialog through
// that round trip.
TEST_F(DialogsTest, SaveDialogShowsAndGivesBackTheCodesInTheirChoiceOrder) {
    struct Case {
        BYTE code;        // the document's
        int shown;        // the button checked at the start
        int chosen;       // the button the user takes
        BYTE codeBack;    // what the request then carries
    };
    // In each row the button shown differs from the one chosen, so a dialog that handed the
    // request back unchanged would fail. The first five rows between them choose each of the five
    // codes once.
    const Case cases[] = {
        {kCharCodeSjis, kZkCodeSjis, kZkCodeUtf8, kCharCodeUtf8},
        {kCharCodeEuc, kZkCodeEuc, kZkCodeJis, kCharCodeJis},
        {kCharCodeJis, kZkCodeJis, kZkCodeUnicode, kCharCodeUtf16Le},
        {kCharCodeUtf16Le, kZkCodeUnicode, kZkCodeEuc, kCharCodeEuc},
        {kCharCodeUtf8, kZkCodeUtf8, kZkCodeSjis, kCharCodeSjis},
        {kCharCodeAuto, kZkCodeSjis, kZkCodeUtf8, kCharCodeUtf8},  // detection is no code of a file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        SaveDialogRequest request;
        request.title = "t";
        request.fileName = "out.txt";
        request.charCode = c.code;
        request.lineEnd = kNewlineUnknown;  // none read yet: CR LF shows
        std::vector<int> shown, lineEnds;
        FileDialogDriver driver([&](QFileDialog* d) {
            shown = Checked(d, {1243, 1244, 1245, 1250, 1251});
            lineEnds = Checked(d, {1246, 1247, 1249, 1248});
            Control(d, c.chosen)->click();
            static_cast<QDialog*>(d)->accept();
        });
        ASSERT_EQ(theApp.PromptSaveFile(request), SaveDialogResult::Chosen);
        EXPECT_EQ(shown, std::vector<int>{c.shown});
        EXPECT_EQ(lineEnds, std::vector<int>{kZkLineEndCrLf});
        EXPECT_EQ(request.charCode, c.codeBack);
        // The line end buttons were not touched, yet the unknown value comes back as the CR LF
        // that was shown. The rewrite flag stays 0 because its box was never ticked.
        EXPECT_EQ(request.lineEnd, kNewlineCrLf);
        EXPECT_EQ(request.rewriteLineEnds, 0);
        // The name went in bare and comes back with its folder, here the current one.
        EXPECT_EQ(request.fileName, m_dir + "/out.txt");
    }
}

TEST_F(DialogsTest, UntickingDisablesTheLineEndsKeepingTheChoiceAndCancelStillReadsTheControls) {
    CZkFileDialog dlg(FALSE, nullptr, "x.txt");
    dlg.UseCodeTemplate();
    // These members hold positions in the dialog's choice order, not character codes or control
    // numbers. Line end 3 is the CR button, and clicking JIS must bring the code index from 4 to
    // 2, as the checks below show.
    dlg.m_codeIndex = 4;
    dlg.m_lineEndIndex = 3;
    dlg.m_bChangeLineEnd = 1;
    std::vector<int> lineEndsAtStart;
    bool enabledAtStart = false, disabledByUntick = false;
    FileDialogDriver driver([&](QFileDialog* d) {
        lineEndsAtStart = Checked(d, {1246, 1247, 1249, 1248});
        enabledAtStart = AllEnabled(d, g_zkLineEndButtons, 4, true);
        Control(d, kZkChangeLineEnd)->click();
        disabledByUntick = AllEnabled(d, g_zkLineEndButtons, 4, false);
        Control(d, kZkCodeJis)->click();
        d->reject();
    });
    // The members are refreshed from the controls even when the answer is Cancel, so a caller has
    // to look at DoModal's result before it uses them.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(lineEndsAtStart, std::vector<int>{kZkLineEndCr});
    EXPECT_TRUE(enabledAtStart);
    EXPECT_TRUE(disabledByUntick);
    EXPECT_EQ(dlg.m_codeIndex, 2);
    // Unticking the box disables the line end buttons but does not clear them, so the index keeps
    // its 3 and ticking again would find the same choice.
    EXPECT_EQ(dlg.m_lineEndIndex, 3);
    EXPECT_EQ(dlg.m_bChangeLineEnd, 0);
}

// Qt's own texts in the program's windows are Japanese as the program's are, though the test runs in the
// C locale: the open and save dialogs' buttons and labels, an edit field's menu.
TEST_F(DialogsTest, QtsOwnTextsAreJapaneseInTheCLocale) {
    // Under a Japanese locale the texts could be Japanese without the program's doing, and the
    // test would prove nothing; so the locale is checked first.
    ASSERT_STREQ(std::getenv("LC_ALL"), "C.UTF-8");
    // Gathers the visible texts while the dialog is running, since its widgets may not outlive it.
    // Buttons with no text, such as those showing just an icon, are left out.
    auto texts = [](QWidget* d) {
        std::vector<std::string> out;
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (!b->text().isEmpty()) out.push_back(b->text().toStdString());
        for (QLabel* l : d->findChildren<QLabel*>())
            if (!l->text().isEmpty()) out.push_back(l->text().toStdString());
        return out;
    };
    auto contains = [](const std::vector<std::string>& all, const char* text) {
        return std::find(all.begin(), all.end(), text) != all.end();
    };
    std::vector<std::string> open, save;
    {
        FileDialogDriver driver([&](QFileDialog* d) {
            open = texts(d);
            d->reject();
        });
        EXPECT_EQ(theApp.OpenFilesByDialog(), nullptr);
    }
    // Both directions are needed: the absence of the English text alone would also hold if the
    // label were missing altogether.
    for (const char* english : {"&Open", "Cancel", "Look in:", "File &name:"}) EXPECT_FALSE(contains(open, english)) << english;
    for (const char* japanese : {"開く(&O)", "キャンセル", "アドレス:", "ファイル名(&N):"})
        EXPECT_TRUE(contains(open, japanese)) << japanese << ::testing::PrintToString(open);
    ASSERT_NE(Open(MakeFile("named.txt", "text\n")), nullptr);
    {
        FileDialogDriver driver([&](QFileDialog* d) {
            save = texts(d);
            d->reject();
        });
        EXPECT_EQ(Command(kIdFileSaveAs), 0);
    }
    EXPECT_TRUE(contains(save, "保存(&S)"));
    EXPECT_FALSE(contains(save, "&Save"));
    QLineEdit field;
    // createStandardContextMenu leaves the menu to its caller, so the unique_ptr deletes it. The
    // field itself need not be shown for this.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    std::vector<std::string> items;
    // Qt may append the shortcut after a tab, so the part before the first tab is compared:
    // "Undo", a tab and "Ctrl+Z" would give "Undo".
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.push_back(a->text().section('\t', 0, 0).toStdString());
    EXPECT_TRUE(contains(items, "元に戻す(&U)")) << ::testing::PrintToString(items);
    EXPECT_FALSE(contains(items, "&Undo"));
}

// Changes as much as possible in each dialog before cancelling, then compares the document, the
// folder and the application's state with what was recorded beforehand.
TEST_F(DialogsTest, CancelChangesNothing) {
    const std::string path = MakeFile("kept.txt", kUtf8Text);
    CZukaDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    FocusView();
    // A copy, not a reference, so that it still holds the old values if the dialog alters the
    // document.
    const CDocFileState before = doc->m_file;
    const std::vector<std::string> files = FolderListing(m_dir);
    const std::size_t documents = OpenDocuments().size();
    // Save As: choices changed, then Cancel.
    {
    FileDialogDriver saveDriver([&](QFileDialog* d) {
        Control(d, kZkCodeUtf8)->click();
        Control(d, kZkChangeLineEnd)->click();
        Control(d, kZkLineEndCr)->click();
        d->selectFile(QStringLiteral("other.txt"));
        d->reject();
    });
    EXPECT_EQ(Command(kIdFileSaveAs), 0);
    EXPECT_EQ(saveDriver.shown, 1);
    }
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->m_file.m_charCode, before.m_charCode);
    EXPECT_EQ(doc->m_file.m_lineEnd, before.m_lineEnd);
    EXPECT_EQ(doc->m_file.m_bRewriteLineEnds, before.m_bRewriteLineEnds);
    EXPECT_EQ(doc->m_file.m_bBom, before.m_bBom);
    EXPECT_FALSE(doc->IsModified());
    // An other.txt written in spite of Cancel would appear as an extra name here; the next check
    // covers the original file being rewritten in place.
    EXPECT_EQ(FolderListing(m_dir), files);
    EXPECT_EQ(ReadFile(path), Iconv("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e abc\r\nsecond\r\n"));
    // Open: a file and the read-only box chosen, then Cancel.
    FileDialogDriver openDriver([&](QFileDialog* d) {
        Control(d, g_readOnlyBoxRow.id)->click();
        d->selectFile(QStringLiteral("kept.txt"));
        d->reject();
    });
    EXPECT_EQ(theApp.OpenFilesByDialog(), nullptr);
    EXPECT_EQ(OpenDocuments().size(), documents);
    EXPECT_FALSE(theApp.m_state & kAppStateOpenReadOnly);
    EXPECT_EQ(theApp.m_bFileDialogUp, 0);
}

// ---- The document information dialog -----------------------------------------------------------------

TEST_F(DialogsTest, DocumentInformationShowsTheFactsAndItsBoxesFollowTheChoices) {
    // 日本語 abc / second: 3 lines (the last one empty), 7 + 6 characters, 12 + 8 bytes with the line ends.
    CZukaDoc* doc = Open(MakeFile("info.txt", kUtf8Text));
    ASSERT_NE(doc, nullptr);
    CDocumentInfoDlg dlg;
    // The data takes three steps: FillDocumentInfo copies the document's facts into the dialog's
    // members, DoModal lets the controls change them, and ApplyDocumentInfo further down carries
    // them back.
    FillDocumentInfo(dlg, *doc);
    EXPECT_EQ(dlg.m_fileName, "info.txt");
    EXPECT_EQ(dlg.m_fullPath, m_dir + "/info.txt");
    EXPECT_EQ(dlg.m_lineCount, 3);
    // Line ends are not counted as characters but do count as bytes. In Shift-JIS each of the
    // three kanji takes two bytes, so the first line is 6 + 1 + 3 + 2 = 12 bytes, and the second 6
    // + 2 = 8.
    EXPECT_EQ(dlg.m_charCount, 13);
    EXPECT_EQ(dlg.m_byteCount, 20);
    // The time depends on when the file was written, so the check is on the length of the layout,
    // 19 characters.
    EXPECT_EQ(dlg.m_modifiedTime.size(), std::strlen("2024/01/02 03:04:05"));
    bool lineEndsDisabled = false, crlfShown = false, bomOffForSjis = false, bomOnForUtf8 = false,
         bomOffForEuc = false, bomKept = false, protectEnabled = false;
    // The step is queued before DoModal because the controls can be reached only while the dialog
    // runs. It records what it sees in locals, checked after the loop has ended, and its last
    // click on OK is what ends the loop.
    WhileRunning([&] {
        lineEndsDisabled = !dlg.GetDlgItem(kDocInfoLineEndLf)->IsWindowEnabled();
        crlfShown = dlg.IsDlgButtonChecked(kDocInfoLineEndCrLf) == BST_CHECKED;
        bomOffForSjis = !dlg.GetDlgItem(kDocInfoBom)->IsWindowEnabled();
        protectEnabled = dlg.GetDlgItem(kDocInfoWriteProtect)->IsWindowEnabled();
        Click(dlg, kDocInfoCodeUtf8);
        bomOnForUtf8 = dlg.GetDlgItem(kDocInfoBom)->IsWindowEnabled();
        // The order matters: the byte order mark box can be ticked only while UTF-8 is chosen.
        // Going on to EUC then shows that the box is disabled but keeps its tick.
        Click(dlg, kDocInfoBom);
        Click(dlg, kDocInfoCodeEuc);
        bomOffForEuc = !dlg.GetDlgItem(kDocInfoBom)->IsWindowEnabled();
        bomKept = dlg.IsDlgButtonChecked(kDocInfoBom) == BST_CHECKED;
        Click(dlg, kDocInfoChangeLineEnd);
        Click(dlg, kDocInfoLineEndLf);
        Click(dlg, kDocInfoWriteProtect);
        Click(dlg, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(lineEndsDisabled);
    EXPECT_TRUE(crlfShown);
    EXPECT_TRUE(bomOffForSjis);
    EXPECT_TRUE(protectEnabled);
    EXPECT_TRUE(bomOnForUtf8);
    EXPECT_TRUE(bomOffForEuc);
    EXPECT_TRUE(bomKept);
    ApplyDocumentInfo(dlg, *doc, nullptr);
    EXPECT_EQ(doc->m_file.m_charCode, kCharCodeEuc);
    EXPECT_EQ(doc->m_file.m_lineEnd, kNewlineLf);
    EXPECT_EQ(doc->m_file.m_bRewriteLineEnds, 1);
    // Equality, not a bit test: the box must set the not-writable bit without also setting the
    // read-only request, which belongs to the open dialog.
    EXPECT_EQ(doc->m_file.m_protect, kProtectNotWritable);
    EXPECT_TRUE(doc->IsModified());
    // The changes were never saved, so the flag is cleared to leave no modified document behind
    // for the rest of the suite.
    doc->SetModifiedFlag(FALSE);
}

// Covers two cases in which OK without any change must leave the document as it was: one opened
// read-only, whose protection box is locked, and a new one, whose UTF-8 and LF must survive the
// trip through the dialog.
TEST_F(DialogsTest, DocumentInformationCannotLiftAReadOnlyOpenAndANewDocumentStaysUtf8WithLf) {
    // A file without write permission, so that the view's refresh of the attribute keeps the bit.
    const std::string path = MakeFile("locked.txt", "a\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    CZukaDoc* locked = Open(path);
    ASSERT_NE(locked, nullptr);
    // As a read-only open leaves it (the open dialog's test shows the open itself).
    locked->m_file.m_protect |= kProtectReadOnlyRequest | kProtectNotWritable;
    CDocumentInfoDlg dlg;
    FillDocumentInfo(dlg, *locked);
    bool protectDisabled = false;
    WhileRunning([&] {
        protectDisabled = !dlg.GetDlgItem(kDocInfoWriteProtect)->IsWindowEnabled();
        Click(dlg, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(protectDisabled);
    EXPECT_TRUE(dlg.m_bWriteProtected);
    ApplyDocumentInfo(dlg, *locked, nullptr);
    EXPECT_TRUE(locked->m_file.m_protect & kProtectReadOnlyRequest);
    EXPECT_FALSE(locked->IsModified());

    CZukaDoc* fresh = theApp.CreateNewDocument();
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(fresh->m_file.m_lineEnd, kNewlineLf);
    CDocumentInfoDlg info;
    FillDocumentInfo(info, *fresh);
    EXPECT_EQ(info.m_lineEnd, kNewlineLf);
    // The dialog holds the position of the code in its list of choices, not the code itself, so
    // the expected value goes through the table. The check on the document after ApplyDocumentInfo
    // shows the way back.
    EXPECT_EQ(info.m_charCode, g_choiceOfCharCode[kCharCodeUtf8]);
    WhileRunning([&] { Click(info, IDOK); });
    ASSERT_EQ(info.DoModal(), IDOK);
    ApplyDocumentInfo(info, *fresh, nullptr);
    EXPECT_EQ(fresh->m_file.m_charCode, kCharCodeUtf8);
    EXPECT_EQ(fresh->m_file.m_lineEnd, kNewlineLf);
    EXPECT_FALSE(fresh->IsModified());
}

// ---- Reopening, customising, the repeat count ---------------------------------------------------------

TEST_F(DialogsTest, ReopenOpensTheListedDocumentsAndSkipsAnEmptyEntry) {
    const std::string a = MakeFile("r1.txt", "1\n"), b = MakeFile("r3.txt", "3\n");
    // The entries are numbered from 1 up to the count. The empty one lies in the middle, so the
    // test would also notice a loop that ended at it and never reached file3.
    WriteProfileInt("openedDocumnts", "count", 3);
    WriteProfileString("openedDocumnts", "file1", a.c_str());
    WriteProfileString("openedDocumnts", "file2", "");
    WriteProfileString("openedDocumnts", "file3", b.c_str());
    // Untouched documents of earlier tests stay (opening would close them with this option on).
    const BOOL closeUnused = theApp.IsOption(0x40000) != 0;
    theApp.ClearOption(0x40000);
    const std::size_t before = OpenDocuments().size();
    EXPECT_EQ(Command(CZukaApp::kIdReopenDocuments), 0);
    EXPECT_EQ(OpenDocuments().size(), before + 2);
    // Put back before the remaining checks, so the option is restored for later tests whatever
    // those find.
    theApp.SetOptionState(closeUnused, 0x40000);
    EXPECT_NE(DocumentOf(a), nullptr);
    EXPECT_NE(DocumentOf(b), nullptr);
}

// Asks first whether the command is available, then applies a changed key table and menu form
// directly, without the sheet. The result is checked in the live accelerators, in the stored
// settings, on the menu bar and by pressing the new key.
TEST_F(DialogsTest, CustomizeIsEnabledAndItsApplyStepRebuildsKeysAndMenus) {
    struct Probe : CCmdUI {
        // Starts at -1 so that a handler that never calls Enable can be told from one that
        // disables the command.
        int enabled = -1;
        void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    } probe;
    probe.m_nID = CZukaApp::kIdCustomize;
    ASSERT_TRUE(Frame()->OnCmdMsg(CZukaApp::kIdCustomize, CN_UPDATE_COMMAND_UI, &probe, nullptr));
    EXPECT_EQ(probe.enabled, 1);

    // The sheet's OK: F12 opens files, half-width katakana in the menus.
    CKeyAssignTable keys(16);
    // Starts from the keys in force, so F12 is the one key changed and the others are carried
    // over.
    keys.Assign(theApp.GetKeyAssignTable()->Entries(), theApp.GetKeyAssignTable()->Count());
    keys.SetKey(FVIRTKEY | FNOINVERT, VK_F12, CZukaApp::kIdFileOpen);
    CMenuDefSet menus;
    menus.ResetToDefaults(g_defaultMenuRows);
    // The settings save writes the reserved-word sets into their folder; one is chosen already.
    theApp.m_pOptions->rwxDirectory = m_dir;
    FocusView();
    theApp.ApplyCustomize(keys, menus, TRUE);
    EXPECT_TRUE(theApp.IsOption(0x1));
    // With no destination buffer, CopyAcceleratorTable returns the number of entries, which shows
    // that the live table was rebuilt at the full size of the new assignment.
    EXPECT_EQ(CopyAcceleratorTable(theApp.m_hAccel, nullptr, 0), keys.Count());
    EXPECT_EQ(Frame()->GetDefaultAccelerator(), theApp.m_hAccel);
    // A fresh table is filled from the stored settings, so the F12 entry found in it must have
    // been saved and not merely kept in memory.
    CKeyAssignTable stored(16);
    ASSERT_TRUE(stored.LoadFromRegistry(0));
    EXPECT_EQ(stored.GetCommandForKey(FVIRTKEY | FNOINVERT, VK_F12), CZukaApp::kIdFileOpen);
    CMenuDefSet storedMenus;
    EXPECT_TRUE(storedMenus.LoadFromRegistry());
    // The document's menu bar now shows the half-width form.
    QMenuBar* bar = MenuBarWidgetOf(Frame());
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    EXPECT_EQ(bar->actions()[0]->text(), QString::fromUtf8("ﾌｧｲﾙ(&F)"));
    // The new key goes through the new accelerators to the open dialog.
    int opened = 0;
    FileDialogDriver driver([&](QFileDialog* d) {
        ++opened;
        d->reject();
    });
    Press(ActiveView(), Qt::Key_F12);
    // The dialog may come up from a later turn of the event loop, so events are run until the
    // driver has seen it.
    EXPECT_TRUE(PumpUntil([&] { return opened == 1; }));

    // Back to the built-in keys and full-width menus for the other tests.
    CKeyAssignTable builtIn(16);
    // The built-in table ends with an entry whose command is 0, and the loop counts up to it so
    // that the terminator is not assigned as a key.
    int count = 0;
    while (g_defaultAccelTable[count].cmd) ++count;
    builtIn.Assign(g_defaultAccelTable, count);
    // The same menu definitions are passed as before, with just the last argument changed, so the
    // full-width titles come from that switch. This also takes F12 back out of the application
    // shared with the other tests.
    theApp.ApplyCustomize(builtIn, menus, FALSE);
    EXPECT_EQ(MenuBarWidgetOf(Frame())->actions()[0]->text(), QString::fromUtf8("ファイル(&F)"));
}

TEST_F(DialogsTest, RepeatCountSwitchedTwiceEndsClear) {
    // The bit is cleared by hand because an earlier test could have left it set; the first switch
    // must then set it and the second clear it.
    theApp.m_state &= ~kAppStateCountEntry;
    EXPECT_EQ(Command(CZukaApp::kIdToggleRepeatCount), 0);
    EXPECT_TRUE(theApp.m_state & kAppStateCountEntry);
    EXPECT_EQ(Command(CZukaApp::kIdToggleRepeatCount), 0);
    EXPECT_FALSE(theApp.m_state & kAppStateCountEntry);
}

}  // namespace

// ---- Inserting a file, closing, a file another program holds ------------------------------------------

namespace {

// Joins the lines as the document stores them, which is in Shift-JIS and with their line ends, so
// expected texts must be written in the same form.
std::string Text(const CZukaDoc& doc) {
    std::string text;
    for (int i = 0; i < doc.m_lines.GetLineCount(); ++i) text += doc.m_lines.GetLineText(i);
    return text;
}

}  // namespace

TEST_F(DialogsTest, TheInsertDialogInsertsTheChosenFileAndCancelInsertsNothing) {
    CZukaDoc* doc = Open(MakeFile("insert-into.txt", "first\nlast\n"));
    ASSERT_NE(doc, nullptr);
    const std::string piece = MakeFile("piece.txt", "日本語\n");
    // Both rows use the same document, so the cancelled one has to come first; after the insertion
    // its expected text would no longer hold.
    const struct {
        bool choose;
        std::string text;
    } rows[] = {{false, "first\r\nlast\r\n"}, {true, "first\r\n" + Iconv("日本語\r\n") + "last\r\n"}};
    for (const auto& row : rows) {
        BYTE upWhileShown = 0;
        FileDialogDriver driver([&](QFileDialog* d) {
            upWhileShown = theApp.m_bFileDialogUp;
            if (row.choose) {
                d->selectFile(QString::fromStdString(piece));
                static_cast<QDialog*>(d)->accept();
            } else {
                static_cast<QDialog*>(d)->reject();
            }
        });
        const int lines = doc->PromptInsertFile(1, 0, nullptr, false);
        EXPECT_EQ(driver.shown, 1);
        EXPECT_EQ(upWhileShown, 1);
        EXPECT_EQ(theApp.m_bFileDialogUp, 0);
        EXPECT_EQ(lines < 0, !row.choose);
        EXPECT_EQ(Text(*doc), row.text) << row.choose;
    }
    doc->SetModifiedFlag(FALSE);
}

TEST_F(DialogsTest, CloseCommandClosesTheActiveDocument) {
    CZukaDoc* doc = Open(MakeFile("to-close.txt", "x\n"));
    ASSERT_NE(doc, nullptr);
    // The close command names no document and acts on the active one, so this first makes sure
    // that it is the one just opened.
    ASSERT_EQ(ActiveView() ? ActiveView()->GetDocument() : nullptr, doc);
    // Copied while the document still exists, as the pointer must not be used once the command has
    // closed it.
    const std::string path = doc->GetPathName();
    EXPECT_EQ(Command(kIdFileClose), 0);
    EXPECT_EQ(DocumentOf(path), nullptr);
}

TEST_F(DialogsTest, AFileHeldByAnotherProgramOpensReadOnlyAndTheUserIsTold) {
    const std::string path = MakeFile("held.txt", "held\n");
    // Another program's write lock on the file.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so it conflicts with a second open of the
    // file even within this process, which lets the test play the other program. LOCK_NB makes a
    // lock already taken fail at once and not hang the test.
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    // Set up before the opening so that the message box is recorded and answered without a user.
    CScriptedHooks hooks;
    CZukaDoc* doc = Open(path);
    // Closing the descriptor releases the lock. It comes before the assertions, so a failed one
    // cannot leave the file locked for the rest of the run.
    close(fd);
    ASSERT_NE(doc, nullptr);
    const std::vector<CScriptedHooks::MessageBoxCall> boxes = hooks.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // '...'は他のプログラムが使用中です。
    EXPECT_NE(boxes[0].text.find("'" + path + "'" + Iconv("は他のプログラムが使用中です。")), std::string::npos);
    EXPECT_TRUE(doc->m_file.m_protect & kProtectNotWritable);
    // Not held: no message.
    CScriptedHooks quiet;
    // The counterpart case: an ordinary file opens without a message, so the one box above came
    // from the lock and not from opening as such.
    ASSERT_NE(Open(MakeFile("free.txt", "free\n")), nullptr);
    EXPECT_TRUE(quiet.MessageBoxes().empty());
}
