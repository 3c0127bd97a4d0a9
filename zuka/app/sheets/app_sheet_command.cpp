// Command 33023: the application property sheet filled from the options, run, and on OK the options
// written back, the recent lists trimmed, everything saved, the timers and the frame brought up to date
// and the other instances told to reload.
#include "zuka/app/app.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/sheets/app_sheet.h"
#include "zuka/app/sheets/sheet_tables.h"
#include "zuka/outline/outline_bar.h"
#include "zuka/settings/option_bits.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/view/view_services.h"

namespace {

constexpr DWORD kViOptionEnabled = 0x1;

// The page the sheet showed when it last closed, for the life of the process.
int g_appSheetPage = 0;

}  // namespace

void CMainFrame::OnAppProperties() {
    CAppOptions& options = *theApp.m_pOptions;
    CAppPropertySheet sheet(this);
    sheet.m_psh.dwFlags |= PSH_NOAPPLYNOW;
    sheet.m_activeIndex = g_appSheetPage;
    m_pAppSheet = &sheet;

    const BYTE oldBlinkTime = options.blinkTime;
    const bool wasBlinking = (options.appOptions & kAppOptionCaretBlink) != 0;
    const DWORD oldAppOptions = options.appOptions;
    const BYTE oldAutoSave = options.autoSaveInterval;
    const BYTE oldAutoBackup = options.autoBackupInterval;
    const BYTE oldMruCount = options.MRUcount;
    const BYTE oldMruDirCount = options.MRUdirCount;

    CopyOptionsToAppSheet(options, sheet);
    sheet.m_startup.m_saveWindowPlacement = [this] { SaveWindowPlacement(); };

    if (sheet.DoModal() == IDOK) {
        // A start-up script entered now waits for the next start, not for the next paint of a view.
        ZukaViewApp().startupScriptStarted = true;
        CopyAppSheetToOptions(sheet, options);
        options.BuildKinsokuTables();

        if (options.MRUcount < oldMruCount) {
            CAppSettings::TrimProfileList("Recent File List", "File%d", options.MRUcount);
            theApp.CreateRecentFileList(options.MRUcount);
        }
        if (options.MRUdirCount < oldMruDirCount)
            CAppSettings::TrimProfileList("MRUdirectory", "dir%d", options.MRUdirCount);

        theApp.m_settings.LoadFavoriteLists();
        const bool saved = theApp.m_settings.SaveSettingsAndSay();
        theApp.UpdateInstanceMutex();

        const bool blinking = (options.appOptions & kAppOptionCaretBlink) != 0;
        if (blinking && (options.blinkTime != oldBlinkTime || !wasBlinking)) {
            if (m_blinkTimer) KillTimer(kBlinkTimer);
            m_blinkTimer = SetTimer(kBlinkTimer, static_cast<UINT>(options.blinkTime) * 10);
        } else if (!blinking) {
            if (m_blinkTimer) KillTimer(kBlinkTimer);
            m_blinkTimer = 0;
            ZukaViewApp().caretBlinkVisible = true;
            if (CZukaView* view = ZukaViewApp().activeView) view->InvalidateCursorCell();
        }
        struct MinuteTimer {
            UINT id;
            UINT_PTR& handle;
            BYTE before, now;
        };
        for (const MinuteTimer& t : {MinuteTimer{kAutoSaveTimer, m_autoSaveTimer, oldAutoSave, options.autoSaveInterval},
                                     MinuteTimer{kBackupTimer, m_backupTimer, oldAutoBackup, options.autoBackupInterval}}) {
            if (t.now == t.before) continue;
            if (t.handle) KillTimer(t.id);
            t.handle = t.now ? SetTimer(t.id, static_cast<UINT>(t.now) * 60000) : 0;
        }

        if (!(options.viOptions & kViOptionEnabled)) theApp.m_state &= ~kAppStateViCommand;

        ApplyStatusBarFont();
        if ((options.appOptions ^ oldAppOptions) & kAppOptionHScrollBar) theApp.ApplyScrollBarOption();
        OnUpdateFrameTitle(TRUE);
        options.SplitTagsFiles();
        // The others reload what was committed; a save that failed has told the user and stored nothing.
        if (saved) theApp.BroadcastSettingsChanged(false);
        if (CMDIChildWnd* child = MDIGetActive()) child->OnUpdateFrameTitle(TRUE);
        if (m_wndOutlineBar) m_wndOutlineBar->ApplyColors();
    }

    if (CZukaView* view = ZukaViewApp().activeView) theApp.UpdateAccessIndicator(view->GetReadOnlyState());
    theApp.UpdateModeIndicator();
    g_appSheetPage = sheet.m_activeIndex;
    m_pAppSheet = nullptr;
}
