// The hooks through which the logic reaches the user interface (hooks.h): the calls that go to the
// installed hooks, the answers and metrics a program without a user interface gets, the thread's last
// error, and the sleeps, tick counts and time-outs the logic uses.
#include "platform/base/hooks.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/base/registry_internal.h"
#include "zkutil/zkutil.h"

namespace {

thread_local DWORD t_lastError = 0;

std::mutex g_hooksMutex;
UiHooks g_hooks;

UiHooks currentHooks() {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return g_hooks;
}

}  // namespace

// The answer of a box nobody can see: its default button.
int DefaultMessageBoxAnswer(UINT type) {
    static constexpr int kButtons[6][3] = {
        {IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},     {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5) kind = 0;
    UINT def = (type & MB_DEFMASK) >> 8;
    if (def > 2) def = 0;
    return kButtons[kind][def];
}

namespace {

struct MetricDef {
    int index;
    int value;
};
// A plain 1920x1080 desktop, used until the user interface reports the real one.
constexpr MetricDef kDefaultMetrics[] = {
    {SM_CXSCREEN, 1920},  {SM_CYSCREEN, 1080},    {SM_CXVSCROLL, 16},   {SM_CYHSCROLL, 16},
    {SM_CYCAPTION, 22},   {SM_CXBORDER, 1},       {SM_CYBORDER, 1},     {SM_CXDLGFRAME, 3},
    {SM_CYDLGFRAME, 3},   {SM_CYVTHUMB, 16},      {SM_CXHTHUMB, 16},    {SM_CXICON, 32},
    {SM_CYICON, 32},      {SM_CXCURSOR, 32},      {SM_CYCURSOR, 32},    {SM_CYMENU, 20},
    {SM_CXFULLSCREEN, 1920}, {SM_CYFULLSCREEN, 1036}, {SM_CYVSCROLL, 16}, {SM_CXHSCROLL, 16},
    {SM_CXFRAME, 4},      {SM_CYFRAME, 4},        {SM_CXDOUBLECLK, 4},  {SM_CYDOUBLECLK, 4},
    {SM_CXSMICON, 16},    {SM_CYSMICON, 16},      {SM_CXMAXIMIZED, 1928}, {SM_CYMAXIMIZED, 1048},
};

struct ColourDef {
    int index;
    COLORREF colour;
};
constexpr ColourDef kDefaultColours[] = {
    {COLOR_SCROLLBAR, RGB(200, 200, 200)},   {COLOR_BACKGROUND, RGB(0, 128, 128)},
    {COLOR_ACTIVECAPTION, RGB(0, 0, 128)},   {COLOR_INACTIVECAPTION, RGB(128, 128, 128)},
    {COLOR_MENU, RGB(240, 240, 240)},        {COLOR_WINDOW, RGB(255, 255, 255)},
    {COLOR_WINDOWFRAME, RGB(100, 100, 100)}, {COLOR_MENUTEXT, RGB(0, 0, 0)},
    {COLOR_WINDOWTEXT, RGB(0, 0, 0)},        {COLOR_CAPTIONTEXT, RGB(255, 255, 255)},
    {COLOR_HIGHLIGHT, RGB(0, 120, 215)},     {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
    {COLOR_BTNFACE, RGB(240, 240, 240)},     {COLOR_BTNSHADOW, RGB(160, 160, 160)},
    {COLOR_GRAYTEXT, RGB(109, 109, 109)},    {COLOR_BTNTEXT, RGB(0, 0, 0)},
    {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)}, {COLOR_3DDKSHADOW, RGB(105, 105, 105)},
    {COLOR_3DLIGHT, RGB(227, 227, 227)},     {COLOR_INFOTEXT, RGB(0, 0, 0)},
    {COLOR_INFOBK, RGB(255, 255, 225)},
};

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

UiHooks InstallUiHooks(UiHooks hooks) {
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    UiHooks previous = std::move(g_hooks);
    g_hooks = std::move(hooks);
    return previous;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    std::string t = text ? text : "";
    std::string c = caption ? caption : "";
    // A report made while this thread holds the registry waits until the thread lets go of it: shown
    // by the user-interface thread, it would wait for a thread that may itself wait for the registry.
    // Its answer is OK either way.
    if ((type & MB_TYPEMASK) == MB_OK &&
        base_internal::RunAfterHiveRelease([owner, t, c, type] { MessageBox(owner, t.c_str(), c.c_str(), type); }))
        return IDOK;
    UiHooks hooks = currentHooks();
    if (hooks.messageBox) return hooks.messageBox(owner, t, c, type);
    std::string shown;
    zk::sjisToUtf8(t.data(), t.size(), shown);
    std::fprintf(stderr, "zuka: %s\n", shown.c_str());
    return DefaultMessageBoxAnswer(type);
}

int AfxMessageBox(const char* text, UINT type) { return MessageBox(nullptr, text, "Zuka", type); }

bool PromptForFileName(HWND owner, FileNamePrompt& prompt) {
    UiHooks hooks = currentHooks();
    return hooks.fileNamePrompt ? hooks.fileNamePrompt(owner, prompt) : false;
}

bool PromptForFolder(HWND owner, FolderPrompt& prompt) {
    UiHooks hooks = currentHooks();
    return hooks.folderPrompt ? hooks.folderPrompt(owner, prompt) : false;
}

int GetSystemMetrics(int index) {
    UiHooks hooks = currentHooks();
    return hooks.systemMetrics ? hooks.systemMetrics(index) : DefaultSystemMetric(index);
}

int DefaultSystemMetric(int index) {
    for (const MetricDef& def : kDefaultMetrics) {
        if (def.index == index) return def.value;
    }
    return 0;
}

COLORREF GetSysColor(int index) {
    UiHooks hooks = currentHooks();
    return hooks.sysColor ? hooks.sysColor(index) : DefaultSysColor(index);
}

COLORREF DefaultSysColor(int index) {
    for (const ColourDef& def : kDefaultColours) {
        if (def.index == index) return def.colour;
    }
    return 0;
}

bool GetFontMetrics(const LOGFONT& font, TEXTMETRIC& metrics) {
    UiHooks hooks = currentHooks();
    return hooks.fontMetrics ? hooks.fontMetrics(font, metrics) : false;
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

ULONGLONG GetTickCount64() {
    using namespace std::chrono;
    return static_cast<ULONGLONG>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

BaseTimeouts& Timeouts() {
    static BaseTimeouts timeouts;
    return timeouts;
}
