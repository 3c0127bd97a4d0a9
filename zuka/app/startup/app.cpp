// The application object: its construction and destruction, the start-up (CZukaApp::InitInstance, from
// the command line to the first window shown, and the first start's registry set-up), the command map
// that routes the program's commands to the areas that carry them out, the accelerator tables, and the
// services through which the views, vi, search and the outline reach the main frame. Everything here
// runs on the user-interface thread.
#include "zuka/app/app.h"

#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/base/window.h"
#include "platform/base/hooks.h"
#include "platform/base/named.h"
#include "platform/base/osboundary.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/ui/frames/doctemplate.h"
#include "platform/ui/bars/statusbar.h"
#include "platform/ui/window/ui_internal.h"
#include "zuka/app/commands/frame_ex.h"
#include "zuka/app/dialogs/about_dialog.h"
#include "zuka/app/dialogs/browser_files.h"
#include "zuka/app/dialogs/doc_info_dialog.h"
#include "zuka/app/dialogs/tips_dialog.h"
#include "zuka/app/frame/app_icon.h"
#include "zuka/app/main_frame.h"
#include "zuka/app/run/shell_ex.h"
#include "zuka/app/run/view_commands.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/app/startup/doc_manager.h"
#include "zuka/app/startup/first_paint_exit.h"
#include "zuka/app/startup/instance.h"
#include "zuka/document/doc.h"
#include "zuka/outline/outline_commands.h"
#include "zuka/search/search.h"
#include "zuka/settings/command_catalogue.h"
#include "zuka/settings/option_bits.h"
#include "zuka/settings/type_prop.h"
#include "zuka/text/charcode.h"
#include "zuka/view/child_frame.h"
#include "zuka/view/view.h"
#include "zuka/vi/ex_files.h"
#include "zuka/vi/ex.h"

CZukaApp theApp;

UINT g_wheelMessage = 0;

constexpr BYTE kViCtrlVirt = FVIRTKEY | FNOINVERT | FCONTROL;
const ACCEL g_viCtrlAccelTable[kViCtrlAccelCount] = {
    {kViCtrlVirt, 'B', 33184},  // previous page
    {kViCtrlVirt, 'D', 33016},  // half page down
    {kViCtrlVirt, 'E', 33025},  // scroll down keeping the cursor
    {kViCtrlVirt, 'F', 33183},  // next page
    {kViCtrlVirt, 'G', 33080},  // file information in the status bar
    {kViCtrlVirt, 'U', 33017},  // half page up
    {kViCtrlVirt, 'Y', 33024},  // scroll up keeping the cursor
};


namespace {

constexpr const char* kRegistryError =
    "\x83\x8c\x83\x57\x83\x58\x83\x67\x83\x8a\x82\xcc\x91\x80\x8d\xec\x82\xc5\x83\x47\x83\x89\x81\x5b\x82\xaa"
    "\x94\xad\x90\xb6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* レジストリの操作でエラーが発生しました。 */;
constexpr const char* kBadHomeDir =
    "'%s' \x82\xcd\x95\x73\x90\xb3\x82\xc8\x83\x66\x83\x42\x83\x8c\x83\x4e\x83\x67\x83\x8a\x82\xc5\x82\xb7\x81"
    "\x42" /* '%s' は不正なディレクトリです。 */;
// A start that failed ends the program with this code; one handed to the running instance, or asked
// only for the usage, ends with 0.
constexpr int kExitStartFailed = 1;
constexpr const char* kDocString = "\nZuka\nZuka\n\n\nZuka.Document\nZuka Document";
constexpr const char* kFrameTitle = "Zuka";
constexpr UINT kMainFrameResource = 128;
constexpr DWORD kAppOptionTrayIcon = 0x20;
constexpr const char* kTrayMutexName = "zuka1121_systemTray";
constexpr DWORD kAppOptionFileNameFirst = 0x80;

// The first-start file types: {name, comment defaults}.
enum class CommentDefaults { kNone, kC, kHtml };
struct DefaultTypeDef {
    const char* name;
    CommentDefaults comments;
};
constexpr DefaultTypeDef kDefaultTypes[] = {
    {"Default", CommentDefaults::kNone},
    {"Output", CommentDefaults::kNone},
    {"cpp", CommentDefaults::kC},
    {"htm", CommentDefaults::kHtml},
};
struct DefaultAliasDef {
    const char* alias;
    const char* type;
};
constexpr DefaultAliasDef kDefaultAliases[] = {{"h", "cpp"}, {"c", "cpp"}, {"html", "htm"}};

// The document's commands: saving under its name and under a new one.
class CZukaDocCommands : public CDocCmdTarget {
public:
    using CDocCmdTarget::CDocCmdTarget;
    void OnFileSave() { static_cast<CZukaDoc*>(GetDocument())->DoFileSave(); }
    void OnFileSaveAs() { static_cast<CZukaDoc*>(GetDocument())->DoSave(nullptr); }
    void OnFileClose() { static_cast<CZukaDoc*>(GetDocument())->OnFileClose(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CZukaDocCommands, CDocCmdTarget)
ON_COMMAND(kIdFileClose, &CZukaDocCommands::OnFileClose)
ON_COMMAND(kIdFileSave, &CZukaDocCommands::OnFileSave)
ON_COMMAND(kIdFileSaveAs, &CZukaDocCommands::OnFileSaveAs)
END_MESSAGE_MAP()

// The program's own texts (menus, bars, prompts) are Japanese, so they are drawn in the Japanese user
// interface face from the start. Left to the platform's Latin face, every Japanese text would look up a
// CJK face behind it, and the menu bar alone would load that second face before the document shows.
static void UseJapaneseUiFace() {
    if (!qApp) return;
    LOGFONT ui{};
    std::strncpy(ui.lfFaceName, "MS UI Gothic", LF_FACESIZE - 1);
    QFont font = QApplication::font();
    font.setFamilies({ui_internal::FontFromLogFont(ui).family()});
    QApplication::setFont(font);
}

// Qt's own texts (the file dialogs' buttons, the edit fields' menus) in Japanese beside the program's,
// whatever the locale: the program's texts are Japanese in every one.
static void UseJapaneseQtTexts() {
    if (!qApp) return;
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool CreateKey(const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &key, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void ToMenuItems(const std::vector<MenuEntry>& from, std::vector<MenuItemEntry>& to) {
    to.reserve(from.size());
    for (const MenuEntry& entry : from) {
        MenuItemEntry item;
        item.flags = entry.flags;
        item.id = entry.id;
        item.text = entry.caption;
        // The command's picture of the toolbars beside the item.
        item.image = entry.id ? CommandImageIndex(entry.id) : -1;
        ToMenuItems(entry.submenu, item.submenu);
        to.push_back(std::move(item));
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CZukaApp, CWinApp)
ON_COMMAND(kIdAppExit, &CZukaApp::OnAppExit)
ON_COMMAND(kIdFileNew, &CZukaApp::OnFileNew)
// crash_guard.cpp
ON_COMMAND(CZukaApp::kIdBackupAll, &CZukaApp::OnBackupAll)
// open_docs.cpp
ON_COMMAND_RANGE(kIdFileMruFirst, kIdFileMruLast, &CZukaApp::OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(kIdFileMruFirst, &CZukaApp::OnUpdateRecentFileMenu)
ON_COMMAND(kIdAddFavoriteDir, &CZukaApp::OnAddFavoriteDir)
ON_COMMAND(kIdDeleteFavoriteDirs, &CZukaApp::OnDeleteFavoriteDirs)
// doc_iter.cpp
ON_COMMAND(kIdFileSaveAll, &CZukaApp::OnFileSaveAllCommand)
ON_UPDATE_COMMAND_UI(kIdFileSaveAll, &CZukaApp::OnUpdateFileSaveAll)
ON_COMMAND(kIdFileSaveAllExit, &CZukaApp::OnFileSaveAllExit)
// file_dialogs.cpp
ON_COMMAND(CZukaApp::kIdFileOpen, &CZukaApp::OnFileOpen)
ON_COMMAND(CZukaApp::kIdFileOpenInNewInstance, &CZukaApp::OnFileOpenInNewInstance)
ON_COMMAND(CZukaApp::kIdReopenDocuments, &CZukaApp::OnReopenDocuments)
ON_COMMAND(CZukaApp::kIdToggleRepeatCount, &CZukaApp::OnToggleRepeatCount)
ON_COMMAND(kIdDocumentInfo, &CZukaApp::OnDocumentInfo)
ON_UPDATE_COMMAND_UI(kIdDocumentInfo, &CZukaApp::OnUpdateDocumentInfo)
// instance.cpp
ON_COMMAND(kIdSingleInstance, &CZukaApp::OnSingleInstance)
ON_UPDATE_COMMAND_UI(kIdSingleInstance, &CZukaApp::OnUpdateSingleInstance)
// doc_manager.cpp
ON_COMMAND(CZukaApp::kIdExitAllInstances, &CZukaApp::ExitAllInstances)
// zuka/vi, interpreter area
// zuka/vi, editing area
// zuka/vi, ex area
// zuka/app/run, scripts
ON_COMMAND(CZukaApp::kIdRegisterScripts, &CZukaApp::OnRegisterScripts)
// zuka/outline
ON_COMMAND_RANGE(33198, 33198, &CZukaApp::OnOutlineCommand)
ON_COMMAND_RANGE(33202, 33205, &CZukaApp::OnOutlineCommand)
ON_COMMAND_RANGE(33210, 33210, &CZukaApp::OnOutlineCommand)
ON_COMMAND_RANGE(33216, 33218, &CZukaApp::OnOutlineCommand)
ON_COMMAND_RANGE(33250, 33250, &CZukaApp::OnOutlineCommand)
ON_COMMAND_RANGE(33116, 33117, &CZukaApp::OnOutlineCommand)
ON_COMMAND_RANGE(33187, 33187, &CZukaApp::OnOutlineCommand)
ON_UPDATE_COMMAND_UI_RANGE(33198, 33198, &CZukaApp::OnUpdateOutlineCommand)
ON_UPDATE_COMMAND_UI_RANGE(33210, 33210, &CZukaApp::OnUpdateOutlineCommand)
ON_UPDATE_COMMAND_UI_RANGE(33218, 33218, &CZukaApp::OnUpdateOutlineCommand)
ON_UPDATE_COMMAND_UI_RANGE(33117, 33117, &CZukaApp::OnUpdateOutlineCommand)
// zuka/search, dialogs area
// zuka/search, search area
// zuka/search, output area
ON_COMMAND(CZukaApp::kIdViewOutput, &CZukaApp::OnViewOutput)
// zuka/search, grep area
ON_COMMAND(CZukaApp::kIdGrep, &CZukaApp::OnGrep)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdGrep, &CZukaApp::OnUpdateGrep)
ON_COMMAND(CZukaApp::kIdTrayGrep, &CZukaApp::OnTrayGrep)
// zuka/search, tags area
ON_COMMAND(CZukaApp::kIdNextDefinition, &CZukaApp::OnNextDefinition)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdNextDefinition, &CZukaApp::OnUpdateNextDefinition)
ON_COMMAND(CZukaApp::kIdPrevDefinition, &CZukaApp::OnPrevDefinition)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdPrevDefinition, &CZukaApp::OnUpdatePrevDefinition)
ON_COMMAND(CZukaApp::kIdTagJumpBack, &CZukaApp::OnTagJumpBack)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdTagJumpBack, &CZukaApp::OnUpdateTagJumpBack)
// zuka/app/run, shell commands
ON_COMMAND(CZukaApp::kIdExternalCommand, &CZukaApp::OnExternalCommand)
// zuka/vi, ex files area
ON_COMMAND(kIdPreviousFile, &CZukaApp::EditPreviousFile)
ON_UPDATE_COMMAND_UI(kIdPreviousFile, &CZukaApp::OnUpdatePreviousFile)
ON_COMMAND(CZukaApp::kIdSwitchHeaderSource, &CZukaApp::OnSwitchHeaderSource)
ON_COMMAND(CZukaApp::kIdExCommandLine, &CZukaApp::OnExCommandLine)
ON_COMMAND(CZukaApp::kIdShellCommandLine, &CZukaApp::OnShellCommandLine)
// zuka/app/commands
// zuka/app/dialogs
ON_COMMAND(CZukaApp::kIdFileAssociation, &CZukaApp::OnFileAssociation)
ON_COMMAND(kIdAppAbout, &CZukaApp::OnAppAbout)
ON_COMMAND(kIdShowTips, &CZukaApp::OnShowTips)
ON_COMMAND(kIdNetscapeFile, &CZukaApp::OnNetscapeFile)
ON_COMMAND(kIdExplorerFile, &CZukaApp::OnExplorerFile)
ON_COMMAND_RANGE(CZukaApp::kIdFavoriteFileFirst, CZukaApp::kIdFavoriteFileLast, &CZukaApp::OnOpenFavoriteFile)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdFavoriteFileFirst, &CZukaApp::OnUpdateFavoriteFiles)
ON_COMMAND_RANGE(CZukaApp::kIdFavoriteInsertFirst, CZukaApp::kIdFavoriteInsertLast, &CZukaApp::OnInsertFavoriteFile)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdFavoriteInsertFirst, &CZukaApp::OnUpdateFavoriteInsertFiles)
ON_COMMAND_RANGE(CZukaApp::kIdFavoriteDirFirst, CZukaApp::kIdFavoriteDirLast, &CZukaApp::OnOpenFavoriteDir)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdFavoriteDirFirst, &CZukaApp::OnUpdateFavoriteDirs)
ON_COMMAND_RANGE(CZukaApp::kIdRecentDirFirst, CZukaApp::kIdRecentDirLast, &CZukaApp::OnOpenRecentDir)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdRecentDirFirst, &CZukaApp::OnUpdateRecentDirs)
ON_COMMAND(CZukaApp::kIdAddFavoriteFile, &CZukaApp::OnAddFavoriteFile)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdAddFavoriteFile, &CZukaApp::OnUpdateActiveDocument)
ON_COMMAND(CZukaApp::kIdAddFavoriteInsertFile, &CZukaApp::OnAddFavoriteInsertFile)
ON_UPDATE_COMMAND_UI(CZukaApp::kIdAddFavoriteInsertFile, &CZukaApp::OnUpdateActiveDocument)
ON_COMMAND(CZukaApp::kIdDeleteFavoriteFiles, &CZukaApp::OnDeleteFavoriteFiles)
ON_COMMAND(CZukaApp::kIdDeleteFavoriteInsertFiles, &CZukaApp::OnDeleteFavoriteInsertFiles)
// zuka/app/sheets
// zuka/app/sheets, the settings dialogs
ON_COMMAND(CZukaApp::kIdEditReservedWords, &CZukaApp::OnEditReservedWords)
ON_COMMAND(CZukaApp::kIdTypeManager, &CZukaApp::OnTypeManager)
ON_COMMAND(CZukaApp::kIdSaveSettingsFile, &CZukaApp::OnSaveSettingsFile)
ON_COMMAND(CZukaApp::kIdLoadSettingsFile, &CZukaApp::OnLoadSettingsFile)
// zuka/view/print
ON_COMMAND(57606, &CWinApp::OnFilePrintSetup)
END_MESSAGE_MAP()

BOOL CZukaApp::RouteViewCommand(CZukaView* view, UINT nID, int nCode, void* pExtra,
                                 AFX_CMDHANDLERINFO* pHandlerInfo) {
    return ViViewCommands().RouteFor(view, nID, nCode, pExtra, pHandlerInfo) ||
           SearchViewCommands().RouteFor(view, nID, nCode, pExtra, pHandlerInfo) ||
           OutlineViewCommands().RouteFor(view, nID, nCode, pExtra, pHandlerInfo) ||
           ScriptViewCommands().RouteFor(view, nID, nCode, pExtra, pHandlerInfo);
}

int CZukaApp::SearchViewText(CZukaView* view, const char* pattern, bool backward, int origin, DWORD mode,
                             TextPos* from, TextPos* matchStart, TextPos* matchEnd) {
    return view->SearchText(pattern, backward, origin, mode, from, matchStart, matchEnd);
}

bool CZukaApp::FindNextInView(CZukaView* view, UINT count, UINT modeBits) { return view->FindNext(count, modeBits); }

bool CZukaApp::FindPreviousInView(CZukaView* view, UINT count, UINT modeBits) {
    return view->FindPrevious(count, modeBits);
}

int CZukaApp::SubstituteInView(CZukaView* view, TextPos* start, TextPos* end, const char* pattern,
                               const char* replacement, DWORD findFlags, DWORD flags, bool markedOnly) {
    return view->FastSubstitute(start, end, pattern, replacement, findFlags, flags, markedOnly);
}

bool CZukaApp::PutBeforeInView(CZukaView* view, UINT count) { return view->PutBefore(count); }

// ---- Construction and destruction ---------------------------------------------------------------

CZukaApp::CZukaApp() : CZukaAppCore("zuka12") {
    m_startTick = GetTickCount();
    m_pKeyAssign = std::make_unique<CKeyAssignTable>(16);
    m_pOptions = &m_settings.options;
    m_settings.yankText.fill(std::string());
    m_settings.yankLineWise.fill(0);
    // The document and the views reach the application through this record.
    CZukaAppState& shared = ZukaApp();
    shared.options = m_pOptions;
    shared.types = &m_settingArray;
    shared.services = this;
    shared.delayedReads = &m_delayedReads;
    // The settings load and save the file types' aliases and the vi key map of this application, and
    // its options answer the JIS escape letter for the whole run.
    m_settings.types = &m_settingArray;
    m_settings.viKeyMap = &m_viKeyMap;
    SetCharCodeOptions(m_pOptions);
    InstallExFileSeams();
    InstallSortExSeams();
    InstallShellExSeams();
    InstallSearchExCommands();
    // The ex commands of the frame-commands and shell areas.
    ExSeams& seams = ExServices();
    seams.buildCommand = ExBuildCommand;
    seams.tileCommand = ExTileCommand;
    seams.profileCommand = ex::Profile;
    InstallTypeSheet();
}

CZukaApp::~CZukaApp() { ReleaseResources(); }

void CZukaApp::ReleaseResources() {
    if (m_bReleased) return;
    m_bReleased = true;
    SetCharCodeOptions(nullptr);
    // Only a run that loaded the settings has registers of its own to keep.
    if (m_docTemplate) m_settings.SaveYankRegisters();
    for (HANDLE* mutex : {&m_hInstanceMutex, &m_hTrayMutex}) {
        if (*mutex) CloseHandle(*mutex);
        *mutex = nullptr;
    }
    for (HACCEL* table : {&m_hAccel, &m_hViCtrlAccel}) {
        if (*table) DestroyAcceleratorTable(*table);
        *table = nullptr;
    }
    m_settings.favoriteFiles.reset();
    m_settings.favoriteDirs.reset();
    m_settings.favoriteInsertFiles.reset();
    m_settings.recentDirs.reset();
    m_viKeyMap.RemoveAll();
    m_docTemplate.reset();
    m_pDocTemplate = nullptr;
    CZukaAppState& shared = ZukaApp();
    if (shared.services == this) {
        shared.services = nullptr;
        shared.mainWindow = 0;
    }
}

void CZukaApp::SetStartArguments(std::vector<std::string> args) {
    m_startArgs = std::move(args);
    m_bStartArgsGiven = true;
}

// ---- Start-up ----------------------------------------------------------------------------------------

BOOL CZukaApp::InitInstance() {
    // Every message this thread handles holds the lines of the documents being read in the background.
    SetMessageBracket([](bool entering) {
        if (entering)
            CDelayedReadHold::Enter(ZukaApp().delayedReads);
        else
            CDelayedReadHold::Leave();
    });
    UseJapaneseUiFace();
    UseJapaneseQtTexts();
    UseProgramIcon();
    // The wheel message of older mouse drivers, which the main frame turns into scrolling of the active view.
    g_wheelMessage = RegisterWindowMessage("MSWHEEL_ROLLMSG");
    m_bInInitInstance = 1;
    // The profile root: every setting lives under it.
    SetProfileKey(kDefaultProfileKey);
    // Whether "/" starts an option: read before the command line, which it decides how to parse.
    m_pOptions->slashOption = static_cast<BYTE>(GetProfileInt("Settings", "slashOption", 1));
    // The command line; asking for the usage shows it and ends the start.
    ParseZukaCommandLine(m_cmdInfo, m_bStartArgsGiven ? m_startArgs : GetArguments(), m_pOptions->slashOption != 0);
    const DWORD flags = m_cmdInfo.flags;
    if (flags & kCmdLineUsage) {
        ShowCommandLineUsage();
        return FALSE;
    }
    g_noRecentFiles = (flags & kCmdLineNoRecent) != 0;
    g_showOutline = (flags & kCmdLineOutline) != 0;
    g_hideOutline = (flags & kCmdLineNoOutline) != 0;
    if (flags & kCmdLineInitialize) CAppSettings::DeleteRegistrySettings();
    if (!PrepareRegistry()) {
        m_nExitCode = kExitStartFailed;
        return FALSE;
    }
    CMenuDefSet menus;
    if (!menus.LoadFromRegistry()) menus.ResetToDefaults(g_defaultMenuRows);
    // The ex command of "cmd=", run by the first painted view, once there is a view to run it on.
    if (flags & kCmdLineCommand) {
        m_pendingExCommand = m_cmdInfo.command;
        ZukaViewApp().startupCommand = m_cmdInfo.command;
    }
    m_startLine = m_cmdInfo.startLine;
    ZukaViewApp().pendingStartLine = m_cmdInfo.startLine;
    // Crash saving is on by default; "strexc" and "nostrexc" are tested in this order, so that
    // "nostrexc" wins when both are given.
    m_bCrashSave = 1;
    if (flags & kCmdLineCrashSave) m_bCrashSave = 1;
    if (flags & kCmdLineNoCrashSave) m_bCrashSave = 0;
    if (flags & kCmdLineFileNameFirst) m_pOptions->runFlags |= 0x1 | 0x2;
    if (flags & kCmdLineProgramNameFirst) m_pOptions->runFlags = (m_pOptions->runFlags | 0x1) & ~0x2u;
    if (flags & kCmdLineGrep) {
        m_bGrepAtStart = 1;
        ZukaViewApp().grepAtStart = true;
    }
    if (flags & kCmdLineNoReopen) m_bNoReopen = 1;
    // Keys, settings, directory aliases, loaded before the frame that shows them is made: many reads,
    // under one look at the hive.
    {
        CRegReadScope reads;
        CreateAccelerators();
        m_settings.LoadSettings();
        m_pOptions->BuildKinsokuTables();
        m_bBeep = m_settings.beep ? 1 : 0;
        m_settings.LoadDirAliases();
    }
    // Single instance: the command line may go to the running primary instance instead, and this copy
    // ends. Done after the settings, which say whether the program runs as a single instance.
    if (!CheckSingleInstance()) return FALSE;
    if (flags & kCmdLinePrint) m_state |= kAppStatePrintAndEnd;
    // The notification-area icon: one instance of the user's shows it. Creating the mutex tells in
    // one step whether another instance has it already.
    if (((m_pOptions->appOptions & kAppOptionTrayIcon) && !(flags & kCmdLineNoTray)) || (flags & kCmdLineTray)) {
        HANDLE tray = CreateMutex(nullptr, FALSE, kTrayMutexName);
        if (tray && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(tray);
        } else if (tray) {
            m_hTrayMutex = tray;
            m_state |= kAppStateTrayResident;
        }
    }
    // The program's folder, with its final separator, so that file names join it directly.
    {
        char path[4096];
        const DWORD size = GetModuleFileName(nullptr, path, sizeof path);
        std::string full = size > 0 && size < sizeof path ? std::string(path, size) : std::string();
        const std::size_t slash = full.rfind('/');
        if (slash != std::string::npos) {
            m_programDir = full.substr(0, slash + 1);
        } else {
            char* cwd = getcwd(nullptr, 0);  // no fixed buffer: any length of folder
            std::string sjis;
            if (cwd && OsToSjis(cwd, sjis)) m_programDir = sjis + "/";
            std::free(cwd);
        }
    }
    // The document template and its menu. The reads of the menus and of the frame's bars share one
    // look at the hive, up to the first write.
    std::optional<CRegReadScope> frameReads(std::in_place);
    m_docTemplate = std::make_unique<CMultiDocTemplate>(
        kDocString, [] { return new CZukaDoc; }, [] { return new CChildFrame; }, [] { return new CZukaView; });
    m_docTemplate->SetCommandsFactory(
        [](CDocument* doc) -> std::unique_ptr<CDocCmdTarget> { return std::make_unique<CZukaDocCommands>(doc); });
    m_pDocTemplate = m_docTemplate.get();
    m_documentMenu.DestroyMenu();
    m_documentMenu.CreateFromEntries(BuildMenuEntries(menus, 0), true);
    m_pDocTemplate->SetSharedMenu(&m_documentMenu);
    // The main frame, its status panes as wide as their indicators' texts; without it the start fails.
    AfxSetMessageStringSource(&LoadAppMessageString);
    auto* frame = new CMainFrame;
    frame->SetTitle(kFrameTitle);
    // A frame whose window was made and then failed has deleted itself; one never made has not.
    bool frameDeleted = false;
    frame->m_pDeletedFlag = &frameDeleted;
    if (!frame->LoadFrame(kMainFrameResource, WS_OVERLAPPEDWINDOW, nullptr, nullptr)) {
        if (!frameDeleted) delete frame;
        m_nExitCode = kExitStartFailed;
        return FALSE;
    }
    frame->m_pDeletedFlag = nullptr;
    m_pMainWnd = frame;
    ZukaApp().mainWindow = frame->GetSafeHwnd();
    frameReads.reset();
    // The primary publishes its window for later copies, and the frame's window joins the
    // document manager: listed at the first idle, after the first paint, as the hive's first write.
    if (m_hInstanceMutex) WriteMainFrameHandle(frame->GetSafeHwnd());
    g_docManager.DocMgrRegisterLater(frame->GetSafeHwnd());
    // The frame's own menu, shown while no document is open. Made here, handed to the frame once
    // the documents are open: a start with a document then never builds the bar of this menu.
    m_frameMenu.DestroyMenu();
    m_frameMenu.CreateFromEntries(BuildMenuEntries(menus, 1), true);
    bool shown = false;
    {
        // The documents' windows are activated once, when the frame shows them: showing the frame
        // shows every one of them, which would activate each in turn.
        COpenBatch batch;
        // The documents: those of the command line, or those of the last run; false when every file
        // went to an instance that had it open already.
        if (!OpenStartupDocuments()) return FALSE;
        frame->SetDefaultMenu(&m_frameMenu);
        // Shown; a start in the tray stays hidden, unless no icon shows to bring the window back.
        shown = !frame->StartHiddenInTray();
        if (shown) frame->ShowWindow(m_bStartMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    }
    if (shown) UpdateWindow(frame->GetSafeHwnd());
    // Where the text of an earlier crash is, when that crash could not say so itself. Its box runs a
    // loop of its own, guarded as the program's loop is: a crash while it is up saves the documents.
    if (!m_bCrashSave) TellEarlierCrash();
    else if (!app_internal::GuardedStep([this] {
                 TellEarlierCrash();
                 return TRUE;
             }))
        return FALSE;
    // Files dropped on the main window open as documents.
    frame->DragAcceptFiles(TRUE);
    // vi command mode from the start when the vi options ask for it, and the mode indicator showing it.
    // Outside vi command mode the cursor may stand after a line's last character.
    if ((m_pOptions->viOptions & kViOptionStartInCommandMode) == kViOptionStartInCommandMode)
        m_state |= kAppStateViCommand;
    else
        m_state |= kAppStateCursorPastEnd;
    UpdateModeIndicator();
    // The tip of the day, unless the start is into the tray (no window shows to hold it) or a grep
    // (whose dialog opens at the first paint).
    if (!(flags & (kCmdLineTray | kCmdLineGrep))) ShowStartupTip();
    InstallFirstPaintExit();
    ZukaApp().forcedTypeName.clear();
    m_bInInitInstance = 0;
    return TRUE;
}

BOOL CZukaApp::PrepareRegistry() {
    const std::string root = GetProfileKey();
    if (!CreateKey(root) || !CreateKey(root + "\\Data")) {
        AfxMessageBox(kRegistryError, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // A first start: no Settings key, or no Default type under it.
    const std::string settings = root + "\\Settings";
    if (!KeyExists(settings) || !KeyExists(settings + "\\Default")) {
        HKEY key = OpenSettingsKey();
        if (!key) return FALSE;
        CreateDefaultTypes(key);
        RegCloseKey(key);
        if (StartupDialogsWanted()) OfferFileAssociation();
    }
    return TRUE;
}

BOOL CZukaApp::CreateDefaultTypes(HKEY settingsKey) {
    for (const DefaultTypeDef& def : kDefaultTypes) {
        CTypeProp record(def.name);
        record.SetDefaults();
        // Files come in every code on this system, whose own is UTF-8: the types a first start makes
        // detect the code of each file rather than take all for Shift-JIS.
        record.charCode = kCharCodeAuto;
        if (def.comments == CommentDefaults::kC) record.SetCCommentDefaults();
        if (def.comments == CommentDefaults::kHtml) record.SetHtmlCommentDefaults();
        record.SaveToRegistry();
    }
    for (const DefaultAliasDef& alias : kDefaultAliases) m_settingArray.aliases[alias.alias] = alias.type;
    return m_settingArray.SaveAliasMap(settingsKey) ? TRUE : FALSE;
}

std::vector<MenuItemEntry> CZukaApp::BuildMenuEntries(const CMenuDefSet& menus, int n) const {
    std::vector<MenuEntry> built;
    const MenuBuildContext context{m_pOptions->appOptions, m_pKeyAssign.get()};
    menus.BuildMenu(n, built, FALSE, context);
    std::vector<MenuItemEntry> items;
    ToMenuItems(built, items);
    return items;
}

void CZukaApp::CreateAccelerators() {
    LoadKeyAssignTable(*m_pKeyAssign);
    if (m_pKeyAssign->Count() == 0) ResetKeyAssignments();
    if (m_hAccel) DestroyAcceleratorTable(m_hAccel);
    m_hAccel = CreateAcceleratorTable(m_pKeyAssign->Entries(), m_pKeyAssign->Count());
    if (m_hViCtrlAccel) DestroyAcceleratorTable(m_hViCtrlAccel);
    m_hViCtrlAccel = CreateAcceleratorTable(g_viCtrlAccelTable, kViCtrlAccelCount);
}

void CZukaApp::ResetKeyAssignments() {
    int count = 0;
    while (g_defaultAccelTable[count].cmd != 0) ++count;
    m_pKeyAssign->Assign(g_defaultAccelTable, count);
}

namespace {

// The window that sees a key message before the key tables: the view it is typed in (its own window
// or a window inside it), or a splitter placing its bar from the keyboard.
CWnd* KeyTargetPane(HWND hwnd) {
    for (CWnd* w = CWnd::FromHandle(hwnd); w; w = w->GetParent())
        if (dynamic_cast<CZukaView*>(w) || dynamic_cast<CSplitterWnd*>(w)) return w;
    return nullptr;
}

}  // namespace

BOOL CZukaApp::PreTranslateMessage(MSG* pMsg) {
    // Esc while start-up commands wait for a document's read stops that read and those commands, as
    // it stops a long command.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE && CZukaView::StopWaitingStartupWork()) return TRUE;
    // The frame sees keys before any window and any key table (the one character of 33068, Ctrl+Tab).
    if (CMainFrame* main = GetMainFrame(); main && main->GetSafeHwnd() && main->PreTranslateMessage(pMsg))
        return TRUE;
    // The view sees a key before the frame's table does (the command line's Ctrl+U, the fixed Ctrl keys
    // of vi command mode, which the frame's table would take for its own commands), and a splitter
    // placing its bar takes the arrows, Enter and Escape.
    CWnd* pane = KeyTargetPane(pMsg->hwnd);
    if (pane && CWnd::WalkPreTranslateTree(pane->GetSafeHwnd(), pMsg)) return TRUE;
    auto* frame = GetMainFrame();
    if (frame && frame->GetSafeHwnd()) {
        if (HACCEL table = frame->GetDefaultAccelerator();
            table && TranslateAccelerator(frame->GetSafeHwnd(), table, pMsg))
            return TRUE;
    }
    if (!pane) return CWinApp::PreTranslateMessage(pMsg);
    // Then the windows around it, up to the frame.
    for (CWnd* w = pane->GetParent(); w; w = w->GetParent())
        if (w->PreTranslateMessage(pMsg)) return TRUE;
    return FALSE;
}

int CZukaApp::ExitInstance() {
    // An exit from inside a batch of opens (a nested loop's quit) still keeps its recent files.
    WritePendingRecentLists();
    return CWinApp::ExitInstance();
}

CMainFrame* CZukaApp::GetMainFrame() const { return dynamic_cast<CMainFrame*>(m_pMainWnd); }

// ---- The main frame as vi, search and the outline reach it ------------------------------------------

void CZukaApp::SetFrameStatusMessage(const char* text) {
    if (CMainFrame* frame = GetMainFrame()) frame->SetStatusMessage(text);
}

bool CZukaApp::GetFrameStatusText(std::string* text) {
    const CMainFrame* frame = GetMainFrame();
    if (!frame) return false;
    *text = frame->m_lastStatusText;
    return true;
}

bool CZukaApp::FrameStatusShows(const std::string& text) {
    CMainFrame* frame = GetMainFrame();
    return frame && frame->m_lastStatusText == text && frame->m_wndStatusBar.GetSafeHwnd() &&
           frame->m_wndStatusBar.GetPaneText(0) == text;
}

BOOL CZukaApp::FrameCloseAllWindows(BOOL keepEmpty) {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->CloseAllWindows(keepEmpty) : FALSE;
}

void CZukaApp::FrameShowHelp(const char* topic, BOOL contents) {
    if (CMainFrame* frame = GetMainFrame()) frame->ShowHelp(topic, contents);
}

BOOL CZukaApp::FrameArrangeWindowPair(CMDIChildWnd* a, CMDIChildWnd* b, BOOL vertical) {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->ArrangeWindowPair(a, b, vertical) : FALSE;
}

void CZukaApp::DiscardPendingMessageString() { ::DiscardPendingMessageString(); }

bool CZukaApp::IsFrameHiddenToTray() {
    const CMainFrame* frame = GetMainFrame();
    return frame && frame->m_bHiddenToTray;
}

// ---- Helpers -----------------------------------------------------------------------------------------

void CZukaApp::Beep() {
    if (m_bBeep) QApplication::beep();
}

BOOL CZukaApp::IsFileNameFirst() const {
    if (m_pOptions->runFlags & 0x1) return (m_pOptions->runFlags & 0x2) ? TRUE : FALSE;
    return IsOption(kAppOptionFileNameFirst) ? TRUE : FALSE;
}

void CZukaApp::ChangeToHomeDir() {
    std::string& home = m_pOptions->homeDir;
    if (home.empty()) return;
    if (SetCurrentFolder(home)) return;
    const std::string old = home;
    home.clear();
    Beep();
    std::string message(kBadHomeDir);
    const std::size_t at = message.find("%s");
    message.replace(at, 2, old);
    AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

bool CZukaApp::SetCurrentFolder(const std::string& folder) {
    std::string os;
    return SjisToOs(folder, os) && ::chdir(os.c_str()) == 0;
}

CZukaDoc* CZukaApp::CreateNewDocument() {
    if (!m_pDocTemplate) return nullptr;
    auto* doc = static_cast<CZukaDoc*>(m_pDocTemplate->OpenDocumentFile(nullptr));
    // Among files opened as one batch, the new document is the one its end activates.
    if (doc && m_openBatches > 0) m_pBatchLastDoc = doc;
    return doc;
}

// ---- Commands ----------------------------------------------------------------------------------------

// ---- Services ----------------------------------------------------------------------------------------

void CZukaApp::SetStatusText(const std::string& text) {
    if (CMainFrame* frame = GetMainFrame()) frame->SetStatusMessage(text.c_str());
}

bool CZukaApp::PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* main = m_pMainWnd;
    return main && main->GetSafeHwnd() && main->PostMessage(message, wParam, lParam);
}


void CZukaApp::RestartCaretBlink() {
    if (CMainFrame* frame = GetMainFrame()) frame->RestartBlinkTimer();
}

void CZukaApp::ViewDrawingResumed(CZukaView*) {
    if (CMainFrame* frame = GetMainFrame()) frame->m_wndStatusBar.ShowHeldPaint();
}

void CZukaApp::SetIndicatorText(UINT indicator, const std::string& text) {
    CMainFrame* frame = GetMainFrame();
    if (frame && frame->m_wndStatusBar.GetSafeHwnd()) frame->m_wndStatusBar.SetIndicatorText(indicator, text.c_str());
}

void CZukaApp::ClearModeIndicator() {
    if (CMainFrame* frame = GetMainFrame()) frame->ClearModeIndicator();
}

void CZukaApp::PostCommandToMainFrame(UINT command) { PostToMainFrame(WM_COMMAND, command, 0); }
