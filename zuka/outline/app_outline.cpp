// The application's outline seams of the view services.
#include "zuka/app/app.h"
#include "zuka/outline/outline_pane.h"
#include "zuka/view/view.h"

bool CZukaApp::HasOutlineBar() { return OutlinePane() != nullptr; }

void CZukaApp::AnalyzeOutline(CZukaView* view) {
    if (view) view->AnalyzeOutline();
}
