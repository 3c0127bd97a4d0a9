// The reserved-word editor and its command, the type manager with its clipboard block and the script
// question, the settings-save and new-set dialogs, the settings-file import, and the font list, in the
// real application (offscreen), driven through control numbers while their loops run.
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMimeData>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ui/clipboard/clipboard.h"
#include "platform/ui/common_dialogs/filedlg.h"
#include "platform/ui/scrolling/scroll.h"
#include "zkutil/zkutil.h"
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/sheets/font_list.h"
#include "zuka/app/sheets/resword_edit_dialog.h"
#include "zuka/app/sheets/settings_save_dialog.h"
#include "zuka/app/sheets/type_manager_dialog.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/document/doc.h"
#include "zuka/settings/settings_io.h"
#include "zuka/settings/type_prop.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

// Labels and face names in the application are Shift-JIS bytes, while Qt compares and draws
// UTF-16, so both button texts and font names pass through here before they reach a Qt call.
QString FromSjis(const std::string& sjis) {
    std::u16string units;
    zk::sjisToUtf16(sjis.data(), sjis.size(), units);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

// Packs the control number into the low word and the notification code into the high word, as a
// control does when it reports to its parent. SendMessage returns after the handler has run, so a
// caller can read the result on its next line.
void Notify(CDialog& dlg, int id, UINT code) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
void Click(CDialog& dlg, int id) { Notify(dlg, id, BN_CLICKED); }
// The control must exist in the dialog: the pointer from GetDlgItem is used without a check, here
// and in Text.
bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
std::string Text(CDialog& dlg, int id) {
    std::string text;
    dlg.GetDlgItemText(id, text);
    return text;
}

// QFileDialog declares accept() protected, but it is public and virtual in QDialog. The cast makes
// the call compile, and it still runs the file dialog's own handling of the selected name.
void ChooseFile(QFileDialog* d, const std::string& path) {
    d->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();
}

// The extra button of a running file dialog that carries the label of a template-201 control.
QAbstractButton* SaveChoice(QFileDialog* dialog, int id) {
    // The lookup goes from control number to label to button, because the Qt buttons are matched
    // by their text alone. The first button with an equal text wins, and a number without a
    // control or a label without a button ends in nullptr.
    for (const FileDlgControl& c : SettingsSaveControls())
        if (c.id == id)
            for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
                if (b->text() == FromSjis(c.label)) return b;
    return nullptr;
}

// Saves what the widget shows at this moment as a PNG; the result is false when the image could
// not be written. Creating a folder that already exists is no error, so repeated runs can share
// it.
bool ShotOf(QWidget* widget, const std::string& name) {
    const std::string dir = std::string(SHEETDLGS_SHOT_DIR);
    std::filesystem::create_directories(dir);
    return widget->grab().save(QString::fromStdString(dir + "/" + name + ".png"));
}

// Asks the registry itself rather than the settings array, so it tells whether a type was stored,
// whatever is loaded in memory. The key is closed again at once, since its existence is the whole
// answer.
bool StoredTypeExists(const std::string& name) {
    HKEY key = nullptr;
    const std::string path = GetProfileKey() + "\\Settings\\" + name;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The lookup gets a copy of the name that it may change. If the copy comes back different, the
// record answers for another name, and the result is nullptr instead of that record. Callers check
// for null before they use it.
CTypeProp* Record(const std::string& name) {
    std::string wanted = name;
    CTypeProp* record = theApp.m_settingArray.GetTypeProp(wanted, false);
    return record && wanted == name ? record : nullptr;
}

// The caller owns the new set until it hands the pointer to a map's SetAt, which the tests do in
// the same expression.
std::unique_ptr<CResWordSet> SetOf(std::vector<std::string> words) {
    auto set = std::make_unique<CResWordSet>();
    set->SetWords(std::move(words));
    return set;
}

// The names come in the order the map walks its sets, and the tests compare the whole list, so an
// extra, a missing and a misplaced set each make them fail.
std::vector<std::string> Names(const CResWordSetMap& map) {
    std::vector<std::string> names;
    for (const auto& [name, set] : map.Sets()) names.push_back(name);
    return names;
}

// Reads the row controls, which are numbered consecutively from kRwFirstRow, and not the word
// array behind them. What row i holds therefore depends on how far the editor is scrolled.
std::vector<std::string> Rows(CDialog& dlg, int count) {
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i) rows.push_back(Text(dlg, kRwFirstRow + i));
    return rows;
}

// Selecting in a combo box by program sends no CBN_SELCHANGE, so it is sent by hand. Without it
// the editor would neither store the rows of the set it leaves nor show those of the new one.
void SelectSet(CDialog& dlg, const std::string& name) {
    auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(kRwSetCombo));
    combo->SetCurSel(combo->FindStringExact(-1, name.c_str()));
    Notify(dlg, kRwSetCombo, CBN_SELCHANGE);
}

// The new-set dialog answered with the name, once it runs inside the editor.
void NewSet(CDialog& editor, const std::string& name) {
    // The step must be registered before the click: the click does not return until the inner
    // dialog has closed, so nothing placed after it could answer that dialog.
    WhenModal([name](CDialog* d) {
        d->SetDlgItemText(kNewSetNameEdit, name.c_str());
        d->OnOK();
    });
    Click(editor, kRwNewSet);
}

// The application, started once for both suites of the program.
[[maybe_unused]] ::testing::Environment* const g_appEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment("sheetdlgs"));

// Base of the suites here. It starts nothing itself: the application is started once by the global
// environment, so its settings, registry and folder are shared, and a test that changes them can
// affect the tests after it.
class SheetDlgsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test drives dialogs in
    // an application that failed to start.
    void SetUp() override { ASSERT_TRUE(AppEnvironment::s_started); }
    const std::string& s_folder = AppEnvironment::s_folder;
};

// ---- The *.rsw form and the order of words -------------------------------------------------------------

TEST_F(SheetDlgsTest, RswFormHasTheHeaderOnlyWithANameAndReadingSkipsWhatIsNoWord) {
    // The name adds a header line and a blank line. The empty word between int and char leaves no
    // line behind, and the last word ends with CR LF too.
    EXPECT_EQ(FormatRswText("C", {"int", "", "char"}), "//  C\r\n\r\nint\r\nchar\r\n");
    EXPECT_EQ(FormatRswText("", {"int", "char"}), "int\r\nchar\r\n");
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        // if, 2nd, the ignore-case marker, #define, _x, 漢字
        {"if\r\n2nd\r\n<ignore case>\r\n#define\r\n_x\r\n\x8a\xbf\x8e\x9a\r\n", {"if", "#define", "_x", "\x8a\xbf\x8e\x9a"}},
        // the header, a blank start, punctuation, a backslash, half-width katakana (ｱ), no last line end
        {"//  C\r\n\r\n x\r\n;c\r\n\\n\r\n\xb1\r\nZ", {"\\n", "\xb1", "Z"}},
        {"a\nb\n", {"a", "b"}},
    };
    // Lines that are no words are expected to vanish whole, not to be trimmed: " x" does not
    // become "x", nor "2nd" become "nd". A bare LF ends a line as well as CR LF does, and a last
    // line without an end still counts.
    for (const Case& c : cases) EXPECT_EQ(ParseRswText(c.text), c.words) << c.text;
    // A written set reads back as its words.
    const std::vector<std::string> words = {"while", "#if", "\x8a\xbf"};
    // The text here carries the header of a named set, so this also shows that the header and its
    // blank line do not come back as words, while "#if" does.
    EXPECT_EQ(ParseRswText(FormatRswText("set", words)), words);
    // The expected order is by unsigned byte value: Z (0x5a), _ (0x5f), d (0x64), w (0x77), then
    // the lead byte 0x8a. Compared as signed characters, 0x8a would come first. Empty entries go
    // to the end instead of the front, so that the words fill the first rows.
    std::vector<std::string> array = {"", "while", "do", "", "\x8a\xbf", "Z", "_a"};
    SortResWords(array);
    EXPECT_EQ(array, (std::vector<std::string>{"Z", "_a", "do", "while", "\x8a\xbf", "", ""}));
}

// ---- The reserved-word editor --------------------------------------------------------------------------

TEST_F(SheetDlgsTest, EditorGrowsFromTheLastRowScrollsByFourAndStoresWordsSorted) {
    // The dialog is built outside its loop, so its map can be filled before DoModal and examined
    // after it. The step registered below runs inside DoModal and writes its findings to locals
    // that are checked once the loop has ended.
    CResWordEditDlg dlg(Frame());
    std::vector<std::string> big;
    // The names run from w1000 to w1199. With four digits in each, text order equals number order,
    // so sorting leaves word i in slot i.
    for (int i = 0; i < 200; ++i) big.push_back("w" + std::to_string(1000 + i));
    dlg.m_setMap.SetAt("big", SetOf(big));
    dlg.m_setMap.SetAt("small", SetOf({"int"}));
    dlg.m_setName = "big";
    std::size_t opened = 0, grown = 0, afterTypingAbove = 0;
    std::vector<int> tops;
    std::vector<std::string> lastRows, sortedRows;
    int scrollMax = -1;
    WhenModal([&](CDialog*) {
        // 200 words are expected to open with 224 slots, which is seven pages of 32 rows (six
        // would hold just 192). The unused 24 slots are the blank rows at the end.
        opened = dlg.EditArray().size();
        // The scroll code travels in the low word and the position in the high word. The top index
        // is noted after each message, giving the nine values compared below.
        const auto scroll = [&](UINT code, int pos = 0) {
            dlg.SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos), 0);
            tops.push_back(dlg.TopIndex());
        };
        scroll(SB_LINEUP);        // nothing above 0
        scroll(SB_LINEDOWN);      // 4
        scroll(SB_PAGEDOWN);      // 36
        scroll(SB_PAGEUP);        // 4
        scroll(SB_PAGEUP);        // 0
        // Thumb positions count in steps of four rows, so 10 means row 40. Position 55 would be
        // row 220, but the last page of 224 slots starts at 224 - 32 = 192, and the top stops
        // there.
        scroll(SB_THUMBPOSITION, 10);  // 40
        scroll(SB_THUMBTRACK, 30);     // tracking does nothing
        scroll(SB_THUMBPOSITION, 55);  // past the last page: the last top, 192
        scroll(SB_LINEDOWN);           // already the last top
        SCROLLINFO info{sizeof info, SIF_RANGE, 0, 0, 0, 0, 0};
        if (CScrollBar* bar = dlg.GetScrollBar()) bar->GetScrollInfo(&info, SIF_RANGE);
        scrollMax = info.nMax;
        // The top is 192 here, so the first eight rows show w1192 to w1199 and the other 24 are
        // blank.
        lastRows = Rows(dlg, 32);
        // Row 31 below top 192 is slot 223, the last of 224. Text in the last slot adds another
        // page of 32, which makes 256.
        dlg.SetDlgItemText(kRwFirstRow + 31, "zz");  // typing into the last row of the last page
        grown = dlg.EditArray().size();
        dlg.SetDlgItemText(kRwFirstRow + 30, "yy");  // not the last row: no growth
        afterTypingAbove = dlg.EditArray().size();
        // Words typed out of order are stored sorted: while above do, another set, then back.
        SelectSet(dlg, "small");
        dlg.SetDlgItemText(kRwFirstRow + 1, "while");
        dlg.SetDlgItemText(kRwFirstRow + 2, "do");
        SelectSet(dlg, "big");
        SelectSet(dlg, "small");
        sortedRows = Rows(dlg, 4);
        Shot("resword-edit-dialog", &dlg);
        // Cancel is used although the edits are checked afterwards: the dialog has already put
        // them into its own map when the sets were switched. Dropping them on Cancel is left to
        // whoever ran the dialog, as the command's test further down shows.
        dlg.OnCancel();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(opened, 224u);
    EXPECT_EQ(tops, (std::vector<int>{0, 4, 36, 4, 0, 40, 40, 192, 192}));
    EXPECT_EQ(scrollMax, 55);  // (224 - 1) / 4
    EXPECT_EQ(lastRows[0], "w1192");
    EXPECT_EQ(lastRows[7], "w1199");
    EXPECT_EQ(lastRows[8], "");
    EXPECT_EQ(grown, 256u);
    EXPECT_EQ(afterTypingAbove, 256u);
    EXPECT_EQ(sortedRows, (std::vector<std::string>{"do", "int", "while", ""}));
    // The typed words reached the big set too, sorted among its words.
    const std::vector<std::string>& words = dlg.m_setMap.Lookup("big")->Words();
    // 200 words and the two typed ones; the blank slots of the array are not stored as words.
    EXPECT_EQ(words.size(), 202u);
    EXPECT_EQ(words.back(), "zz");
    EXPECT_EQ(words[words.size() - 2], "yy");
}

// Runs one editor through its whole life: create, refuse a duplicate, save, load, fail to load,
// and delete down to no set. The steps build on each other, since the file saved is the set "C"
// made at the start.
TEST_F(SheetDlgsTest, EditorMakesAndDeletesSetsAndWritesAndReadsRswFiles) {
    CResWordEditDlg dlg(Frame());
    dlg.m_setMap.SetAt("only", SetOf({"alpha"}));
    const std::string saved = s_folder + "/saved.rsw", fixture = s_folder + "/fixture.rsw";
    // if, 2nd, the ignore-case marker, #define, _x, 漢字
    WriteFile(fixture, "if\r\n2nd\r\n<ignore case>\r\n#define\r\n_x\r\n\x8a\xbf\x8e\x9a\r\n");
    // Answers Yes to each message box and keeps its text, so that boxes do not stop the run and
    // can be checked afterwards. It has to live until DoModal has returned.
    MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
    std::vector<std::string> namesAfterNew, loadedRows, rowsAfterMissing;
    std::string currentAfterNew;
    int comboAfterDeletes = -1;
    // These start as the opposite of what is expected, and the combo count as -1, so that a step
    // that did not run shows up as a failure.
    bool rowsEnabledAfterDeletes = true, deleteEnabledAfterDeletes = true, newEnabledAfterDeletes = false;
    std::size_t messagesAfterDuplicate = 0;
    WhenModal([&](CDialog*) {
        NewSet(dlg, "C");
        namesAfterNew = Names(dlg.m_setMap);
        currentAfterNew = Text(dlg, kRwSetCombo);
        const std::size_t before = boxes.texts.size();
        NewSet(dlg, "C");  // refused
        // Counts the boxes shown by the second request alone, since the script also holds the text
        // of any earlier box.
        messagesAfterDuplicate = boxes.texts.size() - before;
        // The refused duplicate must leave "C" as the current set, because the rows typed here are
        // saved under that name in the file's header.
        dlg.SetDlgItemText(kRwFirstRow, "if");
        dlg.SetDlgItemText(kRwFirstRow + 1, "_x");
        {
            // Each driver sits in a block of its own, so that it is gone before the next file
            // dialog needs a different answer.
            FileDialogDriver driver([&](QFileDialog* d) { ChooseFile(d, saved); });
            Click(dlg, kRwSaveFile);
        }
        {
            FileDialogDriver driver([&](QFileDialog* d) { ChooseFile(d, fixture); });
            Click(dlg, kRwLoadFile);
        }
        loadedRows = Rows(dlg, 5);
        {
            FileDialogDriver driver([&](QFileDialog* d) { ChooseFile(d, s_folder + "/missing.rsw"); });
            Click(dlg, kRwLoadFile);
        }
        rowsAfterMissing = Rows(dlg, 5);
        Click(dlg, kRwDeleteSet);  // C
        SelectSet(dlg, "only");
        Click(dlg, kRwDeleteSet);  // the last one
        comboAfterDeletes = static_cast<CComboBox*>(dlg.GetDlgItem(kRwSetCombo))->GetCount();
        // The or makes one false result cover the first and the last row; the next check joins
        // four buttons in the same way.
        rowsEnabledAfterDeletes = Enabled(dlg, kRwFirstRow) || Enabled(dlg, kRwFirstRow + 31);
        deleteEnabledAfterDeletes = Enabled(dlg, kRwDeleteSet) || Enabled(dlg, kRwSort) ||
                                    Enabled(dlg, kRwLoadFile) || Enabled(dlg, kRwSaveFile);
        // Creating a set must stay possible with no set left, since the rows and the other buttons
        // checked above are disabled then.
        newEnabledAfterDeletes = Enabled(dlg, kRwNewSet);
        dlg.OnOK();
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(namesAfterNew, (std::vector<std::string>{"C", "only"}));
    EXPECT_EQ(currentAfterNew, "C");
    ASSERT_EQ(messagesAfterDuplicate, 1u);
    // 指定されたセット名は既に登録されています。
    EXPECT_NE(std::find(boxes.texts.begin(), boxes.texts.end(),
                        "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x5a\x83\x62\x83\x67\x96\xbc\x82\xcd\x8a\xf9\x82\xc9"
                        "\x93\x6f\x98\x5e\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42"),
              boxes.texts.end());
    // The two typed words are written under the header of the set name, and the blank rows below
    // them leave no lines.
    EXPECT_EQ(ReadFile(saved), "//  C\r\n\r\nif\r\n_x\r\n");
    // Loading replaces the rows instead of adding to them: the typed "if" and "_x" do not appear
    // twice. The rows keep the file's order, because sorted by bytes "#define" would stand before
    // "if".
    EXPECT_EQ(loadedRows, (std::vector<std::string>{"if", "#define", "_x", "\x8a\xbf\x8e\x9a", ""}));
    // A file that cannot be opened must leave the rows as they were, rather than clear them before
    // the failure is known.
    EXPECT_EQ(rowsAfterMissing, loadedRows);
    EXPECT_NE(std::find(boxes.texts.begin(), boxes.texts.end(), "can't open '" + s_folder + "/missing.rsw'"),
              boxes.texts.end());
    EXPECT_EQ(comboAfterDeletes, 0);
    EXPECT_FALSE(rowsEnabledAfterDeletes);
    EXPECT_FALSE(deleteEnabledAfterDeletes);
    EXPECT_TRUE(newEnabledAfterDeletes);
    EXPECT_TRUE(dlg.m_setMap.IsEmpty());
}

// The name goes into the edit control when the dialog opens, but text typed afterwards must not
// reach m_name on Cancel: "java" is entered and "C++" remains.
TEST_F(SheetDlgsTest, NewSetDialogScreenshot) {
    CNewSetNameDlg dlg(Frame());
    dlg.m_name = "C++";
    std::string shown;
    WhenModal([&](CDialog* d) {
        shown = Text(*d, kNewSetNameEdit);
        EXPECT_TRUE(Shot("new-set-dialog", d));
        d->SetDlgItemText(kNewSetNameEdit, "java");
        d->OnCancel();
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, "C++");
    EXPECT_EQ(dlg.m_name, "C++");
}

// ---- 33095 -------------------------------------------------------------------------------------------

TEST_F(SheetDlgsTest, ReservedWordCommandCancelKeepsTheSetsAndOkStoresThem) {
    CAppOptions& options = *theApp.m_pOptions;
    // Copying an empty map over the options' sets clears them, so the name lists compared below
    // hold nothing from earlier tests.
    CopyResWordSetMap(options.resWordSets, CResWordSetMap{});
    options.resWordSets.SetAt("A", SetOf({"a1"}));
    options.resWordSets.SetAt("B", SetOf({"b1"}));
    // The command takes the set it opens on from the type of the view in focus, so that type's two
    // set names are changed here and put back at the end.
    CTypeProp* type = FocusView() ? FocusView()->m_pTypeProp : nullptr;
    ASSERT_NE(type, nullptr);
    const std::string savedName = type->rwSetName, savedName2 = type->rwSetName2;
    type->rwSetName.clear();
    type->rwSetName2 = "B";
    MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
    // Each run: a new set N with a word, A deleted; then Cancel, then OK.
    std::string shownFirst;
    // The same edits run twice, first discarded and then kept. Selecting "A" after typing matters
    // twice: it stores "n1" in the new set, and it makes "A" the set that the delete button
    // removes.
    auto edit = [&](bool ok) {
        WhenModal([&, ok](CDialog* d) {
            auto& dlg = *static_cast<CResWordEditDlg*>(d);
            shownFirst = Text(dlg, kRwSetCombo);
            NewSet(dlg, "N");
            dlg.SetDlgItemText(kRwFirstRow, "n1");
            SelectSet(dlg, "A");
            Click(dlg, kRwDeleteSet);
            ok ? dlg.OnOK() : dlg.OnCancel();
        });
        Command(CZukaApp::kIdEditReservedWords);
    };
    edit(false);
    EXPECT_EQ(shownFirst, "B");  // the second name of the type, the first being empty
    // The dialog's own map has already lost "A" and gained "N" at this point, so this holds as
    // long as the command edits a copy of the options' sets and brings it back on OK alone.
    EXPECT_EQ(Names(options.resWordSets), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(options.resWordSets.Lookup("A")->Words(), std::vector<std::string>{"a1"});
    edit(true);
    EXPECT_EQ(Names(options.resWordSets), (std::vector<std::string>{"B", "N"}));
    EXPECT_EQ(options.resWordSets.Lookup("N")->Words(), std::vector<std::string>{"n1"});
    // OK also writes to storage: the names go comma-separated into the profile, and the new set
    // gets a file of its own in the application's folder.
    EXPECT_EQ(GetProfileString("Settings", "setNames"), "B,N");
    EXPECT_TRUE(std::filesystem::exists(s_folder + "/N.rwx"));
    type->rwSetName = savedName;
    type->rwSetName2 = savedName2;
}

// ---- The type manager --------------------------------------------------------------------------------

class TypeManagerTest : public SheetDlgsTest {
protected:
    static CTreeCtrl* Tree(CDialog& d) { return static_cast<CTreeCtrl*>(d.GetDlgItem(kTmTypeTree)); }
    // Walks the top-level items alone, so an alias is not found here even when its text matches.
    // The comparison is exact, including case.
    static HTREEITEM Root(CDialog& d, const std::string& name) {
        CTreeCtrl* tree = Tree(d);
        for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item))
            if (tree->GetItemText(item) == name) return item;
        return nullptr;
    }
    // An unknown root gives the same empty list as a root without aliases, so a test that expects
    // no children should also check that the root exists.
    static std::vector<std::string> Children(CDialog& d, const std::string& root) {
        std::vector<std::string> names;
        CTreeCtrl* tree = Tree(d);
        if (HTREEITEM parent = Root(d, root))
            for (HTREEITEM item = tree->GetChildItem(parent); item; item = tree->GetNextSiblingItem(item))
                names.push_back(tree->GetItemText(item));
        return names;
    }
    static std::vector<std::string> RootNames(CDialog& d) {
        std::vector<std::string> names;
        CTreeCtrl* tree = Tree(d);
        for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item))
            names.push_back(tree->GetItemText(item));
        return names;
    }
    // Without a child, or with one that is not found, the root itself is selected. Nothing is sent
    // by hand here, unlike in the list and combo box helpers.
    static void Select(CDialog& d, const std::string& root, const std::string& child = {}) {
        HTREEITEM item = Root(d, root);
        if (!child.empty())
            for (HTREEITEM c = Tree(d)->GetChildItem(item); c; c = Tree(d)->GetNextSiblingItem(c))
                if (Tree(d)->GetItemText(c) == child) item = c;
        Tree(d)->SelectItem(item);
    }
    // Like a combo box, a list box does not report a selection made by program. The notification
    // is what makes the dialog refresh its edit field and buttons.
    static void SelectListItem(CDialog& d, const std::string& text) {
        auto* list = static_cast<CListBox*>(d.GetDlgItem(kTmExtList));
        list->SetCurSel(list->FindStringExact(-1, text.c_str()));
        Notify(d, kTmExtList, LBN_SELCHANGE);
    }
    // The type manager run by its command, `step` acting on it.
    static void Run(std::function<void(CDialog&)> step) {
        WhenModal([step](CDialog* d) {
            step(*d);
            d->OnOK();
        });
        Command(CZukaApp::kIdTypeManager);
    }
    void SetUp() override {
        SheetDlgsTest::SetUp();
        // The extension list from a small database of our own.
        const std::string data = TestFolder("mime-data");
        std::filesystem::create_directories(data + "/mime");
        // Each line reads weight, type, pattern and optional flags. The sample holds *.txt twice,
        // two extensions that differ in case, and two patterns that are no plain extension:
        // README* and *.log.[0-9].
        WriteFile(data + "/mime/globs2",
                  "# generated\n50:text/plain:*.txt\n50:text/x-c:*.c\n50:text/x-c:*.C:cs\n40:text/x-foo:*.foo\n"
                  "50:text/plain:README*\n50:text/x-log:*.log.[0-9]\n40:text/plain:*.txt\n");
        // Both variables are needed: the first points to the sample, the second to a folder that
        // is not created here, which keeps the machine's own database out of the list.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_DATA_DIRS", (data + "/none").c_str(), 1);
    }
};

TEST_F(TypeManagerTest, ExtensionListHoldsEachPlainGlobOnce) {
    // The list keeps the order of the file. "c" and "C" stay separate, the second *.txt adds
    // nothing, and a lower weight does not keep "foo" out.
    EXPECT_EQ(SystemFileExtensions(), (std::vector<std::string>{"txt", "c", "C", "foo"}));
}

TEST_F(TypeManagerTest, RegisterTurnsAnAliasIntoATypeAliasesMoveAndDeletesAreRefusedWhereTheyMust) {
    const std::string cppFile = TestFolder("types") + "/open.cpp";
    WriteFile(cppFile, "int x;\r\n");
    // The open document is what makes the type cpp count as in use, which the refused deletion
    // below depends on.
    ASSERT_NE(theApp.OpenDocumentFile(cppFile.c_str()), nullptr);
    theApp.m_settingArray.aliases["h"] = "cpp";
    MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
    std::vector<std::string> roots, cppChildren, cppAfter, defaultChildren, rootsAfterDelete;
    bool aliasEnabledForSame = true, aliasEnabledForOther = false;
    std::vector<std::string> messages;
    auto last = [&] { return boxes.texts.empty() ? std::string() : boxes.texts.back(); };
    Run([&](CDialog& d) {
        roots = RootNames(d);
        cppChildren = Children(d, "cpp");
        // Alias is impossible between a list item and a tree item of the same name, case aside.
        Select(d, "Default");
        d.SetDlgItemText(kTmExtEdit, "default");
        // The sample database has no such extension, so the item is added by hand to get a list
        // entry that differs from the selected type in case alone.
        static_cast<CListBox*>(d.GetDlgItem(kTmExtList))->AddString("DEFAULT");
        SelectListItem(d, "DEFAULT");
        aliasEnabledForSame = Enabled(d, kTmAlias);
        SelectListItem(d, "foo");
        aliasEnabledForOther = Enabled(d, kTmAlias);
        EXPECT_EQ(Text(d, kTmExtEdit), "foo");
        // "h", an alias of cpp, registered: a type of its own, the alias gone.
        d.SetDlgItemText(kTmExtEdit, "H");
        Click(d, kTmRegister);
        cppAfter = Children(d, "cpp");
        Click(d, kTmRegister);  // now known
        messages.push_back(last());
        // "foo" made an alias of Default, with an alias of Default selected too.
        Select(d, "Default");
        d.SetDlgItemText(kTmExtEdit, "foo");
        Click(d, kTmAlias);
        d.SetDlgItemText(kTmExtEdit, "cpp");
        // A name that is already a type cannot become an alias as well, so this is answered with a
        // message and "Default" keeps "foo" as its one child.
        Click(d, kTmAlias);  // a type's name
        messages.push_back(last());
        defaultChildren = Children(d, "Default");
        // Deleting: Default never, cpp while a document uses it, htm after asking.
        Select(d, "Default");
        Click(d, kTmDelete);
        messages.push_back(last());
        Select(d, "cpp");
        Click(d, kTmDelete);
        messages.push_back(last());
        Select(d, "htm");
        Click(d, kTmDelete);
        messages.push_back(last());
        rootsAfterDelete = RootNames(d);
        EXPECT_EQ(Text(d, kTmExtEdit), "htm");
        Shot("type-manager-dialog", &d);
    });
    EXPECT_EQ(roots, (std::vector<std::string>{"Default", "Output", "cpp", "htm"}));
    EXPECT_EQ(cppChildren, (std::vector<std::string>{"c", "h"}));
    EXPECT_FALSE(aliasEnabledForSame);
    EXPECT_TRUE(aliasEnabledForOther);
    EXPECT_EQ(cppAfter, std::vector<std::string>{"c"});
    EXPECT_TRUE(StoredTypeExists("h"));
    // Absence is tested with count, because looking a name up with the index operator would insert
    // it.
    EXPECT_EQ(theApp.m_settingArray.aliases.count("h"), 0u);
    EXPECT_FALSE(theApp.m_settingArray.Contains("h"));  // made, stored and let go
    EXPECT_EQ(theApp.m_settingArray.aliases["foo"], "Default");
    EXPECT_EQ(defaultChildren, std::vector<std::string>{"foo"});
    EXPECT_EQ(theApp.m_settingArray.aliases.count("html"), 0u);  // went with its type
    EXPECT_EQ(rootsAfterDelete, (std::vector<std::string>{"Default", "Output", "cpp", "h"}));
    EXPECT_FALSE(StoredTypeExists("htm"));
    EXPECT_TRUE(StoredTypeExists("cpp"));
    EXPECT_TRUE(StoredTypeExists("Default"));
    ASSERT_EQ(messages.size(), 5u);
    // The five messages stand in the order of the actions: registering twice, aliasing a type's
    // name, then deleting Default, cpp and htm. The first four are refusals and the last reports
    // success.
    EXPECT_EQ(messages[0], "\x83\x5e\x83\x43\x83\x76 h \x82\xcd\x8a\xf9\x82\xc9\x93\x6f\x98\x5e\x82\xb3\x82\xea\x82\xc4"
                           "\x82\xa2\x82\xdc\x82\xb7\x81\x42" /* タイプ h は既に登録されています。 */);
    EXPECT_EQ(messages[1], "\x8e\x77\x92\xe8\x8a\x67\x92\xa3\x8e\x71\x82\xcd\x83\x5e\x83\x43\x83\x76\x93\x6f\x98\x5e\x82"
                           "\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x44" /* 指定拡張子はタイプ登録されています． */);
    EXPECT_EQ(messages[2], "Default \x83\x5e\x83\x43\x83\x76\x82\xcd\x8d\xed\x8f\x9c\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82"
                           "\xf1\x81\x42" /* Default タイプは削除できません。 */);
    EXPECT_EQ(messages[3], "\x83\x5e\x83\x43\x83\x76 cpp \x82\xcd\x8e\x67\x97\x70\x92\x86\x82\xc5\x82\xb7\x82\xcc\x82"
                           "\xc5\x81\x41\x8d\xed\x8f\x9c\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42" /* タイプ cpp は使用中ですので、削除できません。 */);
    EXPECT_EQ(messages[4], "\x83\x5e\x83\x43\x83\x76 htm \x82\xcc\x90\xdd\x92\xe8\x8f\xee\x95\xf1\x82\xf0\x8d\xed\x8f\x9c"
                           "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* タイプ htm の設定情報を削除しました。 */);
    // The command saved the alias map: the stored map gives it back.
    const std::string typeMap = GetProfileString("Settings", "typeMap");
    EXPECT_NE(typeMap.find("foo=Default,"), std::string::npos);
    EXPECT_EQ(typeMap.find("h=cpp,"), std::string::npos);
}

// Pastes one block twice and changes nothing but the answer to the script question. Ordinary
// values must arrive both times, script values after Yes alone.
TEST_F(TypeManagerTest, CopyAndPasteBetweenTypesAskBeforeChangedScriptsAndNoKeepsThem) {
    CTypeProp* cpp = Record("cpp");
    ASSERT_NE(cpp, nullptr);
    cpp->tabStop = 3;
    cpp->scriptAtOpen = "evil.zks";
    cpp->regscrBody[2] = "#:!rm -rf x\n";
    cpp->SaveToRegistry();
    // The box script captures this by reference, so changing it between the two runs changes the
    // answer without a new script object.
    int scriptAnswer = IDNO;
    MessageBoxScript boxes([&](const std::string& text, UINT type) {
        // 次のスクリプトが書き換えられます。
        if (text.starts_with("\x8e\x9f\x82\xcc\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67")) {
            EXPECT_TRUE(type & MB_DEFBUTTON2);  // No unless the user says otherwise
            return scriptAnswer;
        }
        return IDYES;
    });
    auto copyPaste = [&] {
        Run([&](CDialog& d) {
            Select(d, "cpp", "c");  // an alias copies its type
            Click(d, kTmCopy);
            Select(d, "Output", "");
            Click(d, kTmPaste);
        });
    };
    copyPaste();
    // The record was let go after the paste (nothing held it): it is read again.
    CTypeProp* output = Record("Output");
    ASSERT_NE(output, nullptr);
    // The answer No holds back the scripts but not the rest of the block: the tab stop of 3
    // arrives, while both script fields stay empty.
    EXPECT_EQ(output->tabStop, 3);
    EXPECT_EQ(output->scriptAtOpen, "");
    EXPECT_EQ(output->regscrBody[2], "");
    const auto question = std::find_if(boxes.texts.begin(), boxes.texts.end(),
                                       [](const std::string& t) { return t.find("[Output]") != std::string::npos; });
    ASSERT_NE(question, boxes.texts.end());
    // The question names the type, the field and the new value. Array fields count from one there,
    // so index 2 appears as regscrBody3, and the line feed is shown as the visible text \x0a,
    // which keeps the value on one line.
    EXPECT_NE(question->find("[Output] scriptAtOpen = evil.zks"), std::string::npos);
    EXPECT_NE(question->find("[Output] regscrBody3 = #:!rm -rf x\\x0a"), std::string::npos);
    // タイプ Output の設定を変更しました。
    EXPECT_EQ(boxes.texts.back(), "\x83\x5e\x83\x43\x83\x76 Output \x82\xcc\x90\xdd\x92\xe8\x82\xf0\x95\xcf\x8d\x58\x82"
                                  "\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42");
    // The same block again, answered Yes.
    scriptAnswer = IDYES;
    copyPaste();
    output = Record("Output");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->scriptAtOpen, "evil.zks");
    EXPECT_EQ(output->regscrBody[2], "#:!rm -rf x\n");
    // The stored record says the same.
    CTypeProp stored("Output");
    ASSERT_TRUE(stored.LoadFromRegistry("Output"));
    EXPECT_EQ(stored.scriptAtOpen, "evil.zks");
    EXPECT_EQ(stored.tabStop, 3);
    // What the clipboard holds at exit is its own: taken back here.
    ASSERT_TRUE(OpenClipboard(Frame()->GetSafeHwnd()));
    EmptyClipboard();
    CloseClipboard();
    // The script fields are cleared and stored again in both types, so that later tests do not
    // start with the scripts set here.
    for (CTypeProp* record : {cpp, output}) {
        record->scriptAtOpen.clear();
        record->regscrBody[2].clear();
        record->SaveToRegistry();
    }
}

TEST_F(TypeManagerTest, PasteTakesABlockOfAnotherProgramUpToItsSizeAndRefusesAnAlias) {
    // As another program puts it: no NUL at the end, and a last line without its line feed.
    const QByteArray block("tabStop = 6\nlineLength = 77");
    auto* data = new QMimeData;
    // The clipboard takes ownership of the QMimeData, so it is not deleted here. The block is
    // filed under the MIME name of the application's own format, where the paste looks for it.
    data->setData(QString::fromStdString(ClipboardFormatMimeType(TypePropClipboardFormat())), block);
    QGuiApplication::clipboard()->setMimeData(data);
    CTypeProp* output = Record("Output");
    ASSERT_NE(output, nullptr);
    const DWORD lineLength = output->lineLength;
    MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
    std::size_t aliasMessages = 0;
    // 設定変更 on an alias opens the sheet on its type, whose record is stored afterwards.
    std::string sheetOn;
    // Stands in for the settings sheet: it notes which record it was given and changes one value,
    // so that the test can see both the choice of the record and the saving afterwards.
    theApp.m_editTypeSheet = [&sheetOn](CTypeProp& record) {
        sheetOn = record.GetName();
        record.lineNumWidth = 7;
    };
    Run([&](CDialog& d) {
        Select(d, "cpp", "c");
        Click(d, kTmPaste);
        // Taken before the next click, so that it counts the boxes of the refused paste alone.
        aliasMessages = boxes.texts.size();
        Click(d, kTmChangeSettings);
        Select(d, "Output", "");
        Click(d, kTmPaste);
    });
    // The function holds a reference to the local sheetOn and must be removed before this test
    // ends.
    theApp.m_editTypeSheet = nullptr;
    EXPECT_EQ(sheetOn, "cpp");
    // lineNumWidth is read from the registry through a separate record, since the one the sheet
    // changed would show 7 even if nothing had been saved.
    CTypeProp storedCpp("cpp");
    ASSERT_TRUE(storedCpp.LoadFromRegistry("cpp"));
    EXPECT_EQ(storedCpp.lineNumWidth, 7);
    ASSERT_EQ(aliasMessages, 1u);
    // エイリアスにはコピーできません．
    EXPECT_EQ(boxes.texts[0], "\x83\x47\x83\x43\x83\x8a\x83\x41\x83\x58\x82\xc9\x82\xcd\x83\x52\x83\x73\x81\x5b\x82\xc5"
                              "\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x44");
    EXPECT_EQ(output->tabStop, 6);
    EXPECT_EQ(output->lineLength, lineLength);
}

// ---- The settings file --------------------------------------------------------------------------------

TEST_F(SheetDlgsTest, ImportedSettingsFileAsksBeforeItsScriptsAndNoKeepsThem) {
    CAppOptions& options = *theApp.m_pOptions;
    // Just quoteStr is put back at the end; startupScript is expected to come through the import
    // unchanged.
    const std::string startup = options.startupScript, quote = options.quoteStr;
    const std::string file = s_folder + "/import.stg";
    // The file mixes script fields with ordinary ones in two sections. The blank at the end of
    // quoteStr belongs to the value: it must arrive as "#> " with three characters.
    WriteFile(file,
              "[appprop]\r\nstartupScript = boot.zks\r\nquoteStr = #> \r\n\r\n"
              "[typeprop Output]\r\nscriptAtSave = save.zks\r\ntabStop = 5\r\n\r\n[map]\r\n");
    // The question lists type fields behind the type's name in brackets, so a text with a bracket
    // is taken for it and answered No. Other boxes get OK.
    MessageBoxScript boxes([](const std::string& text, UINT) { return text.find("[") != std::string::npos ? IDNO : IDOK; });
    {
        FileDialogDriver driver([&](QFileDialog* d) { ChooseFile(d, file); });
        Command(CZukaApp::kIdLoadSettingsFile);
        EXPECT_EQ(driver.shown, 1);
    }
    // The scripts of both sections are gathered into one question, so a single answer decides on
    // startupScript and scriptAtSave together.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("startupScript = boot.zks"), std::string::npos);
    EXPECT_NE(boxes.texts[0].find("[Output] scriptAtSave = save.zks"), std::string::npos);
    // After No the two scripts keep their old values, while quoteStr and the tab stop from the
    // same sections are taken over.
    EXPECT_EQ(options.startupScript, startup);
    EXPECT_EQ(options.quoteStr, "#> ");
    CTypeProp* output = Record("Output");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->scriptAtSave, "");
    EXPECT_EQ(output->tabStop, 5);
    options.quoteStr = quote;
}

TEST_F(SheetDlgsTest, SettingsSaveDialogStartsOnItsDefaultsAndWritesTheChosenSections) {
    // Gives the reserved-word section something to write; the set is removed again at the end of
    // the test.
    theApp.m_pOptions->resWordSets.SetAt("saveset", SetOf({"w"}));
    const std::string file = s_folder + "/saved.stg";
    std::vector<bool> atStart;
    {
        FileDialogDriver driver([&](QFileDialog* d) {
            for (int id : {kSaveAppPropCheck, kSaveResWordsCheck, kSaveKeysCheck, kSaveMenusCheck, kSaveTypesNone,
                           kSaveTypesNone + 1, kSaveTypesNone + 2, kSaveTypesAll, kSaveAliasesCheck})
                atStart.push_back(SaveChoice(d, id) && SaveChoice(d, id)->isChecked());
            // A click turns a check box round, so this switches the reserved words on, and the
            // click on the application properties below switches them off. The sections expected
            // in the file follow from these clicks and the chosen type scope.
            SaveChoice(d, kSaveResWordsCheck)->click();
            SaveChoice(d, kSaveTypesAll)->click();
            SaveChoice(d, kSaveAppPropCheck)->click();
            EXPECT_TRUE(ShotOf(d, "settings-save-dialog"));
            ChooseFile(d, file);
        });
        Command(CZukaApp::kIdSaveSettingsFile);
        EXPECT_EQ(driver.shown, 1);
    }
    EXPECT_EQ(atStart, (std::vector<bool>{true, false, false, false, true, false, false, false, false}));
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find("[reswords saveset]\r\nw\r\n"), std::string::npos);
    EXPECT_NE(text.find("[typeprop Default]\r\n"), std::string::npos);
    EXPECT_NE(text.find("[typeprop Output]\r\n"), std::string::npos);
    EXPECT_EQ(text.find("[appprop]"), std::string::npos);
    EXPECT_EQ(text.find("[keysetting]"), std::string::npos);
    EXPECT_EQ(text.find("[typeAlias]"), std::string::npos);
    // Cancel still leaves the fields read from the controls.
    CSettingsSaveDlg dialog(FALSE, "stg", "zuka.stg", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, Frame());
    {
        FileDialogDriver driver([&](QFileDialog* d) {
            // The choices are made and the dialog is then rejected, so the fields below can have
            // got their values only on the way out through Cancel.
            SaveChoice(d, kSaveKeysCheck)->click();
            SaveChoice(d, kSaveTypesNone + 2)->click();
            SaveChoice(d, kSaveAliasesCheck)->click();
            static_cast<QDialog*>(d)->reject();
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    // This box was not touched in the second dialog, so it still has its default of 1.
    EXPECT_EQ(dialog.m_bSaveAppProp, 1);
    EXPECT_EQ(dialog.m_bSaveKeys, 1);
    EXPECT_EQ(dialog.m_bSaveMenus, 0);
    // The scope is the distance of the chosen button from kSaveTypesNone, so the button two
    // numbers further gives 2.
    EXPECT_EQ(dialog.m_typeScope, 2);
    EXPECT_EQ(dialog.m_bSaveAliases, 1);
    theApp.m_pOptions->resWordSets.RemoveKey("saveset");
}

// ---- The font list ------------------------------------------------------------------------------------

// Fixed pitch as the test judges it, on more characters than the platform measures.
bool LooksFixed(const std::string& face) {
    QFont font(FromSjis(face));
    // The size is fixed so that the advances are compared at one scale, whatever the default font
    // size is.
    font.setPixelSize(16);
    const QFontMetrics fm(font);
    const int advance = fm.horizontalAdvance(QLatin1Char('M'));
    // The sample runs from narrow characters such as i and the full stop to wide ones such as W
    // and @. One advance that differs from that of M is enough to call the face proportional.
    for (char c : std::string("iIl1.,;:!|Ww@_ "))
        if (fm.horizontalAdvance(QLatin1Char(c)) != advance) return false;
    // A face that reports no width at all would pass the comparison above with zeros, so it is
    // refused here.
    return advance > 0;
}

TEST_F(SheetDlgsTest, FillFontComboListsFixedPitchFacesOnlyNeverVerticalOnesAndLeavesAnUnknownFaceUnselected) {
    struct Case {
        const char* face;
        BYTE charSet;
        bool variable;
        BYTE asked;
        bool fixedOnly;
        bool taken;
    } cases[] = {
        {"Noto Sans Mono CJK JP", SHIFTJIS_CHARSET, false, SHIFTJIS_CHARSET, true, true},
        {"@Noto Sans Mono CJK JP", SHIFTJIS_CHARSET, false, SHIFTJIS_CHARSET, true, false},
        {"@Noto Sans CJK JP", SHIFTJIS_CHARSET, true, SHIFTJIS_CHARSET, false, false},
        {"Noto Sans CJK JP", SHIFTJIS_CHARSET, true, SHIFTJIS_CHARSET, true, false},
        {"Noto Sans CJK JP", SHIFTJIS_CHARSET, true, SHIFTJIS_CHARSET, false, true},
        {"DejaVu Sans Mono", ANSI_CHARSET, false, SHIFTJIS_CHARSET, true, false},
    };
    for (const Case& c : cases) {
        LOGFONT font{};
        // The longest name in the table has 22 characters, which with its NUL fits the 32 bytes of
        // lfFaceName.
        std::strcpy(font.lfFaceName, c.face);
        font.lfCharSet = c.charSet;
        TEXTMETRIC metrics{};
        // Despite its name, TMPF_FIXED_PITCH is set for a variable-pitch font and clear for a
        // fixed one, so the flag goes with variable.
        metrics.tmPitchAndFamily = c.variable ? TMPF_FIXED_PITCH : 0;
        // A name with @ in front is refused even when proportional faces are allowed. Noto Sans
        // CJK JP is refused when fixed pitch is asked for and taken otherwise, and DejaVu Sans
        // Mono fails because its character set is not the one asked for.
        EXPECT_EQ(TakeFontFace(font, metrics, c.asked, c.fixedOnly), c.taken) << c.face << " " << c.fixedOnly;
    }
    // The installed faces.
    const std::vector<std::string> japanese = FillFontList(SHIFTJIS_CHARSET, true);
    EXPECT_NE(std::find(japanese.begin(), japanese.end(), "Noto Sans Mono CJK JP"), japanese.end());
    EXPECT_EQ(std::find(japanese.begin(), japanese.end(), "Noto Sans CJK JP"), japanese.end());
    EXPECT_EQ(std::find(japanese.begin(), japanese.end(), "DejaVu Sans Mono"), japanese.end());
    const std::vector<std::string> latin = FillFontList(ANSI_CHARSET, true);
    EXPECT_NE(std::find(latin.begin(), latin.end(), "DejaVu Sans Mono"), latin.end());
    EXPECT_EQ(std::find(latin.begin(), latin.end(), "DejaVu Sans"), latin.end());
    // Each listed face is measured again by LooksFixed, so the check does not rest on the pitch
    // flag that the list itself goes by.
    for (const auto* list : {&japanese, &latin})
        for (const std::string& face : *list) {
            EXPECT_TRUE(LooksFixed(face)) << face;
            EXPECT_NE(face[0], '@') << face;
        }
    // In a combo box: the current face selected and shown; an unknown one leaves no selection.
    static constexpr DlgControl kControls[] = {{100, CtlKind::Combo, nullptr, 0, CTL_DROPDOWN}};
    static const DlgTemplate kTemplate{9100, "fonts", kControls};
    CDialog page(kTemplate, Frame());
    ASSERT_TRUE(page.Create(Frame()));
    auto* combo = static_cast<CComboBox*>(page.GetDlgItem(100));
    FillFontCombo(combo, SHIFTJIS_CHARSET, "Noto Sans Mono CJK JP", true);
    // The combo box must hold the same faces as the list made above, in the same order, because
    // the position in that list is compared with the selection below.
    ASSERT_EQ(combo->GetCount(), static_cast<int>(japanese.size()));
    const int index = static_cast<int>(std::find(japanese.begin(), japanese.end(), "Noto Sans Mono CJK JP") - japanese.begin());
    EXPECT_EQ(combo->GetCurSel(), index);
    EXPECT_EQ(combo->GetWindowText(), "Noto Sans Mono CJK JP");
    // Text typed by the user must survive a refill: with a face that is not in the list nothing is
    // selected, and the edit field keeps "typed".
    combo->SetWindowText("typed");
    FillFontCombo(combo, SHIFTJIS_CHARSET, "No Such Face", true);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetWindowText(), "typed");
    page.DestroyWindow();
}

}  // namespace
