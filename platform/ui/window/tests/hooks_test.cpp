// The message box that the logic asks for through platform/base's hooks: Japanese button texts, the
// default and Escape buttons, and the answer of the button the user pressed.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QFileDialog>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/base/osboundary.h"
#include "platform/base/hooks.h"
#include "platform/ui/window/winapp.h"

namespace {

// Acts on the next message box once it is shown, as a user would.
class BoxDriver : public QObject {
public:
    // Must be set before a box is shown, since calling an empty function throws.
    std::function<void(QMessageBox*)> act;
    // What the box showed, recorded before act runs. The text stays empty when no box appeared,
    // which a test below relies on.
    QString text, title, defaultButton;
    std::vector<QString> buttons;

    // The filter sits on the application because the box is created inside the call under test,
    // which gives the test no pointer to it.
    BoxDriver() { qApp->installEventFilter(this); }
    ~BoxDriver() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override {
        auto* box = qobject_cast<QMessageBox*>(o);
        // Returning false on every path lets the events go on to the box, so watching does not
        // change how it behaves.
        if (!box || e->type() != QEvent::Show) return false;
        text = box->text();
        title = box->windowTitle();
        for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text());
        if (box->defaultButton()) defaultButton = box->defaultButton()->text();
        // Queued, so that act runs from the box's event loop and not in the middle of its show
        // event, where closing it would come too early. With the box as context, the call is
        // dropped if the box is deleted first.
        QMetaObject::invokeMethod(box, [this, box] { act(box); }, Qt::QueuedConnection);
        return false;
    }
};

void click(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == text) {
            b->click();
            // Stops at once, since the click may already have closed the box.
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
    // Closes the box even though the test has failed; otherwise the modal call would wait for
    // ever.
    box->reject();
}

// One message box: its type flags, the button texts expected in any order, the default button,
// what the user does and the id that must come back.
struct BoxRow {
    UINT type;
    std::vector<const char16_t*> buttons;
    const char16_t* defaultButton;
    const char16_t* pressed;  // null: Escape
    int answer;
};

// Covers each button set with its default button, and Escape both where there is a cancel button
// and where OK is the only one: there it answers IDOK.
TEST(MessageBoxHook, JapaneseButtonsAnswerWithTheirIds) {
    const BoxRow rows[] = {
        {MB_OK, {u"OK"}, u"OK", u"OK", IDOK},
        {MB_OK, {u"OK"}, u"OK", nullptr, IDOK},
        {MB_OKCANCEL, {u"OK", u"キャンセル"}, u"OK", nullptr, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, {u"はい(&Y)", u"いいえ(&N)", u"キャンセル"}, u"いいえ(&N)",
         u"いいえ(&N)", IDNO},
        {MB_YESNO | MB_ICONQUESTION, {u"はい(&Y)", u"いいえ(&N)"}, u"はい(&Y)", u"はい(&Y)", IDYES},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {u"中止(&A)", u"再試行(&R)", u"無視(&I)"}, u"無視(&I)",
         u"再試行(&R)", IDRETRY},
        {MB_RETRYCANCEL, {u"再試行(&R)", u"キャンセル"}, u"再試行(&R)", u"キャンセル", IDCANCEL},
    };
    for (const BoxRow& row : rows) {
        // A new driver for each row, because the button texts are appended and would pile up from
        // box to box.
        BoxDriver driver;
        driver.act = [&](QMessageBox* box) {
            if (row.pressed) {
                click(box, QString::fromUtf16(row.pressed));
            } else {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // Sent straight to the box, so the result does not depend on which widget has the
                // keyboard focus.
                QCoreApplication::sendEvent(box, &esc);
            }
        };
        // Blocks until the driver has answered. The text goes in as Shift-JIS bytes and is
        // compared below as Unicode, so the conversion is tested as well.
        int answer = MessageBox(nullptr, "\x82\xa0\x82\xa2" /* あい */, "zuka", row.type);
        EXPECT_EQ(answer, row.answer) << std::hex << row.type;
        EXPECT_EQ(driver.text, QStringLiteral("あい"));
        EXPECT_EQ(driver.title, QStringLiteral("zuka"));
        std::vector<QString> want;
        for (const char16_t* b : row.buttons) want.push_back(QString::fromUtf16(b));
        // Both lists are sorted, so the order of the buttons is not part of the test.
        std::sort(want.begin(), want.end());
        std::sort(driver.buttons.begin(), driver.buttons.end());
        EXPECT_EQ(driver.buttons, want) << std::hex << row.type;
        EXPECT_EQ(driver.defaultButton, QString::fromUtf16(row.defaultButton)) << std::hex << row.type;
    }
}

}  // namespace

namespace {

// Acts on the next dialog of a kind once it is shown.
template <class Dialog>
class DialogDriver : public QObject {
public:
    std::function<void(Dialog*)> act;
    DialogDriver() { qApp->installEventFilter(this); }
    ~DialogDriver() override { qApp->removeEventFilter(this); }
    // Matches by type, so a driver for file dialogs leaves a message box shown on top of one to a
    // BoxDriver.
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* dialog = qobject_cast<Dialog*>(o);
        if (dialog && e->type() == QEvent::Show)
            QMetaObject::invokeMethod(dialog, [this, dialog] { act(dialog); }, Qt::QueuedConnection);
        return false;
    }
};

// Gives each test a temporary folder of its own and removes it with its contents afterwards.
class FilePromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the X characters.
        char pattern[] = "/tmp/zuka-ui-prompt-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string touch(const std::string& name) {
        std::string path = folder + "/" + name;
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // disk before its path is returned.
        std::ofstream(path).put('x');
        return path;
    }
    std::string folder;
};

TEST_F(FilePromptTest, OpenPromptTakesTheFiltersAndGivesTheChosenFile) {
    const std::string path = touch("a.txt");
    DialogDriver<QFileDialog> driver;
    QStringList filters;
    QString selectedFilter;
    driver.act = [&](QFileDialog* dialog) {
        // Read while the dialog is open; it is out of the test's reach once the prompt returns.
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        dialog->selectFile(QString::fromStdString(path));
        // QFileDialog's own accept is protected, so the call goes through the public one of
        // QDialog; being virtual, it still runs the file dialog's version.
        static_cast<QDialog*>(dialog)->accept();  // the file dialog checks the choice as its button does
    };
    FileNamePrompt prompt;
    prompt.initialFolder = folder;
    // Pairs of label and patterns, ended by a double bar. "Sources" names no patterns in its
    // label, so they are added in Qt's form: "*.c;*.h" becomes "(*.c *.h)".
    prompt.filter = "Text (*.txt)|*.txt|Sources|*.c;*.h|All (*.*)|*.*||";
    // Counts from 1, so 3 is the entry at index 2 of Qt's list.
    prompt.filterIndex = 3;
    ASSERT_TRUE(PromptForFileName(nullptr, prompt));
    // "*.*" is every file, Makefile and README too.
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Text (*.txt)"), QStringLiteral("Sources (*.c *.h)"),
                                    QStringLiteral("All (*)")}));
    EXPECT_EQ(selectedFilter, filters.value(2));
    EXPECT_EQ(prompt.fileName, path);
    EXPECT_EQ(prompt.chosen, std::vector<std::string>{path});
    EXPECT_EQ(prompt.filterIndex, 3);
}

TEST_F(FilePromptTest, CancelChoosesNothingAndANameShiftJisCannotHoldIsItself) {
    {
        // The block ends this driver's life before the second prompt; still installed, it would
        // reject that dialog too.
        DialogDriver<QFileDialog> driver;
        driver.act = [](QFileDialog* dialog) { dialog->reject(); };
        FileNamePrompt prompt;
        prompt.initialFolder = folder;
        EXPECT_FALSE(PromptForFileName(nullptr, prompt));
        EXPECT_TRUE(prompt.chosen.empty());
    }
    // A name that Shift-JIS cannot hold is chosen as itself, in the escaped form of names.
    const std::string path = touch("\xc3\xa9.txt");  // é
    DialogDriver<QFileDialog> files;
    files.act = [&](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();  // the file dialog checks the choice as its button does
    };
    // Here only for a message box that should not come: it would be answered, so the test could
    // not hang, and its recorded text would fail the last check.
    BoxDriver box;
    box.act = [](QMessageBox* b) { click(b, QStringLiteral("OK")); };
    FileNamePrompt prompt;
    prompt.initialFolder = folder;
    ASSERT_TRUE(PromptForFileName(nullptr, prompt));
    ASSERT_EQ(prompt.chosen.size(), 1u);
    std::string os;
    // The chosen name is in the escaped form, so it is turned back into the system's bytes before
    // it is compared with the path.
    ASSERT_TRUE(SjisToOs(prompt.chosen[0], os));
    EXPECT_EQ(os, path);
    EXPECT_TRUE(box.text.isEmpty());
}

TEST_F(FilePromptTest, FolderPromptGivesTheChosenFolder) {
    DialogDriver<QFileDialog> driver;
    driver.act = [&](QFileDialog* dialog) {
        dialog->selectFile(QString::fromStdString(folder));
        static_cast<QDialog*>(dialog)->accept();  // the file dialog checks the choice as its button does
    };
    FolderPrompt prompt;
    // Starts in the parent, so that a prompt which merely handed back its initial folder would
    // fail.
    prompt.initialFolder = "/tmp";
    ASSERT_TRUE(PromptForFolder(nullptr, prompt));
    EXPECT_EQ(prompt.chosen, folder);
}

}  // namespace

namespace {

// A negative height asks for the height of the characters, a positive one for that of the whole
// cell.
LOGFONT logFont(const char* face, LONG height) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    // Copies one byte less than the field holds; the last stays zero from the initialisation and
    // ends the name.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

TEST(FontMetricsHook, WindowsFacesMapToInstalledFontsWithMeasuredPitch) {
    struct Row {
        const char* face;
        bool fixed;
    };
    const Row rows[] = {
        {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */, true},
        {"MS Gothic", true},
        {"Noto Sans Mono CJK JP", true},
        {"\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ Ｐゴシック */, false},
        {"DejaVu Sans", false},
    };
    for (const Row& row : rows) {
        TEXTMETRIC tm{};
        ASSERT_TRUE(GetFontMetrics(logFont(row.face, -16), tm)) << row.face;
        // The cell height includes the leading above the characters, so a request for 16 pixels
        // must measure at least 16.
        EXPECT_GE(tm.tmHeight, 16) << row.face;
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent) << row.face;
        // The flag means the opposite of its name in Windows: the bit is set for a font of
        // variable pitch and clear for a fixed one.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, row.fixed) << row.face;
        EXPECT_GT(tm.tmAveCharWidth, 0) << row.face;
    }
    // A face name that fills its field without a terminating zero is read within the field.
    LOGFONT full = logFont("", -12);
    // Overwrites the terminating zero as well, so only the size of the field bounds the name.
    std::memset(full.lfFaceName, 'A', LF_FACESIZE);
    TEXTMETRIC tm{};
    EXPECT_TRUE(GetFontMetrics(full, tm));
}

}  // namespace
