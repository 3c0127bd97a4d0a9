// The outline's seams of the application object, on the application's part below the shell alone:
// no application, no main frame, no pane; each seam gives its "not there" answer.
#include <gtest/gtest.h>

#include "zuka/outline/outline_host.h"
#include "zuka/shell/app_core.h"
#include "zuka/shell/shell_services.h"
#include "zuka/shell/tests/without_app.h"

namespace {

class OutlineWithoutApp : public CoreWithoutApp<CShellServices> {
protected:
    OutlineWithoutApp() : CoreWithoutApp("zuka_outline_shell_test") {}
};

TEST_F(OutlineWithoutApp, SeamsWithoutPaneOrFrame) {
    EXPECT_EQ(MainOutlineHost(), nullptr);
    EXPECT_FALSE(app.HasOutlineBar());
    EXPECT_FALSE(app.IsOutlineBarVisible());
    app.ShowOutlineBar();
    app.HideOutlineBar();
    EXPECT_FALSE(app.IsOutlineBarVisible());
    EXPECT_EQ(app.GetOutlineSelectedView(), nullptr);
    EXPECT_FALSE(app.IsOutlinePane(nullptr));
    EXPECT_FALSE(app.OutlineHasFocus());
    EXPECT_EQ(app.GetOutlineBarWindow(), nullptr);
    EXPECT_EQ(app.FindOutlineDocumentNode(nullptr), 0u);
    // The pane's menu commands are not handled, so that the frame's own handling goes on.
    EXPECT_FALSE(app.OnOutlineCommand(33198));
    app.AddDocumentNode(nullptr);
    app.RemoveDocumentNode(nullptr);
    app.CycleDocuments(true);
    app.OutlineCursorDown();
    app.AnalyzeOutline(nullptr);
}

TEST_F(OutlineWithoutApp, UpdateLocksWithoutATreeStayBalanced) {
    // Locks taken while there is no tree are given back without one; an unlock too many is ignored.
    app.LockOutlineUpdates(true);
    app.LockOutlineUpdates(true);
    app.LockOutlineUpdates(false);
    app.LockOutlineUpdates(false);
    app.LockOutlineUpdates(false);
    EXPECT_FALSE(app.HasOutlineBar());
}

}  // namespace
