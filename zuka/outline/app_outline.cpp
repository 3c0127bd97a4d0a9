// The application's outline seams of the view services.
#include "zuka/shell/app_core.h"
#include "zuka/outline/outline_pane.h"
#include "zuka/view/view.h"

bool CZukaAppCore::HasOutlineBar() { return OutlinePane() != nullptr; }

void CZukaAppCore::AnalyzeOutline(CZukaView* view) {
    if (view) view->AnalyzeOutline();
}
