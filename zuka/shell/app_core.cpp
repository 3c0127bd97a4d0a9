#include "zuka/shell/app_core.h"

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
