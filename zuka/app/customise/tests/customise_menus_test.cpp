// The customise sheet's toolbar and menus pages and the menu-item dialog, in the real application
// (offscreen), hosted by a sheet of this test and driven through control numbers, the trees' items and
// pointer positions taken from the items' places.
#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/hooks.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/dialogs/propsheet.h"
#include "platform/ui/input/input.h"
#include "zuka/app/app.h"
#include "zuka/app/customise/menu_customize_page.h"
#include "zuka/app/customise/menu_item_dialog.h"
#include "zuka/app/customise/toolbar_customize_page.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/tests/app_harness.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/menu_def.h"

using namespace apptest;

namespace {

constexpr const char kOpen[] = "\x8a\x4a\x82\xad...";        // 開く...
constexpr const char kOpenO[] = "\x8a\x4a\x82\xad(O)...";    // 開く(O)...
constexpr const char kOpenMenuO[] = "\x8a\x4a\x82\xad(&O)...";  // 開く(&O)...
constexpr const char kEndMarker[] = "\x83\xd3";         // φ
constexpr const char kBadKey[] = "\x83\x41\x83\x4e\x83\x5a\x83\x58\x83\x4c\x81\x5b\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";  // アクセスキーが不正です。
constexpr UINT kOpenCommand = 57601;
constexpr UINT kCustomiseCommand = 32902;

// The application runs once for the whole program and stops when every test has run, so that the
// program's other suites find it running as well.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new StopAppAtEnd);

class CustomiseMenus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartApp({})); }
};

std::string Text(const CMenuDefSet& set) {
    std::string text;
    set.WriteText(text);
    return text;
}

// The customise sheet's two pages of this area, as the customise command hosts them.
class Sheet : public CPropertySheet {
public:
    explicit Sheet(CMenuDefSet* set) : CPropertySheet("customise", Frame()) {
        AddPage(&toolbar);
        AddPage(&menus);
        menus.m_pMenuSet = set;
    }
    CToolbarCustomizePage toolbar;
    CMenuCustomizePage menus;
};

// Runs the sheet on `page` with the step acting on it while its loop runs; the step's end presses
// the button `close` (IDOK or IDCANCEL). The sheet's result.
INT_PTR RunSheet(Sheet& sheet, int page, int close, const std::function<void(Sheet&)>& step) {
    sheet.SetActivePage(page);
    QTimer::singleShot(0, [&sheet, close, step] {
        step(sheet);
        sheet.SendMessage(WM_COMMAND, MAKEWPARAM(close, BN_CLICKED), 0);
    });
    return sheet.DoModal();
}

void Click(CDialog& dlg, int id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

// The first item below `under` (depth first) whose label is `label`.
HTREEITEM FindLabel(CDragTreeCtrl& tree, HTREEITEM under, const std::string& label) {
    for (HTREEITEM child = tree.GetChildItem(under); child; child = tree.GetNextSiblingItem(child)) {
        if (tree.GetItemText(child) == label) return child;
        if (HTREEITEM found = FindLabel(tree, child, label)) return found;
    }
    return nullptr;
}
HTREEITEM LastChild(CDragTreeCtrl& tree, HTREEITEM parent) {
    HTREEITEM last = nullptr;
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c)) last = c;
    return last;
}
// The centre of an item in screen coordinates, the item scrolled into view first.
POINT ScreenPointOf(CDragTreeCtrl& tree, HTREEITEM item) {
    for (HTREEITEM up = tree.GetParentItem(item); up; up = tree.GetParentItem(up)) tree.Expand(up, TVE_EXPAND);
    tree.SelectItem(item);
    Pump();
    RECT r{};
    EXPECT_TRUE(tree.GetItemRect(item, &r, FALSE));
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    tree.TreeToScreen(&pt);
    return pt;
}
std::vector<UINT> Ids(const CMenuDefList* list) {
    std::vector<UINT> ids;
    for (int i = 0; list && i < list->Count(); ++i) ids.push_back(list->At(i)->type == kMenuItem ? list->At(i)->id : list->At(i)->type);
    return ids;
}

TEST_F(CustomiseMenus, ItemLabelsAndAccessKeys) {
    struct Case {
        WORD type;
        UINT id;
        const char* text;  // own text, null for none
        WORD key;
        std::string label;
    };
    const Case cases[] = {
        {kMenuItem, kOpenCommand, nullptr, 0, kOpen},
        {kMenuItem, kOpenCommand, nullptr, 'O', kOpenO},   // before the closing "..."
        {kMenuItem, kOpenCommand, "Go", 'G', "Go(G)"},    // the own text wins
        {kMenuItem, kOpenCommand, "...", 'X', "...(X)"},  // three characters: appended
        {kMenuItem, kOpenCommand, "A...", 'X', "A(X)..."},
        {kMenuItem, kOpenCommand, "Tab", 0x1F, "Tab"},    // a control character is no key
        {kMenuItem, kOpenCommand, "Kana", 0xB1, "Kana(\xb1)"},  // half-width katakana ｱ
        {kMenuItem, kOpenCommand, "Hi", 0xDF, "Hi"},      // past the katakana
        {kMenuPopup, 0, nullptr, 0, "new popup"},
        {kMenuPopup, 0, "", 'P', "new popup(P)"},
        {kMenuSeparator, 0, nullptr, 'S', "----------------"},
        {kMenuBarBreak, 0, nullptr, 0, "\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x84\xaa\x84\xaa"},
    };
    for (const Case& c : cases) {
        CMenuDefItem node;
        node.type = c.type;
        node.id = c.id;
        node.accessKey = c.key;
        if (c.text) node.text = c.text;
        EXPECT_EQ(MenuNodeLabel(node), c.label) << c.label;
    }
    const struct {
        unsigned char key;
        bool ok;
    } keys[] = {{31, false}, {32, true}, {'O', true}, {126, true}, {127, false}, {165, false},
                {166, true}, {221, true}, {222, false}, {0x83, false}};
    for (const auto& k : keys) EXPECT_EQ(IsMenuAccessKey(k.key), k.ok) << int(k.key);
}

// Every edit of the page: by button, by dragging a command in, by the context menu's commands, moves
// by button and by dragging inside the tree, a refused drag, the item dialog; then OK and the menus
// built from the set show the change in the frame's menu bar.
TEST_F(CustomiseMenus, EditsReachTheSetAndTheMenuBar) {
    CMenuDefSet set;
    set.ResetToDefaults(g_defaultMenuRows);
    // The menu bar the frame shows now: with a document window open, definition 0, else 1.
    const int shownMenu = Frame()->MDIGetActive() ? 0 : 1;
    CMenuDefItem* mainMenu = set.Root()->At(shownMenu);
    ASSERT_EQ(mainMenu->type, kMenuPopup);
    CMenuDefItem* file = mainMenu->children->At(0);  // its first popup
    ASSERT_EQ(file->type, kMenuPopup);
    const std::vector<UINT> fileBefore = Ids(file->children.get());
    ASSERT_FALSE(fileBefore.empty());
    MessageBoxScript boxes([](const std::string&, UINT) { return IDOK; });

    Sheet sheet(&set);
    const INT_PTR result = RunSheet(sheet, 1, IDOK, [&](Sheet& s) {
        CMenuCustomizePage& page = s.menus;
        CMenuDragTree& tree = page.MenuTree();
        CDragTreeCtrl& commands = page.CommandTree();
        const int edits[] = {kMcpAdd, kMcpDelete, kMcpSeparator, kMcpPopup, kMcpMoveUp, kMcpMoveDown, kMcpProperties};
        // The root and a menu allow no edit.
        const HTREEITEM root = tree.GetRootItem();
        ASSERT_EQ(tree.GetSelectedItem(), root);
        commands.SelectItem(page.FindCommandItem(kCustomiseCommand));
        for (int id : edits) EXPECT_FALSE(Enabled(page, id)) << id;
        HTREEITEM menuItem = tree.GetChildItem(root);
        if (shownMenu == 1) menuItem = tree.GetNextSiblingItem(menuItem);
        tree.SelectItem(menuItem);
        for (int id : edits) EXPECT_FALSE(Enabled(page, id)) << id;
        EXPECT_TRUE(Enabled(page, kMcpReset));

        // The end marker of the file popup: add, separator and popup insert at its end.
        HTREEITEM fileItem = tree.GetChildItem(menuItem);
        ASSERT_EQ(tree.GetItemData(fileItem), reinterpret_cast<DWORD_PTR>(file));
        HTREEITEM marker = LastChild(tree, fileItem);
        ASSERT_EQ(tree.GetItemText(marker), kEndMarker);
        tree.SelectItem(marker);
        EXPECT_TRUE(Enabled(page, kMcpAdd));
        EXPECT_TRUE(Enabled(page, kMcpSeparator));
        EXPECT_TRUE(Enabled(page, kMcpPopup));
        EXPECT_FALSE(Enabled(page, kMcpDelete));
        Click(page, kMcpAdd);
        EXPECT_EQ(page.CurrentItem(), marker) << "the selection stays";
        page.SendMessage(WM_COMMAND, MAKEWPARAM(kMcmSeparator, 0), 0);  // the context menu's command
        Click(page, kMcpPopup);
        std::vector<UINT> expected = fileBefore;
        expected.push_back(kCustomiseCommand);
        expected.push_back(kMenuSeparator);
        expected.push_back(kMenuPopup);
        EXPECT_EQ(Ids(file->children.get()), expected);
        const HTREEITEM popupItem = tree.GetPrevSiblingItem(marker);
        EXPECT_EQ(tree.GetItemText(popupItem), "new popup");
        const HTREEITEM popupMarker = tree.GetChildItem(popupItem);
        ASSERT_NE(popupMarker, nullptr);
        EXPECT_EQ(tree.GetItemText(popupMarker), kEndMarker);
        EXPECT_EQ(tree.GetItemData(popupMarker), kEndMarkerData);

        // A command dragged onto the new popup's end marker goes into it; the insertion mark and
        // the drop cursor show while it is over a valid place, the no-drop cursor elsewhere.
        const HTREEITEM openCommand = page.FindCommandItem(kOpenCommand);
        ASSERT_TRUE(page.BeginCommandDrag(openCommand, ScreenPointOf(commands, openCommand)));
        EXPECT_TRUE(commands.IsDragImageShown());
        page.CommandDragOver(ScreenPointOf(tree, root));
        EXPECT_EQ(GetCursor(), LoadCursorResource(kCursorNoDropHere)) << "the root takes nothing";
        EXPECT_EQ(tree.GetDropHilightItem(), root);
        const POINT onPopupMarker = ScreenPointOf(tree, popupMarker);
        page.CommandDragOver(onPopupMarker);
        EXPECT_EQ(GetCursor(), LoadCursorResource(kCursorDropCommand));
        EXPECT_EQ(tree.GetInsertMark(), popupMarker);
        ASSERT_TRUE(page.DropCommand(onPopupMarker));
        EXPECT_FALSE(commands.IsDragImageShown());
        EXPECT_EQ(tree.GetInsertMark(), nullptr);
        CMenuDefItem* popup = file->children->At(file->children->Count() - 1);
        ASSERT_EQ(popup->type, kMenuPopup);
        EXPECT_EQ(Ids(popup->children.get()), std::vector<UINT>{kOpenCommand});
        const HTREEITEM dropped = tree.GetChildItem(popupItem);
        EXPECT_EQ(page.CurrentItem(), dropped);
        EXPECT_EQ(tree.GetSelectedItem(), dropped);
        EXPECT_EQ(tree.GetItemText(dropped), kOpen);

        // Dropped on a menu, a command goes first into it.
        ASSERT_TRUE(page.BeginCommandDrag(openCommand, ScreenPointOf(commands, openCommand)));
        ASSERT_TRUE(page.DropCommand(ScreenPointOf(tree, menuItem)));
        EXPECT_EQ(mainMenu->children->At(0)->id, kOpenCommand);
        EXPECT_EQ(mainMenu->children->At(1), file);
        // ... and deleted again through the context menu's command; the next item becomes current.
        CMenu context;
        ASSERT_TRUE(page.MakeContextMenu(context));
        EXPECT_EQ(context.GetMenuState(kMcmDelete, MF_BYCOMMAND) & MF_GRAYED, 0u);
        EXPECT_NE(context.GetMenuState(kMcmMoveUp, MF_BYCOMMAND) & MF_GRAYED, 0u) << "it is first";
        page.SendMessage(WM_COMMAND, MAKEWPARAM(kMcmDelete, 0), 0);
        EXPECT_EQ(mainMenu->children->At(0), file);
        EXPECT_EQ(page.CurrentItem(), fileItem);

        // Moves by button: the added command up one place and down again.
        HTREEITEM added = tree.GetPrevSiblingItem(popupItem);
        ASSERT_EQ(tree.GetItemData(added), reinterpret_cast<DWORD_PTR>(file->children->At(file->children->Count() - 2)));
        tree.SelectItem(added);
        EXPECT_TRUE(Enabled(page, kMcpMoveUp));
        Click(page, kMcpMoveUp);
        std::vector<UINT> up = expected;
        std::swap(up[up.size() - 2], up[up.size() - 3]);
        EXPECT_EQ(Ids(file->children.get()), up);
        EXPECT_EQ(tree.GetNextSiblingItem(page.CurrentItem()), tree.GetPrevSiblingItem(popupItem));
        Click(page, kMcpMoveDown);
        EXPECT_EQ(Ids(file->children.get()), expected);
        // The popup last in its list cannot move down; its own end marker is last in its list.
        tree.SelectItem(popupItem);
        EXPECT_FALSE(Enabled(page, kMcpMoveDown));

        // Dragging the popup onto its own child is refused: no-drop cursor, nothing moves.
        const std::string before = Text(set);
        const HTREEITEM child = tree.GetChildItem(popupItem);
        ASSERT_TRUE(tree.BeginMove(popupItem, ScreenPointOf(tree, popupItem)));
        const POINT onChild = ScreenPointOf(tree, child);
        tree.MoveOver(onChild);
        EXPECT_EQ(GetCursor(), LoadCursorResource(kCursorNoDropHere));
        EXPECT_FALSE(tree.DropMove(onChild));
        EXPECT_EQ(Text(set), before);
        EXPECT_FALSE(tree.BeginMove(menuItem, ScreenPointOf(tree, menuItem))) << "a menu does not move";
        // Dragged onto the file popup's first item, the popup goes before it, its child with it.
        const HTREEITEM first = tree.GetChildItem(fileItem);
        ASSERT_TRUE(tree.BeginMove(popupItem, ScreenPointOf(tree, popupItem)));
        const POINT onFirst = ScreenPointOf(tree, first);
        tree.MoveOver(onFirst);
        EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
        ASSERT_TRUE(tree.DropMove(onFirst));
        std::vector<UINT> moved = expected;
        moved.pop_back();
        moved.insert(moved.begin(), kMenuPopup);
        EXPECT_EQ(Ids(file->children.get()), moved);
        EXPECT_EQ(file->children->At(0)->owner, file->children.get());
        EXPECT_EQ(Ids(file->children->At(0)->children.get()), std::vector<UINT>{kOpenCommand});
        const HTREEITEM movedItem = tree.GetChildItem(fileItem);
        EXPECT_EQ(tree.GetSelectedItem(), movedItem);
        EXPECT_EQ(tree.GetItemText(tree.GetChildItem(movedItem)), kOpen);
        EXPECT_EQ(tree.GetItemText(LastChild(tree, movedItem)), kEndMarker);

        // The item dialog: two characters are refused and emptied; O on 開く... shows 開く(O)....
        const HTREEITEM openItem = FindLabel(tree, fileItem, kOpen);
        ASSERT_NE(openItem, nullptr);
        tree.SelectItem(openItem);
        std::string typedBack;
        WhenModal([&](CDialog* dlg) {
            EXPECT_EQ(dlg->GetDlgItem(kMidCommand)->GetWindowText(), kOpen);
            EXPECT_EQ(dlg->GetDlgItem(kMidText)->GetWindowText(), kOpen);
            dlg->SetDlgItemText(kMidAccessKey, "OX");
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(kMidAccessKey, EN_CHANGE), 0);
            typedBack = dlg->GetDlgItem(kMidAccessKey)->GetWindowText();
            dlg->SetDlgItemText(kMidAccessKey, "O");
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(kMidAccessKey, EN_CHANGE), 0);
            Shot("customise_menu_item_dialog", dlg);
            Click(*dlg, IDOK);
        });
        Click(page, kMcpProperties);
        EXPECT_EQ(typedBack, "");
        EXPECT_EQ(tree.GetItemText(openItem), kOpenO);
        Shot("customise_menu_page", &s);
    });
    ASSERT_EQ(result, IDOK);
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_EQ(boxes.texts.front(), kBadKey);
    const CMenuDefItem* open = nullptr;
    for (int i = 0; i < file->children->Count(); ++i)
        if (file->children->At(i)->id == kOpenCommand) open = file->children->At(i);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->accessKey, 'O');

    // After OK the opener applies the set: the frame's menu bar shows the item.
    theApp.RebuildMenus(set);
    Pump();
    // Its first popup has the added command and, first, the moved popup with 開く(&O)....
    CMenu* bar = Frame()->GetMenu();
    ASSERT_NE(bar, nullptr);
    CMenu* fileMenu = bar->GetSubMenu(0);
    ASSERT_NE(fileMenu, nullptr);
    std::string shown;
    EXPECT_GT(fileMenu->GetMenuString(kCustomiseCommand, shown, MF_BYCOMMAND), 0);
    CMenu* moved = fileMenu->GetSubMenu(0);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->GetMenuItemCount(), 1);
    EXPECT_EQ(moved->GetMenuItemID(0), kOpenCommand);
    ASSERT_GT(moved->GetMenuString(kOpenCommand, shown, MF_BYCOMMAND), 0);
    EXPECT_EQ(shown.rfind(kOpenMenuO, 0), 0u) << shown;
    CMenuDefSet defaults;
    defaults.ResetToDefaults(g_defaultMenuRows);
    theApp.RebuildMenus(defaults);
}

// Reset only on Yes; a damaged definition file changes nothing and lists every bad line; a saved file
// loads back.
TEST_F(CustomiseMenus, ResetAndFiles) {
    CMenuDefSet defaults;
    defaults.ResetToDefaults(g_defaultMenuRows);
    CMenuDefSet set;
    set.ResetToDefaults(g_defaultMenuRows);
    set.Root()->At(1)->children->DeleteItem(set.Root()->At(1)->children->At(0));
    const std::string edited = Text(set);
    ASSERT_NE(edited, Text(defaults));

    const std::string folder = TestFolder("customise_menus");
    const std::string good = folder + "/good.mnu";
    const std::string bad = folder + "/bad.mnu";
    std::string chosen;
    UiHooks saved = InstallUiHooks(UiHooks{});
    UiHooks hooks = saved;
    hooks.fileNamePrompt = [&](HWND, FileNamePrompt& prompt) {
        prompt.fileName = chosen;
        return true;
    };
    InstallUiHooks(hooks);
    int answer = IDNO;
    MessageBoxScript boxes([&](const std::string&, UINT) { return answer; });

    Sheet sheet(&set);
    std::string afterNo, afterYes, afterBad, afterLoad;
    RunSheet(sheet, 1, IDCANCEL, [&](Sheet& s) {
        CMenuCustomizePage& page = s.menus;
        chosen = good;
        Click(page, kMcpSave);
        Click(page, kMcpReset);  // No
        afterNo = Text(set);
        answer = IDCANCEL;
        Click(page, kMcpReset);
        EXPECT_EQ(Text(set), edited);
        answer = IDYES;
        Click(page, kMcpReset);
        afterYes = Text(set);
        EXPECT_EQ(page.MenuTree().GetSelectedItem(), page.MenuTree().GetRootItem());
        EXPECT_EQ(page.MenuTree().AllItems().size() > 13u, true);
        const std::size_t items = page.MenuTree().AllItems().size();

        // Two bad lines among good ones: one message that names both, and nothing changes.
        std::string file = ReadFile(good);
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < file.size();) {
            std::size_t end = file.find('\n', at);
            if (end == std::string::npos) end = file.size();
            lines.push_back(file.substr(at, end - at + 1));
            at = end + 1;
        }
        ASSERT_GT(lines.size(), 10u);
        lines.insert(lines.begin() + 6, "        (FROB 1 2)\r\n");
        lines.insert(lines.begin() + 9, "        (STRING 'x' zz \"q\")\r\n");
        std::string damaged;
        for (const std::string& l : lines) damaged += l;
        WriteFile(bad, damaged);
        chosen = bad;
        const std::size_t messages = boxes.texts.size();
        Click(page, kMcpLoad);
        afterBad = Text(set);
        ASSERT_EQ(boxes.texts.size(), messages + 1);
        const std::string& listed = boxes.texts.back();
        EXPECT_NE(listed.find("line 7"), std::string::npos) << listed;
        EXPECT_NE(listed.find("line 10"), std::string::npos) << listed;
        EXPECT_EQ(page.MenuTree().AllItems().size(), items);

        chosen = good;
        Click(page, kMcpLoad);
        afterLoad = Text(set);
        EXPECT_LT(page.MenuTree().AllItems().size(), items) << "the tree shows the loaded set";
    });
    InstallUiHooks(saved);
    EXPECT_EQ(afterNo, edited);
    EXPECT_EQ(afterYes, Text(defaults));
    EXPECT_EQ(afterBad, Text(defaults));
    EXPECT_EQ(afterLoad, edited);
    ASSERT_GE(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[0], "\x8c\xbb\x8d\xdd\x82\xcc\x83\x81\x83\x6a\x83\x85\x81\x5b\x90\xdd\x92\xe8\x82\xf0\x82\xb7\x82\xd7\x82\xc4\x94\x6a\x8a\xfc\x82\xb5\x81\x41\x83\x66\x83\x74\x83\x48\x83\x8b\x83\x67\x8f\xf3\x91\xd4\x82\xc9\x96\xdf\x82\xb5\x82\xdc\x82\xb7\x81\x42\n\x8c\xe3\x89\xf7\x82\xb5\x82\xdc\x82\xb9\x82\xf1\x82\xa9\x81\x48");
}

// The pointer itself: a press and a move on a command start the drag, the moves and the release over
// the menu tree reach the page that took the capture, and the command lands there; a node dragged
// inside the menu tree the same way moves.
QWidget* Viewport(CDragTreeCtrl& tree) {
    auto* widget = qobject_cast<QTreeWidget*>(tree.GetInputWidget());
    return widget ? widget->viewport() : nullptr;
}
void Mouse(QWidget* at, QEvent::Type type, POINT screen, Qt::MouseButtons held) {
    const QPointF global(screen.x, screen.y);
    QMouseEvent e(type, at->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QApplication::sendEvent(at, &e);
}
// The press lands on `item`; the release on `target` of `onto`, whose place is taken once the press
// has scrolled the trees as it does.
void DragWithPointer(CDragTreeCtrl& from, HTREEITEM item, CDragTreeCtrl& onto, HTREEITEM target) {
    const POINT start = ScreenPointOf(from, item);
    QWidget* viewport = Viewport(from);
    ASSERT_NE(viewport, nullptr);
    Mouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseMove, POINT{start.x + 12, start.y + 2}, Qt::LeftButton);
    RECT r{};
    ASSERT_TRUE(onto.GetItemRect(target, &r, FALSE));
    POINT to{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    onto.TreeToScreen(&to);
    Mouse(viewport, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

TEST_F(CustomiseMenus, DragsWithThePointer) {
    CMenuDefSet set;
    set.ResetToDefaults(g_defaultMenuRows);
    CMenuDefItem* file = set.Root()->At(1)->children->At(0);
    const std::vector<UINT> before = Ids(file->children.get());
    std::vector<UINT> afterDrop, afterMove;
    bool dragged = false;
    Sheet sheet(&set);
    RunSheet(sheet, 1, IDCANCEL, [&](Sheet& s) {
        CMenuCustomizePage& page = s.menus;
        CMenuDragTree& tree = page.MenuTree();
        const HTREEITEM menuItem = tree.GetNextSiblingItem(tree.GetChildItem(tree.GetRootItem()));
        const HTREEITEM fileItem = tree.GetChildItem(menuItem);
        const HTREEITEM marker = LastChild(tree, fileItem);
        ScreenPointOf(tree, marker);
        DragWithPointer(page.CommandTree(), page.FindCommandItem(kCustomiseCommand), tree, marker);
        dragged = !page.IsDraggingCommand() && GetCapture() == nullptr;
        afterDrop = Ids(file->children.get());
        // The new item, last before the marker, dragged onto the item two places up goes before it.
        const HTREEITEM added = tree.GetPrevSiblingItem(marker);
        DragWithPointer(tree, added, tree, tree.GetPrevSiblingItem(tree.GetPrevSiblingItem(added)));
        EXPECT_FALSE(tree.IsDragging());
        afterMove = Ids(file->children.get());
    });
    EXPECT_TRUE(dragged);
    std::vector<UINT> expected = before;
    expected.push_back(kCustomiseCommand);
    EXPECT_EQ(afterDrop, expected);
    std::swap(expected[expected.size() - 1], expected[expected.size() - 2]);
    std::swap(expected[expected.size() - 2], expected[expected.size() - 3]);
    EXPECT_EQ(afterMove, expected);
}

// The toolbar page's reset gives both toolbars their built-in buttons back.
TEST_F(CustomiseMenus, ToolbarResetRestoresBothToolbars) {
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    auto ids = [](CToolBar& bar) {
        std::vector<UINT> list;
        for (int i = 0; i < bar.GetCount(); ++i) list.push_back(bar.GetItemID(i));
        return list;
    };
    const std::vector<UINT> one(g_defaultToolBar1, g_defaultToolBar1 + g_defaultToolBar1Count);
    const std::vector<UINT> two(g_defaultToolBar2, g_defaultToolBar2 + g_defaultToolBar2Count);
    frame->m_wndToolBar1.SendMessage(TB_DELETEBUTTON, 0);
    frame->m_wndToolBar2.SendMessage(TB_DELETEBUTTON, 1);
    ASSERT_NE(ids(frame->m_wndToolBar1), one);
    ASSERT_NE(ids(frame->m_wndToolBar2), two);
    CMenuDefSet set;
    set.ResetToDefaults(g_defaultMenuRows);
    Sheet sheet(&set);
    RunSheet(sheet, 0, IDCANCEL, [&](Sheet& s) {
        Shot("customise_toolbar_page", &s);
        Click(s.toolbar, kTbpSave);  // no action
        EXPECT_NE(ids(frame->m_wndToolBar1), one);
        Click(s.toolbar, kTbpReset);
    });
    EXPECT_EQ(ids(frame->m_wndToolBar1), one);
    EXPECT_EQ(ids(frame->m_wndToolBar2), two);
}

}  // namespace
