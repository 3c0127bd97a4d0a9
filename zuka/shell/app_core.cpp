// The part of the application object the vi emulation, search and the outline work on (app_core.h):
// its construction and destruction, the shell services, the Output view, and the interpreter's beep
// and status text.
#include "zuka/shell/app_core.h"

#include <string>

#include "zuka/shell/vi_state.h"
#include "zuka/view/view.h"

BOOL g_quietCreate = FALSE;

namespace app_core_detail {
CZukaAppCore* current = nullptr;
}  // namespace app_core_detail

CZukaAppCore::CZukaAppCore(const char* appName) : CWinApp(appName), m_state(ZukaApp().state) {
    app_core_detail::current = this;
}

CZukaAppCore::~CZukaAppCore() {
    if (app_core_detail::current == this) app_core_detail::current = nullptr;
}

CShellServices& ShellServices() {
    static CShellServices none;
    auto* services = dynamic_cast<CShellServices*>(ZukaApp().services);
    return services ? *services : none;
}

// The Output view is the application's record's; vi's ex commands and search both read it.
CZukaView* CZukaAppCore::GetOutputView() const {
    return m_pOutputDoc ? dynamic_cast<CZukaView*>(ZukaApp().outputView) : nullptr;
}

void ShowOutput(bool toggle) { ShellServices().ShowOutput(toggle); }
void AppendOutput(const char* text, int length) { ShellServices().AppendOutputText(text, length); }

// ---- The interpreter's beep and status text (zuka/shell/vi_state.h) ----

void ViBeep() {
    CViState& st = ZukaAppCore().m_vi;
    if (st.m_quiet) return;
    ++st.m_beepCount;
    ZukaAppCore().Beep();
}

std::string& ViStatusText() {
    static std::string text;
    return text;
}
