// The view's search commands: their rows, each handler acting on the view the command came to.
#include "zuka/app/view_commands.h"

#include "zuka/view/view.h"

namespace {

class CSearchViewCommands : public CViewCommandTarget {
public:
    void OnFind() { m_view->OnFind(); }
    void OnFindNext() { m_view->OnFindNext(); }
    void OnFindPrevious() { m_view->OnFindPrevious(); }
    void OnFindWordForward() { m_view->FindWordAtCursor(false); }
    void OnFindWordBackward() { m_view->FindWordAtCursor(true); }
    void OnImeReadingBack() { m_view->RecallImeReading(true); }
    void OnImeReadingForward() { m_view->RecallImeReading(false); }
    void OnEditReplace() { m_view->OnEditReplace(); }
    void OnUpdateEditReplace(CCmdUI* cmdUI) { m_view->OnUpdateEditReplace(cmdUI); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSearchViewCommands, CViewCommandTarget)
// search area
ON_COMMAND(CZukaView::kIdFind, &CSearchViewCommands::OnFind)
ON_COMMAND(CZukaView::kIdFindNext, &CSearchViewCommands::OnFindNext)
ON_COMMAND(CZukaView::kIdFindPrevious, &CSearchViewCommands::OnFindPrevious)
ON_COMMAND(CZukaView::kIdFindWordForward, &CSearchViewCommands::OnFindWordForward)
ON_COMMAND(CZukaView::kIdFindWordBackward, &CSearchViewCommands::OnFindWordBackward)
ON_COMMAND(CZukaView::kIdImeReadingBack, &CSearchViewCommands::OnImeReadingBack)
ON_COMMAND(CZukaView::kIdImeReadingForward, &CSearchViewCommands::OnImeReadingForward)
ON_COMMAND(CZukaView::kIdReplace, &CSearchViewCommands::OnEditReplace)
ON_UPDATE_COMMAND_UI(CZukaView::kIdReplace, &CSearchViewCommands::OnUpdateEditReplace)
// output area
// dialogs area
// grep area
// tags area
END_MESSAGE_MAP()

}  // namespace

CViewCommandTarget& SearchViewCommands() {
    static CSearchViewCommands table;
    return table;
}
