// The view's vi commands: their rows, each handler acting on the view the command came to.
#include "zuka/shell/view_commands.h"

#include "zuka/shell/app_core.h"
#include "zuka/view/view.h"

namespace {

// 選択キャンセル（Escape）
constexpr UINT kIdCancelMode = 32863;
// Undo -  元に戻す, Redo -  やり直し
constexpr UINT kIdUndo = 57643;
constexpr UINT kIdRedo = 57644;

class CViViewCommands : public CViewCommandTarget {
public:
    // interpreter area
    void OnCancelMode() { ZukaAppCore().CancelMode(m_view); }
    void OnViRedo2() { m_view->OnViRedo2(); }
    void OnUpdateViRedo2(CCmdUI* cmdUI) { m_view->OnUpdateViRedo2(cmdUI); }

    // editing commands (zuka/view/edit)
    void OnUndo() { m_view->Undo(); }
    void OnRedo() { m_view->Redo(); }

    // editing area
    void OnMarkCursor() { m_view->OnMarkCursor(); }
    void OnJumpToMark() { m_view->OnJumpToMark(); }

    // view commands (zuka/view/commands): joining lines and the help look-up act through vi's operations.
    void OnJoinLines() { m_view->OnJoinLines(); }
    void OnUpdateJoinLines(CCmdUI* cmdUI) { m_view->OnUpdateJoinLines(cmdUI); }
    void OnHelpViewerLookUp() { m_view->OnHelpViewerLookUp(); }
    void OnUpdateHelpViewerLookUp(CCmdUI* cmdUI) { m_view->OnUpdateHelpViewerLookUp(cmdUI); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CViViewCommands, CViewCommandTarget)
// interpreter area
ON_COMMAND(kIdCancelMode, &CViViewCommands::OnCancelMode)
ON_COMMAND(CZukaView::kIdViRedo2, &CViViewCommands::OnViRedo2)
ON_UPDATE_COMMAND_UI(CZukaView::kIdViRedo2, &CViViewCommands::OnUpdateViRedo2)
// editing commands (zuka/view/edit)
ON_COMMAND(kIdUndo, &CViViewCommands::OnUndo)
ON_COMMAND(kIdRedo, &CViViewCommands::OnRedo)
// editing area
ON_COMMAND(CZukaView::kIdMarkCursor, &CViViewCommands::OnMarkCursor)
ON_COMMAND(CZukaView::kIdJumpToMark, &CViViewCommands::OnJumpToMark)
// ex area
// ex files area
// view commands (zuka/view/commands)
ON_COMMAND(CZukaView::kIdJoinLinesCommand, &CViViewCommands::OnJoinLines)
ON_UPDATE_COMMAND_UI(CZukaView::kIdJoinLinesCommand, &CViViewCommands::OnUpdateJoinLines)
ON_COMMAND(CZukaView::kIdHelpViewerLookUp, &CViViewCommands::OnHelpViewerLookUp)
ON_UPDATE_COMMAND_UI(CZukaView::kIdHelpViewerLookUp, &CViViewCommands::OnUpdateHelpViewerLookUp)
END_MESSAGE_MAP()

}  // namespace

CViewCommandTarget& ViViewCommands() {
    static CViViewCommands table;
    return table;
}
