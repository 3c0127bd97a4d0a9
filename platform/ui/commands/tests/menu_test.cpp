// Menus built from plain entries, shown as Qt menus: texts with access keys and key texts, items
// updated by update-UI handlers as a popup opens, popups tracked at a point, and the menu bar of a
// top-level window.
#include <cstring>
#include <functional>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ui/commands/menu.h"
#include "platform/ui/paint/dc.h"
#include "platform/ui/tests/wnd_support.h"

namespace {

constexpr UINT kFileNew = 57600;
constexpr UINT kFileClose = 57602;
constexpr UINT kFileSave = 57603;
constexpr UINT kWrapNone = 33100;
constexpr UINT kWrapWindow = 33101;
constexpr UINT kNoHandler = 33200;

const char* const kSave = "\x95\xdb\x91\xb6(&S)\tCtrl+S" /* 保存(&S)\tCtrl+S */;
const char* const kClose = "\x95\xc2\x82\xb6\x82\xe9(&C)" /* 閉じる(&C) */;

// The File popup and a Wrap popup, as the application builds them from its definitions.
std::vector<MenuItemEntry> barEntries() {
    MenuItemEntry file{MF_POPUP, 0, "\x83\x74\x83\x40\x83\x43\x83\x8b(&F)" /* ファイル(&F) */, -1, {}};
    file.submenu = {
        {MF_STRING, kFileNew, "&New", 0, {}},
        {MF_STRING, kFileSave, kSave, 2, {}},
        {MF_SEPARATOR, 0, "", -1, {}},
        {MF_STRING, kFileClose, kClose, -1, {}},
        {MF_STRING, kNoHandler, "Orphan", -1, {}},
    };
    MenuItemEntry wrap{MF_POPUP, 0, "&Wrap", -1, {}};
    wrap.submenu = {
        {MF_STRING, kWrapNone, "&None", -1, {}},
        {MF_STRING | MF_MENUBARBREAK, kWrapWindow, "&Window", -1, {}},
    };
    return {file, wrap};
}

// The owner of the menus: its update-UI handlers decide the items' state.
class OwnerWnd : public RecordingWnd {
public:
    BOOL canSave = FALSE;
    UINT wrap = kWrapWindow;
    int news = 0;
    int saves = 0;
    void OnFileNew() { ++news; }
    void OnFileSave() { ++saves; }
    void OnFileClose() {}
    void OnWrap(UINT id) { wrap = id; }
    void OnUpdateFileSave(CCmdUI* ui) { ui->Enable(canSave); }
    void OnUpdateFileClose(CCmdUI* ui) {
        ui->SetCheck(1);
        ui->SetText("\x91\x53\x82\xc4\x95\xc2\x82\xb6\x82\xe9(&A)" /* 全て閉じる(&A) */);
    }
    void OnUpdateWrap(CCmdUI* ui) { ui->SetRadio(ui->m_nID == wrap); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnerWnd, RecordingWnd)
    ON_COMMAND(kFileNew, &OwnerWnd::OnFileNew)
    ON_COMMAND(kFileSave, &OwnerWnd::OnFileSave)
    ON_UPDATE_COMMAND_UI(kFileSave, &OwnerWnd::OnUpdateFileSave)
    ON_COMMAND(kFileClose, &OwnerWnd::OnFileClose)
    ON_UPDATE_COMMAND_UI(kFileClose, &OwnerWnd::OnUpdateFileClose)
    ON_COMMAND_RANGE(kWrapNone, kWrapWindow, &OwnerWnd::OnWrap)
    ON_UPDATE_COMMAND_UI_RANGE(kWrapNone, kWrapWindow, &OwnerWnd::OnUpdateWrap)
END_MESSAGE_MAP()

QString unicode(const char16_t* text) { return QString::fromUtf16(text); }

QAction* actionFor(QMenu* menu, UINT id) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == id) return a;
    return nullptr;
}

// Opens the popup as the user does and closes it again, so that its owner updates it.
void openAndClose(QMenu* menu) {
    menu->popup(QPoint(10, 10));
    menu->hide();
}

void pumpPosted() {
    // Posted messages are served by Qt's loop through the queue's wake-up descriptor.
    QCoreApplication::processEvents();
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.Create("owner", RECT{0, 0, 400, 300}));
        ASSERT_TRUE(bar.CreateFromEntries(barEntries(), true));
    }
    void TearDown() override { owner.DestroyWindow(); }
    CMenu* file() { return bar.GetSubMenu(0); }

    OwnerWnd owner;
    CMenu bar;
};

TEST_F(MenuTest, EntriesGiveItemsWithAccessKeysKeyTextsAndStates) {
    ASSERT_EQ(bar.GetMenuItemCount(), 2);
    EXPECT_EQ(bar.GetMenuItemID(0), static_cast<UINT>(-1));  // a popup
    EXPECT_EQ(bar.GetMenuState(0, MF_BYPOSITION), MF_POPUP | (5u << 8));
    ASSERT_NE(file(), nullptr);
    EXPECT_EQ(file()->GetMenuItemID(1), kFileSave);
    EXPECT_EQ(file()->GetMenuItemID(2), 0u);  // the separator
    std::string text;
    EXPECT_EQ(bar.GetMenuString(kFileSave, text, MF_BYCOMMAND), static_cast<int>(std::strlen(kSave)));
    EXPECT_EQ(text, kSave);  // found by command through the popups
    EXPECT_EQ(bar.GetSubMenu(1)->GetMenuState(kWrapWindow, MF_BYCOMMAND), MF_MENUBARBREAK);

    QMenu* menu = MenuWidgetOf(file()->GetSafeHmenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 5);
    QAction* save = actionFor(menu, kFileSave);
    ASSERT_NE(save, nullptr);
    // "&" marks the access key and the key text after the tab is shown, never made a Qt shortcut.
    EXPECT_EQ(save->text(), unicode(u"保存(&S)\tCtrl+S"));
    EXPECT_EQ(QKeySequence::mnemonic(save->text()), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_TRUE(save->shortcut().isEmpty());
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
    EXPECT_EQ(actionFor(menu, kFileClose)->text(), unicode(u"閉じる(&C)"));
}

TEST_F(MenuTest, OpeningAPopupUpdatesItsItemsThroughTheOwnersHandlers) {
    ASSERT_TRUE(owner.SetMenu(&bar));
    QMenu* menu = MenuWidgetOf(file()->GetSafeHmenu());
    ASSERT_NE(menu, nullptr);
    openAndClose(menu);

    const auto inits = owner.only({WM_INITMENU, WM_INITMENUPOPUP});
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].message, static_cast<UINT>(WM_INITMENU));
    EXPECT_EQ(inits[0].wParam, reinterpret_cast<WPARAM>(bar.GetSafeHmenu()));
    EXPECT_EQ(inits[1].wParam, reinterpret_cast<WPARAM>(file()->GetSafeHmenu()));

    EXPECT_TRUE(actionFor(menu, kFileNew)->isEnabled());     // a handler and no update handler
    EXPECT_FALSE(actionFor(menu, kFileSave)->isEnabled());   // its update handler disables it
    EXPECT_FALSE(actionFor(menu, kNoHandler)->isEnabled());  // nobody would run it
    QAction* close = actionFor(menu, kFileClose);
    EXPECT_TRUE(close->isChecked());
    EXPECT_EQ(close->text(), unicode(u"全て閉じる(&A)"));
    EXPECT_EQ(file()->GetMenuState(kFileSave, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);

    // The next opening asks again.
    owner.canSave = TRUE;
    openAndClose(menu);
    EXPECT_TRUE(actionFor(menu, kFileSave)->isEnabled());

    // Radio marks follow the handlers too.
    QMenu* wrapMenu = MenuWidgetOf(bar.GetSubMenu(1)->GetSafeHmenu());
    openAndClose(wrapMenu);
    EXPECT_FALSE(actionFor(wrapMenu, kWrapNone)->isChecked());
    EXPECT_TRUE(actionFor(wrapMenu, kWrapWindow)->isChecked());
    EXPECT_EQ(bar.GetMenuState(kWrapWindow, MF_BYCOMMAND) & (MFT_RADIOCHECK | MF_CHECKED),
              MFT_RADIOCHECK | MF_CHECKED);
}

// The popups of a window's bar, opened from the bar: each shows its items as its owner's handlers
// leave them at that opening, and a change made while it is closed shows at the next.
TEST_F(MenuTest, APopupOfTheBarShowsItsItemsUpdatedEachTimeItOpens) {
    ASSERT_TRUE(owner.SetMenu(&bar));
    QMenuBar* qbar = MenuBarWidgetOf(&owner);
    ASSERT_NE(qbar, nullptr);
    ASSERT_EQ(qbar->actions().size(), 2);
    QMenu* menu = qbar->actions()[0]->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), unicode(u"ファイル(&F)"));
    openAndClose(menu);
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_FALSE(actionFor(menu, kFileSave)->isEnabled());
    EXPECT_EQ(actionFor(menu, kFileClose)->text(), unicode(u"全て閉じる(&A)"));

    owner.canSave = TRUE;
    ASSERT_TRUE(file()->ModifyMenu(kFileNew, MF_BYCOMMAND | MF_STRING, kFileNew, "&Fresh"));
    ASSERT_TRUE(file()->AppendMenu(MF_STRING, kFileNew + 100, "Added"));
    openAndClose(menu);
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(actionFor(menu, kFileNew)->text(), QString("&Fresh"));
    EXPECT_TRUE(actionFor(menu, kFileSave)->isEnabled());
    EXPECT_NE(actionFor(menu, kFileNew + 100), nullptr);

    // The other popup is filled as it opens too, with the radio marks of its handlers.
    QMenu* wrap = qbar->actions()[1]->menu();
    ASSERT_NE(wrap, nullptr);
    openAndClose(wrap);
    ASSERT_NE(actionFor(wrap, kWrapWindow), nullptr);
    EXPECT_TRUE(actionFor(wrap, kWrapWindow)->isChecked());
    EXPECT_FALSE(actionFor(wrap, kWrapNone)->isChecked());
}

TEST_F(MenuTest, ChoosingAMenuBarItemPostsItsCommandToTheOwner) {
    ASSERT_TRUE(owner.SetMenu(&bar));
    QMenuBar* qbar = MenuBarWidgetOf(&owner);
    ASSERT_NE(qbar, nullptr);
    ASSERT_EQ(qbar->actions().size(), 2);
    EXPECT_EQ(qbar->actions()[0]->text(), unicode(u"ファイル(&F)"));
    EXPECT_GT(GetMenuBarHeight(&owner), 0);
    owner.ShowWindow(SW_SHOW);
    owner.MoveWindow(0, 0, 520, 300);
    EXPECT_EQ(qbar->width(), owner.GetWidget()->width());  // the bar spans its window

    actionFor(MenuWidgetOf(file()->GetSafeHmenu()), kFileNew)->trigger();
    EXPECT_EQ(owner.news, 0);  // posted, so it runs after the menu closed
    pumpPosted();
    EXPECT_EQ(owner.news, 1);
}

// Alt pressed and released alone selects the menu bar; Alt with a key between does not, even when an
// accelerator took that key before any window saw it (Alt+F5 splitting a view).
TEST_F(MenuTest, ALoneAltSelectsTheMenuBarAndAltWithATakenKeyDoesNot) {
    struct TakingOwner : OwnerWnd {
        BOOL PreTranslateMessage(MSG* pMsg) override {
            return pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == VK_F5;
        }
    } taker;
    ASSERT_TRUE(taker.Create("taker", RECT{0, 0, 400, 300}));
    ASSERT_TRUE(taker.SetMenu(&bar));
    taker.ShowWindow(SW_SHOW);
    QMenuBar* qbar = MenuBarWidgetOf(&taker);
    ASSERT_NE(qbar, nullptr);
    QWidget* w = taker.GetWidget();
    auto altWith = [&](int key) {
        sendKey(w, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, QString());
        if (key) {
            sendKey(w, QEvent::KeyPress, key, Qt::AltModifier, QString());
            sendKey(w, QEvent::KeyRelease, key, Qt::AltModifier, QString());
        }
        sendKey(w, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, QString());
        QCoreApplication::processEvents();
        const bool selected = GetMenuBarSelection(&taker) == 0;
        if (selected) sendKey(w, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString());
        QCoreApplication::processEvents();
        return selected;
    };
    EXPECT_TRUE(altWith(0));
    EXPECT_FALSE(altWith(Qt::Key_F5));  // taken before the window saw it
    EXPECT_FALSE(altWith(Qt::Key_F6));  // seen by the window
    EXPECT_TRUE(altWith(0));
    taker.DestroyWindow();
}

// A lone Alt and F10 select the bar: its first title is highlighted and no menu opens, while the window
// keeps the keyboard focus and sees none of the keys the bar takes. Left and Right move the highlight,
// Down opens the highlighted menu, Esc there closes it back to its title, Esc, F10 or a second lone Alt
// leave the bar, an access key opens its menu; the keys after leaving reach the window again.
TEST_F(MenuTest, ALoneAltOrF10HighlightsTheFirstTitleAndTheKeysMoveOpenAndLeave) {
    ASSERT_TRUE(owner.SetMenu(&bar));
    owner.ShowWindow(SW_SHOW);
    QWidget* w = owner.GetWidget();
    w->activateWindow();
    w->setFocus();
    QMenuBar* qbar = MenuBarWidgetOf(&owner);
    ASSERT_NE(qbar, nullptr);
    QMenu* wrap = qbar->actions()[1]->menu();
    QMenu* files = qbar->actions()[0]->menu();
    ASSERT_TRUE(wrap && files);
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : w;
        sendKey(to, QEvent::KeyPress, key, mods, text);
        sendKey(to, QEvent::KeyRelease, key, key == Qt::Key_Alt ? Qt::NoModifier : mods, text);
        QCoreApplication::processEvents();
    };
    auto loneAlt = [&] {
        sendKey(w, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier, QString());
        sendKey(w, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier, QString());
        QCoreApplication::processEvents();
    };
    auto anyOpen = [&] { return files->isVisible() || wrap->isVisible(); };
    struct Step {
        const char* what;
        std::function<void()> act;
        int selection;   // the highlighted title, -1 for none
        QMenu* open;     // the menu shown, if any
    };
    const Step steps[] = {
        {"a lone Alt highlights the first title", loneAlt, 0, nullptr},
        {"Right moves the highlight", [&] { press(Qt::Key_Right); }, 1, nullptr},
        {"Right past the last comes round to the first", [&] { press(Qt::Key_Right); }, 0, nullptr},
        {"Left past the first comes round to the last", [&] { press(Qt::Key_Left); }, 1, nullptr},
        {"a letter that is no access key does nothing", [&] { press(Qt::Key_Q, Qt::NoModifier, "q"); }, 1, nullptr},
        {"Down opens the highlighted menu", [&] { press(Qt::Key_Down); }, -1, wrap},
        {"Esc in it closes it back to its title", [&] { press(Qt::Key_Escape); }, 1, nullptr},
        {"Esc leaves the bar", [&] { press(Qt::Key_Escape); }, -1, nullptr},
        {"F10 highlights the first title", [&] { press(Qt::Key_F10); }, 0, nullptr},
        {"F10 again leaves", [&] { press(Qt::Key_F10); }, -1, nullptr},
        {"a lone Alt again", loneAlt, 0, nullptr},
        {"a second lone Alt leaves", loneAlt, -1, nullptr},
        {"a lone Alt once more", loneAlt, 0, nullptr},
        {"an access key opens its menu", [&] { press(Qt::Key_W, Qt::NoModifier, "w"); }, -1, wrap},
        {"Esc closes it back to its title", [&] { press(Qt::Key_Escape); }, 1, nullptr},
        {"Return opens it again", [&] { press(Qt::Key_Return, Qt::NoModifier, "\r"); }, -1, wrap},
        {"Esc and Esc leave", [&] { press(Qt::Key_Escape); press(Qt::Key_Escape); }, -1, nullptr},
    };
    int before = -1;
    for (const Step& step : steps) {
        owner.seen.clear();
        step.act();
        EXPECT_EQ(GetMenuBarSelection(&owner), step.selection) << step.what;
        if (step.open) {
            EXPECT_TRUE(step.open->isVisible()) << step.what;
        } else {
            EXPECT_FALSE(anyOpen()) << step.what;
        }
        EXPECT_EQ(QApplication::focusWidget(), w) << step.what;
        // The keys the selected bar takes never reach the window (a key's release after the bar was left
        // does, as it does in the window system).
        if (before >= 0) {
            EXPECT_TRUE(owner.only({WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR, WM_SYSCHAR}).empty()) << step.what;
        }
        before = step.selection;
    }
    // Out of the bar, the keys are the window's again.
    owner.seen.clear();
    press(Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(owner.only({WM_CHAR}).size(), 1u);
    // A click leaves the bar, wherever it lands.
    loneAlt();
    ASSERT_EQ(GetMenuBarSelection(&owner), 0);
    sendMouse(w, QEvent::MouseButtonPress, QPoint(200, 150), Qt::LeftButton, Qt::LeftButton);
    sendMouse(w, QEvent::MouseButtonRelease, QPoint(200, 150), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(GetMenuBarSelection(&owner), -1);
    owner.SetMenu(nullptr);
}

// The highlighted title is drawn as selected while no menu is open.
TEST_F(MenuTest, TheSelectedTitleIsDrawnHighlighted) {
    ASSERT_TRUE(owner.SetMenu(&bar));
    owner.ShowWindow(SW_SHOW);
    QMenuBar* qbar = MenuBarWidgetOf(&owner);
    ASSERT_NE(qbar, nullptr);
    const QRect title = qbar->actionGeometry(qbar->actions()[0]);
    const QImage before = qbar->grab().toImage();
    ASSERT_TRUE(SelectMenuBar(&owner));
    const QImage selected = qbar->grab().toImage();
    selected.save(QStringLiteral(ZUKA_MENU_SHOT_DIR "/menubar-selected.png"));
    int changed = 0, outside = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != selected.pixel(x, y)) (title.contains(x, y) ? changed : outside) += 1;
    EXPECT_GT(changed, title.width() * title.height() / 2);  // the title's cell takes the highlight
    EXPECT_EQ(outside, 0);
    ASSERT_TRUE(SelectMenuBar(&owner));  // leaves
    EXPECT_EQ(qbar->grab().toImage(), before);
    owner.SetMenu(nullptr);
}

// Alt and a popup's access key open it with its first item highlighted; when that item is itself a
// popup it stays closed, so that the access key typed next chooses an item of the opened popup.
TEST_F(MenuTest, APopupOpenedByItsKeyLeavesAFirstSubmenuClosed) {
    MenuItemEntry tools{MF_POPUP, 0, "&Tools", -1, {}};
    MenuItemEntry heads{MF_POPUP, 0, "Heads", -1, {}};
    heads.submenu = {{MF_STRING, kWrapNone, "&None", -1, {}}};
    tools.submenu = {heads, {MF_STRING, kFileNew, "&New", -1, {}}};
    CMenu toolsBar;
    ASSERT_TRUE(toolsBar.CreateFromEntries({tools}, true));
    ASSERT_TRUE(owner.SetMenu(&toolsBar));
    owner.ShowWindow(SW_SHOW);
    QMenuBar* qbar = MenuBarWidgetOf(&owner);
    ASSERT_NE(qbar, nullptr);
    ASSERT_TRUE(OpenMenuBarByKey(&owner, 't'));
    QCoreApplication::processEvents();
    QMenu* popup = qbar->actions()[0]->menu();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isVisible());
    QMenu* sub = popup->actions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(popup->activeAction(), popup->actions()[0]);
    EXPECT_FALSE(sub->isVisible());
    sendKey(popup, QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, "n");
    QCoreApplication::processEvents();
    pumpPosted();
    EXPECT_EQ(owner.news, 1);
    owner.SetMenu(nullptr);
}

TEST_F(MenuTest, TheMenuBarIsSwappedAndRemoved) {
    ASSERT_TRUE(owner.SetMenu(&bar));
    CMenu noDocs;
    ASSERT_TRUE(noDocs.CreateFromEntries({{MF_STRING, kFileNew, "&New", -1, {}}}, true));
    ASSERT_TRUE(owner.SetMenu(&noDocs));
    EXPECT_EQ(owner.GetMenu(), &noDocs);
    QMenuBar* qbar = MenuBarWidgetOf(&owner);
    ASSERT_EQ(qbar->actions().size(), 1);
    EXPECT_EQ(qbar->actions()[0]->text(), QString("&New"));

    // Changes to the bar show after DrawMenuBar.
    noDocs.AppendMenu(MF_STRING, kFileClose, "&Close");
    owner.DrawMenuBar();
    EXPECT_EQ(qbar->actions().size(), 2);

    EXPECT_FALSE(owner.SetMenu(file()));  // a popup is no menu bar
    ASSERT_TRUE(owner.SetMenu(nullptr));
    EXPECT_EQ(owner.GetMenu(), nullptr);
    EXPECT_EQ(GetMenuBarHeight(&owner), 0);
    EXPECT_EQ(owner.only({WM_SIZE}).empty(), false);  // the frame lays itself out again
}

TEST_F(MenuTest, ItemsChangeByCommandOrPosition) {
    CMenu* popup = file();
    EXPECT_EQ(bar.CheckMenuItem(kFileClose, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(bar.CheckMenuItem(kFileClose, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(popup->EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(popup->GetMenuState(kFileSave, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(bar.CheckMenuItem(4242, MF_BYCOMMAND | MF_CHECKED), static_cast<UINT>(-1));
    EXPECT_EQ(popup->GetMenuState(99, MF_BYPOSITION), static_cast<UINT>(-1));

    // ModifyMenu replaces the item in place.
    ASSERT_TRUE(popup->ModifyMenu(kFileSave, MF_BYCOMMAND | MF_STRING, kFileSave, "&Keep"));
    QMenu* menu = MenuWidgetOf(popup->GetSafeHmenu());
    EXPECT_EQ(actionFor(menu, kFileSave)->text(), QString("&Keep"));
    ASSERT_TRUE(popup->InsertMenu(0, MF_BYPOSITION | MF_STRING, 1, "first"));
    EXPECT_EQ(popup->GetMenuItemID(0), 1u);
    EXPECT_TRUE(popup->DeleteMenu(1, MF_BYCOMMAND));
    EXPECT_EQ(popup->GetMenuItemID(0), kFileNew);

    // Deleting a popup destroys it and everything in it.
    HMENU wrap = bar.GetSubMenu(1)->GetSafeHmenu();
    EXPECT_TRUE(bar.DeleteMenu(1, MF_BYPOSITION));
    EXPECT_EQ(CMenu::FromHandle(wrap), nullptr);
    EXPECT_EQ(bar.GetMenuItemCount(), 1);
    // A popup that already belongs to a menu cannot be put in a second place.
    EXPECT_FALSE(bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup->GetSafeHmenu()), "again"));
}

TEST_F(MenuTest, ItemsShowTheirPictureFromTheImageStrip) {
    // Three 16-pixel images on white, the mask colour; the third is red.
    CBitmap strip;
    ASSERT_TRUE(strip.CreateCompatibleBitmap(nullptr, 48, 15));
    for (int y = 0; y < 15; ++y)
        for (int x = 32; x < 48; ++x) strip.image()->setPixel(x, y, qRgb(255, 0, 0));
    ASSERT_TRUE(SetMenuImageStrip(strip, 16, RGB(255, 255, 255)));
    ASSERT_TRUE(file()->SetMenuItemImage(kFileClose, MF_BYCOMMAND, 7));  // past the strip's end

    QMenu* menu = MenuWidgetOf(file()->GetSafeHmenu());
    const QImage save = actionFor(menu, kFileSave)->icon().pixmap(16, 15).toImage();
    ASSERT_FALSE(save.isNull());
    EXPECT_EQ(save.pixel(8, 7), qRgb(255, 0, 0));
    const QImage fresh = actionFor(menu, kFileNew)->icon().pixmap(16, 15).toImage();
    ASSERT_FALSE(fresh.isNull());
    EXPECT_EQ(qAlpha(fresh.pixel(8, 7)), 0);  // the mask colour is see-through
    EXPECT_TRUE(actionFor(menu, kFileClose)->icon().isNull());
}

// A handler that fills its popup with a list, the way lists of recent or favourite files are shown:
// the placeholder item is replaced by one item per entry, or disabled when there is no list.
class ListOwner : public RecordingWnd {
public:
    std::vector<std::string> files;
    int updates = 0;
    void OnFile(UINT) {}
    void OnUpdateFiles(CCmdUI* ui) {
        ++updates;
        if (!ui->m_pMenu || files.empty()) {
            ui->Enable(FALSE);
            return;
        }
        ui->m_pMenu->DeleteMenu(ui->m_nIndex, MF_BYPOSITION);
        for (std::size_t i = 0; i < files.size(); ++i)
            ui->m_pMenu->InsertMenu(ui->m_nIndex + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING,
                                    kListFirst + i, files[i].c_str());
        // Go on after the items put in.
        ui->m_nIndex += static_cast<UINT>(files.size()) - 1;
        ui->m_nIndexMax = static_cast<UINT>(ui->m_pMenu->GetMenuItemCount());
    }
    static constexpr UINT kListFirst = 32885;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ListOwner, RecordingWnd)
    ON_COMMAND_RANGE(ListOwner::kListFirst, ListOwner::kListFirst + 9, &ListOwner::OnFile)
    ON_UPDATE_COMMAND_UI(ListOwner::kListFirst, &ListOwner::OnUpdateFiles)
END_MESSAGE_MAP()

TEST(MenuFill, AnUpdateHandlerMayReplaceItsItemByAList) {
    ListOwner owner;
    ASSERT_TRUE(owner.Create("list", RECT{0, 0, 200, 100}));
    CMenu menu;
    ASSERT_TRUE(menu.CreateFromEntries({{MF_STRING, ListOwner::kListFirst, "(none)", -1, {}},
                                        {MF_SEPARATOR, 0, "", -1, {}},
                                        {MF_STRING, kNoHandler, "&Exit", -1, {}}},
                                       false));
    owner.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.GetSafeHmenu()), 0);
    EXPECT_EQ(menu.GetMenuState(0, MF_BYPOSITION) & MF_GRAYED, MF_GRAYED);  // no list: disabled

    owner.files = {"a.txt", "b.txt", "c.txt"};
    owner.updates = 0;
    owner.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.GetSafeHmenu()), 0);
    EXPECT_EQ(owner.updates, 1);
    ASSERT_EQ(menu.GetMenuItemCount(), 5);
    std::string text;
    menu.GetMenuString(2, text, MF_BYPOSITION);
    EXPECT_EQ(text, "c.txt");
    EXPECT_EQ(menu.GetMenuItemID(2), ListOwner::kListFirst + 2);
    EXPECT_EQ(menu.GetMenuState(kNoHandler, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);  // still updated
    owner.DestroyWindow();
}

// Presses keys on the popup once it is open, as the user picks an item.
void chooseWhenOpen(HMENU popup, UINT id) {
    QTimer::singleShot(0, [popup, id] {
        QMenu* menu = MenuWidgetOf(popup);
        if (id) menu->setActiveAction(actionFor(menu, id));
        QKeyEvent key(QEvent::KeyPress, id ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &key);
    });
}

TEST_F(MenuTest, APopupAtAPointReturnsOrPostsTheChosenCommand) {
    CMenu context;
    ASSERT_TRUE(context.CreateFromEntries({{MF_STRING, kFileNew, "&New", -1, {}},
                                           {MF_STRING, kFileSave, kSave, -1, {}},
                                           {MF_STRING, kFileClose, kClose, -1, {}}},
                                          false));
    const HMENU h = context.GetSafeHmenu();
    owner.canSave = TRUE;
    chooseWhenOpen(h, kFileSave);
    EXPECT_EQ(context.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 50, &owner), static_cast<BOOL>(kFileSave));
    EXPECT_EQ(owner.only({WM_INITMENUPOPUP}).size(), 1u);
    pumpPosted();
    EXPECT_EQ(owner.saves, 0);  // returned, not sent

    chooseWhenOpen(h, 0);  // closed without a choice
    EXPECT_EQ(context.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, 50, 50, &owner), 0);
    EXPECT_EQ(owner.only({WM_INITMENUPOPUP}).size(), 1u);  // not told

    chooseWhenOpen(h, kFileNew);
    EXPECT_TRUE(context.TrackPopupMenu(TPM_LEFTALIGN, 50, 50, &owner));
    pumpPosted();
    EXPECT_EQ(owner.news, 1);
    EXPECT_FALSE(bar.TrackPopupMenu(0, 0, 0, &owner));  // a menu bar is not tracked
}

}  // namespace
