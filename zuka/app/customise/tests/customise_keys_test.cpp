// The customise sheet's keys page and the key list in the real application (offscreen): bindings
// assigned, removed, reset and dragged on the page, taken over by OK and run by a synthesised key at
// once, and the key files written, read back and refused when damaged.
#include <QApplication>
#include <QDialog>
#include <QFileDialog>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/tree/treewnd.h"
#include "zuka/app/app.h"
#include "zuka/app/customise/customise_sheet.h"
#include "zuka/app/customise/key_customize_page.h"
#include "zuka/app/customise/key_list_dialog.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/key_assign.h"
#include "zuka/view/view.h"

using namespace apptest;

namespace {

constexpr WORD kCmdTopMost = 33200;   // 常に手前に表示
constexpr WORD kCmdCtrlF1 = 33211;    // what Ctrl+F1 runs by default
// The modifier is part of the flags byte together with FVIRTKEY and FNOINVERT, so Ctrl+F1 and
// plain F1 are looked up under different flags with the same key code.
constexpr BYTE kCtrlKey = FVIRTKEY | FNOINVERT | FCONTROL;
// ファンクションキー, 特殊キー
const std::string kFunctionKeys = "\x83\x74\x83\x40\x83\x93\x83\x4e\x83\x56\x83\x87\x83\x93\x83\x4c\x81\x5b";
const std::string kSpecialKeys = "\x93\xc1\x8e\xea\x83\x4c\x81\x5b";
// アルファベット
const std::string kAlphabetKeys = "\x83\x41\x83\x8b\x83\x74\x83\x40\x83\x78\x83\x62\x83\x67";
// The default table gives this command two keys, Ctrl+C and Ctrl+Insert, which lets a test take
// one away and look for the other.
constexpr WORD kCmdCopy = 57634;

using Entry = std::tuple<int, int, int>;
// Sorting first makes two tables with the same bindings compare equal whatever order they were
// built in. The sort works on the caller's own table, so a call reorders the application's or the
// page's table too.
std::vector<Entry> EntriesOf(CKeyAssignTable& table) {
    table.Sort();
    std::vector<Entry> entries;
    for (int i = 0; i < table.Count(); ++i) entries.emplace_back(table[i].fVirt, table[i].key, table[i].cmd);
    return entries;
}
std::vector<Entry> DefaultEntries() {
    CKeyAssignTable table(16);
    // Counts up to the closing row, the one whose flags, key and command are all zero. A row with
    // one non-zero field still counts.
    int n = 0;
    while (g_defaultAccelTable[n].fVirt || g_defaultAccelTable[n].key || g_defaultAccelTable[n].cmd) ++n;
    table.Assign(g_defaultAccelTable, n);
    return EntriesOf(table);
}

void Click(CDialog& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
// CheckDlgButton changes the box without notifying the dialog, so the BN_CLICKED of a real click
// is sent after it, when the new state is already there to be read.
void Tick(CDialog& dlg, int id, bool on) {
    dlg.CheckDlgButton(id, on ? BST_CHECKED : BST_UNCHECKED);
    Click(dlg, id);
}
bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
// Returns the labels in list order. The list belongs to the command selected at that moment, so a
// test selects a key or a command before it calls this.
std::vector<std::string> BoundKeys(CDialog& page) {
    auto* list = static_cast<CListBox*>(page.GetDlgItem(kKeyBoundList));
    std::vector<std::string> keys(static_cast<std::size_t>(list->GetCount()));
    for (int i = 0; i < list->GetCount(); ++i) list->GetText(i, keys[static_cast<std::size_t>(i)]);
    return keys;
}

// Looks at direct children alone and returns the first whose label matches byte for byte, or null.
// The labels are Shift-JIS, hence the escaped group names above.
HTREEITEM Child(CTreeWnd& tree, HTREEITEM parent, const std::string& text) {
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        if (tree.GetItemText(item) == text) return item;
    return nullptr;
}
HTREEITEM KeyGroup(CKeyCustomizePage& page, const std::string& group) {
    return Child(page.KeyTree(), page.KeyTree().GetRootItem(), group);
}
HTREEITEM FunctionKey(CKeyCustomizePage& page, const std::string& name) {
    return Child(page.KeyTree(), KeyGroup(page, kFunctionKeys), name);
}
// Searches two levels, groups and then their commands, and takes each item's data as its catalogue
// row. Items without a row are passed over before the number is read.
HTREEITEM CommandItem(CKeyCustomizePage& page, WORD id) {
    CTreeWnd& tree = page.CommandTree();
    for (HTREEITEM g = tree.GetChildItem(tree.GetRootItem()); g; g = tree.GetNextSiblingItem(g))
        for (HTREEITEM item = tree.GetChildItem(g); item; item = tree.GetNextSiblingItem(item))
            if (auto* row = reinterpret_cast<const CommandDef*>(tree.GetItemData(item)); row && row->id == id)
                return item;
    return nullptr;
}
int Image(CTreeWnd& tree, HTREEITEM item) {
    int image = -1, selected = -1;
    tree.GetItemImage(item, image, selected);
    return image;
}

// The key items the page shows as bound (image 10); with fromTable, those the working table binds with
// the flags instead.
std::vector<HTREEITEM> BoundKeyItems(CKeyCustomizePage& page, BYTE mods, bool fromTable) {
    // Tree order decides the order of the result, so the list read from the images and the list
    // read from the table can be compared directly.
    std::vector<HTREEITEM> items;
    CTreeWnd& tree = page.KeyTree();
    for (HTREEITEM g = tree.GetChildItem(tree.GetRootItem()); g; g = tree.GetNextSiblingItem(g))
        for (HTREEITEM item = tree.GetChildItem(g); item; item = tree.GetNextSiblingItem(item)) {
            // The row brings its own flag and the caller adds the modifiers and FNOINVERT. Each
            // item two levels below the root must carry a row, since it is read without a null
            // test. When the images are read, the modifiers have no effect.
            const auto* row = reinterpret_cast<const KeyNameDef*>(tree.GetItemData(item));
            const bool bound = fromTable ? page.m_keyAssign.GetCommandForKey(static_cast<BYTE>(mods | row->flag),
                                                                               row->code) != 0
                                         : Image(tree, item) == 10;
            if (bound) items.push_back(item);
        }
    return items;
}

// A command dragged from the command tree and let go over the middle of a key-tree node.
void DragCommandOnto(CKeyCustomizePage& page, HTREEITEM command, HTREEITEM target) {
    // The notification is built by hand and sent to the page, as the command tree would send it
    // when a drag begins. The page then follows the pointer itself, so the later mouse messages go
    // to the page and not to the tree.
    NMTVDRAG nm{};
    nm.hdr.hwndFrom = page.CommandTree().GetSafeHwnd();
    nm.hdr.idFrom = kKeyCmdTree;
    nm.hdr.code = TVN_BEGINDRAG;
    nm.item = command;
    page.SendMessage(WM_NOTIFY, kKeyCmdTree, reinterpret_cast<LPARAM>(&nm));
    ASSERT_TRUE(page.Dragging());
    // An item inside a folded group or scrolled out of view has no usable rectangle, so it is
    // brought into view before its place is asked for.
    page.KeyTree().EnsureVisible(target);
    RECT r{};
    ASSERT_TRUE(page.KeyTree().GetItemRect(target, &r, TRUE));
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    // The rectangle is in the key tree's client coordinates while the page's mouse messages carry
    // the page's own, so the point goes through screen coordinates.
    page.KeyTree().ClientToScreen(&pt);
    page.ScreenToClient(&pt);
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    // The highlight follows the pointer on groups as well as on keys; whether the drop is taken is
    // decided at the release.
    EXPECT_EQ(page.KeyTree().GetDropHilightItem(), target);
    page.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    EXPECT_FALSE(page.Dragging());
    EXPECT_EQ(page.KeyTree().GetDropHilightItem(), nullptr);
}

// Acts on the next file dialog once it shows, as a user would.
class FileDialogDriver : public QObject {
public:
    // The filter sits on the application object, so it sees the events of dialogs that do not
    // exist yet. The driver must be alive while the click that opens the dialog runs.
    explicit FileDialogDriver(std::string path) : m_path(std::move(path)) { qApp->installEventFilter(this); }
    ~FileDialogDriver() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* dialog = qobject_cast<QFileDialog*>(o);
        if (dialog && e->type() == QEvent::Show) {
            // Show arrives while the dialog is still being opened, so the answer is queued and
            // runs from the dialog's own event loop. With the dialog as context, the call is
            // dropped if the dialog goes first.
            QMetaObject::invokeMethod(
                dialog,
                [this, dialog] {
                    dialog->selectFile(QString::fromStdString(m_path));
                    // accept() is protected in QFileDialog and public in QDialog; the call is
                    // virtual, so the file dialog's own version still runs.
                    static_cast<QDialog*>(dialog)->accept();
                },
                Qt::QueuedConnection);
        }
        // False lets the event go on to its receiver; the driver watches and swallows nothing.
        return false;
    }

private:
    std::string m_path;
};

// The initialiser registers the environment before main runs. GoogleTest owns the object, and the
// variable exists just to make the call happen.
[[maybe_unused]] ::testing::Environment* const g_keysEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment("customise_keys"));

class CustomiseKeysTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test touches an application that did not
    // start.
    void SetUp() override { ASSERT_TRUE(AppEnvironment::s_started); }
    const std::string& s_folder = AppEnvironment::s_folder;

    // Command 32902 with the steps acting on its sheet while it runs; the steps end the sheet (OK or Cancel).
    static void RunSheet(const std::function<void(CCustomizePropertySheet&, CKeyCustomizePage&)>& steps) {
        // The checks inside the steps prove nothing if the sheet never opens; this flag turns that
        // case into a failure.
        bool ran = false;
        // The callback is set up before the command is sent because the command returns after the
        // sheet has closed. The frame's pointer to the sheet is expected to be set during the
        // steps and null again afterwards.
        WhenModal([&](CDialog* d) {
            auto* sheet = dynamic_cast<CCustomizePropertySheet*>(d);
            ASSERT_NE(sheet, nullptr);
            ran = true;
            EXPECT_EQ(Frame()->m_pCustomizeSheet, sheet);
            steps(*sheet, sheet->m_keys);
        });
        Command(CZukaApp::kIdCustomize);
        EXPECT_TRUE(ran);
        EXPECT_EQ(ModalDialog(), nullptr) << "the sheet has closed";
        EXPECT_EQ(Frame()->m_pCustomizeSheet, nullptr);
    }
};

// Ctrl+F1 goes through the whole path: assigned in the page's working table, taken over and stored
// by OK, then run by a key press in the view. The second sheet resets the table, which also leaves
// the default keys for the tests that follow.
TEST_F(CustomiseKeysTest, CtrlF1AssignedOnThePageRunsItsCommandAtOnceAfterOkAndResetOnYesBringsTheDefaultBack) {
    ASSERT_EQ(theApp.m_pKeyAssign->GetCommandForKey(kCtrlKey, VK_F1), kCmdCtrlF1);
    std::vector<std::string> keysOfDefault, keysAfterAssign;
    int imageAfterAssign = -1;
    bool removeEnabled = false;
    RunSheet([&](CCustomizePropertySheet& sheet, CKeyCustomizePage& page) {
        EXPECT_EQ(sheet.GetPageIndex(&page), 0);
        // Apply is there as 適用, and nothing enables it.
        EXPECT_EQ(sheet.GetDlgItem(ID_APPLY_NOW)->GetWindowText(), "\x93\x4b\x97\x70");
        EXPECT_FALSE(Enabled(sheet, ID_APPLY_NOW));
        EXPECT_FALSE(Enabled(page, kKeyAssign));
        // Ctrl ticked, F1 picked: its command is selected and every key of that command listed.
        Tick(page, kKeyCtrlCheck, true);
        page.KeyTree().SelectItem(FunctionKey(page, "F1"));
        ASSERT_NE(page.SelectedCommand(), nullptr);
        EXPECT_EQ(page.SelectedCommand()->id, kCmdCtrlF1);
        keysOfDefault = BoundKeys(page);
        removeEnabled = Enabled(page, kKeyRemove);
        // Picking a key selects the command bound to it, as the check above shows, so the command
        // to assign is picked after the key. In the other order the key's own command could
        // replace the choice.
        page.CommandTree().SelectItem(CommandItem(page, kCmdTopMost));
        EXPECT_TRUE(Enabled(page, kKeyAssign));
        Click(page, kKeyAssign);
        keysAfterAssign = BoundKeys(page);
        imageAfterAssign = Image(page.KeyTree(), FunctionKey(page, "F1"));
        Click(sheet, IDOK);
    });
    EXPECT_EQ(keysOfDefault, std::vector<std::string>{"Ctrl+F1"});
    EXPECT_TRUE(removeEnabled);
    // The text is the same as before the assignment, but the list now belongs to the other
    // command: Ctrl+F1 has moved from one to the other.
    EXPECT_EQ(keysAfterAssign, std::vector<std::string>{"Ctrl+F1"});
    EXPECT_EQ(imageAfterAssign, 10);
    EXPECT_EQ(theApp.m_pKeyAssign->GetCommandForKey(kCtrlKey, VK_F1), kCmdTopMost);
    // A separate table read from storage shows that OK wrote the binding out and did not just
    // change the table in memory.
    CKeyAssignTable stored(16);
    ASSERT_TRUE(stored.LoadFromRegistry(0));
    EXPECT_EQ(stored.GetCommandForKey(kCtrlKey, VK_F1), kCmdTopMost);

    // The new accelerators are the frame's at once.
    CZukaView* view = FocusView();
    ASSERT_NE(view, nullptr);
    const BOOL before = Frame()->IsTopMost();
    Press(view, static_cast<WORD>(VK_F1), Qt::ControlModifier);
    EXPECT_TRUE(PumpUntil([&] { return Frame()->IsTopMost() != before; }));
    // The command toggles the state, so a second press proves it again and puts the window back as
    // it was.
    Press(view, static_cast<WORD>(VK_F1), Qt::ControlModifier);
    EXPECT_TRUE(PumpUntil([&] { return Frame()->IsTopMost() == before; }));

    RunSheet([&](CCustomizePropertySheet& sheet, CKeyCustomizePage&) {
        MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
        Click(sheet.m_keys, kKeyReset);
        EXPECT_EQ(boxes.texts.size(), 1u);
        Click(sheet, IDOK);
    });
    EXPECT_EQ(EntriesOf(*theApp.m_pKeyAssign), DefaultEntries());
}

// One sheet takes the working table through removal, modifier changes, three answers to the reset
// question and a rebinding, with a snapshot after each stage. The snapshots are compared once the
// sheet has closed, and Cancel must leave the application's table as it was at the start.
TEST_F(CustomiseKeysTest, RemoveModifiersAndResetOnlyOnYesEditTheWorkingTableAloneAndCancelDropsIt) {
    const std::vector<Entry> before = EntriesOf(*theApp.m_pKeyAssign);
    std::vector<Entry> afterNo, afterCancel, afterYes;
    std::size_t questions = 0;
    // The starting values are the opposite of what is expected below, so a step that did not run
    // shows up as a failure.
    bool removedAnswer = true, removeEnabled = true;
    int f1Image = -1, f1ImageAfterYes = -1;
    WORD rebound = 0;
    std::vector<std::string> copyKeys;
    std::vector<HTREEITEM> boundPlain, boundShift, shownShift;
    RunSheet([&](CCustomizePropertySheet& sheet, CKeyCustomizePage& page) {
        Tick(page, kKeyCtrlCheck, true);
        HTREEITEM f1 = FunctionKey(page, "F1");
        page.KeyTree().SelectItem(f1);
        Click(page, kKeyRemove);
        removedAnswer = page.m_keyAssign.GetCommandForKey(kCtrlKey, VK_F1) != 0;
        removeEnabled = Enabled(page, kKeyRemove);
        f1Image = Image(page.KeyTree(), f1);
        // Ticking Shift changes every key's image at once to show the Shift bindings.
        Tick(page, kKeyCtrlCheck, false);
        boundPlain = BoundKeyItems(page, FNOINVERT, true);
        Tick(page, kKeyShiftCheck, true);
        boundShift = BoundKeyItems(page, FNOINVERT | FSHIFT, true);
        shownShift = BoundKeyItems(page, 0, false);
        // Taken after the removal of Ctrl+F1, so it differs from the defaults and a reset that
        // wrongly ran on No would show.
        const std::vector<Entry> edited = EntriesOf(page.m_keyAssign);
        MessageBoxScript boxes([&](const std::string&, UINT type) {
            // The low four bits of the type hold the button set; the mask drops the icon and
            // default-button bits.
            EXPECT_EQ(type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
            // The counter is updated after each click, so it still holds the number of earlier
            // questions while a box is open: 0 answers No, 1 answers Cancel, 2 answers Yes.
            return questions == 0 ? IDNO : questions == 1 ? IDCANCEL : IDYES;
        });
        Click(page, kKeyReset);
        questions = boxes.texts.size();
        afterNo = EntriesOf(page.m_keyAssign);
        Click(page, kKeyReset);
        questions = boxes.texts.size();
        afterCancel = EntriesOf(page.m_keyAssign);
        EXPECT_EQ(afterNo, edited);
        Click(page, kKeyReset);
        questions = boxes.texts.size();
        afterYes = EntriesOf(page.m_keyAssign);
        Tick(page, kKeyShiftCheck, false);
        // The images follow the ticked modifiers, so Ctrl must be on again before F1's image can
        // tell whether Ctrl+F1 came back.
        Tick(page, kKeyCtrlCheck, true);
        f1ImageAfterYes = Image(page.KeyTree(), f1);
        // Ctrl+C taken from 57634 (copy) by another command: the copy command keeps its other key.
        page.KeyTree().SelectItem(Child(page.KeyTree(), KeyGroup(page, kAlphabetKeys), "C"));
        EXPECT_EQ(page.SelectedCommand() ? page.SelectedCommand()->id : 0u, kCmdCopy);
        page.CommandTree().SelectItem(CommandItem(page, kCmdTopMost));
        Click(page, kKeyAssign);
        rebound = page.m_keyAssign.GetCommandForKey(kCtrlKey, 'C');
        // The list follows the selected command, so the copy command is selected again to see
        // which of its keys are left.
        page.CommandTree().SelectItem(CommandItem(page, kCmdCopy));
        copyKeys = BoundKeys(page);
        // 現在のキー設定をすべて破棄し、デフォルト状態に戻します。\n後悔しませんか？
        EXPECT_EQ(boxes.texts.front().substr(0, 4), "\x8c\xbb\x8d\xdd");
        Click(sheet, IDCANCEL);
    });
    EXPECT_FALSE(removedAnswer);
    EXPECT_FALSE(removeEnabled);
    EXPECT_EQ(f1Image, 3);
    EXPECT_EQ(shownShift, boundShift);
    // If the Shift and plain bindings were the same, images left over from the plain state would
    // pass the comparison above.
    EXPECT_NE(boundShift, boundPlain);
    EXPECT_FALSE(boundShift.empty());
    EXPECT_EQ(questions, 3u);
    EXPECT_EQ(afterCancel, afterNo);
    EXPECT_NE(afterNo, DefaultEntries());
    EXPECT_EQ(afterYes, DefaultEntries());
    EXPECT_EQ(f1ImageAfterYes, 10);
    EXPECT_EQ(rebound, kCmdTopMost);
    EXPECT_EQ(copyKeys, std::vector<std::string>{"Ctrl+Insert"});
    EXPECT_EQ(EntriesOf(*theApp.m_pKeyAssign), before) << "Cancel keeps the application's keys";
}

// The drop on a group comes first, while the table is untouched, and the drop on F2 follows in the
// same sheet. No modifier is ticked, so the second drop binds plain F2 and must leave Ctrl+F2
// alone.
TEST_F(CustomiseKeysTest, ACommandDraggedOntoAKeyIsAssignedAndADropOnAGroupChangesNothing) {
    std::vector<Entry> beforeGroupDrop, afterGroupDrop;
    WORD f2 = 0, ctrlF2 = 0;
    int f2Image = -1;
    const WORD f2Before = theApp.m_pKeyAssign->GetCommandForKey(FVIRTKEY | FNOINVERT, VK_F2);
    // If F2 already ran this command, the drop would change nothing and the test could not tell
    // whether it had worked.
    ASSERT_NE(f2Before, kCmdTopMost);
    RunSheet([&](CCustomizePropertySheet& sheet, CKeyCustomizePage& page) {
        HTREEITEM command = CommandItem(page, kCmdTopMost);
        page.KeyTree().Expand(KeyGroup(page, kFunctionKeys), TVE_EXPAND);
        beforeGroupDrop = EntriesOf(page.m_keyAssign);
        DragCommandOnto(page, command, KeyGroup(page, kSpecialKeys));
        afterGroupDrop = EntriesOf(page.m_keyAssign);
        HTREEITEM keyF2 = FunctionKey(page, "F2");
        DragCommandOnto(page, command, keyF2);
        f2 = page.m_keyAssign.GetCommandForKey(FVIRTKEY | FNOINVERT, VK_F2);
        ctrlF2 = page.m_keyAssign.GetCommandForKey(kCtrlKey, VK_F2);
        f2Image = Image(page.KeyTree(), keyF2);
        // A drop also moves the selection to the key, which brings up its command and that
        // command's keys, as a click on the key would.
        EXPECT_EQ(page.KeyTree().GetSelectedItem(), keyF2);
        EXPECT_EQ(BoundKeys(page), std::vector<std::string>{"F2"});
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(afterGroupDrop, beforeGroupDrop);
    EXPECT_EQ(f2, kCmdTopMost);
    // The working table starts with the application's bindings, so an untouched key gives the same
    // command in both.
    EXPECT_EQ(ctrlF2, theApp.m_pKeyAssign->GetCommandForKey(kCtrlKey, VK_F2)) << "only the plain key changed";
    EXPECT_EQ(f2Image, 10);
    EXPECT_EQ(theApp.m_pKeyAssign->GetCommandForKey(FVIRTKEY | FNOINVERT, VK_F2), f2Before);
}

TEST_F(CustomiseKeysTest, KeyFilesRoundTripADamagedOneChangesNothingAndListsEveryBadLineAndTheListShowsTheTable) {
    const std::string saved = s_folder + "/round.key", damaged = s_folder + "/damaged.key";
    const std::string topMostName = GetCommandName(kCmdTopMost);
    std::filesystem::remove(saved);  // a file there would bring the overwrite question
    WriteFile(damaged, std::string(kKeyFileHeader) + "\r\nF2 = " + topMostName + "\r\nNoSuchKey = " + topMostName +
                           "\r\nF3 = no such command\r\n");
    std::vector<Entry> edited, afterLoad, afterDamaged;
    std::vector<std::string> messages;
    int listRows = -1, tableCount = -1;
    std::string firstRow[4];
    bool escapeKeptTheList = false;
    RunSheet([&](CCustomizePropertySheet& sheet, CKeyCustomizePage& page) {
        EXPECT_TRUE(Shot("customise-keys-page", &page));
        // Alt+F12 to 常に手前に表示, saved, reset, read back.
        Tick(page, kKeyAltCheck, true);
        page.KeyTree().SelectItem(FunctionKey(page, "F12"));
        page.CommandTree().SelectItem(CommandItem(page, kCmdTopMost));
        Click(page, kKeyAssign);
        // EntriesOf sorts the working table itself, so its first entry can later be matched with
        // the first row of the key list.
        edited = EntriesOf(page.m_keyAssign);
        {
            FileDialogDriver driver(saved);
            Click(page, kKeySaveFile);
        }
        // Installed after the save and kept to the end of the steps: it answers the reset question
        // with Yes and also records the message about the damaged file.
        MessageBoxScript boxes([](const std::string&, UINT) { return IDYES; });
        // The reset drops the Alt+F12 binding, so the load below has to bring it back from the
        // file for the tables to match.
        Click(page, kKeyReset);
        {
            FileDialogDriver driver(saved);
            Click(page, kKeyLoadFile);
        }
        afterLoad = EntriesOf(page.m_keyAssign);
        // The reset's question is already among the recorded texts. Counting here lets the slice
        // below hold just what the damaged file brought.
        const std::size_t before = boxes.texts.size();
        {
            FileDialogDriver driver(damaged);
            Click(page, kKeyLoadFile);
        }
        messages.assign(boxes.texts.begin() + static_cast<std::ptrdiff_t>(before), boxes.texts.end());
        afterDamaged = EntriesOf(page.m_keyAssign);
        tableCount = page.m_keyAssign.Count();
        // Set up before the click that opens the list, since that click returns once the list has
        // closed.
        WhenModal([&](CDialog* d) {
            EXPECT_TRUE(Shot("customise-key-list", d));
            auto* list = static_cast<CListCtrl*>(d->GetDlgItem(kKeyListReport));
            listRows = list->GetItemCount();
            for (int c = 0; c < 4; ++c) firstRow[c] = list->GetItemText(0, c);
            Click(*d, IDCANCEL);  // the empty "削除": the list stays
            // The list must still be the dialog on top after IDCANCEL; IDOK is what closes it and
            // lets the click that opened it return.
            escapeKeptTheList = ModalDialog() == d;
            Click(*d, IDOK);
        });
        Click(page, kKeyListButton);
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(afterLoad, edited);
    EXPECT_EQ(afterDamaged, edited);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("line 3: NoSuchKey = " + topMostName), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("line 4: F3 = no such command"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[0].find("line 2:"), std::string::npos) << messages[0];
    // rfind from position 0 can match at the very start alone, so 0 means that the saved file
    // begins with the header.
    EXPECT_EQ(ReadFile(saved).rfind(kKeyFileHeader, 0), 0u);
    EXPECT_EQ(listRows, tableCount);
    // The list shows the working table sorted by flags, then key.
    std::string key;
    // Rebuilds the expected label from the first sorted entry's flags and key code, so the row is
    // checked against the table and not against a fixed text.
    GetKeyName(static_cast<BYTE>(std::get<0>(edited[0])), static_cast<WORD>(std::get<1>(edited[0])), key);
    EXPECT_EQ(firstRow[0], key);
    EXPECT_EQ(firstRow[2], GetCommandName(static_cast<std::uint32_t>(std::get<2>(edited[0]))));
    EXPECT_FALSE(firstRow[1].empty());
    EXPECT_TRUE(escapeKeptTheList);
}

}  // namespace
