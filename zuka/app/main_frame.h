// The main frame: the one multiple-document window of an instance, with its two toolbars, the status
// bar, the menus built from the menu definitions and the keys of the application's accelerator table.
// It shows the program's status messages (SetStatusMessage) and takes the private messages addressed
// to the main window. User-interface thread only; other threads reach it through messages.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "platform/ui/toolbar.h"
#include "zuka/app/status_bar.h"

class CZukaDoc;
class CZukaView;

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

class CMainFrame : public CMDIFrameWnd {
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

    // The toolbars from their default lists (stored layouts come with the toolbar customisation).
    BOOL CreateToolBars();

    // ---- Placement, bar layout, toolbar layouts and customisation, the tray (frame_layout.cpp) ----
    // Shows the frame again when it was hidden in the notification area; TRUE when it was hidden.
    BOOL RestoreFromTray();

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

    CCmdLineStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar1;
    CToolBar m_wndToolBar2;
    std::string m_lastStatusText;
    std::mutex m_statusLock;
    BYTE m_bHiddenToTray = 0;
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
    BOOL CreateToolBar(CToolBar& bar, UINT id, const UINT* buttons, int count);
    void StartTimers();
    // Timers 1 to 3 of the frame; FALSE for any other timer.
    BOOL OnFrameTimer(UINT_PTR id);
public:
    // Shows a status text on the user-interface thread (SetStatusMessage's own step).
    void ShowStatusText(const char* text);

private:

    std::thread::id m_uiThread;
};

// The image strip of the command images (resource 145), 16 × 15 pixels an image, in the order of the
// catalogue's image numbers.
class CBitmap;
BOOL LoadCommandImageStrip(CBitmap& strip);
