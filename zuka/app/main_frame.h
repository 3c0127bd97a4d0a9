// The main frame: the one multiple-document window of an instance, with its two toolbars, the status
// bar, the menus built from the menu definitions and the keys of the application's accelerator table.
// It shows the program's status messages (SetStatusMessage) and takes the private messages addressed
// to the main window. User-interface thread only; other threads reach it through messages.
#pragma once

#include <list>
#include <memory>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/bars/toolbar.h"
#include "platform/ui/bars/tray.h"
#include "platform/ui/commands/menu.h"
#include "platform/ui/frames/frame.h"
#include "zuka/app/frame/status_bar.h"
#include "zuka/app/startup/handover_record.h"
#include "zuka/outline/outline_host.h"

class CZukaDoc;
class CZukaView;
class COutlineBar;
class CImageList;
class CPropertySheet;
class CCmdUI;

// The window numbers of the two toolbars and their default resources.
inline constexpr UINT kToolBar1Id = 0xE800;
inline constexpr UINT kToolBar2Id = 0xE804;
inline constexpr UINT kToolBar1Resource = 128;
inline constexpr UINT kToolBar2Resource = 162;
// The default buttons of toolbars 1 and 2 (0 is a separator).
extern const UINT g_defaultToolBar1[];
extern const int g_defaultToolBar1Count;
extern const UINT g_defaultToolBar2[];
extern const int g_defaultToolBar2Count;

inline constexpr int kToolImageWidth = 16;
inline constexpr int kToolImageHeight = 15;
inline constexpr int kCommandImageCount = 34;  // the catalogue's image numbers 0..33
inline constexpr UINT kTrayMenuResource = 169;
inline constexpr UINT kTrayIconId = 1;  // the number of the frame's one icon

class CMainFrame : public CMDIFrameWnd, public COutlineFrameHost {
public:
    CMainFrame();
    ~CMainFrame() override;

    // The accelerators of the user's key assignments: the application's m_hAccel.
    HACCEL GetDefaultAccelerator() const;
    BOOL DestroyWindow() override;

    // The program's one status-message output. On the user-interface thread the text shows at once;
    // another thread's text is posted to the frame as UM_SETSTATUSTEXT and shown when it arrives.
    void SetStatusMessage(const char* text);
    // Empties the mode pane (a document window closed).
    void ClearModeIndicator();
    void RestartBlinkTimer();

    // The toolbars from their stored layouts ("ToolBar%d"), else from their default lists.
    BOOL CreateToolBars();

    // ---- Placement, bar layout, toolbar layouts and customisation, the tray (frame_layout.cpp) ----
    // Made with the placement's default rectangle and the styles of PreCreateWindow.
    BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) override;
    // Always on top (appOptions 0x10000) and maximised when width and height are both "maximum".
    BOOL PreCreateWindow(DWORD& style, DWORD& exStyle);
    // The base layout twice: the bars' second pass sees the rows the first one made.
    void RecalcLayout(BOOL notify = TRUE) override;
    // Command 33000: the window rectangle as "DefaultWinRect" and "winMaximized".
    void SaveWindowPlacement();
    // At destruction and when hiding in the notification area: "restoreWinRect" and "winMaximized" (when
    // a choice is "at exit"), the toolbar records and the status bar's visibility. Nothing while iconic.
    void SaveBarLayout();
    // At creation: the status bar's visibility, the toolbars docked, the window placed.
    void RestoreBarLayout();
    // Both toolbars back to their default buttons, the layouts saved.
    void ReloadDefaultToolBars();
    // "ToolBarButtonCount<n>" and "ToolBar<n>" from the bar's buttons.
    void SaveToolBarLayout(int number, CToolBar& bar);
    // Document windows showing `oldMenu` get `newMenu`, then the menu bar is drawn again.
    void ReplaceSharedMenu(HMENU newMenu, HMENU oldMenu);
    // Command 32865 (vertically); the other only through the start-up placement.
    void MaximizeVertically();
    void MaximizeHorizontally();
    // Hides the frame in the notification area (a tray-resident instance closing); FALSE, with the
    // frame left on screen, when no icon shows to bring it back.
    BOOL HideToTray();
    // The start of a "tray" run: hidden when the icon shows; FALSE when the frame must show.
    BOOL StartHiddenInTray();
    // Shows the frame again when it was hidden in the notification area; TRUE when it was hidden.
    BOOL RestoreFromTray();
    // The icon's menu (resource 169), its first item the default; empty while no icon was made.
    CMenu* GetTrayMenu() { return &m_trayMenu; }
    // The icon's callback message: the right button shows menu 169, a double click runs its first item.
    LRESULT OnTrayNotify(WPARAM icon, LPARAM mouse);

    CSystemTray m_trayIcon;      // the notification-area icon, made for a tray-resident instance
    CMenu m_trayMenu;            // menu 169 of the icon
    BYTE m_hiddenFloatingBars = 0;    // bit 0 toolbar 1, bit 1 toolbar 2 hidden with the frame
    BYTE m_bOutlineHiddenToTray = 0;  // the floating outline pane hidden with the frame
    std::string m_savedFolder;   // the current folder while the frame is inactive (OS form)
    bool m_bFolderSaved = false;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
    void OnSetFocus(CWnd* oldWnd) override;
    // Dropped files open as the class library opens them; a read-only open asked for before does not
    // carry over to later opens.
    void OnDropFiles(HDROP drop) override;

private:
    BOOL CreateStoredToolBar(int number, CToolBar& bar, UINT id, const UINT* defaults, int count);
    void LoadDefaultButtons(CToolBar& bar, const UINT* defaults, int count);
    BOOL CreateTrayIcon();
    void OnSaveWindowPlacement() { SaveWindowPlacement(); }
    void OnMaximizeVertically() { MaximizeVertically(); }
    DECLARE_MESSAGE_MAP()

public:

    // ---- Closing all document windows (open_docs.cpp) ----
    // Closes every document window, each document asked to save first; FALSE when one refused (the
    // ones closed before it stay closed). Unless `keepEmpty`, the option that keeps a document open
    // makes a new empty one afterwards.
    BOOL CloseAllWindows(BOOL keepEmpty);

    // ---- The window messages of the frame (frame_messages.cpp) ----
    // A document or view pointer a script handed in: the open document (or the view of an open
    // document) that it equals, null when none does. The pointer is compared, never dereferenced.
    static CZukaDoc* FindScriptDocument(WPARAM pointer);
    static CZukaView* FindScriptView(WPARAM pointer);
    // The Output window's view while its document is open; null when there is none.
    static CZukaView* FindOutputView();
    // WM_SETMESSAGESTRING with the idle prompt (shown as the command line, the last status message
    // or "[" + the current folder + "]") or the help-mode prompt.
    LRESULT OnIdlePrompt(WPARAM wParam, LPARAM lParam);
    // UM_DELAYEDREADDONE: the finished delayed reads taken over, the frame redrawn, the message shown.
    void OnDelayedReadDone();

    // ---- The status bar's font and helpers (status_bar.cpp) ----
    // The font of sbFontFace at sbFontHeightPnt points; none (the stock font) for "Default" or an empty
    // face, the measured width then left as it was.
    void BuildStatusBarFont();
    // Builds the font and sets it on the bar, the panes' widths and the layout following it.
    void ApplyStatusBarFont();
    CFont m_statusFont;  // the bar's font; not valid while the stock font is used

    CCmdLineStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar1;
    CToolBar m_wndToolBar2;
    std::string m_lastStatusText;
    std::mutex m_statusLock;
    BYTE m_bHiddenToTray = 0;
    // The frame's timers: the caret's blink, automatic saving and automatic backup.
    static constexpr UINT kBlinkTimer = 1, kAutoSaveTimer = 2, kBackupTimer = 3;
    UINT_PTR m_blinkTimer = 0;
    UINT_PTR m_autoSaveTimer = 0;
    UINT_PTR m_backupTimer = 0;
    // Set when the frame deletes itself (its window is gone), for a creator that must know whether a
    // failed creation left the object behind; not owned.
    bool* m_pDeletedFlag = nullptr;

protected:
    void PostNcDestroy() override;
    int OnCreate(CREATESTRUCT* cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void StartTimers();
    // Timers 1 to 3 of the frame; FALSE for any other timer.
    BOOL OnFrameTimer(UINT_PTR id);
public:
    // Shows a status text on the user-interface thread (SetStatusMessage's own step).
    void ShowStatusText(const char* text);


    // ---- The outline pane host (zuka/outline/outline_host.h) ----

    // ---- Help (help.cpp) ----
    // The help beside the program, at a topic (none: its start page) or its table of contents, shown
    // in the desktop's browser; where none opens, the status bar says so with the page's path.
    void ShowHelp(const char* topic, BOOL contents);
    // The page of a topic: "help/" beside the program and the topic's file name when that page exists,
    // else the index page.
    static std::string HelpPagePath(const char* topic);

    // ---- Clipboard history, window list, IDE bridge, frame commands and the tray (zuka/app/commands) ----
    // The clipboard history (clipboard_history.cpp): the texts put on the clipboard by any program,
    // newest first, no two equal, at most kClipHistoryMax; only while editOptions 0x20 is on.
    static constexpr std::size_t kClipHistoryMax = 16;
    std::list<std::string> m_clipHistory;
    HWND m_hNextClipViewer = nullptr;
    bool m_bInClipChain = false;
    // Joins the clipboard-viewer chain when the option is on (at creation); leaves it (at close).
    void JoinClipboardChain();
    void LeaveClipboardChain();
    void AddClipboardToHistory();
    // WM_DRAWCLIPBOARD and WM_CHANGECBCHAIN, the chain kept whole when a later viewer leaves.
    LRESULT OnClipboardChainMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnClipboardHistory();
    void OnUpdateClipboardHistory(CCmdUI* cmdUI);

    // The window list (window_list_dialog.cpp), 33170; also the Window menu's entry past its ninth window.
    void OnWindowList();
    void OnMoreWindows() override { OnWindowList(); }

    // The IDE bridge (ide_bridge.cpp): no IDE runs on this system, so each call says so. 33109.
    static void OpenInDevStudio(const char* path, int line);
    static void BuildInDevStudio();
    static void ActivateDevStudio();
    void OnOpenInDevStudio();
    void OnUpdateActiveHasPath(CCmdUI* cmdUI);

    // The frame's own commands (frame_commands.cpp).
    // The messages of this area that reach the frame's window procedure first; TRUE when handled,
    // with the result in `result`.
    BOOL HandleFrameCommandMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnClose() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnActivateApp(BOOL active, DWORD threadId) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    void OnMouseMove(UINT nFlags, POINT point) override;
    void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) override;
    // Document cycling over the outline pane's tree; FALSE when the tree has no selection.
    BOOL CycleDocumentNodes(BOOL next);
    // Two document windows side by side (or one above the other); FALSE without a second window.
    BOOL ArrangeTwoWindows(const char* name, BOOL vertical);
    // The placement itself for two given document windows, `a` left (or above) and active after it;
    // FALSE when either is missing or both are one window.
    BOOL ArrangeWindowPair(CMDIChildWnd* a, CMDIChildWnd* b, BOOL vertical);
    void ActivatePreviousWindow();
    void ActivateOtherInstance(BOOL next);
    // The popup of user menu n (1-10) or of the command list at the client's corner.
    void ShowUserMenu(int n);
    void ShowCommandList();
    // The popups themselves: user menu n from the menu definitions (FALSE when it has nothing), and
    // the command list by groups of the catalogue into m_commandMenu.
    BOOL BuildUserMenu(int n, CMenu& menu);
    BOOL BuildCommandListMenu();
    CMenu m_commandMenu;
    // Menu 191 of a right-button file drop.
    static BOOL LoadDropMenu(CMenu& menu);
    BOOL IsTopMost() const;
    // A right-button drop: the names kept for the commands of menu 191, and the view under the drop.
    std::vector<std::string> m_droppedFiles;
    CZukaView* m_pDropView = nullptr;
    // The window that had the keyboard when the application was left, given it back on return.
    HWND m_hFocusWnd = nullptr;
    // A close asked for while scripts ran; retried when the runner says a script ended.
    bool m_bCloseAfterScripts = false;
    // The open sheets 57670 offers help to first; set by the settings sheets while they run.
    CPropertySheet* m_pAppSheet = nullptr;
    CPropertySheet* m_pTypeSheet = nullptr;
    CPropertySheet* m_pCustomizeSheet = nullptr;
    // The command handlers of the frame's table.
    void OnUserMenu(UINT id);
    void OnCommandList() { ShowCommandList(); }
    void OnToggleToolBar2();
    void OnUpdateToggleToolBar2(CCmdUI* cmdUI);
    void OnToggleOutlineBar();
    void OnUpdateToggleOutlineBar(CCmdUI* cmdUI);
    void OnToggleTopMost();
    void OnUpdateToggleTopMost(CCmdUI* cmdUI);
    void OnTrayExit();
    void OnTrayNewDocument();
    void OnTrayOpenDocuments();
    void OnStartOtherInstance();
    void OnCheckIfUpdated();
    void OnOpenInOtherInstance();
    void OnNextWindow() { CycleDocumentNodes(TRUE); }
    void OnPreviousWindow() { CycleDocumentNodes(FALSE); }
    void OnArrangeTwoWindows();
    void OnUpdateArrangeTwoWindows(CCmdUI* cmdUI);
    void OnNextInstance() { ActivateOtherInstance(TRUE); }
    void OnPreviousInstance() { ActivateOtherInstance(FALSE); }
    void OnHelpStartPage() { ShowHelp(nullptr, FALSE); }
    void OnHelpContents() { ShowHelp(nullptr, TRUE); }
    void OnContextHelp();
    // 32814: every document window closed (asking to save as closing does); always enabled.
    void OnCloseAllWindows();
    void OnUpdateAlwaysEnabled(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }
    // 33171: the main window shown and brought to the front, from the notification area or an icon.
    void OnShowMainWindow();
    void OnDropMenuCommand(UINT id);
    // Shows menu 191 for the kept drop at the pointer (the view's right-button drop).
    void ShowDropMenu(std::vector<std::string> files);

    // ---- File association, about, tips, browser files, favourites (zuka/app/dialogs) ----
    // Command 33143 of the drop menu (file_assoc.cpp): the extension of the one dropped file associated
    // with the program ("edit" for "bat", any case; "open" for the others); enabled only for exactly one
    // dropped file that has an extension (the drop menu's m_droppedFiles).
    static constexpr UINT kIdDropAssociate = 33143;
    void OnDropAssociate();
    void OnUpdateDropAssociate(CCmdUI* cmdUI);
    // The extension 33143 would associate; empty when the drop does not allow it.
    std::string DroppedExtension() const;


    // ---- The application property sheet and applying the sheets (zuka/app/sheets) ----
    static constexpr UINT kIdAppProperties = 33023;
    // Command 33023: the application property sheet, on the page shown last; after OK the options
    // written back, saved, and what they drive applied here and in the other instances.
    void OnAppProperties();
    // The per-type property sheet for the view's type record (or the document's without a view), on
    // `page` (-1 the page shown last), with "this document only" preselected and fixed when asked;
    // nothing while the document is still being read. OK applies it by the scope chosen.
    void EditTypeProperties(CZukaDoc* doc, CZukaView* view, int page, bool thisDocumentOnly);
    // 32791: the sheet for the active view, on the page shown last.
    static constexpr UINT kIdTypeProperties = 32791;
    void OnTypeProperties();

    // ---- Reserved-word editor, type manager, small settings dialogs (zuka/app/sheets) ----

    // ---- The customise sheet: keys (zuka/app/customise) ----
    // Command 32902 (taken here before the application's own handler): the customise sheet filled from
    // the key table, the stored menus and the half-width-kana option, run with m_pCustomizeSheet set, and
    // on OK applied through CZukaApp::ApplyCustomize (customise_sheet.cpp).
    void OnCustomizeSheet();
    void OnUpdateCustomizeSheet(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

    // ---- The customise sheet: toolbars and menus (zuka/app/customise) ----

    // ---- Printing and print preview from the frame (zuka/view/print) ----

    // ---- Hand-over and queries (instance.cpp) ----
    // UM_HANDOVERFILES: the record of mapping n (-1 the one without number) copied and answered at
    // once; its files open when the frame's own kOpenReceivedHandOvers arrives.
    void OpenHandedOverFiles(LONG_PTR n);
    void OpenReceivedHandOvers();
    // UM_QUERYFILEOPEN: 1 when the path of the query's mapping names a document open here.
    LRESULT IsQueriedFileOpen();
    std::vector<HandOverRecord> m_handedOver;  // received, not opened yet

private:

    std::thread::id m_uiThread;
};

// Drops one waiting WM_SETMESSAGESTRING of the active document window's frame, so that a message just
// shown is not replaced at once by the idle prompt.
void DiscardPendingMessageString();

// The image strip of the command images (resource 145), 16 × 15 pixels an image, in the order of the
// catalogue's image numbers.
class CBitmap;
BOOL LoadCommandImageStrip(CBitmap& strip);
// The picture of a command in the strip; -1 for a command that has none.
int CommandImageIndex(UINT id);
// Builds menu 169, the notification-area icon's menu.
BOOL LoadTrayMenu(CMenu& menu);
