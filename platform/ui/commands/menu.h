// Menus and accelerator tables. A menu is a handle to a list of items (command items, popups,
// separators, bar breaks) that the window system shows as Qt menus: before a popup opens, its owner
// gets WM_INITMENUPOPUP and, through the base OnInitMenuPopup, every item is updated by the update-UI
// handlers; choosing an item posts WM_COMMAND to the owner. Texts are Shift-JIS with "&" before the
// access key and "\t" before the key text shown at the right. The application builds menus from
// plain MenuItemEntry lists and accelerator tables from ACCEL rows. User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/base/window.h"

class CBitmap;
class CWnd;
class QMenu;
class QMenuBar;

struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;

inline constexpr UINT WM_INITMENU = 0x0116;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;

// Item flags (AppendMenu, InsertMenu, ModifyMenu, GetMenuState).
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MFT_RADIOCHECK = 0x0200;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu.
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// One item of a plain menu description. `flags` holds MF_STRING, MF_POPUP, MF_SEPARATOR,
// MF_MENUBARBREAK, MF_MENUBREAK and the state flags (MF_GRAYED, MF_CHECKED, MFT_RADIOCHECK); `image`
// is the index of the item's picture in the menu image strip, -1 for none.
// A row of a plain popup: a command and its text (Shift-JIS); id 0 is a separator.
struct MenuTextRow {
    UINT id;
    const char* text;
};

struct MenuItemEntry {
    UINT flags = MF_STRING;
    UINT id = 0;
    std::string text;
    int image = -1;
    std::vector<MenuItemEntry> submenu;  // of a popup
};

class CMenu {
public:
    CMenu() = default;
    // Destroys the menu it still holds (Detach first to keep it).
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreateMenu();       // a menu bar
    BOOL CreatePopupMenu();  // a popup
    // This menu (a bar when `bar`) from plain entries; FALSE when it already holds a menu.
    BOOL CreateFromEntries(const std::vector<MenuItemEntry>& entries, bool bar);
    // This menu as a popup of the rows; FALSE when it already holds a menu.
    BOOL CreatePopupFromRows(const MenuTextRow* rows, std::size_t count);
    // The menu and every popup in it.
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // The object of a live menu: the one attached to it, else one kept with the menu; null for a
    // handle that is no menu.
    static CMenu* FromHandle(HMENU menu);

    // For MF_POPUP, `idNewItem` is the popup's HMENU, which then belongs to this menu.
    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, const char* newItem = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, const char* newItem = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, const char* newItem = nullptr);
    // RemoveMenu keeps a removed popup alive (its caller owns it again); DeleteMenu destroys it.
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags);
    // The item's previous check state (MF_CHECKED or MF_UNCHECKED); (UINT)-1 when there is no item.
    UINT CheckMenuItem(UINT idCheckItem, UINT check);
    // The item's previous state (MF_GRAYED | MF_DISABLED or MF_ENABLED); (UINT)-1 when there is none.
    UINT EnableMenuItem(UINT idEnableItem, UINT enable);
    // Marks `check` with a round mark and clears the marks of the other items from `first` to `last`.
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags);
    // The item's flags; for a popup the item count is in the high byte of the low word. (UINT)-1
    // when there is no such item.
    UINT GetMenuState(UINT id, UINT flags) const;
    int GetMenuItemCount() const;
    // The command of the item at `pos`: 0 for a separator, (UINT)-1 for a popup or no item.
    UINT GetMenuItemID(int pos) const;
    // The item's text; its length, 0 when there is no item.
    int GetMenuString(UINT idItem, std::string& text, UINT flags) const;
    CMenu* GetSubMenu(int pos) const;
    // The picture of an item, by index into the menu image strip (-1 for none).
    BOOL SetMenuItemImage(UINT item, UINT flags, int image);

    // Shows this popup at (x, y) in screen coordinates for `owner` and waits until it closes. The
    // owner gets WM_INITMENUPOPUP first (not with TPM_NONOTIFY). With TPM_RETURNCMD the chosen
    // command is returned (0 for none) and nothing is sent; otherwise the choice is posted to the
    // owner as WM_COMMAND and the result is TRUE.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);

    HMENU m_hMenu = nullptr;

private:
    friend struct MenuAccess;
    bool m_temporary = false;  // made by FromHandle: owns nothing
};

// The pictures shown beside menu items: a strip of images `imageWidth` pixels wide, in which
// `maskColor` is transparent. Replaces the strip of earlier calls; the bitmap is copied.
BOOL SetMenuImageStrip(const CBitmap& strip, int imageWidth, COLORREF maskColor);

// The Qt menu that shows a popup and the menu bar of a window, with their actions as they stand
// (for the frames that lay out the bar, and for tests); null when there is none.
QMenu* MenuWidgetOf(HMENU menu);
QMenuBar* MenuBarWidgetOf(const CWnd* wnd);
// The height the window's menu bar takes at the top of its client area; 0 without one. Frames lay
// their bars and panes below it.
int GetMenuBarHeight(const CWnd* wnd);

// The keyboard's way into the menu bar of the window's top-level window, as the window system's
// default handling of the system keys gives it: an access key (the character after "&" in a bar item's
// text, Alt held) opens that menu; `ch` 0 opens the first. FALSE when the window has no bar or no item
// has that key.
BOOL OpenMenuBarByKey(const CWnd* wnd, UINT ch);
// A lone Alt or F10: the bar of the window's top-level window is selected, its first title highlighted
// and no menu opened. The keys of that window are the bar's until it is left (Left and Right move the
// highlight; Down, Up or Enter open the highlighted menu; an access key opens its menu; Esc, F10 or
// another lone Alt leave), and the window that had the keyboard keeps it throughout. On a bar already
// selected it leaves the bar. FALSE when the window has no bar.
BOOL SelectMenuBar(const CWnd* wnd);
// The index of the highlighted title of the selected bar; -1 when the bar is not selected.
int GetMenuBarSelection(const CWnd* wnd);

// Accelerator tables: keys with modifiers (FVIRTKEY with FCONTROL, FSHIFT, FALT; without FVIRTKEY the
// key is a character code) that give commands. Null when `count` is not positive.
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// The rows of a table; their number (all of them when `entries` is null).
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count);
// Turns a WM_KEYDOWN or WM_SYSKEYDOWN (or, for character rows, WM_CHAR and WM_SYSCHAR) that matches a
// row into WM_COMMAND to `hwnd`: wParam MAKEWPARAM(command, 1), lParam 0. The command is not sent
// when the window's update-UI handlers disable it, but the key is still consumed. TRUE when the key
// matched a row.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);
