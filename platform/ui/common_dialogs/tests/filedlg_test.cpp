// The common dialogs driven while their loops run: the file dialog with extra controls and multiple
// selection, the colour dialog, the folder browser, and the installed fixed-pitch fonts.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>

#include <gtest/gtest.h>

#include "platform/base/osboundary.h"
#include "platform/ui/common_dialogs/colordlg.h"
#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/window/ui_internal.h"
#include "platform/ui/window/winapp.h"

namespace {

// Acts on the next dialog of a kind once it is shown, as a user would.
template <class Dialog>
class DialogDriver : public QObject {
public:
    // Must be set before a dialog of this kind shows: calling an empty std::function throws. The
    // tests' lambdas capture locals by reference, so those locals have to outlive the dialog's
    // run.
    std::function<void(Dialog*)> act;
    // Counts Show events, so a dialog that is hidden and shown again counts twice. Tests also read
    // it to prove that no message box appeared.
    int shown = 0;
    // The filter sits on the application because the dialogs are created inside DoModal, where a
    // test has no pointer to them beforehand.
    DialogDriver() { qApp->installEventFilter(this); }
    ~DialogDriver() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* dialog = qobject_cast<Dialog*>(o);
        if (dialog && e->type() == QEvent::Show) {
            ++shown;
            // Queued, so the action runs from an event loop after the show has been handled, not
            // in the middle of it. With the dialog as context object, the call is dropped if the
            // dialog is destroyed first.
            QMetaObject::invokeMethod(dialog, [this, dialog] { act(dialog); }, Qt::QueuedConnection);
        }
        // The event is only watched; returning true would keep it from the dialog.
        return false;
    }
};

// The comparison is exact and includes the mnemonic's ampersand, so a button labelled "&EUC" is
// not found as "EUC". The first match wins; a miss is recorded as a test failure.
QAbstractButton* buttonNamed(QWidget* dialog, const QString& text) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place with the name it
        // made.
        char pattern[] = "/tmp/zuka-ui-filedlg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form reports a failed removal through `ec` instead of throwing out of
        // TearDown.
        std::filesystem::remove_all(folder, ec);
    }
    // `name` goes to the file system byte for byte, so it may be UTF-8 or any other bytes. The
    // temporary stream closes at the end of its statement, so the file is complete when the path
    // is returned.
    std::string touch(const std::string& name) {
        std::string path = folder + "/" + name;
        std::ofstream(path).put('x');
        return path;
    }
    std::string folder;
};

// The save dialog with the character-code and line-end choices: the line-end buttons follow the
// check box, and the choices are read when the dialog closes.
class CodeChoiceDialog : public CFileDialog {
public:
    using CFileDialog::CFileDialog;
    // Indexes into kCodes and kLineEnds, not control ids. They are the starting choice before
    // DoModal and are overwritten by OnDestroy with the final one.
    int code = 0, lineEnd = 0;
    bool changeLineEnd = false;
    static constexpr int kCodes[] = {1243, 1244, 1245, 1250, 1251};
    // In the order of the radio buttons, not of the ids: index 2 is 1249 (\r\r\n) and index 3 is
    // 1248 (\r). Sorting this list would change what a `lineEnd` value means.
    static constexpr int kLineEnds[] = {1246, 1247, 1249, 1248};

protected:
    BOOL OnInitDialog() override {
        CheckDlgButton(kCodes[code], 1);
        // An index of 4 or more falls back to the first entry: 7 becomes 0, which checks 1246
        // (\r\n).
        CheckDlgButton(kLineEnds[lineEnd < 4 ? lineEnd : 0], 1);
        enableLineEnds();
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        // The low word is the control's id. Clicks of the radio buttons arrive here too and are
        // answered FALSE, as nothing depends on them until the dialog closes.
        if (LOWORD(wParam) != 1277) return FALSE;
        changeLineEnd = IsDlgButtonChecked(1277) == 1;
        enableLineEnds();
        return TRUE;
    }
    // Runs after Cancel as well as OK, so the fields change even when no file was chosen. Both
    // indexes are reset first, which leaves 0 for a group in which no button is checked.
    void OnDestroy() override {
        code = lineEnd = 0;
        for (int i = 0; i < 5; ++i)
            if (IsDlgButtonChecked(kCodes[i])) code = i;
        for (int i = 0; i < 4; ++i)
            if (IsDlgButtonChecked(kLineEnds[i])) lineEnd = i;
        changeLineEnd = IsDlgButtonChecked(1277) == 1;
    }

private:
    // Called both at the start and after each click of 1277, so the four buttons stay in step with
    // `changeLineEnd`.
    void enableLineEnds() {
        for (int id : kLineEnds) EnableDlgItem(id, changeLineEnd);
    }
};

std::vector<FileDlgControl> codeChoiceControls() {
    // The second Group entry starts a new radio group; without it, choosing a line end would
    // uncheck the character code. The two labels share id 0 because nothing addresses them. The
    // doubled backslashes make the buttons show the escape as text, so "\\n" is a backslash and an
    // n.
    return {
        {0, FileDlgCtl::Group, "\x95\xb6\x8e\x9a\x83\x52\x81\x5b\x83\x68" /* 文字コード */, {}},
        {1243, FileDlgCtl::Radio, "SJIS(&M)", {}},
        {1244, FileDlgCtl::Radio, "&EUC", {}},
        {1245, FileDlgCtl::Radio, "&JIS", {}},
        {1250, FileDlgCtl::Radio, "&Unicode", {}},
        {1251, FileDlgCtl::Radio, "UTF-&8", {}},
        {0, FileDlgCtl::Group, "\x89\xfc\x8d\x73\x83\x52\x81\x5b\x83\x68(&L)" /* 改行コード(&L) */, {}},
        {1246, FileDlgCtl::Radio, "\\r\\n", {}},
        {1247, FileDlgCtl::Radio, "\\n", {}},
        {1249, FileDlgCtl::Radio, "\\r\\r\\n", {}},
        {1248, FileDlgCtl::Radio, "\\r", {}},
        {1277, FileDlgCtl::Check, "\x89\xfc\x8d\x73\xba\xb0\xc4\xde\x95\xcf\x8d\x58" /* 改行ｺｰﾄﾞ変更 */, {}},
        {1300, FileDlgCtl::Combo, "Tab", {"4", "8"}},
    };
}

TEST_F(FileDialogTest, SaveDialogWithExtraControlsReturnsTheFileAndTheChoices) {
    const std::string path = folder + "/out.txt";
    CodeChoiceDialog dlg(FALSE, "txt", nullptr, OFN_OVERWRITEPROMPT, "Text (*.txt)|*.txt|All (*.*)|*.*||");
    dlg.SetExtraControls(codeChoiceControls());
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    dlg.lineEnd = 7;  // out of range: CR LF is chosen
    bool lineEndsStartedDisabled = false, crlfStartedChecked = false, enabledByTick = false;
    DialogDriver<QFileDialog> driver;
    // The starting states are read before anything is clicked. The check box is then ticked before
    // the "\\n" button is clicked, because click() does nothing on a disabled button.
    driver.act = [&](QFileDialog* d) {
        lineEndsStartedDisabled = !buttonNamed(d, QStringLiteral("\\n"))->isEnabled();
        crlfStartedChecked = buttonNamed(d, QStringLiteral("\\r\\n"))->isChecked();
        // The click reaches OnCommand, which enables the line-end buttons before click() returns;
        // the next line relies on that.
        buttonNamed(d, QStringLiteral("改行ｺｰﾄﾞ変更"))->click();
        enabledByTick = buttonNamed(d, QStringLiteral("\\n"))->isEnabled();
        buttonNamed(d, QStringLiteral("&EUC"))->click();
        buttonNamed(d, QStringLiteral("\\n"))->click();
        // The item text is compared as well as the count, because the dialog's own filter box also
        // has two entries here.
        for (QComboBox* c : d->findChildren<QComboBox*>())
            if (c->count() == 2 && c->itemText(1) == QStringLiteral("8")) c->setCurrentIndex(1);
        d->selectFile(QStringLiteral("out"));  // the default extension completes the name
        // QFileDialog declares accept() protected, so it is called through QDialog, where it is
        // public. The call is virtual and still runs the file dialog's own version.
        static_cast<QDialog*>(d)->accept();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetPathName(), path);
    EXPECT_EQ(dlg.GetFileName(), "out.txt");
    EXPECT_EQ(dlg.GetFileExt(), "txt");
    EXPECT_EQ(dlg.GetFileTitle(), "out");
    EXPECT_TRUE(lineEndsStartedDisabled);
    EXPECT_TRUE(crlfStartedChecked);
    EXPECT_TRUE(enabledByTick);
    // Index 1 in both lists: 1244 for EUC and 1247 for \n.
    EXPECT_EQ(dlg.code, 1);
    EXPECT_EQ(dlg.lineEnd, 1);
    EXPECT_TRUE(dlg.changeLineEnd);
    // Read after DoModal returned, so these come from the kept last state. 1243 was checked at the
    // start and lost its check when EUC, in the same group, was clicked.
    EXPECT_EQ(dlg.IsDlgButtonChecked(1243), 0u);
    EXPECT_EQ(dlg.GetComboCurSel(1300), 1);
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1);
}

TEST_F(FileDialogTest, CancelStillLeavesTheChoicesOfTheControls) {
    CodeChoiceDialog dlg(FALSE, nullptr, "zuka.stg", OFN_OVERWRITEPROMPT, nullptr);
    dlg.SetExtraControls(codeChoiceControls());
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    DialogDriver<QFileDialog> driver;
    driver.act = [&](QFileDialog* d) {
        buttonNamed(d, QStringLiteral("UTF-&8"))->click();
        d->reject();
    };
    // Index 4 is 1251, the UTF-8 button. The proposed name "zuka.stg" is not reported as a path,
    // and the list of chosen paths is empty, so its start position is null.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.code, 4);
    EXPECT_EQ(dlg.GetPathName(), "");
    EXPECT_EQ(dlg.GetStartPosition(), nullptr);
}

// "*.*", as a proposed name or in a filter, is every file: names without a dot too.
TEST_F(FileDialogTest, StarDotStarIsEveryFile) {
    touch("Makefile");
    // A proposed name that is a pattern acts as a filter of its own: it is placed before the two
    // given ones and is the one selected at the start.
    CFileDialog dlg(TRUE, nullptr, "*.*", OFN_FILEMUSTEXIST, "Text|*.txt|All (*.*)|*.*||");
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    QStringList filters;
    QString shown;
    DialogDriver<QFileDialog> driver;
    driver.act = [&](QFileDialog* d) {
        filters = d->nameFilters();
        shown = d->selectedNameFilter();
        d->selectFile(QStringLiteral("Makefile"));
        static_cast<QDialog*>(d)->accept();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The pattern is appended to a filter name that lacks it, giving "Text (*.txt)", while "All
    // (*.*)" already carries its own and only has it turned into "*".
    EXPECT_EQ(filters, (QStringList{QStringLiteral("*"), QStringLiteral("Text (*.txt)"), QStringLiteral("All (*)")}));
    EXPECT_EQ(shown, QStringLiteral("*"));
    // Confirms Qt's own matching: a bare "*" accepts a name without a dot.
    EXPECT_TRUE(QDir::match(QStringList{QStringLiteral("*")}, QStringLiteral("Makefile")));
    EXPECT_EQ(dlg.GetPathName(), folder + "/Makefile");
}

TEST_F(FileDialogTest, MultipleSelectionListsEveryPathInTurn) {
    // The second name is created with UTF-8 bytes, while the chosen path is expected in Shift-JIS
    // further down.
    const std::string a = touch("a.c"), b = touch("\xe3\x81\x82.h");  // あ.h
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST,
                    "Text|*.txt|Sources|*.c;*.h||");
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    // The index counts from 1 and counts name and pattern pairs, so 2 is "Sources", not the
    // pattern "*.txt".
    dlg.m_ofn.nFilterIndex = 2;
    QString shownFilter;
    DialogDriver<QFileDialog> driver;
    driver.act = [&](QFileDialog* d) {
        shownFilter = d->selectedNameFilter();
        // Several names go into the name box as one text, each in quotes and separated by a space.
        d->selectFile(QStringLiteral("\"a.c\" \"あ.h\""));
        static_cast<QDialog*>(d)->accept();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shownFilter, QStringLiteral("Sources (*.c *.h)"));
    std::vector<std::string> paths;
    // GetNextPathName moves `pos` on and sets it to null after the last path, which ends the loop.
    // The paths are then sorted, so the test does not depend on the order of selection.
    for (POSITION pos = dlg.GetStartPosition(); pos;) paths.push_back(dlg.GetNextPathName(pos));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{folder + "/a.c", folder + "/\x82\xa0.h" /* あ.h */}));
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2);
}

TEST_F(FileDialogTest, NameShiftJisCannotHoldIsChosenAsItself) {
    touch("\xc3\xa9.txt");  // é
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr);
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    DialogDriver<QMessageBox> boxes;
    // Dismisses a box should one appear, so that the test fails on the count below instead of
    // waiting for an answer.
    boxes.act = [](QMessageBox* box) { box->accept(); };
    DialogDriver<QFileDialog> driver;
    driver.act = [&](QFileDialog* d) {
        d->selectFile(QString::fromUtf8("\xc3\xa9.txt"));
        static_cast<QDialog*>(d)->accept();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(boxes.shown, 0);
    std::string os;
    // The path is a Shift-JIS string even though Shift-JIS has no é. What counts is the way back:
    // SjisToOs must give the exact bytes of the file's name, and ShownNameUtf8 the readable é.
    ASSERT_TRUE(SjisToOs(dlg.GetPathName(), os));
    EXPECT_EQ(os, folder + "/\xc3\xa9.txt");
    EXPECT_EQ(ShownNameUtf8(dlg.GetFileName()), "\xc3\xa9.txt");
}

// Names that are not UTF-8, which Qt's own listing leaves out: EUC-JP and Shift-JIS bytes, and two
// invalid UTF-8 names that show alike.
class OtherBytesTest : public FileDialogTest {
protected:
    void SetUp() override {
        // First, because touch() needs the folder that the base class creates.
        FileDialogTest::SetUp();
        for (const char* name : kNames) touch(name);
        touch("a.txt");
        touch("x\xff.c");  // left out by the filter
        ASSERT_EQ(mkdir((folder + "/\xc6\xfc").c_str(), 0700), 0);
    }
    // Entries 2 and 3 differ only in the order of their two invalid bytes and have the same shown
    // name, so tests must tell them apart by row or by bytes, not by text.
    static constexpr const char* kNames[] = {"\xc6\xfc\xcb\xdc.txt" /* 日本 in EUC-JP */,
                                            "\x93\xfa\x96\x7b.txt" /* 日本 in Shift-JIS */, "bad\xfe\xff.txt",
                                            "bad\xff\xfe.txt"};
    // The text a row shows for a file: the name's bytes are carried into Shift-JIS form first,
    // then turned into display text. Different files can give the same result.
    static QString shownOf(const std::string& os) {
        std::string sjis;
        EXPECT_TRUE(OsToSjis(os, sjis));
        return QString::fromStdString(ShownNameUtf8(sjis));
    }
    // "listView" is the object name Qt gives the list inside its own, non-native file dialog.
    static QListView* listOf(QFileDialog* d) { return d->findChild<QListView*>(QStringLiteral("listView")); }
    // The rows of the folder shown whose names are `shown`, in the list's order.
    static QModelIndexList rowsShown(QFileDialog* d, const QString& shown) {
        // Rows are counted under the view's root index, the folder being shown, and not under the
        // model's root. The indexes returned are plain ones, so use them before the model is
        // sorted or reloaded.
        QListView* list = listOf(d);
        QModelIndexList rows;
        for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
            if (const QModelIndex i = list->model()->index(r, 0, list->rootIndex()); i.data().toString() == shown)
                rows << i;
        return rows;
    }
    // Converts chosen paths back to file-system bytes, so that comparisons are about the exact
    // file and not about how its name is shown.
    std::vector<std::string> osPaths(const std::vector<std::string>& sjis) {
        std::vector<std::string> os;
        for (const std::string& path : sjis) {
            std::string bytes;
            EXPECT_TRUE(SjisToOs(path, bytes));
            os.push_back(bytes);
        }
        return os;
    }
};

// Each is listed once under its shown name (the folder too, the filtered name not), all chosen at once
// are their exact files, a sort between keeping them, and a name typed into the name box is that file.
TEST_F(OtherBytesTest, EntriesNotUtf8AreListedAndChosenByTheirBytes) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "Text|*.txt||");
    dlg.m_ofn.lpstrInitialDir = folder.c_str();
    std::vector<int> counts;
    // Each flag starts at the opposite of the expected value, so the test also fails if the driver
    // never runs.
    bool folderListed = false, filteredListed = true;
    DialogDriver<QMessageBox> boxes;
    boxes.act = [](QMessageBox* box) { box->reject(); };
    DialogDriver<QFileDialog> driver;
    driver.act = [&](QFileDialog* d) {
        QItemSelection all;
        // kNames[3] is left out because it shows like kNames[2]: that lookup returns both rows.
        // The counts are therefore 1, 1 and 2, and four rows are selected in all.
        for (const char* name : {kNames[0], kNames[1], kNames[2]}) {
            const QModelIndexList rows = rowsShown(d, shownOf(name));
            counts.push_back(static_cast<int>(rows.size()));
            for (const QModelIndex& row : rows) all.select(row, row);
        }
        // The folder's name does not match "*.txt", yet it is expected, since the filter applies
        // to files and not to folders.
        folderListed = rowsShown(d, shownOf("\xc6\xfc")).size() == 1;
        filteredListed = !rowsShown(d, shownOf("x\xff.c")).isEmpty();
        // ClearAndSelect drops whatever the dialog had selected, so "a.txt" is not among the
        // results.
        listOf(d)->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A sort of Qt's own rows keeps these selected.
        listOf(d)->model()->sort(0, Qt::DescendingOrder);
        static_cast<QDialog*>(d)->accept();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(boxes.shown, 0);
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2}));
    EXPECT_TRUE(folderListed);
    EXPECT_FALSE(filteredListed);
    std::vector<std::string> chosen;
    for (POSITION pos = dlg.GetStartPosition(); pos;) chosen.push_back(dlg.GetNextPathName(pos));
    std::vector<std::string> expected;
    // Built from the raw names, and both lists are sorted, because the descending sort may change
    // the order in which the paths come back.
    for (const char* name : kNames) expected.push_back(folder + "/" + name);
    std::vector<std::string> got = osPaths(chosen);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);

    CFileDialog typed(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr);
    typed.m_ofn.lpstrInitialDir = folder.c_str();
    // The same driver stays installed and only its action is replaced. It is read when the queued
    // call runs, so it must be changed before the next DoModal.
    driver.act = [&](QFileDialog* d) {
        d->selectFile(shownOf(kNames[0]));
        static_cast<QDialog*>(d)->accept();
    };
    ASSERT_EQ(typed.DoModal(), IDOK);
    EXPECT_EQ(osPaths({typed.GetPathName()}), (std::vector<std::string>{folder + "/" + kNames[0]}));

    // Made current in the view shown, the row makes the Open button take it; a double click chooses it.
    CFileDialog clicked(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr);
    clicked.m_ofn.lpstrInitialDir = folder.c_str();
    bool openEnabled = false;
    driver.act = [&](QFileDialog* d) {
        QAbstractItemView* view = nullptr;
        // The dialog holds both a list and a detail view, and only the one for the current view
        // mode is visible. Mouse events have to go to that one.
        for (QAbstractItemView* v : d->findChildren<QAbstractItemView*>())
            if (v->isVisible() && (v->objectName() == "listView" || v->objectName() == "treeView")) view = v;
        ASSERT_NE(view, nullptr);
        const QModelIndexList rows = rowsShown(d, shownOf(kNames[1]));
        ASSERT_EQ(rows.size(), 1);
        // The index was found through the list view but is used in whichever view is visible,
        // which works only because the two share one model.
        view->setCurrentIndex(rows[0]);
        for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
            if (b->text() == QFileDialog::tr("&Open")) openEnabled = b->isEnabled();
        // visualRect is in viewport coordinates, as the mouse event needs, and item views take
        // their mouse events through the viewport. No accept() follows: the double click itself
        // has to close the dialog.
        const QPoint at = view->visualRect(rows[0]).center();
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &twice);
    };
    ASSERT_EQ(clicked.DoModal(), IDOK);
    EXPECT_TRUE(openEnabled);
    EXPECT_EQ(osPaths({clicked.GetPathName()}), (std::vector<std::string>{folder + "/" + kNames[1]}));
}

// Two names that show alike: the row selected is the file chosen, each in turn; saving over one asks
// first, and "No" keeps the dialog open.
TEST_F(OtherBytesTest, RowsThatShowAlikeAreEachTheirOwnFile) {
    std::vector<std::string> got;
    for (int which = 0; which < 2; ++which) {
        CFileDialog dlg(FALSE, nullptr, nullptr, OFN_OVERWRITEPROMPT, nullptr);
        dlg.m_ofn.lpstrInitialDir = folder.c_str();
        DialogDriver<QMessageBox> boxes;
        // Captured by reference, so the driver can switch the answer between its two tries at
        // accepting.
        QMessageBox::StandardButton answer = QMessageBox::No;
        boxes.act = [&](QMessageBox* box) { box->button(answer)->click(); };
        DialogDriver<QFileDialog> driver;
        driver.act = [&](QFileDialog* d) {
            const QModelIndexList rows = rowsShown(d, shownOf(kNames[2]));
            ASSERT_EQ(rows.size(), 2);
            listOf(d)->selectionModel()->select(rows[which], QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The overwrite question runs its own loop inside accept(), so it has been answered
            // when accept() returns. The "No" must leave the dialog visible; the second accept()
            // asks again and gets "Yes", which makes the two boxes counted below.
            static_cast<QDialog*>(d)->accept();
            EXPECT_TRUE(d->isVisible());
            answer = QMessageBox::Yes;
            static_cast<QDialog*>(d)->accept();
        };
        ASSERT_EQ(dlg.DoModal(), IDOK);
        EXPECT_EQ(boxes.shown, 2);
        got.push_back(osPaths({dlg.GetPathName()}).front());
    }
    // Which of the two equal-looking rows comes first is not fixed. Sorting checks only that the
    // two passes chose two different files.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{folder + "/" + kNames[2], folder + "/" + kNames[3]}));

    // Save As proposes the document's own name, which is that file again.
    std::string proposed;
    // A full path, so the dialog takes its folder from the proposed name; no initial folder is set
    // here.
    ASSERT_TRUE(OsToSjis(folder + "/" + kNames[0], proposed));
    CFileDialog dlg(FALSE, nullptr, proposed.c_str(), OFN_OVERWRITEPROMPT, nullptr);
    DialogDriver<QMessageBox> boxes;
    boxes.act = [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); };
    QString shown;
    DialogDriver<QFileDialog> driver;
    driver.act = [&](QFileDialog* d) {
        // "fileNameEdit" is the object name of the name box in Qt's file dialog. It shows the
        // readable form, while accepting it unchanged must return the original bytes.
        shown = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        static_cast<QDialog*>(d)->accept();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown, shownOf(kNames[0]));
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_EQ(dlg.GetPathName(), proposed);
}

// A folder that is not UTF-8 is chosen by its bytes in the folder browser; the file dialog cannot
// enter it and says so, staying open, and asked to open inside it opens above it.
TEST_F(OtherBytesTest, FolderNotUtf8IsChosenButNotEntered) {
    DialogDriver<QMessageBox> boxes;
    boxes.act = [](QMessageBox* box) { box->accept(); };
    DialogDriver<QFileDialog> driver;
    // One driver serves both halves of the test, because the folder browser is a QFileDialog too.
    driver.act = [&](QFileDialog* d) {
        const QModelIndexList rows = rowsShown(d, shownOf("\xc6\xfc"));
        ASSERT_EQ(rows.size(), 1);
        listOf(d)->selectionModel()->select(rows[0], QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        static_cast<QDialog*>(d)->accept();
    };
    ITEMIDLIST root{folder};
    BROWSEINFO bi;
    bi.pidlRoot = &root;
    LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
    ASSERT_NE(pidl, nullptr);
    EXPECT_EQ(osPaths({pidl->path}), (std::vector<std::string>{folder + "/\xc6\xfc"}));
    // Released only after the path was read from it, since the caller owns the returned record.
    CoTaskMemFree(pidl);
    EXPECT_EQ(boxes.shown, 0);

    // Asked to open inside it, the dialog opens in the folder above, where it is listed.
    std::string inside;
    ASSERT_TRUE(OsToSjis(folder + "/\xc6\xfc", inside));
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, nullptr);
    dlg.m_ofn.lpstrInitialDir = inside.c_str();
    bool stayed = false;
    QString opened;
    driver.act = [&](QFileDialog* d) {
        opened = d->directory().absolutePath();
        d->selectFile(shownOf("\xc6\xfc"));
        static_cast<QDialog*>(d)->accept();
        stayed = d->isVisible();
        // Accepting left the dialog open, so it must be cancelled for DoModal to return.
        d->reject();
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(opened.toStdString(), folder);
    EXPECT_TRUE(stayed);
    // The count runs from the start of the test: none from the browser, none from opening in the
    // folder above, and one from trying to enter the folder.
    EXPECT_EQ(boxes.shown, 1);
}

TEST(ColorDialog, GivesTheChosenColourAndKeepsTheCustomColours) {
    COLORREF custom[16] = {};
    custom[3] = RGB(1, 2, 3);
    CColorDialog dlg(RGB(0x10, 0x20, 0x30), CC_FULLOPEN);
    // The array serves in both directions: slot 3 must reach the dialog before it shows, and slot
    // 5, set while it runs, must be written back into the array.
    dlg.m_cc.lpCustColors = custom;
    QColor startedOn, custom3;
    DialogDriver<QColorDialog> driver;
    driver.act = [&](QColorDialog* d) {
        startedOn = d->currentColor();
        custom3 = QColorDialog::customColor(3);
        QColorDialog::setCustomColor(5, QColor(9, 8, 7));
        d->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
        d->accept();
    };
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(startedOn, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(custom3, QColor(1, 2, 3));
    EXPECT_EQ(dlg.GetColor(), RGB(0xAA, 0xBB, 0xCC));
    EXPECT_EQ(custom[5], RGB(9, 8, 7));

    driver.act = [](QColorDialog* d) {
        d->setCurrentColor(Qt::red);
        d->reject();
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // The red picked before the cancel is discarded; the colour from the earlier OK stays.
    EXPECT_EQ(dlg.GetColor(), RGB(0xAA, 0xBB, 0xCC));
}

TEST_F(FileDialogTest, FolderBrowserGivesThePathThatFits) {
    DialogDriver<QFileDialog> driver;
    driver.act = [&](QFileDialog* d) {
        d->selectFile(QString::fromStdString(folder));
        static_cast<QDialog*>(d)->accept();
    };
    char name[MAX_PATH];
    BROWSEINFO bi;
    bi.pszDisplayName = name;
    bi.lpszTitle = "\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a" /* ディレクトリ */;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
    ASSERT_NE(pidl, nullptr);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDList(pidl, path));
    EXPECT_EQ(std::string(path), folder);
    // The display name is only the last component: for "/tmp/abc" it would be "abc".
    EXPECT_EQ(std::string(name), folder.substr(folder.rfind('/') + 1));
    CoTaskMemFree(pidl);

    // A path that does not fit the buffer is not written at all.
    ITEMIDLIST tooLong{std::string(MAX_PATH, 'a')};
    path[0] = 'x';
    EXPECT_FALSE(SHGetPathFromIDList(&tooLong, path));
    EXPECT_EQ(path[0], 'x');

    driver.act = [](QFileDialog* d) { d->reject(); };
    EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
}

struct FaceSeen {
    std::string face;
    BYTE charSet;
    bool fixed;
};

// `lParam` carries the address of the caller's vector. The values are copied into it so that they
// stay usable after the callback returns.
int collect(const LOGFONT* lf, const TEXTMETRIC* tm, DWORD, LPARAM lParam) {
    auto* out = reinterpret_cast<std::vector<FaceSeen>*>(lParam);
    // The flag's meaning is the reverse of its name: in tmPitchAndFamily a set TMPF_FIXED_PITCH
    // bit means variable pitch, so a face is fixed when the bit is clear.
    out->push_back({lf->lfFaceName, lf->lfCharSet, (tm->tmPitchAndFamily & TMPF_FIXED_PITCH) == 0});
    // The low two bits of lfPitchAndFamily hold the pitch and must agree with the metrics.
    EXPECT_EQ((lf->lfPitchAndFamily & 0x3) == FIXED_PITCH, out->back().fixed);
    return 1;
}

TEST(InstalledFonts, JapaneseFacesComeWithTheirMeasuredPitch) {
    // Zeroed, so lfFaceName is empty and faces are selected by character set alone.
    LOGFONT want{};
    want.lfCharSet = SHIFTJIS_CHARSET;
    std::vector<FaceSeen> seen;
    EnumFontFamiliesEx(nullptr, &want, collect, reinterpret_cast<LPARAM>(&seen));
    auto find = [&](const char* face) -> const FaceSeen* {
        for (const FaceSeen& s : seen)
            if (s.face == face) return &s;
        return nullptr;
    };
    const FaceSeen* mono = find("Noto Sans Mono CJK JP");
    const FaceSeen* sans = find("Noto Sans CJK JP");
    // Stops here if either face is not installed, because both pointers are followed below.
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(sans, nullptr);
    EXPECT_TRUE(mono->fixed);
    EXPECT_FALSE(sans->fixed);
    for (const FaceSeen& s : seen) EXPECT_EQ(s.charSet, SHIFTJIS_CHARSET) << s.face;

    // One face asked for by name; a callback's 0 stops the enumeration.
    std::strcpy(want.lfFaceName, "Noto Sans Mono CJK JP");
    int calls = 0;
    // A lambda without captures converts to the plain function pointer that FONTENUMPROC requires,
    // so the counter has to travel through the LPARAM.
    auto stop = [](const LOGFONT*, const TEXTMETRIC*, DWORD, LPARAM p) {
        ++*reinterpret_cast<int*>(p);
        return 0;
    };
    EXPECT_EQ(EnumFontFamiliesEx(nullptr, &want, stop, reinterpret_cast<LPARAM>(&calls)), 0);
    EXPECT_EQ(calls, 1);
}

// The pitch read from a face's font file is the one measuring the loaded face gives, for every
// installed family the file can tell; the Japanese faces are among those.
TEST(InstalledFonts, PitchFromTheFontFileIsThePitchMeasured) {
    int told = 0;
    for (const QString& family : QFontDatabase::families()) {
        ui_internal::FilePitch pitch;
        // Families whose file gives no answer are skipped, so `told` counts the ones really
        // compared.
        if (!ui_internal::FileFixedPitch(family, 16, pitch)) continue;
        ++told;
        QFont font(family);
        // The same 16 pixels as asked of the file, so that both results describe one size.
        font.setPixelSize(16);
        const QFontMetrics fm(font);
        EXPECT_EQ(pitch.fixed, ui_internal::MeasuredFixedPitch(fm)) << family.toStdString();
        EXPECT_GT(pitch.ascent, 0) << family.toStdString();
    }
    // The loop above would pass over these two silently if their files could not be read, so they
    // are required by name.
    for (const char* family : {"Noto Sans Mono CJK JP", "Noto Sans CJK JP"}) {
        ui_internal::FilePitch pitch;
        EXPECT_TRUE(ui_internal::FileFixedPitch(QString::fromLatin1(family), 16, pitch)) << family;
    }
    EXPECT_GT(told, 2);
    // A family no file holds cannot be told.
    ui_internal::FilePitch none;
    EXPECT_FALSE(ui_internal::FileFixedPitch(QStringLiteral("No Such Family Anywhere"), 16, none));
}

}  // namespace
